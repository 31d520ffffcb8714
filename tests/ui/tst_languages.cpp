// Klaxor in another language: the windows, the status, the log and the
// command line's help speak it, Help is its own page, while the history and
// the event command keep the English texts that scripts read.
#include "core/said.h"
#include "core/translations.h"
#include "events/push.h"
#include "settings/keys.h"
#include "support/rig.h"
#include "support/widgets.h"
#include "ui/aboutwindow.h"
#include "ui/help.h"
#include "ui/mainwindow.h"
#include "ui/settingsdialog.h"
#include "ui/textbox.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTextDocument>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

namespace {

struct Language {
    QLocale locale;
    QString lang;  // LANG for the programs
    QString file, installed, waiting, oneSecond, helpOption, keyed;
};

Language language(const QString &code) {
    if (code == u"de")
        return {QLocale(QLocale::German, QLocale::Germany),
                "de_DE.UTF-8",
                "&Datei",
                "Klaxor installiert",
                "Warte auf Anruf.",
                "Pager-Ruf in.... 1 Sekunde.",
                "Diese Hilfe zeigen und beenden.",
                "Nachricht getastet: 1#"};
    return {QLocale(QLocale::French, QLocale::France),
            "fr_FR.UTF-8",
            "&Fichier",
            "Klaxor installé",
            "En attente d'un appel.",
            "Appel dans.... 1 seconde.",
            "Afficher cette aide et quitter.",
            "Message composé : 1#"};
}

void addLanguages() {
    QTest::addColumn<QString>("code");
    QTest::newRow("de") << "de";
    QTest::newRow("fr") << "fr";
}

// The accelerator of each action, lower case; the first repeat fails.
void acceleratorsUnique(const QList<QAction *> &actions) {
    QSet<QChar> keys;
    for (QAction *a : actions) {
        const QString text = a->text();
        if (text.isEmpty()) continue;  // a separator
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        QVERIFY2(at >= 0 && at + 1 < text.size(), qPrintable(text));
        const QChar key = text.at(at + 1).toLower();
        QVERIFY2(!keys.contains(key), qPrintable(text));
        keys.insert(key);
    }
}

}  // namespace

class TstLanguages : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { installTranslations(QLocale(QLocale::English, QLocale::UnitedStates), KLAXOR_TRANSLATIONS_DIR); }

    void windowSpeaksItHistoryStaysEnglish_data() { addLanguages(); }
    void windowSpeaksItHistoryStaysEnglish();
    void helpIsItsOwnPage_data();
    void helpIsItsOwnPage();
    void statusFitsAsInEnglish_data() { addLanguages(); }
    void statusFitsAsInEnglish();
    void serviceHelp_data() { addLanguages(); }
    void serviceHelp();
    void helpNamesEveryPageOfTheDialog_data();
    void helpNamesEveryPageOfTheDialog();
};

void TstLanguages::windowSpeaksItHistoryStaysEnglish() {
    QFETCH(QString, code);
    const Language l = language(code);
    QCOMPARE(installTranslations(l.locale, KLAXOR_TRANSLATIONS_DIR), code);
    Rig rig;
    rig.writeDefaults();
    rig.store.write(keys::number.key(), QStringLiteral("5551234"));
    QList<Event> commandSees;
    connect(&rig.engine, &Engine::happened, this, [&commandSees](const Event &e) { commandSees << e; });
    MainWindow window(rig.engine);

    QCOMPARE(window.menuBar()->actions().first()->text(), l.file);
    acceleratorsUnique(window.menuBar()->actions());
    for (QAction *menu : window.menuBar()->actions()) acceleratorsUnique(menu->menu()->actions());
    // The About window's title spells the name as its menu item does.
    const QString name = child<QAction>(&window, "mnuklaxor")->text().remove(u'&');
    AboutWindow about;
    QVERIFY2(about.windowTitle().contains(name + u' '), qPrintable(about.windowTitle()));
    QVERIFY2(about.findChild<QLabel *>("lblabout")->text().startsWith(name), qPrintable(name));
    QCOMPARE(child<TextBox>(&window, "txtstatus")->text(), l.waiting);
    QVERIFY2(rig.log.first().startsWith(l.installed), qPrintable(rig.log.first()));

    rig.ring();
    rig.seconds(209);
    QCOMPARE(child<TextBox>(&window, "txtstatus")->text(), l.oneSecond);
    rig.seconds(1);
    rig.seconds(11);
    rig.seconds(7);
    rig.seconds(600);
    const QString shown = rig.log.join(QLatin1Char('\n'));
    QVERIFY2(!shown.contains(u"Call recieved"), qPrintable(shown));

    // The history and the command: the English texts, word for word.
    QFile file(rig.dir.filePath(QStringLiteral("history.log")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString history = QString::fromUtf8(file.readAll());
    for (const char *text : {" started Klaxor installed", " call Call recieved", " page Klaxor paging out",
                             " paged Message keyed: 1#", " hung-up Klaxor hanging up"})
        QVERIFY2(history.contains(QString::fromUtf8(text)), qPrintable(history));
    QVERIFY2(!history.contains(l.installed), qPrintable(history));
    QStringList texts;
    for (const Event &e : std::as_const(commandSees)) texts << e.text;
    QVERIFY2(texts.contains(u"Call recieved"_qs) && texts.contains(u"Message keyed: 1#"_qs),
             qPrintable(texts.join(u'|')));

    // A push to a phone is for its user; the JSON one for scripts.
    const auto paged =
        std::find_if(commandSees.cbegin(), commandSees.cend(), [](const Event &e) { return e.word == u"paged"; });
    QVERIFY(paged != commandSees.cend());
    const std::optional<PushTarget> ntfy = PushTarget::parse(u"ntfy://127.0.0.1/klaxor"_qs);
    const std::optional<PushTarget> json = PushTarget::parse(u"json://127.0.0.1/hook"_qs);
    QVERIFY(ntfy && json);
    QCOMPARE(QString::fromUtf8(pushRequest(*ntfy, *paged).body), l.keyed);
    const QByteArray forScripts = pushRequest(*json, *paged).body;
    QVERIFY2(forScripts.contains("\"text\":\"Message keyed: 1#\""), forScripts.constData());
}

void TstLanguages::helpIsItsOwnPage_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("count");
    for (const QString &code : {u"de"_qs, u"fr"_qs})
        for (const SaidText &t : saidTexts())
            // A count's text in its singular and plural forms.
            for (int n : QString::fromUtf8(t.source).contains(u"econds"_qs) ? QList<int>{1, 2} : QList<int>{-1})
                QTest::addRow("%s %s %d", qPrintable(code), t.source, n) << code << int(t.id) << n;
}

// Every text of the status line and the log, in the language of the page,
// on one line of it with words in the places of its placeholders; and a
// count's text in each of its forms.
void TstLanguages::helpIsItsOwnPage() {
    QFETCH(QString, code);
    QFETCH(int, id);
    QFETCH(int, count);
    installTranslations(language(code).locale, KLAXOR_TRANSLATIONS_DIR);
    const QUrl url = HelpWindow::contentsUrl();
    QCOMPARE(url.path(), QStringLiteral("/help/klaxor_%1.html").arg(code));
    QFile f(QLatin1Char(':') + url.path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QTextDocument page;
    page.setHtml(QString::fromUtf8(f.readAll()));
    QString text = page.toPlainText();
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    const QString said = klaxor::said(Said(id), count).shown();
    // A text the catalogue lacks is scripts/check-translations.sh's to name.
    if (said == QString::fromUtf8(saidTexts()[id].source) && said.contains(QRegularExpression(u"[a-z]{4}"_qs)))
        QSKIP(qPrintable(u"not translated: "_qs + said));
    QStringList parts = said.split(QRegularExpression(QStringLiteral("%\\d")));
    for (QString &part : parts) part = QRegularExpression::escape(part);
    const QString pattern = parts.join(QStringLiteral("[^\\n]+?"));
    QVERIFY2(QRegularExpression(pattern).match(text).hasMatch(), qPrintable(pattern));
}

namespace {
// Each status text as the engine fills it: a port, a process, the reason a
// page fails most often, a full count.
QList<QString> statusTexts() {
    const QString port = QStringLiteral("COM1 (/dev/ttyS0)");
    const Phrase reason = said(Said::ModemNotResponding);
    QList<QString> texts;
    for (const SaidText &t : saidTexts()) {
        if (t.kind != SaidText::Status && t.kind != SaidText::Both) continue;
        const bool counts = QString::fromUtf8(t.source).contains(u"Seconds"_qs);
        const Phrase text = said(t.id, counts ? 30 : -1);
        switch (t.id) {
        case Said::NotListeningInUse: texts << text.arg(port).arg(4321).shown(); break;
        case Said::NotListeningInUseBy: texts << text.arg(port, QStringLiteral("minicom")).arg(4321).shown(); break;
        case Said::PageFailedRetrying: texts << text.arg(reason).arg(30).shown(); break;
        case Said::SetupFailed:
        case Said::PageFailed:
        case Said::TestFailed: texts << text.arg(reason).shown(); break;
        case Said::CallingIn:
        case Said::GraceEnds: texts << text.arg(30).shown(); break;
        default: texts << (text.shown().contains(u"%1") ? text.arg(port) : text).shown(); break;
        }
    }
    return texts;
}

// Which of texts the main window's status box shows whole, at its first size.
QList<bool> fitting(const QList<QString> &texts) {
    Rig rig;
    rig.writeDefaults();
    MainWindow window(rig.engine);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return {};
    auto *box = child<TextBox>(&window, "txtstatus");
    QList<bool> whole;
    for (const QString &text : texts) {
        box->setText(text);
        whole << (box->shownText() == text);
    }
    return whole;
}
}  // namespace

// A status the window shows whole in English, it shows whole in every
// language: German is long.
void TstLanguages::statusFitsAsInEnglish() {
    QFETCH(QString, code);
    const QList<bool> english = fitting(statusTexts());
    installTranslations(language(code).locale, KLAXOR_TRANSLATIONS_DIR);
    const QList<QString> texts = statusTexts();
    const QList<bool> shown = fitting(texts);
    QCOMPARE(shown.size(), english.size());
    for (qsizetype i = 0; i < texts.size(); ++i)
        if (english.at(i)) QVERIFY2(shown.at(i), qPrintable(texts.at(i)));
}

void TstLanguages::serviceHelp() {
    QFETCH(QString, code);
    const Language l = language(code);
    QProcess klaxord;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) env.remove(QString::fromUtf8(name));
    env.insert(QStringLiteral("LANG"), l.lang);
    klaxord.setProcessEnvironment(env);
    klaxord.start(QStringLiteral(KLAXORD_PATH), {QStringLiteral("--help")});
    QVERIFY(klaxord.waitForFinished(20000));
    const QString out = QString::fromUtf8(klaxord.readAllStandardOutput());
    QVERIFY2(out.contains(l.helpOption), qPrintable(out));
    // Qt's own headings too, from its catalogue.
    QVERIFY2(!out.contains(u"Usage:"_qs) && !out.contains(u"Options:"_qs), qPrintable(out));
    QVERIFY2(out.startsWith(code == u"de" ? u"Aufruf: klaxord"_qs : u"Utilisation : klaxord"_qs), qPrintable(out));
}

void TstLanguages::helpNamesEveryPageOfTheDialog_data() {
    QTest::addColumn<QString>("code");
    QTest::newRow("en") << "en";
    QTest::newRow("de") << "de";
    QTest::newRow("fr") << "fr";
}

// Help's list of the dialog's pages names each of them, as its tab does.
void TstLanguages::helpNamesEveryPageOfTheDialog() {
    QFETCH(QString, code);
    installTranslations(code == u"en" ? QLocale(QLocale::English, QLocale::UnitedStates) : language(code).locale,
                        KLAXOR_TRANSLATIONS_DIR);
    Rig rig;
    rig.writeDefaults();
    SettingsDialog dialog(rig.live, rig.wiring.modem, rig.messages);
    auto *tabs = child<QTabWidget>(&dialog, "tabsetup");
    QFile f(QLatin1Char(':') + HelpWindow::contentsUrl().path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(f.readAll());
    QCOMPARE(tabs->count(), 8);
    for (int i = 0; i < tabs->count(); ++i) {
        const QString name = tabs->tabText(i).remove(u'&');
        QVERIFY2(page.contains("<li><i>" + name + "</i>"), qPrintable(name));
    }
}

QTEST_MAIN(TstLanguages)
#include "tst_languages.moc"
