// Numbers out of their keys' ranges, and values that cannot be used, as the
// store holds them by hand or after a reload: said once, the default used,
// and flagged by --show-settings; the dialog's ranges are the same.
#include "settings/keys.h"
#include "settings/setupactions.h"
#include "settings/store.h"
#include "support/rig.h"

#include <QRegularExpression>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;
using namespace Qt::StringLiterals;

// Drives a setting through three places that judge it: a running engine, the listing describeStore
// gives, and the OK of the setup dialog. Qt Test fills a table from each slot ending in _data and
// then runs the slot of the same name once per row; each run builds its own rig or store, so rows
// share no state. The engine test first counts log lines, then pages once where the row has an
// effect to measure, and last reloads, in that order, because the final counts build on the first.
// One note text per row serves both log and listing.
class TstRanges : public QObject {
    Q_OBJECT
private slots:
    void outOfRange_data();
    void outOfRange();
    void flagged_data();
    void flagged();
    void dialogRanges_data();
    void dialogRanges();
};

namespace {

// What a row looks at besides the log: the highest count shown in a
// countdown, or the pause from the dial to the message.
enum class Effect { None, Countdown, Grace, PagePause };

}  // namespace

// The macro specialises a Qt template and so has to stand at global scope, which is why the
// unnamed namespace is closed before it and opened again after. The type is used as a column of
// the test table.
Q_DECLARE_METATYPE(Effect)
Q_DECLARE_METATYPE(klaxor::SetupField)

namespace {

// Matches the start of a log line only, so whatever follows the note does not matter.
int told(const Rig &rig, const QString &line) {
    return int(std::count_if(rig.log.begin(), rig.log.end(), [&](const QString &l) { return l.startsWith(line); }));
}

// As klaxord does on SIGHUP, with the value written meanwhile.
void reloadWith(Rig &rig, const QString &key, const QString &value) {
    // Written and committed before the reload, so that the reload meets the new value. A QVERIFY
    // that fails in here leaves this helper only; the calling test runs on, already marked as
    // failed.
    rig.store.write(key, value);
    QVERIFY(rig.store.commit());
    QVERIFY(rig.store.reload());
    rig.live.discard();
    rig.wiring.loadEventSettings();
    rig.engine.settingsChanged();
}

// Gives the counts in the order they were shown and skips statuses of any other form. The prefix
// is escaped because its dots would otherwise match any character. The optional minus lets a
// countdown below zero through to the caller's check instead of dropping it unseen.
QList<qint64> shownCounts(const Rig &rig, const QString &prefix) {
    QList<qint64> counts;
    const QRegularExpression number(QRegularExpression::escape(prefix) + u"(-?\\d+) Seconds\\."_s);
    for (const QString &s : rig.statuses)
        if (const auto m = number.match(s); m.hasMatch()) counts.append(m.captured(1).toLongLong());
    return counts;
}

}  // namespace

void TstRanges::outOfRange_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("note");
    QTest::addColumn<Effect>("effect");
    QTest::addColumn<qint64>("expected");  // the count or pause the default gives
    const QString seconds = u"not a number from 0 to 300: read as "_s;
    QTest::newRow("pagesecs=1e6") << u"pagesecs"_s << u"1e6"_s << seconds + u"10"_s << Effect::PagePause << 10'000ll;
    QTest::newRow("pagesecs=301") << u"pagesecs"_s << u"301"_s << seconds + u"10"_s << Effect::PagePause << 10'000ll;
    // The setting is in minutes and its countdown in seconds, so the default of 10 is expected as
    // 600.
    QTest::newRow("grace=1e300") << u"grace"_s << u"1e300"_s << u"not a number from 0 to 1440: read as 10"_s
                                 << Effect::Grace << 600ll;
    QTest::newRow("grace=-1") << u"grace"_s << u"-1"_s << u"not a number from 0 to 1440: read as 10"_s << Effect::Grace
                              << 600ll;
    QTest::newRow("callout=-5") << u"callout"_s << u"-5"_s << u"not a number from 0 to 86400: read as 210"_s
                                << Effect::Countdown << 210ll;
    QTest::newRow("callout=1e9") << u"callout"_s << u"1e9"_s << u"not a number from 0 to 86400: read as 210"_s
                                 << Effect::Countdown << 210ll;
    // Rows with Effect::None make no call, and their last column is never compared.
    QTest::newRow("hangup=1e6") << u"hangup"_s << u"1e6"_s << seconds + u"5"_s << Effect::None << 0ll;
    QTest::newRow("probe=86401") << u"probe"_s << u"86401"_s << u"not a whole number from 0 to 86400: read as 600"_s
                                 << Effect::None << 0ll;
    QTest::newRow("comm=9") << u"comm"_s << u"9"_s << u"not a whole number from 1 to 4: read as 1"_s << Effect::None
                            << 0ll;
    // Logged raw, this value would break its line in two, and the second half would read like a
    // failed page.
    QTest::newRow("callout with a line end")
        << u"callout"_s << u"9e9\r\nPage failed (x)"_s << u"not a number: read as 210"_s << Effect::None << 0ll;
    QTest::newRow("pound=99999999999999")
        << u"pound"_s << u"99999999999999"_s << u"not a whole number from 0 to 1: read as 1"_s << Effect::None << 0ll;
}

// Said once in the log and by --show-settings, the default used; said
// again after a reload only once the value has been another.
void TstRanges::outOfRange() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, note);
    QFETCH(Effect, effect);
    QFETCH(qint64, expected);
    Rig rig;
    Settings settings{{"callout", "3"}, {"grace", "1"}, {"pagesecs", "10"}, {"number", "1"}};
    // Appended after the base values: for callout, grace and pagesecs the list then holds the key
    // twice, and the test counts on the later one. The base callout of 3 is far from the default
    // of 210, so a run that fell back on it would show.
    settings.append({key, value});
    rig.start(settings);
    rig.clock.settle();
    // Control characters written out, so the value stays on its line.
    QString shown = value;
    shown.replace(u"\r"_s, u"\\x0d"_s).replace(u"\n"_s, u"\\x0a"_s);
    const QString line = u"Setting "_s + key + u'=' + shown + u" not used: "_s + note;
    QCOMPARE(told(rig, line), 1);
    // As the file's syntax writes it.
    QString quoted = value;
    // Only the line feed is rewritten here; the carriage return is expected in the listing as it
    // is, unlike in the log line above.
    quoted.replace(u"\n"_s, u"\\n"_s);
    QVERIFY2(describeStore(rig.store).contains(key + u"=\""_s + quoted + u"\"  ; "_s + note),
             qPrintable(describeStore(rig.store)));

    if (effect != Effect::None) {
        rig.seconds(5);
        rig.ring();
        // Long enough for the slowest row: 3 seconds to call out, 10 of pause and 600 of grace
        // make about 613.
        rig.seconds(900);
        QCOMPARE(rig.eventsNamed(u"paged").size(), 1);
    }
    switch (effect) {
    case Effect::None: break;
    case Effect::Countdown: {
        const QList<qint64> counts = shownCounts(rig, u"Calling in.... "_s);
        QVERIFY(!counts.isEmpty());
        QVERIFY2(*std::max_element(counts.begin(), counts.end()) <= expected, qPrintable(rig.statuses.join(u'|')));
        // With 210 expected, the highest count must lie from 208 to 210. The margin of two allows
        // for the first count being shown a little into the wait, while the 3 of the base settings
        // would fail.
        QVERIFY(*std::max_element(counts.begin(), counts.end()) >= expected - 2);
        QVERIFY(*std::min_element(counts.begin(), counts.end()) >= 0);
        break;
    }
    case Effect::Grace: {
        const QList<qint64> counts = shownCounts(rig, u"Grace Ends in.... "_s);
        QVERIFY(!counts.isEmpty());
        QVERIFY2(*std::max_element(counts.begin(), counts.end()) <= expected, qPrintable(rig.statuses.join(u'|')));
        QVERIFY(*std::max_element(counts.begin(), counts.end()) >= expected - 2);
        QVERIFY(*std::min_element(counts.begin(), counts.end()) >= 0);
        break;
    }
    case Effect::PagePause: {
        const QStringList sent = rig.commands();
        // Either dial command will do, the first being preferred; indexOf gives -1 when neither
        // was sent. The check below needs a command after the dial too, before both times are
        // read.
        const qsizetype dial = sent.indexOf(u"ATDT1;"_s) >= 0 ? sent.indexOf(u"ATDT1;"_s) : sent.indexOf(u"ATDT0;"_s);
        QVERIFY2(dial >= 0 && dial + 1 < sent.size(), qPrintable(sent.join(u',')));
        const qint64 pause = rig.commandAt(int(dial + 1)) - rig.commandAt(int(dial));
        // For 10'000 expected, a pause from 10'000 to 14'999 ms passes; 301 seconds taken as
        // written would be far outside.
        QVERIFY2(pause >= expected && pause < expected + 5'000, qPrintable(QString::number(pause)));
        break;
    }
    }

    // A reload with the value unchanged says nothing more.
    reloadWith(rig, key, value);
    reloadWith(rig, key, value);
    QCOMPARE(told(rig, line), 1);
    // Good again, then bad again: said again.
    const auto known =
        std::find_if(kAllKeys.begin(), kAllKeys.end(), [&](const StoreKey &k) { return k.key() == key; });
    // Checked before the iterator is used: the key's own default serves as the good value in
    // between.
    QVERIFY(known != kAllKeys.end());
    reloadWith(rig, key, known->defaultValue());
    reloadWith(rig, key, value);
    // Two in all: one from the start and one from the last reload. The default in between adds
    // none.
    QCOMPARE(told(rig, line), 2);
}

void TstRanges::flagged_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("note");  // empty: used as it is
    QTest::newRow("region=ZZZ") << u"region"_s << u"ZZZ"_s
                                << u"not a region of two letters: numbers compared as digits"_s;
    QTest::newRow("region=gb") << u"region"_s << u"gb"_s << QString();
    QTest::newRow("mqtt=http://x") << u"mqtt"_s << u"http://x"_s << u"not an mqtt:// or mqtts:// address: no MQTT"_s;
    // The right scheme is not enough without a host, while the next row passes a bare host and
    // port with no scheme.
    QTest::newRow("mqtt=mqtt://") << u"mqtt"_s << u"mqtt://"_s << u"not an mqtt:// or mqtts:// address: no MQTT"_s;
    QTest::newRow("mqtt bare host") << u"mqtt"_s << u"127.0.0.1:18883"_s << QString();
    QTest::newRow("mqtt=mqtts://h:8883") << u"mqtt"_s << u"mqtts://h:8883"_s << QString();
    QTest::newRow("mqttdiscovery=maybe") << u"mqttdiscovery"_s << u"maybe"_s
                                         << u"not device, components or off: read as device"_s;
    QTest::newRow("mqttdiscovery=off") << u"mqttdiscovery"_s << u"off"_s << QString();
    QTest::newRow("cellular=yes") << u"cellular"_s << u"yes"_s << u"not auto, 0 or 1: read as auto"_s;
    QTest::newRow("cellular=1") << u"cellular"_s << u"1"_s << QString();
    QTest::newRow("pageline=pager") << u"pageline"_s << u"pager"_s << u"not modem, sip or sms: read as modem"_s;
    QTest::newRow("pageline=SMS") << u"pageline"_s << u"SMS"_s << QString();
    // An unusable fallback line means none at all, where pageline falls back on modem.
    QTest::newRow("fallbackline=gsm") << u"fallbackline"_s << u"gsm"_s << u"not modem, sip or sms: no fallback line"_s;
    QTest::newRow("smsparts=0") << u"smsparts"_s << u"0"_s << u"not a whole number from 1 to 10: read as 3"_s;
    QTest::newRow("grace=0.5") << u"grace"_s << u"0.5"_s << QString();
    // The upper end itself is still in range.
    QTest::newRow("callout=86400") << u"callout"_s << u"86400"_s << QString();
}

// --show-settings flags what the programs cannot use as it stands.
void TstRanges::flagged() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, note);
    QTemporaryDir dir;
    // The directory is declared before the store, so it is removed only after the store is gone.
    SettingsStore store(dir.filePath(u"Klaxor.conf"_s));
    writeDefaults(store);
    store.write(key, value);
    const QString shown = key + u"=\""_s + value + u'"';
    const QStringList lines = describeStore(store).split(u'\n');
    const auto it = std::find_if(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(shown); });
    QVERIFY(it != lines.end());
    // The whole line is compared, so a usable value must carry no note: region="gb" stands alone,
    // while region="ZZZ" is followed by its reason.
    QCOMPARE(*it, note.isEmpty() ? shown : shown + u"  ; "_s + note);
}

void TstRanges::dialogRanges_data() {
    QTest::addColumn<SetupField>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");
    QTest::newRow("page 301") << SetupField::Page << u"301"_s << true;
    QTest::newRow("page 300") << SetupField::Page << u"300"_s << false;
    QTest::newRow("call out 86401") << SetupField::Callout << u"86401"_s << true;
    QTest::newRow("grace 1441") << SetupField::Grace << u"1441"_s << true;
    // Twenty digits, more than a 64-bit integer holds; it must still be refused as out of range.
    QTest::newRow("grace 99999999999999999999") << SetupField::Grace << u"99999999999999999999"_s << true;
    QTest::newRow("hang-up 301") << SetupField::Hangup << u"301"_s << true;
    QTest::newRow("hang-up 1") << SetupField::Hangup << u"1"_s << false;
}

// The dialog refuses what the store's reader would not use.
void TstRanges::dialogRanges() {
    QFETCH(SetupField, field);
    QFETCH(QString, text);
    QFETCH(bool, refused);
    Rig rig;
    rig.start();
    rig.clock.settle();
    rig.live.edit([&](LiveSettings &l) { fieldText(l, field) = text; });
    const OkOutcome outcome = setupOk(rig.live, rig.wiring.modem);
    QCOMPARE(outcome.result, refused ? OkOutcome::OutOfRange : OkOutcome::Saved);
    // Accepted rows end here; what follows holds for a refusal, which must name the very field
    // that was edited.
    if (!refused) return;
    QCOMPARE(outcome.field, std::optional<SetupField>(field));
    QVERIFY2(outcome.message.text.contains(fieldCaption(field)), qPrintable(outcome.message.text));
    QVERIFY(rig.live.loaded());  // the dialog stays open with its edits
}

// Runs on a QCoreApplication, without a GUI: the dialog's rules are tested through its actions,
// not its widgets.
QTEST_GUILESS_MAIN(TstRanges)
#include "tst_ranges.moc"
