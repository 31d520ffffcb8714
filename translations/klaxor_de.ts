<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CallerId</name>
    <message>
        <source>private</source>
        <translation>unterdrückt</translation>
    </message>
    <message>
        <source>out of area</source>
        <translation>außerhalb des Netzes</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
</context>
<context>
    <name>CellularError</name>
    <message>
        <source>phone failure</source>
        <translation>Gerätefehler</translation>
    </message>
    <message>
        <source>operation not allowed</source>
        <translation>Vorgang nicht erlaubt</translation>
    </message>
    <message>
        <source>operation not supported</source>
        <translation>Vorgang nicht unterstützt</translation>
    </message>
    <message>
        <source>SIM not inserted</source>
        <translation>keine SIM-Karte eingelegt</translation>
    </message>
    <message>
        <source>SIM PIN required</source>
        <translation>SIM-PIN erforderlich</translation>
    </message>
    <message>
        <source>SIM PUK required</source>
        <translation>SIM-PUK erforderlich</translation>
    </message>
    <message>
        <source>SIM failure</source>
        <translation>SIM-Fehler</translation>
    </message>
    <message>
        <source>SIM busy</source>
        <translation>SIM beschäftigt</translation>
    </message>
    <message>
        <source>SIM wrong</source>
        <translation>falsche SIM-Karte</translation>
    </message>
    <message>
        <source>incorrect password</source>
        <translation>falsches Kennwort</translation>
    </message>
    <message>
        <source>no network service</source>
        <translation>kein Netz</translation>
    </message>
    <message>
        <source>network timeout</source>
        <translation>Zeitüberschreitung im Netz</translation>
    </message>
    <message>
        <source>network not allowed, emergency calls only</source>
        <translation>Netz nicht erlaubt, nur Notrufe</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>unbekannter Fehler</translation>
    </message>
    <message>
        <source>unassigned number</source>
        <translation>Nummer nicht vergeben</translation>
    </message>
    <message>
        <source>barred by the operator</source>
        <translation>vom Netzbetreiber gesperrt</translation>
    </message>
    <message>
        <source>call barred</source>
        <translation>Verbindung gesperrt</translation>
    </message>
    <message>
        <source>message rejected</source>
        <translation>Nachricht abgelehnt</translation>
    </message>
    <message>
        <source>destination out of service</source>
        <translation>Ziel nicht in Betrieb</translation>
    </message>
    <message>
        <source>unidentified subscriber</source>
        <translation>Teilnehmer nicht erkannt</translation>
    </message>
    <message>
        <source>facility rejected</source>
        <translation>Dienst abgelehnt</translation>
    </message>
    <message>
        <source>unknown subscriber</source>
        <translation>unbekannter Teilnehmer</translation>
    </message>
    <message>
        <source>network out of order</source>
        <translation>Netz gestört</translation>
    </message>
    <message>
        <source>temporary failure</source>
        <translation>vorübergehender Fehler</translation>
    </message>
    <message>
        <source>network congested</source>
        <translation>Netz überlastet</translation>
    </message>
    <message>
        <source>facility not subscribed</source>
        <translation>Dienst nicht gebucht</translation>
    </message>
    <message>
        <source>invalid PDU mode parameter</source>
        <translation>ungültiger Parameter im PDU-Modus</translation>
    </message>
    <message>
        <source>memory full</source>
        <translation>Speicher voll</translation>
    </message>
    <message>
        <source>message centre address unknown</source>
        <translation>Adresse der SMS-Zentrale unbekannt</translation>
    </message>
</context>
<context>
    <name>LiveSettings</name>
    <message>
        <source>Counter</source>
        <translation>Zähler</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Uhrzeit</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Nummer</translation>
    </message>
    <message>
        <source>Caller</source>
        <translation>Anrufer</translation>
    </message>
</context>
<context>
    <name>klaxor</name>
    <message>
        <source>Show this help and end.</source>
        <translation>Diese Hilfe zeigen und beenden.</translation>
    </message>
    <message>
        <source>Show the version and end.</source>
        <translation>Die Version zeigen und beenden.</translation>
    </message>
    <message>
        <source>Use the settings folder DIR (the one that holds Klaxor.conf, made if missing); the history is kept there too.</source>
        <translation>Den Einstellungsordner DIR verwenden (den mit Klaxor.conf; er wird angelegt, falls er fehlt); dort liegt auch der Verlauf.</translation>
    </message>
    <message>
        <source>Show every setting as Klaxor reads it from the settings file, marking those the file lacks, and end.</source>
        <translation>Jede Einstellung so zeigen, wie Klaxor sie aus der Einstellungsdatei liest, die dort fehlenden markiert, und beenden.</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot;</source>
        <translation>unerwartetes Argument „%1“</translation>
    </message>
    <message>
        <source>--settings wants a folder</source>
        <translation>--settings verlangt einen Ordner</translation>
    </message>
    <message>
        <source>cannot create the settings folder %1</source>
        <translation>der Einstellungsordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>The Klaxor service is running on this settings store (%1); stop it before starting the desktop program.</source>
        <translation>Der Klaxor-Dienst läuft mit diesen Einstellungen (%1); beenden Sie ihn, bevor Sie das Desktop-Programm starten.</translation>
    </message>
    <message>
        <source>Another Klaxor holds this settings store (%1) but does not answer.</source>
        <translation>Ein anderes Klaxor hält diese Einstellungen (%1), antwortet aber nicht.</translation>
    </message>
    <message>
        <source>Klaxor: pages you when the phone line rings, through a Hayes modem.</source>
        <translation>Klaxor: ruft Ihren Pager über ein Hayes-Modem, wenn das Telefon klingelt.</translation>
    </message>
    <message>
        <source>The modem is not responding. Check to see if the modem is connected or if the port is in use.</source>
        <translation>Das Modem antwortet nicht. Prüfen Sie, ob das Modem angeschlossen ist und ob der Anschluss belegt ist.</translation>
    </message>
    <message>
        <source>Klaxor is paging or testing the modem right now. Try the test again when it has finished.</source>
        <translation>Klaxor ruft gerade den Pager oder testet das Modem. Versuchen Sie den Test erneut, wenn das beendet ist.</translation>
    </message>
    <message>
        <source>Call recieved</source>
        <translation>Anruf erhalten</translation>
    </message>
    <message>
        <source>Klaxor installed</source>
        <translation>Klaxor installiert</translation>
    </message>
    <message>
        <source>Klaxor tested</source>
        <translation>Klaxor getestet</translation>
    </message>
    <message>
        <source>Klaxor paging out</source>
        <translation>Klaxor ruft Pager</translation>
    </message>
    <message>
        <source>Klaxor hanging up</source>
        <translation>Klaxor legt auf</translation>
    </message>
    <message>
        <source>not paged: no pager number set</source>
        <translation>kein Pager-Ruf: keine Pager-Nummer eingestellt</translation>
    </message>
    <message>
        <source>Modem set-up not sent (%1)</source>
        <translation>Modem-Einrichtung nicht gesendet (%1)</translation>
    </message>
    <message>
        <source>Caller ID on (%1)</source>
        <translation>Rufnummernanzeige an (%1)</translation>
    </message>
    <message>
        <source>caller ID not supported</source>
        <translation>Rufnummernanzeige nicht unterstützt</translation>
    </message>
    <message>
        <source>Modem set-up failed (%1)</source>
        <translation>Modem-Einrichtung fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>Not a call (%1)</source>
        <translation>Kein Anruf (%1)</translation>
    </message>
    <message>
        <source>Not a call (message only)</source>
        <translation>Kein Anruf (nur Nachricht)</translation>
    </message>
    <message>
        <source>Caller %1</source>
        <translation>Anrufer %1</translation>
    </message>
    <message>
        <source>Not paged (%1)</source>
        <translation>Kein Pager-Ruf (%1)</translation>
    </message>
    <message>
        <source>Call skipped</source>
        <translation>Anruf übergangen</translation>
    </message>
    <message>
        <source>Call not skipped: no countdown is running</source>
        <translation>Anruf nicht übergangen: kein Countdown läuft</translation>
    </message>
    <message>
        <source>Page failed (%1)</source>
        <translation>Pager-Ruf fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>Test failed (%1)</source>
        <translation>Test fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>Modem lost: %1</source>
        <translation>Modem verloren: %1</translation>
    </message>
    <message>
        <source>Listening: %1</source>
        <translation>Empfangsbereit: %1</translation>
    </message>
    <message>
        <source>Event command failed to start: %1: %2</source>
        <translation>Ereignisbefehl startet nicht: %1: %2</translation>
    </message>
    <message numerus="yes">
        <source>Event command killed after %1 seconds</source>
        <translation>
            <numerusform>Ereignisbefehl nach %1 Sekunde abgebrochen</numerusform>
            <numerusform>Ereignisbefehl nach %1 Sekunden abgebrochen</numerusform>
        </translation>
    </message>
    <message>
        <source>Event command crashed</source>
        <translation>Ereignisbefehl abgestürzt</translation>
    </message>
    <message>
        <source>Event command exited with status %1</source>
        <translation>Ereignisbefehl mit Status %1 beendet</translation>
    </message>
    <message>
        <source>History %1 cannot be written: %2</source>
        <translation>Verlauf %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>History moved from %1 to %2</source>
        <translation>Verlauf von %1 nach %2 verschoben</translation>
    </message>
    <message>
        <source>An older history stays in %1: %2 exists already</source>
        <translation>Ein älterer Verlauf bleibt in %1: %2 gibt es schon</translation>
    </message>
    <message>
        <source>History %1 could not be moved to %2: %3</source>
        <translation>Verlauf %1 konnte nicht nach %2 verschoben werden: %3</translation>
    </message>
    <message>
        <source>Baud rate %1 not taken: the port stays at 9600</source>
        <translation>Baudrate %1 nicht übernommen: der Anschluss bleibt bei 9600</translation>
    </message>
    <message>
        <source>Settings %1 cannot be written: the keys it lacks take their defaults</source>
        <translation>Einstellungen %1 können nicht geschrieben werden: fehlende Schlüssel erhalten ihre Vorgabewerte</translation>
    </message>
    <message>
        <source>Hang-up not confirmed</source>
        <translation>Auflegen nicht bestätigt</translation>
    </message>
    <message>
        <source>Not listening: %1 cannot be opened.</source>
        <translation>Nicht empfangsbereit: %1 lässt sich nicht öffnen.</translation>
    </message>
    <message>
        <source>Not listening: %1 is in use by process %2.</source>
        <translation>Nicht empfangsbereit: %1 wird von Prozess %2 benutzt.</translation>
    </message>
    <message>
        <source>Not listening: %1 is in use by %2 (process %3).</source>
        <translation>Nicht empfangsbereit: %1 wird von %2 benutzt (Prozess %3).</translation>
    </message>
    <message>
        <source>Not listening: %1 is closed.</source>
        <translation>Nicht empfangsbereit: %1 ist geschlossen.</translation>
    </message>
    <message>
        <source>Not listening: %1 was lost.</source>
        <translation>Nicht empfangsbereit: %1 ging verloren.</translation>
    </message>
    <message>
        <source>Waiting for Call.</source>
        <translation>Warte auf Anruf.</translation>
    </message>
    <message>
        <source>Waiting for next call.</source>
        <translation>Warte auf nächsten Anruf.</translation>
    </message>
    <message numerus="yes">
        <source>Calling in.... %1 Seconds.</source>
        <translation>
            <numerusform>Pager-Ruf in.... %1 Sekunde.</numerusform>
            <numerusform>Pager-Ruf in.... %1 Sekunden.</numerusform>
        </translation>
    </message>
    <message>
        <source>Dialling the pager....</source>
        <translation>Wähle die Pager-Nummer....</translation>
    </message>
    <message>
        <source>About to Page....</source>
        <translation>Pager wird gerufen....</translation>
    </message>
    <message>
        <source>Hanging Up....</source>
        <translation>Lege auf....</translation>
    </message>
    <message numerus="yes">
        <source>Grace Ends in.... %1 Seconds.</source>
        <translation>
            <numerusform>Sperrzeit endet in.... %1 Sekunde.</numerusform>
            <numerusform>Sperrzeit endet in.... %1 Sekunden.</numerusform>
        </translation>
    </message>
    <message>
        <source>Testing....</source>
        <translation>Teste....</translation>
    </message>
    <message>
        <source>Klaxor! Suspended!</source>
        <translation>Klaxor! Ausgesetzt!</translation>
    </message>
    <message>
        <source>Klaxor! enabled!</source>
        <translation>Klaxor! aktiviert!</translation>
    </message>
    <message>
        <source>Modem set-up failed: %1.</source>
        <translation>Modem-Einrichtung fehlgeschlagen: %1.</translation>
    </message>
    <message numerus="yes">
        <source>Page failed: %1. Retrying in %2 Seconds.</source>
        <translation>
            <numerusform>Pager-Ruf fehlgeschlagen: %1. Neuer Versuch in %2 Sekunde.</numerusform>
            <numerusform>Pager-Ruf fehlgeschlagen: %1. Neuer Versuch in %2 Sekunden.</numerusform>
        </translation>
    </message>
    <message>
        <source>Page failed: %1.</source>
        <translation>Pager-Ruf fehlgeschlagen: %1.</translation>
    </message>
    <message>
        <source>Test failed: %1.</source>
        <translation>Test fehlgeschlagen: %1.</translation>
    </message>
    <message>
        <source>No pager number set: File &gt; Set-up</source>
        <translation>Keine Pager-Nummer: Datei &gt; Einrichten</translation>
    </message>
    <message>
        <source>no reply</source>
        <translation>keine Antwort</translation>
    </message>
    <message>
        <source>modem lost</source>
        <translation>Modem verloren</translation>
    </message>
    <message>
        <source>modem not responding</source>
        <translation>Modem antwortet nicht</translation>
    </message>
    <message>
        <source>invalid number</source>
        <translation>ungültige Nummer</translation>
    </message>
    <message>
        <source>port changed</source>
        <translation>Anschluss gewechselt</translation>
    </message>
    <message>
        <source>port closed</source>
        <translation>Anschluss geschlossen</translation>
    </message>
    <message>
        <source>does not start with AT</source>
        <translation>beginnt nicht mit AT</translation>
    </message>
    <message>
        <source>not printable</source>
        <translation>nicht druckbar</translation>
    </message>
    <message>
        <source>holds ;</source>
        <translation>enthält ;</translation>
    </message>
    <message>
        <source>%1 not allowed</source>
        <translation>%1 nicht erlaubt</translation>
    </message>
    <message>
        <source>Never page for</source>
        <translation>Nie rufen bei</translation>
    </message>
    <message>
        <source>Page only for</source>
        <translation>Nur rufen bei</translation>
    </message>
    <message>
        <source>cannot make its folder</source>
        <translation>sein Ordner kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>cannot rotate it</source>
        <translation>kann nicht rotiert werden</translation>
    </message>
    <message>
        <source>No program is set to open text files, so the history cannot be shown. It is the file %1.</source>
        <translation>Kein Programm ist zum Öffnen von Textdateien eingestellt, daher kann der Verlauf nicht gezeigt werden. Es ist die Datei %1.</translation>
    </message>
    <message>
        <source>%1: %2 (see %1 --help)</source>
        <translation>%1: %2 (siehe %1 --help)</translation>
    </message>
    <message>
        <source>Write traces of the port and of each page to standard error (every klaxor.* logging category at debug; QT_LOGGING_RULES can narrow it).</source>
        <translation>Spuren des Anschlusses und jedes Pager-Rufs auf die Standardfehlerausgabe schreiben (jede Protokollkategorie klaxor.* auf debug; QT_LOGGING_RULES kann das eingrenzen).</translation>
    </message>
    <message>
        <source>Event queue full: %1 dropped</source>
        <translation>Ereigniswarteschlange voll: %1 verworfen</translation>
    </message>
    <message>
        <source>Event commands not run at exit: %1</source>
        <translation>Beim Beenden nicht ausgeführte Ereignisbefehle: %1</translation>
    </message>
    <message>
        <source>Push queue full: %1 dropped</source>
        <translation>Push-Warteschlange voll: %1 verworfen</translation>
    </message>
    <message>
        <source>Pushes not sent at exit: %1</source>
        <translation>Beim Beenden nicht gesendete Pushes: %1</translation>
    </message>
    <message>
        <source>Push to %1 failed: %2</source>
        <translation>Push an %1 fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>Push target not understood (%1): %2</source>
        <translation>Push-Ziel nicht verstanden (%1): %2</translation>
    </message>
    <message>
        <source>Push cannot send: %1</source>
        <translation>Push kann nicht senden: %1</translation>
    </message>
    <message>
        <source>Warning: %1 holds a secret and others may read it (chmod 600 it)</source>
        <translation>Warnung: %1 enthält ein Geheimnis, und andere dürfen es lesen (chmod 600 darauf)</translation>
    </message>
    <message numerus="yes">
        <source>no answer in %1 seconds</source>
        <translation>
            <numerusform>keine Antwort in %1 Sekunde</numerusform>
            <numerusform>keine Antwort in %1 Sekunden</numerusform>
        </translation>
    </message>
    <message>
        <source>HTTP %1</source>
        <translation>HTTP %1</translation>
    </message>
    <message>
        <source>%1, after %2 tries</source>
        <translation>%1, nach %2 Versuchen</translation>
    </message>
    <message>
        <source>no host</source>
        <translation>kein Host</translation>
    </message>
    <message>
        <source>not one topic</source>
        <translation>nicht genau ein Thema</translation>
    </message>
    <message>
        <source>no application token</source>
        <translation>kein Anwendungs-Token</translation>
    </message>
    <message>
        <source>no user key or no application token</source>
        <translation>kein Benutzerschlüssel oder kein Anwendungs-Token</translation>
    </message>
    <message>
        <source>not ntfy, ntfys, gotify, gotifys, pover, json or jsons</source>
        <translation>nicht ntfy, ntfys, gotify, gotifys, pover, json oder jsons</translation>
    </message>
    <message>
        <source>no such priority</source>
        <translation>keine solche Priorität</translation>
    </message>
    <message>
        <source>not a URL</source>
        <translation>keine URL</translation>
    </message>
    <message>
        <source>No modem answers: %1</source>
        <translation>Kein Modem antwortet: %1</translation>
    </message>
    <message>
        <source>Modem answers: %1</source>
        <translation>Modem antwortet: %1</translation>
    </message>
    <message>
        <source>Caller ID stopped; sending its commands again</source>
        <translation>Rufnummernanzeige ausgefallen; ihre Befehle werden neu gesendet</translation>
    </message>
    <message>
        <source>Not listening: no modem answers on %1.</source>
        <translation>Nicht empfangsbereit: kein Modem antwortet an %1.</translation>
    </message>
    <message>
        <source>Numbers compared as digits: no region known; set region (e.g. GB) in Set-up &gt; Caller ID, or region=GB in the settings</source>
        <translation>Nummern als Ziffern verglichen: keine Region bekannt; setzen Sie die Region (z. B. DE) in Einrichten &gt; Anrufer-ID oder region=DE in den Einstellungen</translation>
    </message>
    <message>
        <source>Phone book %1 not read: larger than 5 MB</source>
        <translation>Telefonbuch %1 nicht gelesen: größer als 5 MB</translation>
    </message>
    <message>
        <source>Phone book %1 not read: %2</source>
        <translation>Telefonbuch %1 nicht gelesen: %2</translation>
    </message>
    <message>
        <source>%1 (phone book)</source>
        <translation>%1 (Telefonbuch)</translation>
    </message>
    <message>
        <source>MQTT not started: %1</source>
        <translation>MQTT nicht gestartet: %1</translation>
    </message>
    <message>
        <source>MQTT commands are on with neither credentials nor TLS: anyone on the broker can use them</source>
        <translation>MQTT-Befehle sind ohne Zugangsdaten und ohne TLS an: jeder am Broker kann sie nutzen</translation>
    </message>
    <message>
        <source>MQTT connected to %1</source>
        <translation>MQTT verbunden mit %1</translation>
    </message>
    <message>
        <source>MQTT broker lost (%1); trying again</source>
        <translation>MQTT-Broker verloren (%1); neuer Versuch</translation>
    </message>
    <message>
        <source>MQTT broker not reached (%1); trying again</source>
        <translation>MQTT-Broker nicht erreicht (%1); neuer Versuch</translation>
    </message>
    <message>
        <source>MQTT broker refused the connection: %1</source>
        <translation>MQTT-Broker hat die Verbindung abgelehnt: %1</translation>
    </message>
    <message>
        <source>MQTT command ignored (%1): %2</source>
        <translation>MQTT-Befehl ignoriert (%1): %2</translation>
    </message>
    <message>
        <source>Test from MQTT</source>
        <translation>Test über MQTT</translation>
    </message>
    <message>
        <source>Test from MQTT refused: %1</source>
        <translation>Test über MQTT abgelehnt: %1</translation>
    </message>
    <message>
        <source>Suspend from MQTT</source>
        <translation>Aussetzen über MQTT</translation>
    </message>
    <message>
        <source>Enable from MQTT</source>
        <translation>Aktivieren über MQTT</translation>
    </message>
    <message>
        <source>Skip from MQTT</source>
        <translation>Übergehen über MQTT</translation>
    </message>
    <message>
        <source>the broker is not an mqtt:// or mqtts:// address</source>
        <translation>der Broker ist keine mqtt://- oder mqtts://-Adresse</translation>
    </message>
    <message>
        <source>%1 not found</source>
        <translation>%1 nicht gefunden</translation>
    </message>
    <message>
        <source>retained</source>
        <translation>aufbewahrt (retained)</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>a test ran less than 5 minutes ago</source>
        <translation>ein Test lief vor weniger als 5 Minuten</translation>
    </message>
    <message>
        <source>too many at once</source>
        <translation>zu viele auf einmal</translation>
    </message>
    <message>
        <source>a control character (CR, LF, ...) in a token, user or path</source>
        <translation>ein Steuerzeichen (CR, LF, ...) in einem Token, Benutzer oder Pfad</translation>
    </message>
    <message>
        <source>the broker&apos;s address holds a user or password: set them as mqttuser and mqttpassword</source>
        <translation>die Adresse des Brokers enthält einen Benutzer oder ein Passwort: setzen Sie sie als mqttuser und mqttpassword</translation>
    </message>
    <message>
        <source>no CONNACK within 10 s</source>
        <translation>kein CONNACK binnen 10 s</translation>
    </message>
    <message>
        <source>keep-alive missed</source>
        <translation>Keep-alive ausgeblieben</translation>
    </message>
    <message>
        <source>MQTT events dropped while the broker was away: %1</source>
        <translation>MQTT-Ereignisse verworfen, während der Broker fort war: %1</translation>
    </message>
    <message>
        <source>Test push to %1: %2</source>
        <translation>Test-Push an %1: %2</translation>
    </message>
    <message>
        <source>No push target to test.</source>
        <translation>Kein Push-Ziel zum Testen.</translation>
    </message>
    <message>
        <source>Test push from Klaxor</source>
        <translation>Test-Push von Klaxor</translation>
    </message>
    <message>
        <source>a FIFO or socket, not a file</source>
        <translation>ein FIFO oder Socket, keine Datei</translation>
    </message>
    <message>
        <source>a folder, not a file</source>
        <translation>ein Ordner, keine Datei</translation>
    </message>
    <message>
        <source>a device, not a file</source>
        <translation>ein Gerät, keine Datei</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>keine gewöhnliche Datei</translation>
    </message>
    <message numerus="yes">
        <source>History %1 written again: %2 lines lost</source>
        <translation>
            <numerusform>Verlauf %1 wieder geschrieben: %2 Zeile verloren</numerusform>
            <numerusform>Verlauf %1 wieder geschrieben: %2 Zeilen verloren</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 not loaded: %2</source>
        <translation>%1 nicht geladen: %2</translation>
    </message>
    <message>
        <source>%1 is a plugin for %2, not %3</source>
        <translation>%1 ist ein Plugin für %2, nicht für %3</translation>
    </message>
    <message>
        <source>Numbers compared by digits and trunk prefix only (%1)</source>
        <translation>Nummern nur nach Ziffern und Verkehrsausscheidungsziffer verglichen (%1)</translation>
    </message>
    <message>
        <source>Setting %1=%2 not used: %3</source>
        <translation>Einstellung %1=%2 nicht verwendet: %3</translation>
    </message>
    <message>
        <source>Call monitor lost: %1</source>
        <translation>Anrufmonitor verloren: %1</translation>
    </message>
    <message>
        <source>Call monitor back: %1</source>
        <translation>Anrufmonitor wieder da: %1</translation>
    </message>
    <message>
        <source>NCID server lost: %1</source>
        <translation>NCID-Server verloren: %1</translation>
    </message>
    <message>
        <source>NCID server back: %1</source>
        <translation>NCID-Server wieder da: %1</translation>
    </message>
    <message>
        <source>Calls from the network off: %1</source>
        <translation>Anrufe aus dem Netz aus: %1</translation>
    </message>
    <message>
        <source>NCID feed on %1</source>
        <translation>NCID-Dienst auf %1</translation>
    </message>
    <message>
        <source>NCID feed not started: %1</source>
        <translation>NCID-Dienst nicht gestartet: %1</translation>
    </message>
    <message>
        <source>NCID client %1 dropped: it does not read</source>
        <translation>NCID-Client %1 getrennt: er liest nicht</translation>
    </message>
    <message>
        <source>connection refused</source>
        <translation>Verbindung abgelehnt</translation>
    </message>
    <message>
        <source>closed by the other end</source>
        <translation>von der Gegenseite geschlossen</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>keine Antwort</translation>
    </message>
    <message>
        <source>host not found</source>
        <translation>Rechner nicht gefunden</translation>
    </message>
    <message>
        <source>not host[:port]</source>
        <translation>nicht Rechner[:Port]</translation>
    </message>
    <message>
        <source>MQTT broker not connected</source>
        <translation>MQTT-Broker nicht verbunden</translation>
    </message>
    <message>
        <source>SIP line not started: %1</source>
        <translation>SIP-Leitung nicht gestartet: %1</translation>
    </message>
    <message>
        <source>SIP line taking calls from %1 on port %2</source>
        <translation>SIP-Leitung nimmt Anrufe von %1 an Port %2 an</translation>
    </message>
    <message>
        <source>SIP line registered at %1</source>
        <translation>SIP-Leitung angemeldet bei %1</translation>
    </message>
    <message>
        <source>SIP registration failed (%1); trying again</source>
        <translation>SIP-Anmeldung fehlgeschlagen (%1); neuer Versuch</translation>
    </message>
    <message>
        <source>SIP authentication failed (%1)</source>
        <translation>SIP-Authentifizierung fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>SIP registrar not reached (%1); trying again</source>
        <translation>SIP-Registrar nicht erreicht (%1); neuer Versuch</translation>
    </message>
    <message numerus="yes">
        <source>Not a call: %1 INVITEs not for this line (the last from %2)</source>
        <translation>
            <numerusform>Kein Anruf: %1 INVITE nicht für diese Leitung (das letzte von %2)</numerusform>
            <numerusform>Kein Anruf: %1 INVITE nicht für diese Leitung (das letzte von %2)</numerusform>
        </translation>
    </message>
    <message>
        <source>no answer to the keep-alive</source>
        <translation>keine Antwort auf das Keep-alive</translation>
    </message>
    <message>
        <source>Call answered elsewhere</source>
        <translation>Anruf anderswo angenommen</translation>
    </message>
    <message>
        <source>Modem reset over USB: %1 (%2)</source>
        <translation>Modem über USB zurückgesetzt: %1 (%2)</translation>
    </message>
    <message>
        <source>USB reset of %1 failed: %2</source>
        <translation>USB-Reset von %1 fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>No USB reset: %1 is no USB device</source>
        <translation>Kein USB-Reset: %1 ist kein USB-Gerät</translation>
    </message>
    <message>
        <source>Modem power-cycled (%1)</source>
        <translation>Modem aus- und eingeschaltet (%1)</translation>
    </message>
    <message>
        <source>Power-cycle command failed (%1)</source>
        <translation>Aus-/Einschaltbefehl fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>No power-cycle command set</source>
        <translation>Kein Aus-/Einschaltbefehl gesetzt</translation>
    </message>
    <message>
        <source>Modem recovery gave up</source>
        <translation>Modem-Wiederherstellung aufgegeben</translation>
    </message>
    <message>
        <source>Modem %1 found again as %2</source>
        <translation>Modem %1 wieder gefunden als %2</translation>
    </message>
    <message>
        <source>Modem %1 not found again: several ports fit; trying where it was</source>
        <translation>Modem %1 nicht wieder gefunden: mehrere Schnittstellen passen; versucht, wo es war</translation>
    </message>
    <message>
        <source>exit status %1</source>
        <translation>Exit-Status %1</translation>
    </message>
    <message numerus="yes">
        <source>killed after %1 seconds</source>
        <translation>
            <numerusform>nach %1 Sekunde beendet</numerusform>
            <numerusform>nach %1 Sekunden beendet</numerusform>
        </translation>
    </message>
    <message>
        <source>crashed</source>
        <translation>abgestürzt</translation>
    </message>
    <message>
        <source>%1 not started: %2</source>
        <translation>%1 nicht gestartet: %2</translation>
    </message>
    <message>
        <source>one is still running</source>
        <translation>einer läuft noch</translation>
    </message>
    <message>
        <source>modem recovery under way</source>
        <translation>Modem-Wiederherstellung läuft</translation>
    </message>
    <message>
        <source>Page waiting for the line: %1.</source>
        <translation>Pager-Ruf wartet auf die Leitung: %1.</translation>
    </message>
    <message>
        <source>Page waits for the line (%1)</source>
        <translation>Pager-Ruf wartet auf die Leitung (%1)</translation>
    </message>
</context>
<context>
    <name>klaxor::AboutWindow</name>
    <message>
        <source>About Klaxor! %1</source>
        <translation>Über Klaxor! %1</translation>
    </message>
    <message>
        <source>Klaxor! Version %1
from the Klaxor project</source>
        <translation>Klaxor! Version %1
vom Klaxor-Projekt</translation>
    </message>
    <message>
        <source>Written by the Klaxor developers.
Free software for pagers and modems.</source>
        <translation>Geschrieben von den Klaxor-Entwicklern.
Freie Software für Pager und Modems.</translation>
    </message>
    <message>
        <source>Copyright 2026 Klaxor developers.
This program is free software: you can redistribute it and/or modify
it under the terms of the GNU General Public License as published by
the Free Software Foundation, either version 3 of the License, or
(at your option) any later version.
It comes with ABSOLUTELY NO WARRANTY; Help has the details.</source>
        <translation>Copyright 2026 Klaxor-Entwickler.
Dieses Programm ist freie Software: Sie können es unter den Bedingungen
der GNU General Public License, wie von der Free Software Foundation
veröffentlicht, weitergeben und/oder ändern, entweder gemäß Version 3
der Lizenz oder (nach Ihrer Wahl) jeder späteren Version.
Es kommt OHNE JEDE GEWÄHRLEISTUNG; Einzelheiten in der Hilfe.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>klaxor::CellularLine</name>
    <message>
        <source>home</source>
        <translation>Heimnetz</translation>
    </message>
    <message>
        <source>roaming</source>
        <translation>Roaming</translation>
    </message>
    <message>
        <source>searching</source>
        <translation>Suche</translation>
    </message>
    <message>
        <source>registration denied</source>
        <translation>Anmeldung abgelehnt</translation>
    </message>
    <message>
        <source>out of coverage</source>
        <translation>außer Reichweite</translation>
    </message>
    <message>
        <source>not registered</source>
        <translation>nicht angemeldet</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Cellular modem: %1, SIM ready</source>
        <translation>Mobilfunkmodem: %1, SIM bereit</translation>
    </message>
    <message>
        <source>The modem refused AT+CLIP=1: no caller ID</source>
        <translation>Das Modem lehnte AT+CLIP=1 ab: keine Rufnummernanzeige</translation>
    </message>
    <message>
        <source>Set as cellular, but no SIM answered: the modem is used as a landline one</source>
        <translation>Als Mobilfunkmodem eingestellt, aber keine SIM antwortete: das Modem wird als Festnetzmodem verwendet</translation>
    </message>
    <message>
        <source>the SIM asks for a PIN and none is set</source>
        <translation>die SIM verlangt eine PIN, und keine ist eingestellt</translation>
    </message>
    <message>
        <source>the SIM PIN set is no PIN (4 to 8 digits): not sent</source>
        <translation>die eingestellte SIM-PIN ist keine PIN (4 bis 8 Ziffern): nicht gesendet</translation>
    </message>
    <message>
        <source>the SIM refused its PIN; it is not given again until another is set</source>
        <translation>die SIM lehnte ihre PIN ab; sie wird nicht wieder gegeben, bis eine andere eingestellt ist</translation>
    </message>
    <message>
        <source>the SIM is locked: only its PUK opens it</source>
        <translation>die SIM ist gesperrt: nur ihre PUK entsperrt sie</translation>
    </message>
    <message>
        <source>no usable SIM: %1</source>
        <translation>keine brauchbare SIM: %1</translation>
    </message>
    <message>
        <source>Cellular modem: %1</source>
        <translation>Mobilfunkmodem: %1</translation>
    </message>
    <message>
        <source>No network: %1</source>
        <translation>Kein Netz: %1</translation>
    </message>
    <message>
        <source>Network back: %1</source>
        <translation>Netz wieder da: %1</translation>
    </message>
    <message>
        <source>SIM: %1</source>
        <translation>SIM: %1</translation>
    </message>
    <message>
        <source>Network: %1, signal unknown</source>
        <translation>Netz: %1, Signal unbekannt</translation>
    </message>
    <message>
        <source>Network: %1, signal %2/4 (%3 dBm)</source>
        <translation>Netz: %1, Signal %2/4 (%3 dBm)</translation>
    </message>
    <message>
        <source>the modem&apos;s port is not open</source>
        <translation>der Anschluss des Modems ist nicht offen</translation>
    </message>
    <message>
        <source>the modem is set as no cellular one</source>
        <translation>das Modem ist als kein Mobilfunkmodem eingestellt</translation>
    </message>
    <message>
        <source>the modem is no cellular one</source>
        <translation>das Modem ist kein Mobilfunkmodem</translation>
    </message>
    <message>
        <source>no network: %1</source>
        <translation>kein Netz: %1</translation>
    </message>
    <message>
        <source>the SIM has %1 PIN tries left after a wrong PIN: the PIN is not risked; enter it once in a phone to restore the count</source>
        <translation>die SIM hat nach einer falschen PIN noch %1 Versuche: die PIN wird nicht riskiert; geben Sie sie einmal in einem Telefon ein, um den Zähler zurückzusetzen</translation>
    </message>
</context>
<context>
    <name>klaxor::CellularVoiceLine</name>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>a call is on the line</source>
        <translation>ein Anruf ist auf der Leitung</translation>
    </message>
</context>
<context>
    <name>klaxor::DesktopNotifier</name>
    <message>
        <source>Show Klaxor</source>
        <translation>Klaxor zeigen</translation>
    </message>
    <message>
        <source>Suspend</source>
        <translation>Aussetzen</translation>
    </message>
    <message>
        <source>Don&apos;t page this call</source>
        <translation>Diesen Anruf nicht rufen</translation>
    </message>
</context>
<context>
    <name>klaxor::Engine</name>
    <message>
        <source>Not listening: %1: %2</source>
        <translation>Nicht empfangsbereit: %1: %2</translation>
    </message>
    <message>
        <source>SIP line</source>
        <translation>SIP-Leitung</translation>
    </message>
    <message>
        <source>Call monitor</source>
        <translation>Anrufmonitor</translation>
    </message>
    <message>
        <source>NCID server</source>
        <translation>NCID-Server</translation>
    </message>
    <message>
        <source>Modem</source>
        <translation>Modem</translation>
    </message>
    <message>
        <source>Rang the phone</source>
        <translation>Telefon klingeln lassen</translation>
    </message>
    <message>
        <source>Message keyed: %1</source>
        <translation>Nachricht getastet: %1</translation>
    </message>
    <message>
        <source>COM%1 (%2)</source>
        <translation>COM%1 (%2)</translation>
    </message>
    <message>
        <source>Test not run: no pager number set</source>
        <translation>Kein Test: keine Pager-Nummer eingestellt</translation>
    </message>
    <message>
        <source>Test not run: a call is being counted down</source>
        <translation>Kein Test: ein Anruf wird heruntergezählt</translation>
    </message>
    <message numerus="yes">
        <source>Gave up after %1 attempts</source>
        <translation>
            <numerusform>Aufgegeben nach %1 Versuch</numerusform>
            <numerusform>Aufgegeben nach %1 Versuchen</numerusform>
        </translation>
    </message>
    <message>
        <source>Text sent: %1</source>
        <translation>Text gesendet: %1</translation>
    </message>
</context>
<context>
    <name>klaxor::FallbackPageLine</name>
    <message>
        <source>%1; on %2: %3</source>
        <translation>%1; über %2: %3</translation>
    </message>
    <message>
        <source>Page failed on %1 (%2): paging on %3</source>
        <translation>Page über %1 fehlgeschlagen (%2): Page über %3</translation>
    </message>
</context>
<context>
    <name>klaxor::HelpWindow</name>
    <message>
        <source>%1 Help</source>
        <translation>%1-Hilfe</translation>
    </message>
</context>
<context>
    <name>klaxor::InstanceLock</name>
    <message>
        <source>The folder of the settings store %1 cannot be made.</source>
        <translation>Der Ordner der Einstellungen %1 kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>The lock file %1 cannot be written.</source>
        <translation>Die Sperrdatei %1 kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>Later starts cannot reach this one: the socket %1 cannot be made (%2).</source>
        <translation>Spätere Starts erreichen dieses Klaxor nicht: der Socket %1 kann nicht angelegt werden (%2).</translation>
    </message>
</context>
<context>
    <name>klaxor::LogView</name>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>&amp;Alles auswählen</translation>
    </message>
</context>
<context>
    <name>klaxor::MainWindow</name>
    <message>
        <source>Log Window</source>
        <translation>Protokollfenster</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Clock</source>
        <translation>Uhr</translation>
    </message>
    <message>
        <source>Page!</source>
        <translation>Rufen!</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Set-up</source>
        <translation>&amp;Einrichten</translation>
    </message>
    <message>
        <source>&amp;Test</source>
        <translation>&amp;Testen</translation>
    </message>
    <message>
        <source>S&amp;uspend</source>
        <translation>&amp;Aussetzen</translation>
    </message>
    <message>
        <source>E&amp;nable</source>
        <translation>A&amp;ktivieren</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Log Window</source>
        <translation>&amp;Protokollfenster</translation>
    </message>
    <message>
        <source>&amp;View Log Window</source>
        <translation>Protokollfenster &amp;anzeigen</translation>
    </message>
    <message>
        <source>&amp;Hide Log window</source>
        <translation>Protokollfenster a&amp;usblenden</translation>
    </message>
    <message>
        <source>&amp;Clear Log Window</source>
        <translation>Protokollfenster &amp;leeren</translation>
    </message>
    <message>
        <source>&amp;Open History</source>
        <translation>&amp;Verlauf öffnen</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>Ü&amp;ber...</translation>
    </message>
    <message>
        <source>&amp;Klaxor!</source>
        <translation>&amp;Klaxor!</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>%1 - Not listening: %2</source>
        <translation>%1 - Nicht empfangsbereit: %2</translation>
    </message>
    <message>
        <source>&amp;Don&apos;t page this call</source>
        <translation>&amp;Diesen Anruf nicht rufen</translation>
    </message>
</context>
<context>
    <name>klaxor::ModemPort</name>
    <message>
        <source>Port already open</source>
        <translation>Anschluss schon offen</translation>
    </message>
    <message>
        <source>Invalid port number</source>
        <translation>Ungültige Anschlussnummer</translation>
    </message>
    <message>
        <source>No such port: %1</source>
        <translation>Kein solcher Anschluss: %1</translation>
    </message>
    <message>
        <source>In use by process %1</source>
        <translation>Benutzt von Prozess %1</translation>
    </message>
    <message>
        <source>Invalid baud rate: %1</source>
        <translation>Ungültige Baudrate: %1</translation>
    </message>
    <message>
        <source>Port is not open</source>
        <translation>Anschluss ist nicht offen</translation>
    </message>
</context>
<context>
    <name>klaxor::Push</name>
    <message>
        <source>Klaxor: call</source>
        <translation>Klaxor: Anruf</translation>
    </message>
    <message>
        <source>Klaxor: call from %1</source>
        <translation>Klaxor: Anruf von %1</translation>
    </message>
    <message>
        <source>Klaxor: paged</source>
        <translation>Klaxor: Pager gerufen</translation>
    </message>
    <message>
        <source>Klaxor: paged (%1)</source>
        <translation>Klaxor: Pager gerufen (%1)</translation>
    </message>
    <message>
        <source>Klaxor: %1</source>
        <translation>Klaxor: %1</translation>
    </message>
</context>
<context>
    <name>klaxor::SettingsDialog</name>
    <message>
        <source>Sorry. Only numbers are allowed here.</source>
        <translation>Hier sind leider nur Ziffern erlaubt.</translation>
    </message>
    <message>
        <source>Sorry. Only numbers are allowed here, except zero.</source>
        <translation>Hier sind leider nur Ziffern erlaubt, außer Null.</translation>
    </message>
    <message>
        <source>Sorry! The port you are trying to set is either in use or does not exist on your system!</source>
        <translation>Der gewählte Anschluss ist leider belegt oder auf diesem System nicht vorhanden!</translation>
    </message>
    <message>
        <source>Sorry! Your modem does not support this baud rate!</source>
        <translation>Ihr Modem unterstützt diese Baudrate leider nicht!</translation>
    </message>
    <message>
        <source>Other...</source>
        <translation>Andere...</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Call Out Delay(Secs.)</source>
        <translation>Rufverzögerung (Sek.)</translation>
    </message>
    <message>
        <source>Page Secs.</source>
        <translation>Ruf-Sek.</translation>
    </message>
    <message>
        <source>Grace Period(Mins.)</source>
        <translation>Sperrzeit (Min.)</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Nummer</translation>
    </message>
    <message>
        <source>Transmit Number</source>
        <translation>Sendenummer</translation>
    </message>
    <message>
        <source>Phone Hangup Secs.</source>
        <translation>Auflegen nach Sek.</translation>
    </message>
    <message>
        <source>The box &quot;%1&quot; is empty. Please enter a number before pressing OK.</source>
        <translation>Das Feld „%1“ ist leer. Bitte geben Sie eine Zahl ein, bevor Sie OK drücken.</translation>
    </message>
    <message>
        <source>The login start entry %1 could not be written.</source>
        <translation>Der Autostart-Eintrag %1 konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>%1 Settings</source>
        <translation>%1-Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Paging</source>
        <translation>&amp;Funkruf</translation>
    </message>
    <message>
        <source>&amp;Modem</source>
        <translation>&amp;Modem</translation>
    </message>
    <message>
        <source>Caller &amp;ID</source>
        <translation>Anrufer-&amp;ID</translation>
    </message>
    <message>
        <source>&amp;Notify</source>
        <translation>Be&amp;nachrichtigen</translation>
    </message>
    <message>
        <source>Net&amp;work</source>
        <translation>Netz&amp;werk</translation>
    </message>
    <message>
        <source>&amp;Baud Rate</source>
        <translation>&amp;Baudrate</translation>
    </message>
    <message>
        <source>&amp;Com Port</source>
        <translation>&amp;COM-Port</translation>
    </message>
    <message>
        <source>Com%1</source>
        <translation>COM%1</translation>
    </message>
    <message>
        <source>Transmit...</source>
        <translation>Senden...</translation>
    </message>
    <message>
        <source>Use # Sign</source>
        <translation>#-Zeichen</translation>
    </message>
    <message>
        <source>Using Phone</source>
        <translation>Telefon</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>The serial devices present, or Other... to type a path</source>
        <translation>Die vorhandenen seriellen Geräte, oder Andere... für einen eigenen Pfad</translation>
    </message>
    <message>
        <source>The chosen port&apos;s device file, e.g. /dev/ttyUSB0</source>
        <translation>Die Gerätedatei des gewählten Anschlusses, z. B. /dev/ttyUSB0</translation>
    </message>
    <message>
        <source>Modem Set-up</source>
        <translation>Modem-Einrichtung</translation>
    </message>
    <message>
        <source>Sent to the modem each time the port opens, e.g. AT&amp;F E1 V1 Q0 X4 &amp;D2 S0=0</source>
        <translation>Wird bei jedem Öffnen des Anschlusses an das Modem gesendet, z. B. AT&amp;F E1 V1 Q0 X4 &amp;D2 S0=0</translation>
    </message>
    <message>
        <source>Caller ID</source>
        <translation>Rufnummernanzeige</translation>
    </message>
    <message>
        <source>Never page for</source>
        <translation>Nie rufen bei</translation>
    </message>
    <message>
        <source>Numbers, or their starts with *, never to page for, e.g. 5551234, 0800*</source>
        <translation>Nummern, oder ihre Anfänge mit *, für die nie gerufen wird, z. B. 5551234, 0800*</translation>
    </message>
    <message>
        <source>Page only for</source>
        <translation>Nur rufen bei</translation>
    </message>
    <message>
        <source>When set, only these numbers page, e.g. 5551234, 0800*</source>
        <translation>Wenn gesetzt, rufen nur diese Nummern, z. B. 5551234, 0800*</translation>
    </message>
    <message>
        <source>Notify</source>
        <translation>Benachrichtigen</translation>
    </message>
    <message>
        <source>A command run on every event, e.g. notify-send Klaxor</source>
        <translation>Ein Befehl, der bei jedem Ereignis läuft, z. B. notify-send Klaxor</translation>
    </message>
    <message>
        <source>Desktop notifications</source>
        <translation>Desktop-Benachrichtigungen</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>Bei der Anmeldung starten</translation>
    </message>
    <message>
        <source>Keep running in the tray when the window is closed</source>
        <translation>Beim Schließen des Fensters im Systembereich weiterlaufen</translation>
    </message>
    <message>
        <source>%1 Nothing was changed.</source>
        <translation>%1 Nichts wurde geändert.</translation>
    </message>
    <message>
        <source>Push to a phone</source>
        <translation>Push an ein Telefon</translation>
    </message>
    <message>
        <source>One target a line, e.g. ntfys://ntfy.sh/TOPIC or pover://USERKEY@APPTOKEN</source>
        <translation>Ein Ziel je Zeile, z. B. ntfys://ntfy.sh/TOPIC oder pover://USERKEY@APPTOKEN</translation>
    </message>
    <message>
        <source>One target a line: ntfy://[TOKEN@]HOST/TOPIC, ntfys://ntfy.sh/TOPIC,
gotify://HOST/APPTOKEN, pover://USERKEY@APPTOKEN, json://HOST/PATH</source>
        <translation>Ein Ziel je Zeile: ntfy://[TOKEN@]HOST/TOPIC, ntfys://ntfy.sh/TOPIC,
gotify://HOST/APPTOKEN, pover://USERKEY@APPTOKEN, json://HOST/PATH</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Zeigen</translation>
    </message>
    <message>
        <source>Show the tokens and keys, to edit them</source>
        <translation>Tokens und Schlüssel zum Bearbeiten zeigen</translation>
    </message>
    <message>
        <source>Check the Modem Every (Seconds)</source>
        <translation>Modem prüfen alle (Sek.)</translation>
    </message>
    <message>
        <source>Seconds between the &quot;AT&quot;s that check a modem answers, e.g. 600; 0 never checks</source>
        <translation>Sekunden zwischen den „AT“, die prüfen, ob ein Modem antwortet, z. B. 600; 0 prüft nie</translation>
    </message>
    <message>
        <source>Numbers and names</source>
        <translation>Nummern und Namen</translation>
    </message>
    <message>
        <source>&amp;Region</source>
        <translation>&amp;Region</translation>
    </message>
    <message>
        <source>A vCard file (.vcf) exported from an address book, or a text file of &quot;number name&quot; lines, e.g. /home/jane/contacts.vcf</source>
        <translation>Eine aus einem Adressbuch exportierte vCard-Datei (.vcf) oder eine Textdatei mit Zeilen „Nummer Name“, z. B. /home/jane/contacts.vcf</translation>
    </message>
    <message>
        <source>MQTT</source>
        <translation>MQTT</translation>
    </message>
    <message>
        <source>Broker</source>
        <translation>Broker</translation>
    </message>
    <message>
        <source>mqtt://HOST[:PORT] or mqtts://HOST[:PORT]; empty for no MQTT</source>
        <translation>mqtt://HOST[:PORT] oder mqtts://HOST[:PORT]; leer für kein MQTT</translation>
    </message>
    <message>
        <source>CA file</source>
        <translation>CA-Datei</translation>
    </message>
    <message>
        <source>The CA certificate to check an mqtts:// broker against; empty for the system&apos;s</source>
        <translation>Das CA-Zertifikat, gegen das ein mqtts://-Broker geprüft wird; leer für die des Systems</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>The broker&apos;s user name; empty for none</source>
        <translation>Der Benutzername am Broker; leer für keinen</translation>
    </message>
    <message>
        <source>The broker&apos;s password</source>
        <translation>Das Passwort am Broker</translation>
    </message>
    <message>
        <source>Show the password, to edit it</source>
        <translation>Das Passwort zum Bearbeiten zeigen</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Discovery prefix</source>
        <translation>Discovery-Präfix</translation>
    </message>
    <message>
        <source>Home Assistant&apos;s discovery prefix, e.g. homeassistant</source>
        <translation>Das Discovery-Präfix von Home Assistant, z. B. homeassistant</translation>
    </message>
    <message>
        <source>Line name</source>
        <translation>Name der Leitung</translation>
    </message>
    <message>
        <source>This line&apos;s name on the broker; empty for the host name</source>
        <translation>Der Name dieser Leitung am Broker; leer für den Rechnernamen</translation>
    </message>
    <message>
        <source>How Home Assistant discovers the line: device, components (before 2024.12) or off</source>
        <translation>Wie Home Assistant die Leitung erkennt: device, components (vor 2024.12) oder off</translation>
    </message>
    <message>
        <source>Discovery</source>
        <translation>Discovery</translation>
    </message>
    <message>
        <source>Take Suspend, Enable and Test from MQTT</source>
        <translation>Aussetzen, Aktivieren und Testen über MQTT annehmen</translation>
    </message>
    <message>
        <source>Commands from the broker; use with credentials or TLS</source>
        <translation>Befehle vom Broker; nur mit Zugangsdaten oder TLS verwenden</translation>
    </message>
    <message>
        <source>Klaxor started</source>
        <translation>Klaxor gestartet</translation>
    </message>
    <message>
        <source>Klaxor stopped</source>
        <translation>Klaxor beendet</translation>
    </message>
    <message>
        <source>First ring of a call</source>
        <translation>Erstes Klingeln eines Anrufs</translation>
    </message>
    <message>
        <source>Incoming call</source>
        <translation>Eingehender Anruf</translation>
    </message>
    <message>
        <source>Paging out</source>
        <translation>Pager wird gerufen</translation>
    </message>
    <message>
        <source>Page sent</source>
        <translation>Pager gerufen</translation>
    </message>
    <message>
        <source>Hung up</source>
        <translation>Aufgelegt</translation>
    </message>
    <message>
        <source>Page attempt failed</source>
        <translation>Rufversuch fehlgeschlagen</translation>
    </message>
    <message>
        <source>Page failed</source>
        <translation>Pager-Ruf fehlgeschlagen</translation>
    </message>
    <message>
        <source>Modem test</source>
        <translation>Modemtest</translation>
    </message>
    <message>
        <source>Modem test failed</source>
        <translation>Modemtest fehlgeschlagen</translation>
    </message>
    <message>
        <source>Modem lost</source>
        <translation>Modem verloren</translation>
    </message>
    <message>
        <source>Modem back</source>
        <translation>Modem wieder da</translation>
    </message>
    <message>
        <source>Modem silent</source>
        <translation>Modem stumm</translation>
    </message>
    <message>
        <source>Not a call</source>
        <translation>Kein Anruf</translation>
    </message>
    <message>
        <source>Caller named</source>
        <translation>Anrufer genannt</translation>
    </message>
    <message>
        <source>Call not paged</source>
        <translation>Anruf nicht gerufen</translation>
    </message>
    <message>
        <source>Modem set-up failed</source>
        <translation>Modem-Einrichtung fehlgeschlagen</translation>
    </message>
    <message>
        <source>No caller ID</source>
        <translation>Keine Rufnummernanzeige</translation>
    </message>
    <message>
        <source>P&amp;ush</source>
        <translation>P&amp;ush</translation>
    </message>
    <message>
        <source>e.g. 5551234, 0800*</source>
        <translation>z. B. 5551234, 0800*</translation>
    </message>
    <message>
        <source>Empty: every number pages</source>
        <translation>Leer: jede Nummer ruft</translation>
    </message>
    <message>
        <source>Your country: numbers then match however they are written (+44 1632 960123 is 01632 960123)</source>
        <translation>Ihr Land: Nummern passen dann, wie auch immer sie geschrieben sind (+49 30 1234567 ist 030 1234567)</translation>
    </message>
    <message>
        <source>e.g. /home/jane/contacts.vcf</source>
        <translation>z. B. /home/jane/kontakte.vcf</translation>
    </message>
    <message>
        <source>Br&amp;owse...</source>
        <translation>Durch&amp;suchen...</translation>
    </message>
    <message>
        <source>P&amp;hone book</source>
        <translation>&amp;Telefonbuch</translation>
    </message>
    <message>
        <source>Send a test push</source>
        <translation>Test-Push senden</translation>
    </message>
    <message>
        <source>Pushes a test to the targets above now, as they are typed</source>
        <translation>Sendet jetzt einen Test an die Ziele oben, wie sie eingetragen sind</translation>
    </message>
    <message>
        <source>Pushed for:</source>
        <translation>Push bei:</translation>
    </message>
    <message>
        <source>e.g. mqtt://homeassistant.local; empty: no MQTT</source>
        <translation>z. B. mqtt://homeassistant.local; leer: kein MQTT</translation>
    </message>
    <message>
        <source>Empty: the system&apos;s certificates</source>
        <translation>Leer: die Zertifikate des Systems</translation>
    </message>
    <message>
        <source>Empty: none</source>
        <translation>Leer: keiner</translation>
    </message>
    <message>
        <source>Empty: the host name</source>
        <translation>Leer: der Rechnername</translation>
    </message>
    <message>
        <source>Sending...</source>
        <translation>Wird gesendet...</translation>
    </message>
    <message>
        <source>As the language setting</source>
        <translation>Wie die Spracheinstellung</translation>
    </message>
    <message>
        <source>Phone book</source>
        <translation>Telefonbuch</translation>
    </message>
    <message>
        <source>Phone books (*.vcf *.txt);;All files (*)</source>
        <translation>Telefonbücher (*.vcf *.txt);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>The box &quot;%1&quot; holds %2. Please enter a number from %3 to %4 before pressing OK.</source>
        <translation>Das Feld „%1“ enthält %2. Bitte geben Sie eine Zahl von %3 bis %4 ein, bevor Sie OK drücken.</translation>
    </message>
    <message>
        <source>SIP line</source>
        <translation>SIP-Leitung</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>The account&apos;s address, e.g. sip:klaxor@pbx.example; empty for no SIP line</source>
        <translation>Die Adresse des Kontos, z. B. sip:klaxor@pbx.example; leer für keine SIP-Leitung</translation>
    </message>
    <message>
        <source>The authentication user, if not the address&apos;s, e.g. 4711</source>
        <translation>Der Benutzer für die Anmeldung, wenn nicht der der Adresse, z. B. 4711</translation>
    </message>
    <message>
        <source>The account&apos;s password</source>
        <translation>Das Passwort des Kontos</translation>
    </message>
    <message>
        <source>Registrar</source>
        <translation>Registrar</translation>
    </message>
    <message>
        <source>Where the account registers, e.g. sip:pbx.example; empty to take calls directly from the peers</source>
        <translation>Wo sich das Konto anmeldet, z. B. sip:pbx.example; leer, um Anrufe direkt von den Gegenstellen anzunehmen</translation>
    </message>
    <message>
        <source>How SIP reaches the registrar: udp, tcp or tls</source>
        <translation>Wie SIP den Registrar erreicht: udp, tcp oder tls</translation>
    </message>
    <message>
        <source>Transport</source>
        <translation>Transport</translation>
    </message>
    <message>
        <source>Local port</source>
        <translation>Lokaler Port</translation>
    </message>
    <message>
        <source>The port Klaxor takes calls on, e.g. 5062; 5060 by default</source>
        <translation>Der Port, an dem Klaxor Anrufe annimmt, z. B. 5062; standardmäßig 5060</translation>
    </message>
    <message>
        <source>Peers</source>
        <translation>Gegenstellen</translation>
    </message>
    <message>
        <source>With no registrar: the addresses whose calls count, comma-separated, e.g. 192.168.178.1, pbx.lan</source>
        <translation>Ohne Registrar: die Adressen, deren Anrufe zählen, durch Kommas getrennt, z. B. 192.168.178.1, pbx.lan</translation>
    </message>
    <message>
        <source>Decline after (seconds)</source>
        <translation>Ablehnen nach (Sekunden)</translation>
    </message>
    <message>
        <source>Seconds after which a ringing call is declined, so that voicemail takes it, e.g. 20; 0 for never</source>
        <translation>Sekunden, nach denen ein klingelnder Anruf abgelehnt wird, damit die Mailbox ihn nimmt, z. B. 20; 0 für nie</translation>
    </message>
    <message>
        <source>Keep-alive (seconds)</source>
        <translation>Keep-alive (Sekunden)</translation>
    </message>
    <message>
        <source>Seconds between keep-alives to the registrar, e.g. 60; 25 by default</source>
        <translation>Sekunden zwischen den Keep-alives zum Registrar, z. B. 60; standardmäßig 25</translation>
    </message>
    <message>
        <source>The CA certificate to check a TLS registrar against, e.g. /etc/ssl/certs/pbx.pem; empty for the system&apos;s</source>
        <translation>Das CA-Zertifikat, gegen das ein TLS-Registrar geprüft wird, z. B. /etc/ssl/certs/pbx.pem; leer für das des Systems</translation>
    </message>
    <message>
        <source>Call &amp;sources</source>
        <translation>Anruf&amp;quellen</translation>
    </message>
    <message>
        <source>FRITZ!Box</source>
        <translation>FRITZ!Box</translation>
    </message>
    <message>
        <source>The box&apos;s call monitor, e.g. fritz.box or 192.168.178.1:1012; switch it on by dialling #96*5*; empty for none</source>
        <translation>Der Anrufmonitor der Box, z. B. fritz.box oder 192.168.178.1:1012; eingeschaltet durch Wählen von #96*5*; leer für keinen</translation>
    </message>
    <message>
        <source>Watched numbers</source>
        <translation>Beobachtete Nummern</translation>
    </message>
    <message>
        <source>The box&apos;s called numbers to watch, e.g. 0301234567, 0301234568; empty for all</source>
        <translation>Die angerufenen Nummern der Box, z. B. 0301234567, 0301234568; leer für alle</translation>
    </message>
    <message>
        <source>NCID server</source>
        <translation>NCID-Server</translation>
    </message>
    <message>
        <source>An NCID server to read, e.g. ncid.lan or 192.168.1.5:3333; empty for none</source>
        <translation>Ein NCID-Server, z. B. ncid.lan oder 192.168.1.5:3333; leer für keinen</translation>
    </message>
    <message>
        <source>NCID lines</source>
        <translation>NCID-Leitungen</translation>
    </message>
    <message>
        <source>The NCID lines to take calls from, e.g. POTS, SIP0; empty for all</source>
        <translation>Die NCID-Leitungen, deren Anrufe zählen, z. B. POTS, SIP0; leer für alle</translation>
    </message>
    <message>
        <source>Serve NCID on</source>
        <translation>NCID anbieten auf</translation>
    </message>
    <message>
        <source>Klaxor&apos;s calls for NCID clients, e.g. 3333 (this computer only) or 0.0.0.0:3333; empty for off</source>
        <translation>Klaxors Anrufe für NCID-Clients, z. B. 3333 (nur dieser Rechner) oder 0.0.0.0:3333; leer für aus</translation>
    </message>
    <message>
        <source>No page when a phone answers elsewhere</source>
        <translation>Kein Ruf, wenn ein Telefon anderswo annimmt</translation>
    </message>
    <message>
        <source>A call the box says a phone took is not paged</source>
        <translation>Ein Anruf, den laut Box ein Telefon angenommen hat, wird nicht gerufen</translation>
    </message>
    <message>
        <source>Extensions not counted</source>
        <translation>Nicht gezählte Nebenstellen</translation>
    </message>
    <message>
        <source>The box&apos;s extensions whose answer does not count, e.g. 40-44 (its answering machines), 5</source>
        <translation>Die Nebenstellen der Box, deren Annahme nicht zählt, z. B. 40-44 (ihre Anrufbeantworter), 5</translation>
    </message>
    <message>
        <source>Call monitor lost</source>
        <translation>Anrufmonitor verloren</translation>
    </message>
    <message>
        <source>Call monitor back</source>
        <translation>Anrufmonitor wieder da</translation>
    </message>
    <message>
        <source>NCID server lost</source>
        <translation>NCID-Server verloren</translation>
    </message>
    <message>
        <source>NCID server back</source>
        <translation>NCID-Server wieder da</translation>
    </message>
    <message>
        <source>Call skipped</source>
        <translation>Anruf übergangen</translation>
    </message>
    <message>
        <source>Cellular modem</source>
        <translation>Mobilfunkmodem</translation>
    </message>
    <message>
        <source>Cellular</source>
        <translation>Mobilfunk</translation>
    </message>
    <message>
        <source>Whether the modem is a cellular one (a USB LTE stick, a GSM module): found out when it is set up, or said here</source>
        <translation>Ob das Modem ein Mobilfunkmodem ist (ein USB-LTE-Stick, ein GSM-Modul): beim Einrichten erkannt oder hier angegeben</translation>
    </message>
    <message>
        <source>Find out</source>
        <translation>Selbst erkennen</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>The SIM&apos;s PIN if it asks for one, e.g. 1234; a wrong one is given once, never again</source>
        <translation>Die PIN der SIM, falls sie eine verlangt, z. B. 1234; eine falsche wird einmal gegeben, nie wieder</translation>
    </message>
    <message>
        <source>Show the PIN, to edit it</source>
        <translation>PIN zeigen, um sie zu ändern</translation>
    </message>
    <message>
        <source>SIM PIN</source>
        <translation>SIM-PIN</translation>
    </message>
    <message>
        <source>Text pages (SMS)</source>
        <translation>Pages als Text (SMS)</translation>
    </message>
    <message>
        <source>SMS number</source>
        <translation>SMS-Nummer</translation>
    </message>
    <message>
        <source>The mobile number text pages go to, e.g. +447700900123; empty for the pager number</source>
        <translation>Die Handynummer für Textnachrichten, z. B. +447700900123; leer für die Pager-Nummer</translation>
    </message>
    <message>
        <source>Empty: the pager number</source>
        <translation>Leer: die Pager-Nummer</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>What a text page says, e.g. Call from {caller} {name} at {time}; {message} is the page&apos;s message; empty for Klaxor&apos;s own</source>
        <translation>Was ein Textpage sagt, z. B. Anruf von {caller} {name} um {time}; {message} ist die Nachricht des Page; leer für Klaxors eigenen Text</translation>
    </message>
    <message>
        <source>Empty: Klaxor: call from {caller} {name} at {time} (page {message})</source>
        <translation>Leer: Klaxor: Anruf von {caller} {name} um {time} (Seite {message})</translation>
    </message>
    <message>
        <source>Most parts per page</source>
        <translation>Höchstens Teile pro Page</translation>
    </message>
    <message>
        <source>The most messages one text page may take, e.g. 3 (1 to 10); a longer text is cut</source>
        <translation>Höchstens so viele Nachrichten für einen Textpage, z. B. 3 (1 bis 10); ein längerer Text wird gekürzt</translation>
    </message>
    <message>
        <source>Page lines</source>
        <translation>Leitungen für Pages</translation>
    </message>
    <message>
        <source>Page on</source>
        <translation>Pagen über</translation>
    </message>
    <message>
        <source>The line pages go out on</source>
        <translation>Die Leitung, über die gepagt wird</translation>
    </message>
    <message>
        <source>Modem</source>
        <translation>Modem</translation>
    </message>
    <message>
        <source>The line pages go out on</source>
        <translation>Die Leitung, über die Rufe hinausgehen</translation>
    </message>
    <message>
        <source>Page over</source>
        <translation>Rufen über</translation>
    </message>
    <message>
        <source>Empty: the number at the registrar</source>
        <translation>Leer: die Nummer beim Registrar</translation>
    </message>
    <message>
        <source>Page address</source>
        <translation>Adresse für Pages</translation>
    </message>
    <message>
        <source>Where a page over SIP dials, e.g. sip:{number}@pbx.example; empty for the number at the registrar</source>
        <translation>Wohin ein Ruf über SIP wählt, z. B. sip:{number}@pbx.example; leer für die Nummer beim Registrar</translation>
    </message>
    <message>
        <source>Text message (SMS)</source>
        <translation>Textnachricht (SMS)</translation>
    </message>
    <message>
        <source>Fallback</source>
        <translation>Ersatz</translation>
    </message>
    <message>
        <source>The line that takes a page when the first has failed its last attempt</source>
        <translation>Die Leitung, die einen Page übernimmt, wenn die erste ihren letzten Versuch verfehlt hat</translation>
    </message>
    <message>
        <source>Call answered elsewhere</source>
        <translation>Anruf anderswo angenommen</translation>
    </message>
    <message>
        <source>Modem reset over USB</source>
        <translation>Modem über USB zurückgesetzt</translation>
    </message>
    <message>
        <source>Modem power-cycled</source>
        <translation>Modem aus- und eingeschaltet</translation>
    </message>
    <message>
        <source>Modem recovery gave up</source>
        <translation>Modem-Wiederherstellung aufgegeben</translation>
    </message>
    <message>
        <source>SIP line lost</source>
        <translation>SIP-Leitung verloren</translation>
    </message>
    <message>
        <source>SIP line back</source>
        <translation>SIP-Leitung wieder da</translation>
    </message>
    <message>
        <source>SIP &amp;line</source>
        <translation>SIP-Leitun&amp;g</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
</context>
<context>
    <name>klaxor::SettingsStore</name>
    <message>
        <source>The settings cannot be saved: their lock file %1 is held.</source>
        <translation>Die Einstellungen können nicht gespeichert werden: ihre Sperrdatei %1 ist belegt.</translation>
    </message>
    <message>
        <source>The settings cannot be saved in %1.</source>
        <translation>Die Einstellungen können nicht in %1 gespeichert werden.</translation>
    </message>
    <message>
        <source>%1 is missing</source>
        <translation>%1 fehlt</translation>
    </message>
    <message>
        <source>%1 is not a regular file</source>
        <translation>%1 ist keine normale Datei</translation>
    </message>
    <message>
        <source>%1 cannot be read</source>
        <translation>%1 kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>%1 cannot be looked at: no temporary file</source>
        <translation>%1 kann nicht geprüft werden: keine temporäre Datei</translation>
    </message>
    <message>
        <source>%1 is damaged</source>
        <translation>%1 ist beschädigt</translation>
    </message>
    <message>
        <source>%1 is damaged or cut short: it has no &quot;%2&quot;</source>
        <translation>%1 ist beschädigt oder abgeschnitten: „%2“ fehlt</translation>
    </message>
    <message>
        <source>not a number: read as %1</source>
        <translation>keine Zahl: gelesen als %1</translation>
    </message>
    <message>
        <source>not a whole number from %1 to %2: read as %3</source>
        <translation>keine ganze Zahl von %1 bis %2: gelesen als %3</translation>
    </message>
    <message>
        <source>not a rate the port takes: it stays at 9600</source>
        <translation>keine Baudrate, die der Anschluss nimmt: er bleibt bei 9600</translation>
    </message>
    <message>
        <source>not a number: the next start writes every default</source>
        <translation>keine Zahl: der nächste Start schreibt alle Vorgabewerte</translation>
    </message>
    <message>
        <source>; The settings as Klaxor reads them from %1</source>
        <translation>; Die Einstellungen, wie Klaxor sie aus %1 liest</translation>
    </message>
    <message>
        <source>not in the file: the next start writes the keys it lacks, this one last</source>
        <translation>nicht in der Datei: der nächste Start schreibt die fehlenden Schlüssel, diesen zuletzt</translation>
    </message>
    <message>
        <source>default: not in the file</source>
        <translation>Vorgabewert: nicht in der Datei</translation>
    </message>
    <message>
        <source>not a key Klaxor reads</source>
        <translation>kein Schlüssel, den Klaxor liest</translation>
    </message>
    <message>
        <source>The settings cannot be saved in %1: it is not a regular file.</source>
        <translation>Die Einstellungen können nicht in %1 gespeichert werden: es ist keine normale Datei.</translation>
    </message>
    <message>
        <source>The settings cannot be saved in %1: %2.</source>
        <translation>Die Einstellungen können nicht in %1 gespeichert werden: %2.</translation>
    </message>
    <message>
        <source>not a region of two letters: numbers compared as digits</source>
        <translation>keine Region aus zwei Buchstaben: Nummern werden als Ziffern verglichen</translation>
    </message>
    <message>
        <source>not an mqtt:// or mqtts:// address: no MQTT</source>
        <translation>keine mqtt://- oder mqtts://-Adresse: kein MQTT</translation>
    </message>
    <message>
        <source>not device, components or off: read as device</source>
        <translation>weder device noch components noch off: gelesen als device</translation>
    </message>
    <message>
        <source>not a number from %1 to %2: read as %3</source>
        <translation>keine Zahl von %1 bis %2: gelesen als %3</translation>
    </message>
    <message>
        <source>not auto, 0 or 1: read as auto</source>
        <translation>nicht auto, 0 oder 1: als auto gelesen</translation>
    </message>
    <message>
        <source>not modem, sip or sms: read as modem</source>
        <translation>nicht modem, sip oder sms: als modem gelesen</translation>
    </message>
    <message>
        <source>not modem, sip or sms: no fallback line</source>
        <translation>nicht modem, sip oder sms: keine Ersatzleitung</translation>
    </message>
</context>
<context>
    <name>klaxor::SipPageLine</name>
    <message>
        <source>the SIP plugin makes no calls</source>
        <translation>das SIP-Plugin ruft nicht an</translation>
    </message>
    <message>
        <source>closed</source>
        <translation>geschlossen</translation>
    </message>
    <message>
        <source>no SIP line set</source>
        <translation>keine SIP-Leitung eingerichtet</translation>
    </message>
    <message>
        <source>the SIP line is paging</source>
        <translation>die SIP-Leitung sendet gerade einen Ruf</translation>
    </message>
    <message>
        <source>a SIP line sends no texts</source>
        <translation>eine SIP-Leitung sendet keine SMS</translation>
    </message>
    <message>
        <source>the message cannot be keyed on a call</source>
        <translation>die Nachricht lässt sich in einem Anruf nicht eintippen</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>abgebrochen</translation>
    </message>
    <message>
        <source>the call ended before the message was keyed</source>
        <translation>der Anruf endete, bevor die Nachricht eingetippt war</translation>
    </message>
    <message>
        <source>not reached (%1)</source>
        <translation>nicht erreicht (%1)</translation>
    </message>
    <message>
        <source>the answer takes no audio</source>
        <translation>die Antwort nimmt keinen Ton an</translation>
    </message>
</context>
<context>
    <name>klaxor::SipOutcome</name>
    <message>
        <source>busy</source>
        <translation>besetzt</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>keine Antwort</translation>
    </message>
    <message>
        <source>not reachable</source>
        <translation>nicht erreichbar</translation>
    </message>
    <message>
        <source>authentication failed</source>
        <translation>Anmeldung fehlgeschlagen</translation>
    </message>
    <message>
        <source>SIP %1 %2</source>
        <translation>SIP %1 %2</translation>
    </message>
</context>
<context>
    <name>klaxor::SmsPageLine</name>
    <message>
        <source>a text is being sent</source>
        <translation>eine Textnachricht wird gesendet</translation>
    </message>
    <message>
        <source>no number a text can go to</source>
        <translation>keine Nummer, an die ein Text gehen kann</translation>
    </message>
    <message>
        <source>nothing to send</source>
        <translation>nichts zu senden</translation>
    </message>
    <message numerus="yes">
        <source>Text cut to %1 part(s)</source>
        <translation>
            <numerusform>Text auf %1 Teil gekürzt</numerusform>
            <numerusform>Text auf %1 Teile gekürzt</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>klaxor::SmsText</name>
    <message>
        <source>Klaxor: call from {caller} {name} at {time} (page {message})</source>
        <translation>Klaxor: Anruf von {caller} {name} um {time} (Page {message})</translation>
    </message>
    <message>
        <source>Klaxor: call from {caller} {name} at {time}</source>
        <translation>Klaxor: Anruf von {caller} {name} um {time}</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
</context>
<context>
    <name>klaxor::SplashWindow</name>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>A call on your modem line
becomes a page.</source>
        <translation>Ein Anruf auf der Modemleitung
wird zum Pager-Ruf.</translation>
    </message>
</context>
<context>
    <name>klaxor::TrayIcon</name>
    <message>
        <source>&amp;Show</source>
        <translation>&amp;Fenster zeigen</translation>
    </message>
    <message>
        <source>Klaxor keeps running in the tray and pages as before. File &gt; Exit ends it.</source>
        <translation>Klaxor läuft im Systembereich weiter und ruft wie bisher. Datei &gt; Beenden beendet es.</translation>
    </message>
</context>
<context>
    <name>klaxor::TrayState</name>
    <message>
        <source>Modem</source>
        <translation>Modem</translation>
    </message>
    <message>
        <source>Listening</source>
        <translation>Empfangsbereit</translation>
    </message>
    <message>
        <source>Counting down</source>
        <translation>Countdown läuft</translation>
    </message>
    <message>
        <source>Paging</source>
        <translation>Pager wird gerufen</translation>
    </message>
    <message>
        <source>Grace</source>
        <translation>Sperrzeit</translation>
    </message>
    <message>
        <source>Not listening</source>
        <translation>Nicht empfangsbereit</translation>
    </message>
    <message numerus="yes">
        <source>Counting down: paging in %1 seconds</source>
        <translation>
            <numerusform>Countdown: Pager-Ruf in %1 Sekunde</numerusform>
            <numerusform>Countdown: Pager-Ruf in %1 Sekunden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Grace: %1 seconds left</source>
        <translation>
            <numerusform>Sperrzeit: noch %1 Sekunde</numerusform>
            <numerusform>Sperrzeit: noch %1 Sekunden</numerusform>
        </translation>
    </message>
    <message>
        <source>Not listening: %1</source>
        <translation>Nicht empfangsbereit: %1</translation>
    </message>
    <message>
        <source>Suspended</source>
        <translation>Ausgesetzt</translation>
    </message>
    <message numerus="yes">
        <source>Paging in %1 seconds.</source>
        <translation>
            <numerusform>Pager-Ruf in %1 Sekunde.</numerusform>
            <numerusform>Pager-Ruf in %1 Sekunden.</numerusform>
        </translation>
    </message>
    <message>
        <source>Page sent</source>
        <translation>Pager gerufen</translation>
    </message>
    <message>
        <source>Page failed</source>
        <translation>Pager-Ruf fehlgeschlagen</translation>
    </message>
    <message numerus="yes">
        <source>Gave up after %1 attempts.</source>
        <translation>
            <numerusform>Aufgegeben nach %1 Versuch.</numerusform>
            <numerusform>Aufgegeben nach %1 Versuchen.</numerusform>
        </translation>
    </message>
    <message>
        <source>Klaxor is listening again</source>
        <translation>Klaxor ist wieder empfangsbereit</translation>
    </message>
    <message>
        <source>Call received</source>
        <translation>Anruf erhalten</translation>
    </message>
    <message>
        <source>SIP line</source>
        <translation>SIP-Leitung</translation>
    </message>
    <message>
        <source>Call monitor</source>
        <translation>Anrufmonitor</translation>
    </message>
    <message>
        <source>NCID server</source>
        <translation>NCID-Server</translation>
    </message>
    <message>
        <source>%1: starting</source>
        <translation>%1: startet</translation>
    </message>
    <message>
        <source>%1: taking calls</source>
        <translation>%1: bereit für Anrufe</translation>
    </message>
    <message>
        <source>%1 down: %2</source>
        <translation>%1 ausgefallen: %2</translation>
    </message>
    <message>
        <source>%1 silent: %2</source>
        <translation>%1 stumm: %2</translation>
    </message>
</context>
<context>
    <name>klaxor::Wiring</name>
</context>
<context>
    <name>klaxor::texts</name>
    <message>
        <source>Sorry! The modem set-up must start with &quot;AT&quot;.</source>
        <translation>Die Modem-Einrichtung muss leider mit „AT“ beginnen.</translation>
    </message>
    <message>
        <source>Sorry! The modem set-up may hold only letters, digits, spaces and the signs of a keyboard.</source>
        <translation>Die Modem-Einrichtung darf leider nur Buchstaben, Ziffern, Leerzeichen und die Zeichen einer Tastatur enthalten.</translation>
    </message>
    <message>
        <source>Sorry! The modem set-up may not hold &quot;;&quot;.</source>
        <translation>Die Modem-Einrichtung darf leider kein „;“ enthalten.</translation>
    </message>
    <message>
        <source>Sorry! The modem set-up may not hold &quot;%1&quot;: only the commands that set a modem up are allowed (see Help, Modem Set-up).</source>
        <translation>Die Modem-Einrichtung darf leider kein „%1“ enthalten: erlaubt sind nur Befehle, die ein Modem einrichten (siehe Hilfe, Modem-Einrichtung).</translation>
    </message>
</context>
<context>
    <name>klaxord</name>
    <message>
        <source>Settings not reloaded (%1): %2; the last good settings stay in use.</source>
        <translation>Einstellungen nicht neu geladen (%1): %2; die letzten guten Einstellungen bleiben in Gebrauch.</translation>
    </message>
    <message>
        <source>Settings reloaded (%1): %2</source>
        <translation>Einstellungen neu geladen (%1): %2</translation>
    </message>
    <message>
        <source>Klaxor&apos;s service: pages on every call through the modem, with no display.
It reads the same settings as klaxor, reloads them on SIGHUP and when they change, and ends on SIGTERM.</source>
        <translation>Der Klaxor-Dienst: ruft bei jedem Anruf über das Modem den Pager, ohne Bildschirm.
Er liest dieselben Einstellungen wie klaxor, lädt sie bei SIGHUP und bei jeder Änderung neu und endet bei SIGTERM.</translation>
    </message>
    <message>
        <source>another Klaxor is running on this settings store (%1); it stays as it is.</source>
        <translation>ein anderes Klaxor läuft mit diesen Einstellungen (%1); es bleibt, wie es ist.</translation>
    </message>
    <message>
        <source>another Klaxor holds this settings store (%1) but does not answer.</source>
        <translation>ein anderes Klaxor hält diese Einstellungen (%1), antwortet aber nicht.</translation>
    </message>
    <message>
        <source>cannot watch for signal %1</source>
        <translation>Signal %1 kann nicht überwacht werden</translation>
    </message>
    <message>
        <source>Settings: %1</source>
        <translation>Einstellungen: %1</translation>
    </message>
    <message>
        <source>History: %1</source>
        <translation>Verlauf: %1</translation>
    </message>
    <message>
        <source>no pager number set, so no call is paged. Set &quot;number&quot; in the [Startup] group of %1, or in the Settings of klaxor%2; klaxord reloads it by itself.</source>
        <translation>keine Pager-Nummer eingestellt, daher wird bei keinem Anruf gerufen. Setzen Sie „number“ in der Gruppe [Startup] von %1 oder in den Einstellungen von klaxor%2; klaxord lädt sie von selbst neu.</translation>
    </message>
    <message>
        <source>Klaxor stopped</source>
        <translation>Klaxor beendet</translation>
    </message>
    <message>
        <source>The baud rate %1 cannot be used; it stays as it was.</source>
        <translation>Die Baudrate %1 ist nicht verwendbar; sie bleibt, wie sie war.</translation>
    </message>
    <message>
        <source>Modem line now: %1</source>
        <translation>Modemleitung jetzt: %1</translation>
    </message>
    <message>
        <source>COM%1 (%2) cannot be opened; klaxord stays on %3.</source>
        <translation>COM%1 (%2) lässt sich nicht öffnen; klaxord bleibt bei %3.</translation>
    </message>
    <message>
        <source>klaxord: standard output cannot be written (%1); the service goes on without it.</source>
        <translation>klaxord: Die Standardausgabe kann nicht geschrieben werden (%1); der Dienst läuft ohne sie weiter.</translation>
    </message>
    <message>
        <source>The watchdog period WATCHDOG_USEC=%1 is no number of microseconds; no keep-alive is sent.</source>
        <translation>Die Watchdog-Zeit WATCHDOG_USEC=%1 ist keine Zahl von Mikrosekunden; es wird kein Lebenszeichen gesendet.</translation>
    </message>
    <message>
        <source>The watchdog period WATCHDOG_USEC=%1 is shorter than a second; a keep-alive is sent every half second.</source>
        <translation>Die Watchdog-Zeit WATCHDOG_USEC=%1 ist kürzer als eine Sekunde; ein Lebenszeichen wird jede halbe Sekunde gesendet.</translation>
    </message>
    <message>
        <source>The watchdog period WATCHDOG_USEC=%1 is longer than a timer holds; a keep-alive is sent every %2 seconds.</source>
        <translation>Die Watchdog-Zeit WATCHDOG_USEC=%1 ist länger, als ein Timer fassen kann; ein Lebenszeichen wird alle %2 Sekunden gesendet.</translation>
    </message>
    <message>
        <source>(SIP line down: %1)</source>
        <translation>(SIP-Leitung ausgefallen: %1)</translation>
    </message>
</context>
</TS>
