<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>CallerId</name>
    <message>
        <source>private</source>
        <translation>masqué</translation>
    </message>
    <message>
        <source>out of area</source>
        <translation>hors zone</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>inconnu</translation>
    </message>
</context>
<context>
    <name>CellularError</name>
    <message>
        <source>phone failure</source>
        <translation>panne de l&apos;appareil</translation>
    </message>
    <message>
        <source>operation not allowed</source>
        <translation>opération non autorisée</translation>
    </message>
    <message>
        <source>operation not supported</source>
        <translation>opération non prise en charge</translation>
    </message>
    <message>
        <source>SIM not inserted</source>
        <translation>carte SIM absente</translation>
    </message>
    <message>
        <source>SIM PIN required</source>
        <translation>code PIN de la SIM requis</translation>
    </message>
    <message>
        <source>SIM PUK required</source>
        <translation>code PUK de la SIM requis</translation>
    </message>
    <message>
        <source>SIM failure</source>
        <translation>panne de la SIM</translation>
    </message>
    <message>
        <source>SIM busy</source>
        <translation>SIM occupée</translation>
    </message>
    <message>
        <source>SIM wrong</source>
        <translation>mauvaise carte SIM</translation>
    </message>
    <message>
        <source>incorrect password</source>
        <translation>mot de passe incorrect</translation>
    </message>
    <message>
        <source>no network service</source>
        <translation>pas de réseau</translation>
    </message>
    <message>
        <source>network timeout</source>
        <translation>délai du réseau dépassé</translation>
    </message>
    <message>
        <source>network not allowed, emergency calls only</source>
        <translation>réseau non autorisé, appels d&apos;urgence seulement</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>erreur inconnue</translation>
    </message>
    <message>
        <source>unassigned number</source>
        <translation>numéro non attribué</translation>
    </message>
    <message>
        <source>barred by the operator</source>
        <translation>bloqué par l&apos;opérateur</translation>
    </message>
    <message>
        <source>call barred</source>
        <translation>appel interdit</translation>
    </message>
    <message>
        <source>message rejected</source>
        <translation>message refusé</translation>
    </message>
    <message>
        <source>destination out of service</source>
        <translation>destination hors service</translation>
    </message>
    <message>
        <source>unidentified subscriber</source>
        <translation>abonné non identifié</translation>
    </message>
    <message>
        <source>facility rejected</source>
        <translation>service refusé</translation>
    </message>
    <message>
        <source>unknown subscriber</source>
        <translation>abonné inconnu</translation>
    </message>
    <message>
        <source>network out of order</source>
        <translation>réseau en panne</translation>
    </message>
    <message>
        <source>temporary failure</source>
        <translation>panne temporaire</translation>
    </message>
    <message>
        <source>network congested</source>
        <translation>réseau saturé</translation>
    </message>
    <message>
        <source>facility not subscribed</source>
        <translation>service non souscrit</translation>
    </message>
    <message>
        <source>invalid PDU mode parameter</source>
        <translation>paramètre du mode PDU non valable</translation>
    </message>
    <message>
        <source>memory full</source>
        <translation>mémoire pleine</translation>
    </message>
    <message>
        <source>message centre address unknown</source>
        <translation>adresse du centre de messages inconnue</translation>
    </message>
</context>
<context>
    <name>LiveSettings</name>
    <message>
        <source>Counter</source>
        <translation>Compteur</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Heure</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Numéro</translation>
    </message>
    <message>
        <source>Caller</source>
        <translation>Appelant</translation>
    </message>
</context>
<context>
    <name>klaxor</name>
    <message>
        <source>Show this help and end.</source>
        <translation>Afficher cette aide et quitter.</translation>
    </message>
    <message>
        <source>Show the version and end.</source>
        <translation>Afficher la version et quitter.</translation>
    </message>
    <message>
        <source>Use the settings folder DIR (the one that holds Klaxor.conf, made if missing); the history is kept there too.</source>
        <translation>Utiliser le dossier de réglages DIR (celui qui contient Klaxor.conf, créé s&apos;il manque) ; l&apos;historique y est aussi conservé.</translation>
    </message>
    <message>
        <source>Show every setting as Klaxor reads it from the settings file, marking those the file lacks, and end.</source>
        <translation>Afficher chaque réglage tel que Klaxor le lit dans le fichier de réglages, en signalant ceux qui y manquent, et quitter.</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot;</source>
        <translation>argument inattendu « %1 »</translation>
    </message>
    <message>
        <source>--settings wants a folder</source>
        <translation>--settings attend un dossier</translation>
    </message>
    <message>
        <source>cannot create the settings folder %1</source>
        <translation>impossible de créer le dossier de réglages %1</translation>
    </message>
    <message>
        <source>The Klaxor service is running on this settings store (%1); stop it before starting the desktop program.</source>
        <translation>Le service Klaxor tourne avec ces réglages (%1) ; arrêtez-le avant de lancer le programme de bureau.</translation>
    </message>
    <message>
        <source>Another Klaxor holds this settings store (%1) but does not answer.</source>
        <translation>Un autre Klaxor détient ces réglages (%1) mais ne répond pas.</translation>
    </message>
    <message>
        <source>Klaxor: pages you when the phone line rings, through a Hayes modem.</source>
        <translation>Klaxor : appelle votre pager par un modem Hayes quand le téléphone sonne.</translation>
    </message>
    <message>
        <source>The modem is not responding. Check to see if the modem is connected or if the port is in use.</source>
        <translation>Le modem ne répond pas. Vérifiez que le modem est branché et que le port n&apos;est pas occupé.</translation>
    </message>
    <message>
        <source>Klaxor is paging or testing the modem right now. Try the test again when it has finished.</source>
        <translation>Klaxor est en train d&apos;appeler le pager ou de tester le modem. Relancez le test quand ce sera fini.</translation>
    </message>
    <message>
        <source>Call recieved</source>
        <translation>Appel reçu</translation>
    </message>
    <message>
        <source>Klaxor installed</source>
        <translation>Klaxor installé</translation>
    </message>
    <message>
        <source>Klaxor tested</source>
        <translation>Klaxor testé</translation>
    </message>
    <message>
        <source>Klaxor paging out</source>
        <translation>Klaxor appelle le pager</translation>
    </message>
    <message>
        <source>Klaxor hanging up</source>
        <translation>Klaxor raccroche</translation>
    </message>
    <message>
        <source>not paged: no pager number set</source>
        <translation>pager non appelé : aucun numéro de pager</translation>
    </message>
    <message>
        <source>Modem set-up not sent (%1)</source>
        <translation>Initialisation du modem non envoyée (%1)</translation>
    </message>
    <message>
        <source>Caller ID on (%1)</source>
        <translation>Présentation du numéro activée (%1)</translation>
    </message>
    <message>
        <source>caller ID not supported</source>
        <translation>présentation du numéro non prise en charge</translation>
    </message>
    <message>
        <source>Modem set-up failed (%1)</source>
        <translation>Échec de l&apos;initialisation du modem (%1)</translation>
    </message>
    <message>
        <source>Not a call (%1)</source>
        <translation>Pas un appel (%1)</translation>
    </message>
    <message>
        <source>Not a call (message only)</source>
        <translation>Pas un appel (message seul)</translation>
    </message>
    <message>
        <source>Caller %1</source>
        <translation>Appelant %1</translation>
    </message>
    <message>
        <source>Not paged (%1)</source>
        <translation>Pager non appelé (%1)</translation>
    </message>
    <message>
        <source>Call skipped</source>
        <translation>Appel ignoré</translation>
    </message>
    <message>
        <source>Call not skipped: no countdown is running</source>
        <translation>Appel non ignoré : aucun compte à rebours en cours</translation>
    </message>
    <message>
        <source>Page failed (%1)</source>
        <translation>Échec de l&apos;appel du pager (%1)</translation>
    </message>
    <message>
        <source>Test failed (%1)</source>
        <translation>Échec du test (%1)</translation>
    </message>
    <message>
        <source>Modem lost: %1</source>
        <translation>Modem perdu : %1</translation>
    </message>
    <message>
        <source>Listening: %1</source>
        <translation>À l&apos;écoute : %1</translation>
    </message>
    <message>
        <source>Event command failed to start: %1: %2</source>
        <translation>La commande d&apos;événement ne démarre pas : %1 : %2</translation>
    </message>
    <message numerus="yes">
        <source>Event command killed after %1 seconds</source>
        <translation>
            <numerusform>Commande d&apos;événement arrêtée de force après %1 seconde</numerusform>
            <numerusform>Commande d&apos;événement arrêtée de force après %1 secondes</numerusform>
        </translation>
    </message>
    <message>
        <source>Event command crashed</source>
        <translation>La commande d&apos;événement a planté</translation>
    </message>
    <message>
        <source>Event command exited with status %1</source>
        <translation>Commande d&apos;événement terminée avec le code %1</translation>
    </message>
    <message>
        <source>History %1 cannot be written: %2</source>
        <translation>Impossible d&apos;écrire l&apos;historique %1 : %2</translation>
    </message>
    <message>
        <source>History moved from %1 to %2</source>
        <translation>Historique déplacé de %1 vers %2</translation>
    </message>
    <message>
        <source>An older history stays in %1: %2 exists already</source>
        <translation>Un historique plus ancien reste dans %1 : %2 existe déjà</translation>
    </message>
    <message>
        <source>History %1 could not be moved to %2: %3</source>
        <translation>Impossible de déplacer l&apos;historique %1 vers %2 : %3</translation>
    </message>
    <message>
        <source>Baud rate %1 not taken: the port stays at 9600</source>
        <translation>Débit de %1 bauds refusé : le port reste à 9600</translation>
    </message>
    <message>
        <source>Settings %1 cannot be written: the keys it lacks take their defaults</source>
        <translation>Impossible d&apos;écrire les réglages %1 : les clés manquantes prennent leur valeur par défaut</translation>
    </message>
    <message>
        <source>Hang-up not confirmed</source>
        <translation>Raccrochage non confirmé</translation>
    </message>
    <message>
        <source>Not listening: %1 cannot be opened.</source>
        <translation>Pas à l&apos;écoute : %1 ne peut pas être ouvert.</translation>
    </message>
    <message>
        <source>Not listening: %1 is in use by process %2.</source>
        <translation>Pas à l&apos;écoute : %1 est utilisé par le processus %2.</translation>
    </message>
    <message>
        <source>Not listening: %1 is in use by %2 (process %3).</source>
        <translation>Pas à l&apos;écoute : %1 est utilisé par %2 (processus %3).</translation>
    </message>
    <message>
        <source>Not listening: %1 is closed.</source>
        <translation>Pas à l&apos;écoute : %1 est fermé.</translation>
    </message>
    <message>
        <source>Not listening: %1 was lost.</source>
        <translation>Pas à l&apos;écoute : %1 a été perdu.</translation>
    </message>
    <message>
        <source>Waiting for Call.</source>
        <translation>En attente d&apos;un appel.</translation>
    </message>
    <message>
        <source>Waiting for next call.</source>
        <translation>En attente du prochain appel.</translation>
    </message>
    <message numerus="yes">
        <source>Calling in.... %1 Seconds.</source>
        <translation>
            <numerusform>Appel dans.... %1 seconde.</numerusform>
            <numerusform>Appel dans.... %1 secondes.</numerusform>
        </translation>
    </message>
    <message>
        <source>Dialling the pager....</source>
        <translation>Numérotation du pager....</translation>
    </message>
    <message>
        <source>About to Page....</source>
        <translation>Appel du pager....</translation>
    </message>
    <message>
        <source>Hanging Up....</source>
        <translation>Raccrochage....</translation>
    </message>
    <message numerus="yes">
        <source>Grace Ends in.... %1 Seconds.</source>
        <translation>
            <numerusform>Fin du délai de grâce dans.... %1 seconde.</numerusform>
            <numerusform>Fin du délai de grâce dans.... %1 secondes.</numerusform>
        </translation>
    </message>
    <message>
        <source>Testing....</source>
        <translation>Test en cours....</translation>
    </message>
    <message>
        <source>Klaxor! Suspended!</source>
        <translation>Klaxor ! Suspendu !</translation>
    </message>
    <message>
        <source>Klaxor! enabled!</source>
        <translation>Klaxor ! activé !</translation>
    </message>
    <message>
        <source>Modem set-up failed: %1.</source>
        <translation>Échec de l&apos;initialisation du modem : %1.</translation>
    </message>
    <message numerus="yes">
        <source>Page failed: %1. Retrying in %2 Seconds.</source>
        <translation>
            <numerusform>Échec de l&apos;appel : %1. Nouvel essai dans %2 seconde.</numerusform>
            <numerusform>Échec de l&apos;appel : %1. Nouvel essai dans %2 secondes.</numerusform>
        </translation>
    </message>
    <message>
        <source>Page failed: %1.</source>
        <translation>Échec de l&apos;appel : %1.</translation>
    </message>
    <message>
        <source>Test failed: %1.</source>
        <translation>Échec du test : %1.</translation>
    </message>
    <message>
        <source>No pager number set: File &gt; Set-up</source>
        <translation>Aucun numéro de pager : Fichier &gt; Configuration</translation>
    </message>
    <message>
        <source>no reply</source>
        <translation>pas de réponse</translation>
    </message>
    <message>
        <source>modem lost</source>
        <translation>modem perdu</translation>
    </message>
    <message>
        <source>modem not responding</source>
        <translation>le modem ne répond pas</translation>
    </message>
    <message>
        <source>invalid number</source>
        <translation>numéro non valable</translation>
    </message>
    <message>
        <source>port changed</source>
        <translation>port changé</translation>
    </message>
    <message>
        <source>port closed</source>
        <translation>port fermé</translation>
    </message>
    <message>
        <source>does not start with AT</source>
        <translation>ne commence pas par AT</translation>
    </message>
    <message>
        <source>not printable</source>
        <translation>non imprimable</translation>
    </message>
    <message>
        <source>holds ;</source>
        <translation>contient ;</translation>
    </message>
    <message>
        <source>%1 not allowed</source>
        <translation>%1 non autorisé</translation>
    </message>
    <message>
        <source>Never page for</source>
        <translation>Ne jamais appeler pour</translation>
    </message>
    <message>
        <source>Page only for</source>
        <translation>N&apos;appeler que pour</translation>
    </message>
    <message>
        <source>cannot make its folder</source>
        <translation>impossible de créer son dossier</translation>
    </message>
    <message>
        <source>cannot rotate it</source>
        <translation>rotation impossible</translation>
    </message>
    <message>
        <source>No program is set to open text files, so the history cannot be shown. It is the file %1.</source>
        <translation>Aucun programme n&apos;est défini pour ouvrir les fichiers texte : l&apos;historique ne peut pas être affiché. C&apos;est le fichier %1.</translation>
    </message>
    <message>
        <source>%1: %2 (see %1 --help)</source>
        <translation>%1 : %2 (voir %1 --help)</translation>
    </message>
    <message>
        <source>Write traces of the port and of each page to standard error (every klaxor.* logging category at debug; QT_LOGGING_RULES can narrow it).</source>
        <translation>Écrire les traces du port et de chaque appel sur la sortie d&apos;erreur (chaque catégorie de journalisation klaxor.* en debug ; QT_LOGGING_RULES peut la restreindre).</translation>
    </message>
    <message>
        <source>Event queue full: %1 dropped</source>
        <translation>File d&apos;événements pleine : %1 abandonné(s)</translation>
    </message>
    <message>
        <source>Event commands not run at exit: %1</source>
        <translation>Commandes d&apos;événement non lancées à la sortie : %1</translation>
    </message>
    <message>
        <source>Push queue full: %1 dropped</source>
        <translation>File des envois push pleine : %1 abandonné(s)</translation>
    </message>
    <message>
        <source>Pushes not sent at exit: %1</source>
        <translation>Envois push non faits à la sortie : %1</translation>
    </message>
    <message>
        <source>Push to %1 failed: %2</source>
        <translation>Échec de l&apos;envoi push à %1 : %2</translation>
    </message>
    <message>
        <source>Push target not understood (%1): %2</source>
        <translation>Cible push non comprise (%1) : %2</translation>
    </message>
    <message>
        <source>Push cannot send: %1</source>
        <translation>L&apos;envoi push est impossible : %1</translation>
    </message>
    <message>
        <source>Warning: %1 holds a secret and others may read it (chmod 600 it)</source>
        <translation>Attention : %1 contient un secret et d&apos;autres peuvent le lire (faites-lui chmod 600)</translation>
    </message>
    <message numerus="yes">
        <source>no answer in %1 seconds</source>
        <translation>
            <numerusform>pas de réponse en %1 seconde</numerusform>
            <numerusform>pas de réponse en %1 secondes</numerusform>
        </translation>
    </message>
    <message>
        <source>HTTP %1</source>
        <translation>HTTP %1</translation>
    </message>
    <message>
        <source>%1, after %2 tries</source>
        <translation>%1, après %2 essais</translation>
    </message>
    <message>
        <source>no host</source>
        <translation>pas d&apos;hôte</translation>
    </message>
    <message>
        <source>not one topic</source>
        <translation>pas un seul sujet</translation>
    </message>
    <message>
        <source>no application token</source>
        <translation>pas de jeton d&apos;application</translation>
    </message>
    <message>
        <source>no user key or no application token</source>
        <translation>pas de clé utilisateur ou pas de jeton d&apos;application</translation>
    </message>
    <message>
        <source>not ntfy, ntfys, gotify, gotifys, pover, json or jsons</source>
        <translation>ni ntfy, ntfys, gotify, gotifys, pover, json ni jsons</translation>
    </message>
    <message>
        <source>no such priority</source>
        <translation>priorité inconnue</translation>
    </message>
    <message>
        <source>not a URL</source>
        <translation>pas une URL</translation>
    </message>
    <message>
        <source>No modem answers: %1</source>
        <translation>Aucun modem ne répond : %1</translation>
    </message>
    <message>
        <source>Modem answers: %1</source>
        <translation>Le modem répond : %1</translation>
    </message>
    <message>
        <source>Caller ID stopped; sending its commands again</source>
        <translation>Présentation du numéro arrêtée ; ses commandes sont renvoyées</translation>
    </message>
    <message>
        <source>Not listening: no modem answers on %1.</source>
        <translation>Pas à l&apos;écoute : aucun modem ne répond sur %1.</translation>
    </message>
    <message>
        <source>Numbers compared as digits: no region known; set region (e.g. GB) in Set-up &gt; Caller ID, or region=GB in the settings</source>
        <translation>Numéros comparés chiffre à chiffre : aucune région connue ; définissez la région (par ex. FR) dans Configuration &gt; ID appelant, ou region=FR dans les réglages</translation>
    </message>
    <message>
        <source>Phone book %1 not read: larger than 5 MB</source>
        <translation>Annuaire %1 non lu : plus de 5 Mo</translation>
    </message>
    <message>
        <source>Phone book %1 not read: %2</source>
        <translation>Annuaire %1 non lu : %2</translation>
    </message>
    <message>
        <source>%1 (phone book)</source>
        <translation>%1 (annuaire)</translation>
    </message>
    <message>
        <source>MQTT not started: %1</source>
        <translation>MQTT non démarré : %1</translation>
    </message>
    <message>
        <source>MQTT commands are on with neither credentials nor TLS: anyone on the broker can use them</source>
        <translation>Commandes MQTT actives sans identifiants ni TLS : n&apos;importe qui sur le broker peut les utiliser</translation>
    </message>
    <message>
        <source>MQTT connected to %1</source>
        <translation>MQTT connecté à %1</translation>
    </message>
    <message>
        <source>MQTT broker lost (%1); trying again</source>
        <translation>Broker MQTT perdu (%1) ; nouvel essai</translation>
    </message>
    <message>
        <source>MQTT broker not reached (%1); trying again</source>
        <translation>Broker MQTT injoignable (%1) ; nouvel essai</translation>
    </message>
    <message>
        <source>MQTT broker refused the connection: %1</source>
        <translation>Le broker MQTT a refusé la connexion : %1</translation>
    </message>
    <message>
        <source>MQTT command ignored (%1): %2</source>
        <translation>Commande MQTT ignorée (%1) : %2</translation>
    </message>
    <message>
        <source>Test from MQTT</source>
        <translation>Test par MQTT</translation>
    </message>
    <message>
        <source>Test from MQTT refused: %1</source>
        <translation>Test par MQTT refusé : %1</translation>
    </message>
    <message>
        <source>Suspend from MQTT</source>
        <translation>Suspension par MQTT</translation>
    </message>
    <message>
        <source>Enable from MQTT</source>
        <translation>Activation par MQTT</translation>
    </message>
    <message>
        <source>Skip from MQTT</source>
        <translation>Ignorer par MQTT</translation>
    </message>
    <message>
        <source>the broker is not an mqtt:// or mqtts:// address</source>
        <translation>le broker n&apos;est pas une adresse mqtt:// ou mqtts://</translation>
    </message>
    <message>
        <source>%1 not found</source>
        <translation>%1 introuvable</translation>
    </message>
    <message>
        <source>retained</source>
        <translation>conservée (retained)</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>inconnue</translation>
    </message>
    <message>
        <source>a test ran less than 5 minutes ago</source>
        <translation>un test a eu lieu il y a moins de 5 minutes</translation>
    </message>
    <message>
        <source>too many at once</source>
        <translation>trop à la fois</translation>
    </message>
    <message>
        <source>a control character (CR, LF, ...) in a token, user or path</source>
        <translation>un caractère de contrôle (CR, LF, ...) dans un jeton, un utilisateur ou un chemin</translation>
    </message>
    <message>
        <source>the broker&apos;s address holds a user or password: set them as mqttuser and mqttpassword</source>
        <translation>l&apos;adresse du broker contient un utilisateur ou un mot de passe : mettez-les dans mqttuser et mqttpassword</translation>
    </message>
    <message>
        <source>no CONNACK within 10 s</source>
        <translation>pas de CONNACK en 10 s</translation>
    </message>
    <message>
        <source>keep-alive missed</source>
        <translation>keep-alive manqué</translation>
    </message>
    <message>
        <source>MQTT events dropped while the broker was away: %1</source>
        <translation>Événements MQTT abandonnés pendant l&apos;absence du broker : %1</translation>
    </message>
    <message>
        <source>Test push to %1: %2</source>
        <translation>Push de test vers %1 : %2</translation>
    </message>
    <message>
        <source>No push target to test.</source>
        <translation>Aucune cible de push à tester.</translation>
    </message>
    <message>
        <source>Test push from Klaxor</source>
        <translation>Push de test de Klaxor</translation>
    </message>
    <message>
        <source>a FIFO or socket, not a file</source>
        <translation>un FIFO ou une socket, pas un fichier</translation>
    </message>
    <message>
        <source>a folder, not a file</source>
        <translation>un dossier, pas un fichier</translation>
    </message>
    <message>
        <source>a device, not a file</source>
        <translation>un périphérique, pas un fichier</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>pas un fichier ordinaire</translation>
    </message>
    <message numerus="yes">
        <source>History %1 written again: %2 lines lost</source>
        <translation>
            <numerusform>Historique %1 de nouveau écrit : %2 ligne perdue</numerusform>
            <numerusform>Historique %1 de nouveau écrit : %2 lignes perdues</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 not loaded: %2</source>
        <translation>%1 non chargé : %2</translation>
    </message>
    <message>
        <source>%1 is a plugin for %2, not %3</source>
        <translation>%1 est un plugin pour %2, pas pour %3</translation>
    </message>
    <message>
        <source>Numbers compared by digits and trunk prefix only (%1)</source>
        <translation>Numéros comparés par leurs chiffres et le préfixe national seulement (%1)</translation>
    </message>
    <message>
        <source>Setting %1=%2 not used: %3</source>
        <translation>Réglage %1=%2 non utilisé : %3</translation>
    </message>
    <message>
        <source>Call monitor lost: %1</source>
        <translation>Moniteur d&apos;appels perdu : %1</translation>
    </message>
    <message>
        <source>Call monitor back: %1</source>
        <translation>Moniteur d&apos;appels de retour : %1</translation>
    </message>
    <message>
        <source>NCID server lost: %1</source>
        <translation>Serveur NCID perdu : %1</translation>
    </message>
    <message>
        <source>NCID server back: %1</source>
        <translation>Serveur NCID de retour : %1</translation>
    </message>
    <message>
        <source>Calls from the network off: %1</source>
        <translation>Appels du réseau désactivés : %1</translation>
    </message>
    <message>
        <source>NCID feed on %1</source>
        <translation>Flux NCID sur %1</translation>
    </message>
    <message>
        <source>NCID feed not started: %1</source>
        <translation>Flux NCID non démarré : %1</translation>
    </message>
    <message>
        <source>NCID client %1 dropped: it does not read</source>
        <translation>Client NCID %1 déconnecté : il ne lit pas</translation>
    </message>
    <message>
        <source>connection refused</source>
        <translation>connexion refusée</translation>
    </message>
    <message>
        <source>closed by the other end</source>
        <translation>fermée par l&apos;autre côté</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>pas de réponse</translation>
    </message>
    <message>
        <source>host not found</source>
        <translation>hôte introuvable</translation>
    </message>
    <message>
        <source>not host[:port]</source>
        <translation>pas hôte[:port]</translation>
    </message>
    <message>
        <source>MQTT broker not connected</source>
        <translation>Broker MQTT non connecté</translation>
    </message>
    <message>
        <source>SIP line not started: %1</source>
        <translation>Ligne SIP non démarrée : %1</translation>
    </message>
    <message>
        <source>SIP line taking calls from %1 on port %2</source>
        <translation>Ligne SIP prenant les appels de %1 sur le port %2</translation>
    </message>
    <message>
        <source>SIP line registered at %1</source>
        <translation>Ligne SIP enregistrée auprès de %1</translation>
    </message>
    <message>
        <source>SIP registration failed (%1); trying again</source>
        <translation>Enregistrement SIP échoué (%1) ; nouvel essai</translation>
    </message>
    <message>
        <source>SIP authentication failed (%1)</source>
        <translation>Authentification SIP échouée (%1)</translation>
    </message>
    <message>
        <source>SIP registrar not reached (%1); trying again</source>
        <translation>Registrar SIP non joint (%1) ; nouvel essai</translation>
    </message>
    <message numerus="yes">
        <source>Not a call: %1 INVITEs not for this line (the last from %2)</source>
        <translation>
            <numerusform>Pas un appel : %1 INVITE pas pour cette ligne (le dernier de %2)</numerusform>
            <numerusform>Pas un appel : %1 INVITE pas pour cette ligne (le dernier de %2)</numerusform>
        </translation>
    </message>
    <message>
        <source>no answer to the keep-alive</source>
        <translation>pas de réponse au keep-alive</translation>
    </message>
    <message>
        <source>Call answered elsewhere</source>
        <translation>Appel décroché ailleurs</translation>
    </message>
    <message>
        <source>Modem reset over USB: %1 (%2)</source>
        <translation>Modem réinitialisé par USB : %1 (%2)</translation>
    </message>
    <message>
        <source>USB reset of %1 failed: %2</source>
        <translation>Réinitialisation USB de %1 échouée : %2</translation>
    </message>
    <message>
        <source>No USB reset: %1 is no USB device</source>
        <translation>Pas de réinitialisation USB : %1 n&apos;est pas un périphérique USB</translation>
    </message>
    <message>
        <source>Modem power-cycled (%1)</source>
        <translation>Modem éteint et rallumé (%1)</translation>
    </message>
    <message>
        <source>Power-cycle command failed (%1)</source>
        <translation>Commande d&apos;extinction échouée (%1)</translation>
    </message>
    <message>
        <source>No power-cycle command set</source>
        <translation>Aucune commande d&apos;extinction définie</translation>
    </message>
    <message>
        <source>Modem recovery gave up</source>
        <translation>Rétablissement du modem abandonné</translation>
    </message>
    <message>
        <source>Modem %1 found again as %2</source>
        <translation>Modem %1 retrouvé en %2</translation>
    </message>
    <message>
        <source>Modem %1 not found again: several ports fit; trying where it was</source>
        <translation>Modem %1 non retrouvé : plusieurs ports conviennent ; essai là où il était</translation>
    </message>
    <message>
        <source>exit status %1</source>
        <translation>code de sortie %1</translation>
    </message>
    <message numerus="yes">
        <source>killed after %1 seconds</source>
        <translation>
            <numerusform>tuée après %1 seconde</numerusform>
            <numerusform>tuée après %1 secondes</numerusform>
        </translation>
    </message>
    <message>
        <source>crashed</source>
        <translation>plantée</translation>
    </message>
    <message>
        <source>%1 not started: %2</source>
        <translation>%1 non lancée : %2</translation>
    </message>
    <message>
        <source>one is still running</source>
        <translation>une autre tourne encore</translation>
    </message>
    <message>
        <source>modem recovery under way</source>
        <translation>rétablissement du modem en cours</translation>
    </message>
    <message>
        <source>Page waiting for the line: %1.</source>
        <translation>Appel en attente de la ligne : %1.</translation>
    </message>
    <message>
        <source>Page waits for the line (%1)</source>
        <translation>Appel en attente de la ligne (%1)</translation>
    </message>
</context>
<context>
    <name>klaxor::AboutWindow</name>
    <message>
        <source>About Klaxor! %1</source>
        <translation>À propos de Klaxor ! %1</translation>
    </message>
    <message>
        <source>Klaxor! Version %1
from the Klaxor project</source>
        <translation>Klaxor ! Version %1
du projet Klaxor</translation>
    </message>
    <message>
        <source>Written by the Klaxor developers.
Free software for pagers and modems.</source>
        <translation>Écrit par les développeurs de Klaxor.
Logiciel libre pour pagers et modems.</translation>
    </message>
    <message>
        <source>Copyright 2026 Klaxor developers.
This program is free software: you can redistribute it and/or modify
it under the terms of the GNU General Public License as published by
the Free Software Foundation, either version 3 of the License, or
(at your option) any later version.
It comes with ABSOLUTELY NO WARRANTY; Help has the details.</source>
        <translation>Copyright 2026 développeurs de Klaxor.
Ce programme est un logiciel libre : vous pouvez le redistribuer et/ou
le modifier selon les termes de la GNU General Public License publiée par
la Free Software Foundation, soit la version 3 de la licence, soit
(à votre choix) toute version ultérieure.
Il est fourni SANS AUCUNE GARANTIE ; l&apos;aide donne les détails.</translation>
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
        <translation>réseau d&apos;origine</translation>
    </message>
    <message>
        <source>roaming</source>
        <translation>itinérance</translation>
    </message>
    <message>
        <source>searching</source>
        <translation>recherche</translation>
    </message>
    <message>
        <source>registration denied</source>
        <translation>enregistrement refusé</translation>
    </message>
    <message>
        <source>out of coverage</source>
        <translation>hors couverture</translation>
    </message>
    <message>
        <source>not registered</source>
        <translation>non enregistré</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Cellular modem: %1, SIM ready</source>
        <translation>Modem cellulaire : %1, SIM prête</translation>
    </message>
    <message>
        <source>The modem refused AT+CLIP=1: no caller ID</source>
        <translation>Le modem a refusé AT+CLIP=1 : pas de présentation du numéro</translation>
    </message>
    <message>
        <source>Set as cellular, but no SIM answered: the modem is used as a landline one</source>
        <translation>Réglé comme cellulaire, mais aucune SIM n&apos;a répondu : le modem sert de modem fixe</translation>
    </message>
    <message>
        <source>the SIM asks for a PIN and none is set</source>
        <translation>la SIM demande un PIN et aucun n&apos;est réglé</translation>
    </message>
    <message>
        <source>the SIM PIN set is no PIN (4 to 8 digits): not sent</source>
        <translation>le PIN de SIM réglé n&apos;est pas un PIN (4 à 8 chiffres) : non envoyé</translation>
    </message>
    <message>
        <source>the SIM refused its PIN; it is not given again until another is set</source>
        <translation>la SIM a refusé son PIN ; il n&apos;est plus donné tant qu&apos;un autre n&apos;est pas réglé</translation>
    </message>
    <message>
        <source>the SIM is locked: only its PUK opens it</source>
        <translation>la SIM est bloquée : seul son PUK la débloque</translation>
    </message>
    <message>
        <source>no usable SIM: %1</source>
        <translation>pas de SIM utilisable : %1</translation>
    </message>
    <message>
        <source>Cellular modem: %1</source>
        <translation>Modem cellulaire : %1</translation>
    </message>
    <message>
        <source>No network: %1</source>
        <translation>Pas de réseau : %1</translation>
    </message>
    <message>
        <source>Network back: %1</source>
        <translation>Réseau revenu : %1</translation>
    </message>
    <message>
        <source>SIM: %1</source>
        <translation>SIM : %1</translation>
    </message>
    <message>
        <source>Network: %1, signal unknown</source>
        <translation>Réseau : %1, signal inconnu</translation>
    </message>
    <message>
        <source>Network: %1, signal %2/4 (%3 dBm)</source>
        <translation>Réseau : %1, signal %2/4 (%3 dBm)</translation>
    </message>
    <message>
        <source>the modem&apos;s port is not open</source>
        <translation>le port du modem n&apos;est pas ouvert</translation>
    </message>
    <message>
        <source>the modem is set as no cellular one</source>
        <translation>le modem est réglé comme non cellulaire</translation>
    </message>
    <message>
        <source>the modem is no cellular one</source>
        <translation>le modem n&apos;est pas cellulaire</translation>
    </message>
    <message>
        <source>no network: %1</source>
        <translation>pas de réseau : %1</translation>
    </message>
    <message>
        <source>the SIM has %1 PIN tries left after a wrong PIN: the PIN is not risked; enter it once in a phone to restore the count</source>
        <translation>la SIM n&apos;a plus que %1 essais de PIN après un PIN faux : le PIN n&apos;est pas risqué ; saisissez-le une fois dans un téléphone pour rétablir le compte</translation>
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
        <translation>un appel est sur la ligne</translation>
    </message>
</context>
<context>
    <name>klaxor::DesktopNotifier</name>
    <message>
        <source>Show Klaxor</source>
        <translation>Afficher Klaxor</translation>
    </message>
    <message>
        <source>Suspend</source>
        <translation>Suspendre</translation>
    </message>
    <message>
        <source>Don&apos;t page this call</source>
        <translation>Ne pas appeler pour cet appel</translation>
    </message>
</context>
<context>
    <name>klaxor::Engine</name>
    <message>
        <source>Not listening: %1: %2</source>
        <translation>Pas à l&apos;écoute : %1 : %2</translation>
    </message>
    <message>
        <source>SIP line</source>
        <translation>Ligne SIP</translation>
    </message>
    <message>
        <source>Call monitor</source>
        <translation>Moniteur d&apos;appels</translation>
    </message>
    <message>
        <source>NCID server</source>
        <translation>Serveur NCID</translation>
    </message>
    <message>
        <source>Modem</source>
        <translation>Modem</translation>
    </message>
    <message>
        <source>Rang the phone</source>
        <translation>Téléphone sonné</translation>
    </message>
    <message>
        <source>Message keyed: %1</source>
        <translation>Message composé : %1</translation>
    </message>
    <message>
        <source>COM%1 (%2)</source>
        <translation>COM%1 (%2)</translation>
    </message>
    <message>
        <source>Test not run: no pager number set</source>
        <translation>Test non lancé : aucun numéro de pager</translation>
    </message>
    <message>
        <source>Test not run: a call is being counted down</source>
        <translation>Test non lancé : un appel est en décompte</translation>
    </message>
    <message numerus="yes">
        <source>Gave up after %1 attempts</source>
        <translation>
            <numerusform>Abandon après %1 essai</numerusform>
            <numerusform>Abandon après %1 essais</numerusform>
        </translation>
    </message>
    <message>
        <source>Text sent: %1</source>
        <translation>Texte envoyé : %1</translation>
    </message>
</context>
<context>
    <name>klaxor::FallbackPageLine</name>
    <message>
        <source>%1; on %2: %3</source>
        <translation>%1 ; par %2 : %3</translation>
    </message>
    <message>
        <source>Page failed on %1 (%2): paging on %3</source>
        <translation>Échec de l&apos;appel par %1 (%2) : appel par %3</translation>
    </message>
</context>
<context>
    <name>klaxor::HelpWindow</name>
    <message>
        <source>%1 Help</source>
        <translation>Aide de %1</translation>
    </message>
</context>
<context>
    <name>klaxor::InstanceLock</name>
    <message>
        <source>The folder of the settings store %1 cannot be made.</source>
        <translation>Impossible de créer le dossier des réglages %1.</translation>
    </message>
    <message>
        <source>The lock file %1 cannot be written.</source>
        <translation>Impossible d&apos;écrire le fichier de verrou %1.</translation>
    </message>
    <message>
        <source>Later starts cannot reach this one: the socket %1 cannot be made (%2).</source>
        <translation>Les lancements suivants ne pourront pas joindre celui-ci : impossible de créer le socket %1 (%2).</translation>
    </message>
</context>
<context>
    <name>klaxor::LogView</name>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copier</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>Tout &amp;sélectionner</translation>
    </message>
</context>
<context>
    <name>klaxor::MainWindow</name>
    <message>
        <source>Log Window</source>
        <translation>Fenêtre du journal</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Clock</source>
        <translation>Horloge</translation>
    </message>
    <message>
        <source>Page!</source>
        <translation>Appeler !</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>&amp;Set-up</source>
        <translation>&amp;Configuration</translation>
    </message>
    <message>
        <source>&amp;Test</source>
        <translation>&amp;Tester</translation>
    </message>
    <message>
        <source>S&amp;uspend</source>
        <translation>&amp;Suspendre</translation>
    </message>
    <message>
        <source>E&amp;nable</source>
        <translation>&amp;Activer</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>&amp;Log Window</source>
        <translation>Fenêtre du &amp;journal</translation>
    </message>
    <message>
        <source>&amp;View Log Window</source>
        <translation>A&amp;fficher la fenêtre du journal</translation>
    </message>
    <message>
        <source>&amp;Hide Log window</source>
        <translation>&amp;Masquer la fenêtre du journal</translation>
    </message>
    <message>
        <source>&amp;Clear Log Window</source>
        <translation>&amp;Effacer la fenêtre du journal</translation>
    </message>
    <message>
        <source>&amp;Open History</source>
        <translation>&amp;Ouvrir l&apos;historique</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>À &amp;propos...</translation>
    </message>
    <message>
        <source>&amp;Klaxor!</source>
        <translation>&amp;Klaxor !</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <source>%1 - Not listening: %2</source>
        <translation>%1 - Pas à l&apos;écoute : %2</translation>
    </message>
    <message>
        <source>&amp;Don&apos;t page this call</source>
        <translation>Ne &amp;pas appeler pour cet appel</translation>
    </message>
</context>
<context>
    <name>klaxor::ModemPort</name>
    <message>
        <source>Port already open</source>
        <translation>Port déjà ouvert</translation>
    </message>
    <message>
        <source>Invalid port number</source>
        <translation>Numéro de port non valable</translation>
    </message>
    <message>
        <source>No such port: %1</source>
        <translation>Port inexistant : %1</translation>
    </message>
    <message>
        <source>In use by process %1</source>
        <translation>Utilisé par le processus %1</translation>
    </message>
    <message>
        <source>Invalid baud rate: %1</source>
        <translation>Débit non valable : %1</translation>
    </message>
    <message>
        <source>Port is not open</source>
        <translation>Le port n&apos;est pas ouvert</translation>
    </message>
</context>
<context>
    <name>klaxor::Push</name>
    <message>
        <source>Klaxor: call</source>
        <translation>Klaxor : appel</translation>
    </message>
    <message>
        <source>Klaxor: call from %1</source>
        <translation>Klaxor : appel de %1</translation>
    </message>
    <message>
        <source>Klaxor: paged</source>
        <translation>Klaxor : pager appelé</translation>
    </message>
    <message>
        <source>Klaxor: paged (%1)</source>
        <translation>Klaxor : pager appelé (%1)</translation>
    </message>
    <message>
        <source>Klaxor: %1</source>
        <translation>Klaxor : %1</translation>
    </message>
</context>
<context>
    <name>klaxor::SettingsDialog</name>
    <message>
        <source>Sorry. Only numbers are allowed here.</source>
        <translation>Désolé. Seuls des chiffres sont permis ici.</translation>
    </message>
    <message>
        <source>Sorry. Only numbers are allowed here, except zero.</source>
        <translation>Désolé. Seuls des chiffres sont permis ici, sauf zéro.</translation>
    </message>
    <message>
        <source>Sorry! The port you are trying to set is either in use or does not exist on your system!</source>
        <translation>Désolé ! Le port choisi est occupé ou n&apos;existe pas sur votre système !</translation>
    </message>
    <message>
        <source>Sorry! Your modem does not support this baud rate!</source>
        <translation>Désolé ! Votre modem ne prend pas en charge ce débit !</translation>
    </message>
    <message>
        <source>Other...</source>
        <translation>Autre...</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Call Out Delay(Secs.)</source>
        <translation>Délai d&apos;appel (s)</translation>
    </message>
    <message>
        <source>Page Secs.</source>
        <translation>Appel (s)</translation>
    </message>
    <message>
        <source>Grace Period(Mins.)</source>
        <translation>Délai de grâce (min)</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Numéro</translation>
    </message>
    <message>
        <source>Transmit Number</source>
        <translation>Numéro envoyé</translation>
    </message>
    <message>
        <source>Phone Hangup Secs.</source>
        <translation>Raccrocher après (s)</translation>
    </message>
    <message>
        <source>The box &quot;%1&quot; is empty. Please enter a number before pressing OK.</source>
        <translation>La case « %1 » est vide. Saisissez un nombre avant de cliquer sur OK.</translation>
    </message>
    <message>
        <source>The login start entry %1 could not be written.</source>
        <translation>Impossible d&apos;écrire l&apos;entrée de démarrage à la connexion %1.</translation>
    </message>
    <message>
        <source>%1 Settings</source>
        <translation>Réglages de %1</translation>
    </message>
    <message>
        <source>&amp;Paging</source>
        <translation>&amp;Pager</translation>
    </message>
    <message>
        <source>&amp;Modem</source>
        <translation>&amp;Modem</translation>
    </message>
    <message>
        <source>Caller &amp;ID</source>
        <translation>&amp;ID appelant</translation>
    </message>
    <message>
        <source>&amp;Notify</source>
        <translation>&amp;Notifications</translation>
    </message>
    <message>
        <source>Net&amp;work</source>
        <translation>&amp;Réseau</translation>
    </message>
    <message>
        <source>&amp;Baud Rate</source>
        <translation>&amp;Débit en bauds</translation>
    </message>
    <message>
        <source>&amp;Com Port</source>
        <translation>Port &amp;COM</translation>
    </message>
    <message>
        <source>Com%1</source>
        <translation>COM%1</translation>
    </message>
    <message>
        <source>Transmit...</source>
        <translation>Envoyer...</translation>
    </message>
    <message>
        <source>Use # Sign</source>
        <translation>Signe #</translation>
    </message>
    <message>
        <source>Using Phone</source>
        <translation>Téléphone</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Périphérique</translation>
    </message>
    <message>
        <source>The serial devices present, or Other... to type a path</source>
        <translation>Les périphériques série présents, ou Autre... pour saisir un chemin</translation>
    </message>
    <message>
        <source>The chosen port&apos;s device file, e.g. /dev/ttyUSB0</source>
        <translation>Le fichier de périphérique du port choisi, par ex. /dev/ttyUSB0</translation>
    </message>
    <message>
        <source>Modem Set-up</source>
        <translation>Initialisation du modem</translation>
    </message>
    <message>
        <source>Sent to the modem each time the port opens, e.g. AT&amp;F E1 V1 Q0 X4 &amp;D2 S0=0</source>
        <translation>Envoyé au modem à chaque ouverture du port, par ex. AT&amp;F E1 V1 Q0 X4 &amp;D2 S0=0</translation>
    </message>
    <message>
        <source>Caller ID</source>
        <translation>Présentation du numéro</translation>
    </message>
    <message>
        <source>Never page for</source>
        <translation>Ne jamais appeler pour</translation>
    </message>
    <message>
        <source>Numbers, or their starts with *, never to page for, e.g. 5551234, 0800*</source>
        <translation>Numéros, ou leurs débuts suivis de *, pour lesquels ne jamais appeler, par ex. 5551234, 0800*</translation>
    </message>
    <message>
        <source>Page only for</source>
        <translation>N&apos;appeler que pour</translation>
    </message>
    <message>
        <source>When set, only these numbers page, e.g. 5551234, 0800*</source>
        <translation>Si rempli, seuls ces numéros déclenchent l&apos;appel, par ex. 5551234, 0800*</translation>
    </message>
    <message>
        <source>Notify</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>A command run on every event, e.g. notify-send Klaxor</source>
        <translation>Une commande lancée à chaque événement, par ex. notify-send Klaxor</translation>
    </message>
    <message>
        <source>Desktop notifications</source>
        <translation>Notifications du bureau</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>Lancer à la connexion</translation>
    </message>
    <message>
        <source>Keep running in the tray when the window is closed</source>
        <translation>Continuer dans la zone de notification quand la fenêtre est fermée</translation>
    </message>
    <message>
        <source>%1 Nothing was changed.</source>
        <translation>%1 Rien n&apos;a été modifié.</translation>
    </message>
    <message>
        <source>Push to a phone</source>
        <translation>Push vers un téléphone</translation>
    </message>
    <message>
        <source>One target a line, e.g. ntfys://ntfy.sh/TOPIC or pover://USERKEY@APPTOKEN</source>
        <translation>Une cible par ligne, par ex. ntfys://ntfy.sh/TOPIC ou pover://USERKEY@APPTOKEN</translation>
    </message>
    <message>
        <source>One target a line: ntfy://[TOKEN@]HOST/TOPIC, ntfys://ntfy.sh/TOPIC,
gotify://HOST/APPTOKEN, pover://USERKEY@APPTOKEN, json://HOST/PATH</source>
        <translation>Une cible par ligne : ntfy://[TOKEN@]HOST/TOPIC, ntfys://ntfy.sh/TOPIC,
gotify://HOST/APPTOKEN, pover://USERKEY@APPTOKEN, json://HOST/PATH</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Afficher</translation>
    </message>
    <message>
        <source>Show the tokens and keys, to edit them</source>
        <translation>Afficher les jetons et les clés, pour les modifier</translation>
    </message>
    <message>
        <source>Check the Modem Every (Seconds)</source>
        <translation>Vérifier le modem toutes les (s)</translation>
    </message>
    <message>
        <source>Seconds between the &quot;AT&quot;s that check a modem answers, e.g. 600; 0 never checks</source>
        <translation>Secondes entre les « AT » qui vérifient qu&apos;un modem répond, par ex. 600 ; 0 ne vérifie jamais</translation>
    </message>
    <message>
        <source>Numbers and names</source>
        <translation>Numéros et noms</translation>
    </message>
    <message>
        <source>&amp;Region</source>
        <translation>Ré&amp;gion</translation>
    </message>
    <message>
        <source>A vCard file (.vcf) exported from an address book, or a text file of &quot;number name&quot; lines, e.g. /home/jane/contacts.vcf</source>
        <translation>Un fichier vCard (.vcf) exporté d&apos;un carnet d&apos;adresses, ou un fichier texte de lignes « numéro nom », par ex. /home/jane/contacts.vcf</translation>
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
        <translation>mqtt://HÔTE[:PORT] ou mqtts://HÔTE[:PORT] ; vide pour aucun MQTT</translation>
    </message>
    <message>
        <source>CA file</source>
        <translation>Fichier CA</translation>
    </message>
    <message>
        <source>The CA certificate to check an mqtts:// broker against; empty for the system&apos;s</source>
        <translation>Le certificat CA qui vérifie un broker mqtts:// ; vide pour ceux du système</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Utilisateur</translation>
    </message>
    <message>
        <source>The broker&apos;s user name; empty for none</source>
        <translation>Le nom d&apos;utilisateur sur le broker ; vide pour aucun</translation>
    </message>
    <message>
        <source>The broker&apos;s password</source>
        <translation>Le mot de passe du broker</translation>
    </message>
    <message>
        <source>Show the password, to edit it</source>
        <translation>Afficher le mot de passe, pour le modifier</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Discovery prefix</source>
        <translation>Préfixe de découverte</translation>
    </message>
    <message>
        <source>Home Assistant&apos;s discovery prefix, e.g. homeassistant</source>
        <translation>Le préfixe de découverte de Home Assistant, par ex. homeassistant</translation>
    </message>
    <message>
        <source>Line name</source>
        <translation>Nom de la ligne</translation>
    </message>
    <message>
        <source>This line&apos;s name on the broker; empty for the host name</source>
        <translation>Le nom de cette ligne sur le broker ; vide pour le nom de la machine</translation>
    </message>
    <message>
        <source>How Home Assistant discovers the line: device, components (before 2024.12) or off</source>
        <translation>Comment Home Assistant découvre la ligne : device, components (avant 2024.12) ou off</translation>
    </message>
    <message>
        <source>Discovery</source>
        <translation>Découverte</translation>
    </message>
    <message>
        <source>Take Suspend, Enable and Test from MQTT</source>
        <translation>Accepter Suspendre, Activer et Tester par MQTT</translation>
    </message>
    <message>
        <source>Commands from the broker; use with credentials or TLS</source>
        <translation>Commandes venant du broker ; à utiliser avec identifiants ou TLS</translation>
    </message>
    <message>
        <source>Klaxor started</source>
        <translation>Klaxor démarré</translation>
    </message>
    <message>
        <source>Klaxor stopped</source>
        <translation>Klaxor arrêté</translation>
    </message>
    <message>
        <source>First ring of a call</source>
        <translation>Première sonnerie d&apos;un appel</translation>
    </message>
    <message>
        <source>Incoming call</source>
        <translation>Appel entrant</translation>
    </message>
    <message>
        <source>Paging out</source>
        <translation>Appel du pager</translation>
    </message>
    <message>
        <source>Page sent</source>
        <translation>Pager appelé</translation>
    </message>
    <message>
        <source>Hung up</source>
        <translation>Raccroché</translation>
    </message>
    <message>
        <source>Page attempt failed</source>
        <translation>Tentative d&apos;appel échouée</translation>
    </message>
    <message>
        <source>Page failed</source>
        <translation>Échec de l&apos;appel</translation>
    </message>
    <message>
        <source>Modem test</source>
        <translation>Test du modem</translation>
    </message>
    <message>
        <source>Modem test failed</source>
        <translation>Échec du test du modem</translation>
    </message>
    <message>
        <source>Modem lost</source>
        <translation>Modem perdu</translation>
    </message>
    <message>
        <source>Modem back</source>
        <translation>Modem revenu</translation>
    </message>
    <message>
        <source>Modem silent</source>
        <translation>Modem muet</translation>
    </message>
    <message>
        <source>Not a call</source>
        <translation>Pas un appel</translation>
    </message>
    <message>
        <source>Caller named</source>
        <translation>Appelant identifié</translation>
    </message>
    <message>
        <source>Call not paged</source>
        <translation>Appel non transmis</translation>
    </message>
    <message>
        <source>Modem set-up failed</source>
        <translation>Échec de la configuration du modem</translation>
    </message>
    <message>
        <source>No caller ID</source>
        <translation>Pas d&apos;identification de l&apos;appelant</translation>
    </message>
    <message>
        <source>P&amp;ush</source>
        <translation>P&amp;ush</translation>
    </message>
    <message>
        <source>e.g. 5551234, 0800*</source>
        <translation>p. ex. 5551234, 0800*</translation>
    </message>
    <message>
        <source>Empty: every number pages</source>
        <translation>Vide : tout numéro appelle</translation>
    </message>
    <message>
        <source>Your country: numbers then match however they are written (+44 1632 960123 is 01632 960123)</source>
        <translation>Votre pays : les numéros correspondent alors quelle que soit leur écriture (+33 1 23 45 67 89 est 01 23 45 67 89)</translation>
    </message>
    <message>
        <source>e.g. /home/jane/contacts.vcf</source>
        <translation>p. ex. /home/jeanne/contacts.vcf</translation>
    </message>
    <message>
        <source>Br&amp;owse...</source>
        <translation>Parc&amp;ourir...</translation>
    </message>
    <message>
        <source>P&amp;hone book</source>
        <translation>&amp;Annuaire</translation>
    </message>
    <message>
        <source>Send a test push</source>
        <translation>Envoyer un push de test</translation>
    </message>
    <message>
        <source>Pushes a test to the targets above now, as they are typed</source>
        <translation>Envoie maintenant un test aux cibles ci-dessus, telles que saisies</translation>
    </message>
    <message>
        <source>Pushed for:</source>
        <translation>Push pour :</translation>
    </message>
    <message>
        <source>e.g. mqtt://homeassistant.local; empty: no MQTT</source>
        <translation>p. ex. mqtt://homeassistant.local ; vide : pas de MQTT</translation>
    </message>
    <message>
        <source>Empty: the system&apos;s certificates</source>
        <translation>Vide : les certificats du système</translation>
    </message>
    <message>
        <source>Empty: none</source>
        <translation>Vide : aucun</translation>
    </message>
    <message>
        <source>Empty: the host name</source>
        <translation>Vide : le nom d&apos;hôte</translation>
    </message>
    <message>
        <source>Sending...</source>
        <translation>Envoi...</translation>
    </message>
    <message>
        <source>As the language setting</source>
        <translation>Selon le réglage de langue</translation>
    </message>
    <message>
        <source>Phone book</source>
        <translation>Annuaire</translation>
    </message>
    <message>
        <source>Phone books (*.vcf *.txt);;All files (*)</source>
        <translation>Annuaires (*.vcf *.txt);;Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>The box &quot;%1&quot; holds %2. Please enter a number from %3 to %4 before pressing OK.</source>
        <translation>La case « %1 » contient %2. Saisissez un nombre de %3 à %4 avant de cliquer sur OK.</translation>
    </message>
    <message>
        <source>SIP line</source>
        <translation>Ligne SIP</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>The account&apos;s address, e.g. sip:klaxor@pbx.example; empty for no SIP line</source>
        <translation>L&apos;adresse du compte, p. ex. sip:klaxor@pbx.example ; vide pour aucune ligne SIP</translation>
    </message>
    <message>
        <source>The authentication user, if not the address&apos;s, e.g. 4711</source>
        <translation>L&apos;utilisateur d&apos;authentification, si ce n&apos;est pas celui de l&apos;adresse, p. ex. 4711</translation>
    </message>
    <message>
        <source>The account&apos;s password</source>
        <translation>Le mot de passe du compte</translation>
    </message>
    <message>
        <source>Registrar</source>
        <translation>Registrar</translation>
    </message>
    <message>
        <source>Where the account registers, e.g. sip:pbx.example; empty to take calls directly from the peers</source>
        <translation>Où le compte s&apos;enregistre, p. ex. sip:pbx.example ; vide pour prendre les appels directement des pairs</translation>
    </message>
    <message>
        <source>How SIP reaches the registrar: udp, tcp or tls</source>
        <translation>Comment SIP joint le registrar : udp, tcp ou tls</translation>
    </message>
    <message>
        <source>Transport</source>
        <translation>Transport</translation>
    </message>
    <message>
        <source>Local port</source>
        <translation>Port local</translation>
    </message>
    <message>
        <source>The port Klaxor takes calls on, e.g. 5062; 5060 by default</source>
        <translation>Le port sur lequel Klaxor prend les appels, p. ex. 5062 ; 5060 par défaut</translation>
    </message>
    <message>
        <source>Peers</source>
        <translation>Pairs</translation>
    </message>
    <message>
        <source>With no registrar: the addresses whose calls count, comma-separated, e.g. 192.168.178.1, pbx.lan</source>
        <translation>Sans registrar : les adresses dont les appels comptent, séparées par des virgules, p. ex. 192.168.178.1, pbx.lan</translation>
    </message>
    <message>
        <source>Decline after (seconds)</source>
        <translation>Refuser après (secondes)</translation>
    </message>
    <message>
        <source>Seconds after which a ringing call is declined, so that voicemail takes it, e.g. 20; 0 for never</source>
        <translation>Secondes après lesquelles un appel qui sonne est refusé, pour que la messagerie le prenne, p. ex. 20 ; 0 pour jamais</translation>
    </message>
    <message>
        <source>Keep-alive (seconds)</source>
        <translation>Keep-alive (secondes)</translation>
    </message>
    <message>
        <source>Seconds between keep-alives to the registrar, e.g. 60; 25 by default</source>
        <translation>Secondes entre les keep-alive vers le registrar, p. ex. 60 ; 25 par défaut</translation>
    </message>
    <message>
        <source>The CA certificate to check a TLS registrar against, e.g. /etc/ssl/certs/pbx.pem; empty for the system&apos;s</source>
        <translation>Le certificat CA qui vérifie un registrar TLS, p. ex. /etc/ssl/certs/pbx.pem ; vide pour celui du système</translation>
    </message>
    <message>
        <source>Call &amp;sources</source>
        <translation>&amp;Sources d&apos;appels</translation>
    </message>
    <message>
        <source>FRITZ!Box</source>
        <translation>FRITZ!Box</translation>
    </message>
    <message>
        <source>The box&apos;s call monitor, e.g. fritz.box or 192.168.178.1:1012; switch it on by dialling #96*5*; empty for none</source>
        <translation>Le moniteur d&apos;appels de la box, p. ex. fritz.box ou 192.168.178.1:1012 ; activez-le en composant #96*5* ; vide pour aucun</translation>
    </message>
    <message>
        <source>Watched numbers</source>
        <translation>Numéros surveillés</translation>
    </message>
    <message>
        <source>The box&apos;s called numbers to watch, e.g. 0301234567, 0301234568; empty for all</source>
        <translation>Les numéros appelés de la box à surveiller, p. ex. 0301234567, 0301234568 ; vide pour tous</translation>
    </message>
    <message>
        <source>NCID server</source>
        <translation>Serveur NCID</translation>
    </message>
    <message>
        <source>An NCID server to read, e.g. ncid.lan or 192.168.1.5:3333; empty for none</source>
        <translation>Un serveur NCID à lire, p. ex. ncid.lan ou 192.168.1.5:3333 ; vide pour aucun</translation>
    </message>
    <message>
        <source>NCID lines</source>
        <translation>Lignes NCID</translation>
    </message>
    <message>
        <source>The NCID lines to take calls from, e.g. POTS, SIP0; empty for all</source>
        <translation>Les lignes NCID dont les appels comptent, p. ex. POTS, SIP0 ; vide pour toutes</translation>
    </message>
    <message>
        <source>Serve NCID on</source>
        <translation>Servir NCID sur</translation>
    </message>
    <message>
        <source>Klaxor&apos;s calls for NCID clients, e.g. 3333 (this computer only) or 0.0.0.0:3333; empty for off</source>
        <translation>Les appels de Klaxor pour les clients NCID, p. ex. 3333 (cet ordinateur seulement) ou 0.0.0.0:3333 ; vide pour désactivé</translation>
    </message>
    <message>
        <source>No page when a phone answers elsewhere</source>
        <translation>Pas d&apos;appel du pager quand un téléphone répond ailleurs</translation>
    </message>
    <message>
        <source>A call the box says a phone took is not paged</source>
        <translation>Un appel qu&apos;un téléphone a pris, selon la box, n&apos;est pas signalé au pager</translation>
    </message>
    <message>
        <source>Extensions not counted</source>
        <translation>Postes non comptés</translation>
    </message>
    <message>
        <source>The box&apos;s extensions whose answer does not count, e.g. 40-44 (its answering machines), 5</source>
        <translation>Les postes de la box dont la prise ne compte pas, p. ex. 40-44 (ses répondeurs), 5</translation>
    </message>
    <message>
        <source>Call monitor lost</source>
        <translation>Moniteur d&apos;appels perdu</translation>
    </message>
    <message>
        <source>Call monitor back</source>
        <translation>Moniteur d&apos;appels de retour</translation>
    </message>
    <message>
        <source>NCID server lost</source>
        <translation>Serveur NCID perdu</translation>
    </message>
    <message>
        <source>NCID server back</source>
        <translation>Serveur NCID de retour</translation>
    </message>
    <message>
        <source>Call skipped</source>
        <translation>Appel ignoré</translation>
    </message>
    <message>
        <source>Cellular modem</source>
        <translation>Modem cellulaire</translation>
    </message>
    <message>
        <source>Cellular</source>
        <translation>Cellulaire</translation>
    </message>
    <message>
        <source>Whether the modem is a cellular one (a USB LTE stick, a GSM module): found out when it is set up, or said here</source>
        <translation>Si le modem est cellulaire (une clé LTE USB, un module GSM) : détecté à sa configuration, ou dit ici</translation>
    </message>
    <message>
        <source>Find out</source>
        <translation>Détecter</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>The SIM&apos;s PIN if it asks for one, e.g. 1234; a wrong one is given once, never again</source>
        <translation>Le PIN de la SIM si elle en demande un, p. ex. 1234 ; un PIN faux est donné une fois, jamais plus</translation>
    </message>
    <message>
        <source>Show the PIN, to edit it</source>
        <translation>Afficher le PIN pour le modifier</translation>
    </message>
    <message>
        <source>SIM PIN</source>
        <translation>PIN de la SIM</translation>
    </message>
    <message>
        <source>Text pages (SMS)</source>
        <translation>Messages texte (SMS)</translation>
    </message>
    <message>
        <source>SMS number</source>
        <translation>Numéro SMS</translation>
    </message>
    <message>
        <source>The mobile number text pages go to, e.g. +447700900123; empty for the pager number</source>
        <translation>Le numéro mobile des messages texte, p. ex. +447700900123 ; vide pour le numéro du pager</translation>
    </message>
    <message>
        <source>Empty: the pager number</source>
        <translation>Vide : le numéro du pager</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Texte</translation>
    </message>
    <message>
        <source>What a text page says, e.g. Call from {caller} {name} at {time}; {message} is the page&apos;s message; empty for Klaxor&apos;s own</source>
        <translation>Ce que dit un message texte, p. ex. Appel de {caller} {name} à {time} ; {message} est le message de l&apos;appel ; vide pour celui de Klaxor</translation>
    </message>
    <message>
        <source>Empty: Klaxor: call from {caller} {name} at {time} (page {message})</source>
        <translation>Vide : Klaxor : appel de {caller} {name} à {time} (page {message})</translation>
    </message>
    <message>
        <source>Most parts per page</source>
        <translation>Parties par page au plus</translation>
    </message>
    <message>
        <source>The most messages one text page may take, e.g. 3 (1 to 10); a longer text is cut</source>
        <translation>Le plus de messages qu&apos;un message texte peut prendre, p. ex. 3 (1 à 10) ; un texte plus long est coupé</translation>
    </message>
    <message>
        <source>Page lines</source>
        <translation>Lignes d&apos;appel du pager</translation>
    </message>
    <message>
        <source>Page on</source>
        <translation>Appeler par</translation>
    </message>
    <message>
        <source>The line pages go out on</source>
        <translation>La ligne par laquelle partent les appels du pager</translation>
    </message>
    <message>
        <source>Modem</source>
        <translation>Modem</translation>
    </message>
    <message>
        <source>The line pages go out on</source>
        <translation>La ligne par laquelle partent les appels</translation>
    </message>
    <message>
        <source>Page over</source>
        <translation>Appeler par</translation>
    </message>
    <message>
        <source>Empty: the number at the registrar</source>
        <translation>Vide : le numéro chez le registrar</translation>
    </message>
    <message>
        <source>Page address</source>
        <translation>Adresse des pages</translation>
    </message>
    <message>
        <source>Where a page over SIP dials, e.g. sip:{number}@pbx.example; empty for the number at the registrar</source>
        <translation>Où un appel par SIP compose, p. ex. sip:{number}@pbx.example ; vide pour le numéro chez le registrar</translation>
    </message>
    <message>
        <source>Text message (SMS)</source>
        <translation>Message texte (SMS)</translation>
    </message>
    <message>
        <source>Fallback</source>
        <translation>Secours</translation>
    </message>
    <message>
        <source>The line that takes a page when the first has failed its last attempt</source>
        <translation>La ligne qui prend l&apos;appel quand la première a échoué à sa dernière tentative</translation>
    </message>
    <message>
        <source>Call answered elsewhere</source>
        <translation>Appel décroché ailleurs</translation>
    </message>
    <message>
        <source>Modem reset over USB</source>
        <translation>Modem réinitialisé par USB</translation>
    </message>
    <message>
        <source>Modem power-cycled</source>
        <translation>Modem éteint et rallumé</translation>
    </message>
    <message>
        <source>Modem recovery gave up</source>
        <translation>Rétablissement du modem abandonné</translation>
    </message>
    <message>
        <source>SIP line lost</source>
        <translation>Ligne SIP perdue</translation>
    </message>
    <message>
        <source>SIP line back</source>
        <translation>Ligne SIP revenue</translation>
    </message>
    <message>
        <source>SIP &amp;line</source>
        <translation>&amp;Ligne SIP</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Aucune</translation>
    </message>
</context>
<context>
    <name>klaxor::SettingsStore</name>
    <message>
        <source>The settings cannot be saved: their lock file %1 is held.</source>
        <translation>Impossible d&apos;enregistrer les réglages : leur fichier de verrou %1 est pris.</translation>
    </message>
    <message>
        <source>The settings cannot be saved in %1.</source>
        <translation>Impossible d&apos;enregistrer les réglages dans %1.</translation>
    </message>
    <message>
        <source>%1 is missing</source>
        <translation>%1 manque</translation>
    </message>
    <message>
        <source>%1 is not a regular file</source>
        <translation>%1 n&apos;est pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>%1 cannot be read</source>
        <translation>%1 ne peut pas être lu</translation>
    </message>
    <message>
        <source>%1 cannot be looked at: no temporary file</source>
        <translation>%1 ne peut pas être examiné : pas de fichier temporaire</translation>
    </message>
    <message>
        <source>%1 is damaged</source>
        <translation>%1 est endommagé</translation>
    </message>
    <message>
        <source>%1 is damaged or cut short: it has no &quot;%2&quot;</source>
        <translation>%1 est endommagé ou tronqué : « %2 » manque</translation>
    </message>
    <message>
        <source>not a number: read as %1</source>
        <translation>pas un nombre : lu comme %1</translation>
    </message>
    <message>
        <source>not a whole number from %1 to %2: read as %3</source>
        <translation>pas un nombre entier de %1 à %2 : lu comme %3</translation>
    </message>
    <message>
        <source>not a rate the port takes: it stays at 9600</source>
        <translation>pas un débit accepté par le port : il reste à 9600</translation>
    </message>
    <message>
        <source>not a number: the next start writes every default</source>
        <translation>pas un nombre : le prochain lancement écrit toutes les valeurs par défaut</translation>
    </message>
    <message>
        <source>; The settings as Klaxor reads them from %1</source>
        <translation>; Les réglages tels que Klaxor les lit dans %1</translation>
    </message>
    <message>
        <source>not in the file: the next start writes the keys it lacks, this one last</source>
        <translation>absent du fichier : le prochain lancement écrit les clés manquantes, celle-ci en dernier</translation>
    </message>
    <message>
        <source>default: not in the file</source>
        <translation>par défaut : absent du fichier</translation>
    </message>
    <message>
        <source>not a key Klaxor reads</source>
        <translation>pas une clé lue par Klaxor</translation>
    </message>
    <message>
        <source>The settings cannot be saved in %1: it is not a regular file.</source>
        <translation>Impossible d&apos;enregistrer les réglages dans %1 : ce n&apos;est pas un fichier ordinaire.</translation>
    </message>
    <message>
        <source>The settings cannot be saved in %1: %2.</source>
        <translation>Impossible d&apos;enregistrer les réglages dans %1 : %2.</translation>
    </message>
    <message>
        <source>not a region of two letters: numbers compared as digits</source>
        <translation>pas une région de deux lettres : numéros comparés chiffre à chiffre</translation>
    </message>
    <message>
        <source>not an mqtt:// or mqtts:// address: no MQTT</source>
        <translation>pas une adresse mqtt:// ou mqtts:// : pas de MQTT</translation>
    </message>
    <message>
        <source>not device, components or off: read as device</source>
        <translation>ni device, ni components, ni off : lu comme device</translation>
    </message>
    <message>
        <source>not a number from %1 to %2: read as %3</source>
        <translation>pas un nombre de %1 à %2 : lu comme %3</translation>
    </message>
    <message>
        <source>not auto, 0 or 1: read as auto</source>
        <translation>ni auto, ni 0, ni 1 : lu comme auto</translation>
    </message>
    <message>
        <source>not modem, sip or sms: read as modem</source>
        <translation>ni modem, ni sip, ni sms : lu comme modem</translation>
    </message>
    <message>
        <source>not modem, sip or sms: no fallback line</source>
        <translation>ni modem, ni sip, ni sms : pas de ligne de secours</translation>
    </message>
</context>
<context>
    <name>klaxor::SipPageLine</name>
    <message>
        <source>the SIP plugin makes no calls</source>
        <translation>le module SIP ne passe pas d&apos;appels</translation>
    </message>
    <message>
        <source>closed</source>
        <translation>fermée</translation>
    </message>
    <message>
        <source>no SIP line set</source>
        <translation>aucune ligne SIP configurée</translation>
    </message>
    <message>
        <source>the SIP line is paging</source>
        <translation>la ligne SIP envoie un appel</translation>
    </message>
    <message>
        <source>a SIP line sends no texts</source>
        <translation>une ligne SIP n&apos;envoie pas de SMS</translation>
    </message>
    <message>
        <source>the message cannot be keyed on a call</source>
        <translation>le message ne peut pas être composé pendant un appel</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>annulé</translation>
    </message>
    <message>
        <source>the call ended before the message was keyed</source>
        <translation>l&apos;appel a pris fin avant que le message soit composé</translation>
    </message>
    <message>
        <source>not reached (%1)</source>
        <translation>non joint (%1)</translation>
    </message>
    <message>
        <source>the answer takes no audio</source>
        <translation>la réponse n&apos;accepte pas de son</translation>
    </message>
</context>
<context>
    <name>klaxor::SipOutcome</name>
    <message>
        <source>busy</source>
        <translation>occupé</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>pas de réponse</translation>
    </message>
    <message>
        <source>not reachable</source>
        <translation>injoignable</translation>
    </message>
    <message>
        <source>authentication failed</source>
        <translation>échec de l&apos;authentification</translation>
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
        <translation>un message texte est en cours d&apos;envoi</translation>
    </message>
    <message>
        <source>no number a text can go to</source>
        <translation>aucun numéro auquel envoyer un texte</translation>
    </message>
    <message>
        <source>nothing to send</source>
        <translation>rien à envoyer</translation>
    </message>
    <message numerus="yes">
        <source>Text cut to %1 part(s)</source>
        <translation>
            <numerusform>Texte coupé à %1 partie</numerusform>
            <numerusform>Texte coupé à %1 parties</numerusform>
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
        <translation>Klaxor : appel de {caller} {name} à {time} (message {message})</translation>
    </message>
    <message>
        <source>Klaxor: call from {caller} {name} at {time}</source>
        <translation>Klaxor : appel de {caller} {name} à {time}</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>inconnu</translation>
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
        <translation>Un appel sur la ligne du modem
déclenche le pager.</translation>
    </message>
</context>
<context>
    <name>klaxor::TrayIcon</name>
    <message>
        <source>&amp;Show</source>
        <translation>Afficher la &amp;fenêtre</translation>
    </message>
    <message>
        <source>Klaxor keeps running in the tray and pages as before. File &gt; Exit ends it.</source>
        <translation>Klaxor continue dans la zone de notification et appelle comme avant. Fichier &gt; Quitter le ferme.</translation>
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
        <translation>À l&apos;écoute</translation>
    </message>
    <message>
        <source>Counting down</source>
        <translation>Compte à rebours</translation>
    </message>
    <message>
        <source>Paging</source>
        <translation>Appel du pager</translation>
    </message>
    <message>
        <source>Grace</source>
        <translation>Délai de grâce</translation>
    </message>
    <message>
        <source>Not listening</source>
        <translation>Pas à l&apos;écoute</translation>
    </message>
    <message numerus="yes">
        <source>Counting down: paging in %1 seconds</source>
        <translation>
            <numerusform>Compte à rebours : appel dans %1 seconde</numerusform>
            <numerusform>Compte à rebours : appel dans %1 secondes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Grace: %1 seconds left</source>
        <translation>
            <numerusform>Délai de grâce : encore %1 seconde</numerusform>
            <numerusform>Délai de grâce : encore %1 secondes</numerusform>
        </translation>
    </message>
    <message>
        <source>Not listening: %1</source>
        <translation>Pas à l&apos;écoute : %1</translation>
    </message>
    <message>
        <source>Suspended</source>
        <translation>Suspendu</translation>
    </message>
    <message numerus="yes">
        <source>Paging in %1 seconds.</source>
        <translation>
            <numerusform>Appel dans %1 seconde.</numerusform>
            <numerusform>Appel dans %1 secondes.</numerusform>
        </translation>
    </message>
    <message>
        <source>Page sent</source>
        <translation>Pager appelé</translation>
    </message>
    <message>
        <source>Page failed</source>
        <translation>Échec de l&apos;appel</translation>
    </message>
    <message numerus="yes">
        <source>Gave up after %1 attempts.</source>
        <translation>
            <numerusform>Abandon après %1 essai.</numerusform>
            <numerusform>Abandon après %1 essais.</numerusform>
        </translation>
    </message>
    <message>
        <source>Klaxor is listening again</source>
        <translation>Klaxor est de nouveau à l&apos;écoute</translation>
    </message>
    <message>
        <source>Call received</source>
        <translation>Appel reçu</translation>
    </message>
    <message>
        <source>SIP line</source>
        <translation>Ligne SIP</translation>
    </message>
    <message>
        <source>Call monitor</source>
        <translation>Moniteur d&apos;appels</translation>
    </message>
    <message>
        <source>NCID server</source>
        <translation>Serveur NCID</translation>
    </message>
    <message>
        <source>%1: starting</source>
        <translation>%1 : démarrage</translation>
    </message>
    <message>
        <source>%1: taking calls</source>
        <translation>%1 : à l&apos;écoute des appels</translation>
    </message>
    <message>
        <source>%1 down: %2</source>
        <translation>%1 hors service : %2</translation>
    </message>
    <message>
        <source>%1 silent: %2</source>
        <translation>%1 sans réponse : %2</translation>
    </message>
</context>
<context>
    <name>klaxor::Wiring</name>
</context>
<context>
    <name>klaxor::texts</name>
    <message>
        <source>Sorry! The modem set-up must start with &quot;AT&quot;.</source>
        <translation>Désolé ! L&apos;initialisation du modem doit commencer par « AT ».</translation>
    </message>
    <message>
        <source>Sorry! The modem set-up may hold only letters, digits, spaces and the signs of a keyboard.</source>
        <translation>Désolé ! L&apos;initialisation du modem ne peut contenir que des lettres, des chiffres, des espaces et les signes d&apos;un clavier.</translation>
    </message>
    <message>
        <source>Sorry! The modem set-up may not hold &quot;;&quot;.</source>
        <translation>Désolé ! L&apos;initialisation du modem ne peut pas contenir « ; ».</translation>
    </message>
    <message>
        <source>Sorry! The modem set-up may not hold &quot;%1&quot;: only the commands that set a modem up are allowed (see Help, Modem Set-up).</source>
        <translation>Désolé ! L&apos;initialisation du modem ne peut pas contenir « %1 » : seules les commandes qui configurent un modem sont permises (voir l&apos;aide, Initialisation du modem).</translation>
    </message>
</context>
<context>
    <name>klaxord</name>
    <message>
        <source>Settings not reloaded (%1): %2; the last good settings stay in use.</source>
        <translation>Réglages non rechargés (%1) : %2 ; les derniers bons réglages restent en usage.</translation>
    </message>
    <message>
        <source>Settings reloaded (%1): %2</source>
        <translation>Réglages rechargés (%1) : %2</translation>
    </message>
    <message>
        <source>Klaxor&apos;s service: pages on every call through the modem, with no display.
It reads the same settings as klaxor, reloads them on SIGHUP and when they change, and ends on SIGTERM.</source>
        <translation>Le service Klaxor : appelle le pager à chaque appel par le modem, sans écran.
Il lit les mêmes réglages que klaxor, les recharge sur SIGHUP et quand ils changent, et s&apos;arrête sur SIGTERM.</translation>
    </message>
    <message>
        <source>another Klaxor is running on this settings store (%1); it stays as it is.</source>
        <translation>un autre Klaxor tourne avec ces réglages (%1) ; il reste tel quel.</translation>
    </message>
    <message>
        <source>another Klaxor holds this settings store (%1) but does not answer.</source>
        <translation>un autre Klaxor détient ces réglages (%1) mais ne répond pas.</translation>
    </message>
    <message>
        <source>cannot watch for signal %1</source>
        <translation>impossible de surveiller le signal %1</translation>
    </message>
    <message>
        <source>Settings: %1</source>
        <translation>Réglages : %1</translation>
    </message>
    <message>
        <source>History: %1</source>
        <translation>Historique : %1</translation>
    </message>
    <message>
        <source>no pager number set, so no call is paged. Set &quot;number&quot; in the [Startup] group of %1, or in the Settings of klaxor%2; klaxord reloads it by itself.</source>
        <translation>aucun numéro de pager, donc aucun appel n&apos;est transmis au pager. Réglez « number » dans le groupe [Startup] de %1, ou dans les réglages de klaxor%2 ; klaxord le recharge de lui-même.</translation>
    </message>
    <message>
        <source>Klaxor stopped</source>
        <translation>Klaxor arrêté</translation>
    </message>
    <message>
        <source>The baud rate %1 cannot be used; it stays as it was.</source>
        <translation>Le débit %1 est inutilisable ; il reste tel quel.</translation>
    </message>
    <message>
        <source>Modem line now: %1</source>
        <translation>Ligne du modem maintenant : %1</translation>
    </message>
    <message>
        <source>COM%1 (%2) cannot be opened; klaxord stays on %3.</source>
        <translation>COM%1 (%2) ne peut pas être ouvert ; klaxord reste sur %3.</translation>
    </message>
    <message>
        <source>klaxord: standard output cannot be written (%1); the service goes on without it.</source>
        <translation>klaxord : la sortie standard ne peut pas être écrite (%1) ; le service continue sans elle.</translation>
    </message>
    <message>
        <source>The watchdog period WATCHDOG_USEC=%1 is no number of microseconds; no keep-alive is sent.</source>
        <translation>La période du chien de garde WATCHDOG_USEC=%1 n&apos;est pas un nombre de microsecondes ; aucun signe de vie n&apos;est envoyé.</translation>
    </message>
    <message>
        <source>The watchdog period WATCHDOG_USEC=%1 is shorter than a second; a keep-alive is sent every half second.</source>
        <translation>La période du chien de garde WATCHDOG_USEC=%1 est plus courte qu&apos;une seconde ; un signe de vie est envoyé toutes les demi-secondes.</translation>
    </message>
    <message>
        <source>The watchdog period WATCHDOG_USEC=%1 is longer than a timer holds; a keep-alive is sent every %2 seconds.</source>
        <translation>La période du chien de garde WATCHDOG_USEC=%1 dépasse ce qu&apos;un minuteur peut tenir ; un signe de vie est envoyé toutes les %2 secondes.</translation>
    </message>
    <message>
        <source>(SIP line down: %1)</source>
        <translation>(ligne SIP hors service : %1)</translation>
    </message>
</context>
</TS>
