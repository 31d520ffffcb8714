// Text messages in PDU mode, checked by an independent decoder: gammu's own
// (python3-gammu), never the program's code. The alphabet and its escape
// table are 3GPP TS 23.038; the SUBMIT layout and the concatenation header
// TS 23.040 (9.2.2.2, 9.2.3.24.1).
#include "modem/smspdu.h"

#include <QtTest>

using namespace klaxor;

class TstSmsPdu : public QObject {
    Q_OBJECT
private slots:
    void decodedByGammu_data();
    void decodedByGammu();
    void refused_data();
    void refused();
};

namespace {

QString repeat(QStringView s, int n) { return s.toString().repeated(n); }

struct Decoded {
    QString number, coding, text, udh;
    int length = -1, id = -1, part = -1, all = -1;
};

QList<Decoded> gammu(const QList<SmsPart> &parts) {
    QStringList args{QStringLiteral(KLAXOR_GAMMU_DECODE)};
    for (const SmsPart &p : parts) args.append(QString::fromLatin1(p.hex));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), args);
    if (!python.waitForFinished(60'000) || python.exitCode() != 0) {
        qWarning().noquote() << "gammu's decoder failed:" << python.readAllStandardError();
        return {};
    }
    QList<Decoded> out;
    for (const QByteArray &line : python.readAllStandardOutput().split('\n')) {
        if (line.isEmpty()) continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        out.append({o[u"number"].toString(), o[u"coding"].toString(), o[u"text"].toString(), o[u"udh"].toString(),
                    o[u"length"].toInt(-1), o[u"id"].toInt(-1), o[u"part"].toInt(-1), o[u"all"].toInt(-1)});
    }
    return out;
}

}  // namespace

void TstSmsPdu::decodedByGammu_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxParts");
    QTest::addColumn<bool>("gsm7");
    // What each part decodes to, in order; the message as a whole is their sum.
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("cut");

    const QString page = QStringLiteral("Klaxor: call from 07700 900123 Jane Doe at 14:05 (page 12)");
    QTest::newRow("plain, international number") << "+447700900123" << page << 3 << true << QStringList{page} << false;
    QTest::newRow("national number") << "5551234" << page << 3 << true << QStringList{page} << false;
    // @ is septet 0, which text mode loses; the rest need the escape.
    const QString escapes =
        QStringLiteral("@ a\u20AC[^]{}\\~| \u00A3$\u00A5\u00E8\u00C7\u00DF\u00BF\u00E0 \u0394\u03A9");
    QTest::newRow("escapes and the alphabet's own")
        << "+4915112345678" << escapes << 3 << true << QStringList{escapes} << false;
    QTest::newRow("160 characters: one message")
        << "5551234" << repeat(u"x", 160) << 3 << true << QStringList{repeat(u"x", 160)} << false;
    QTest::newRow("161 characters: two parts")
        << "5551234" << repeat(u"x", 161) << 3 << true << QStringList{repeat(u"x", 153), repeat(u"x", 8)} << false;
    // An escape counts two septets: 159 and a euro sign are 161.
    QTest::newRow("escape tips it over") << "5551234" << repeat(u"x", 159) + u'\u20AC' << 3 << true
                                         << QStringList{repeat(u"x", 153), repeat(u"x", 6) + u'\u20AC'} << false;
    // A part never ends between the escape and its septet.
    QTest::newRow("escape at a part's end") << "5551234" << repeat(u"x", 152) + u'[' + repeat(u"y", 10) << 3 << true
                                            << QStringList{repeat(u"x", 152), u'[' + repeat(u"y", 10)} << false;
    QTest::newRow("three parts") << "5551234" << repeat(u"abc", 140) << 3 << true
                                 << QStringList{repeat(u"abc", 51), repeat(u"abc", 51), repeat(u"abc", 38)} << false;
    QTest::newRow("a part too many: cut with dots")
        << "5551234" << repeat(u"a", 500) << 3 << true
        << QStringList{repeat(u"a", 153), repeat(u"a", 153), repeat(u"a", 150) + QStringLiteral("...")} << true;
    QTest::newRow("one part allowed") << "5551234" << repeat(u"a", 200) << 1 << true
                                      << QStringList{repeat(u"a", 157) + QStringLiteral("...")} << true;

    const QString cyrillic = QStringLiteral("\u0418\u0432\u0430\u043D \u041F\u0435\u0442\u0440\u043E\u0432");
    QTest::newRow("UCS-2 name") << "+447700900123" << QStringLiteral("Klaxor: ") + cyrillic << 3 << false
                                << QStringList{QStringLiteral("Klaxor: ") + cyrillic} << false;
    QTest::newRow("emoji") << "5551234" << QStringLiteral("call \U0001F4DE from Jane") << 3 << false
                           << QStringList{QStringLiteral("call \U0001F4DE from Jane")} << false;
    QTest::newRow("70 UCS-2: one message")
        << "5551234" << repeat(u"\u0416", 70) << 3 << false << QStringList{repeat(u"\u0416", 70)} << false;
    QTest::newRow("71 UCS-2: two parts") << "5551234" << repeat(u"\u0416", 71) << 3 << false
                                         << QStringList{repeat(u"\u0416", 67), repeat(u"\u0416", 4)} << false;
    // A surrogate pair stays whole: 66 and an emoji are 68 units.
    QTest::newRow("emoji at a part's end")
        << "5551234" << repeat(u"\u0416", 66) + QStringLiteral("\U0001F4DE") + repeat(u"\u0416", 5) << 3 << false
        << QStringList{repeat(u"\u0416", 66), QStringLiteral("\U0001F4DE") + repeat(u"\u0416", 5)} << false;
    QTest::newRow("UCS-2 cut with an ellipsis")
        << "5551234" << repeat(u"\u0416", 300) << 2 << false
        << QStringList{repeat(u"\u0416", 67), repeat(u"\u0416", 66) + u'\u2026'} << true;
}

void TstSmsPdu::decodedByGammu() {
    QFETCH(QString, number);
    QFETCH(QString, text);
    QFETCH(int, maxParts);
    QFETCH(bool, gsm7);
    QFETCH(QStringList, expected);
    QFETCH(bool, cut);

    const SmsMessage message = SmsEncoder::encode(number, text, maxParts, 42);
    QVERIFY(message.ok());
    QCOMPARE(message.alphabet, gsm7 ? SmsMessage::Alphabet::Gsm7 : SmsMessage::Alphabet::Ucs2);
    QCOMPARE(message.cut, cut);
    QCOMPARE(message.parts.size(), expected.size());
    for (const SmsPart &part : message.parts) QCOMPARE(part.submitLength, part.hex.size() / 2 - 1);

    const QList<Decoded> decoded = gammu(message.parts);
    QCOMPARE(decoded.size(), expected.size());
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const Decoded &d = decoded[i];
        QCOMPARE(d.number, number);
        QCOMPARE(d.coding, gsm7 ? QStringLiteral("Default_No_Compression") : QStringLiteral("Unicode_No_Compression"));
        QCOMPARE(d.text.left(expected[i].size()), expected[i]);
        if (expected.size() > 1) {
            QCOMPARE(d.udh, QStringLiteral("ConcatenatedMessages"));
            QCOMPARE(d.id, 42);
            QCOMPARE(d.part, int(i + 1));
            QCOMPARE(d.all, int(expected.size()));
        } else {
            QCOMPARE(d.udh, QStringLiteral("NoUDH"));
        }
    }
}

void TstSmsPdu::refused_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<SmsMessage::Error>("error");
    // The number is written into a PDU an AT command carries: digits only.
    QTest::newRow("command in the number") << "123;ATH"
                                           << "x" << SmsMessage::Error::BadNumber;
    QTest::newRow("plus alone") << "+"
                                << "x" << SmsMessage::Error::BadNumber;
    QTest::newRow("empty number") << ""
                                  << "x" << SmsMessage::Error::BadNumber;
    QTest::newRow("letters") << "12a4"
                             << "x" << SmsMessage::Error::BadNumber;
    QTest::newRow("21 digits") << QString(21, u'1') << "x" << SmsMessage::Error::BadNumber;
    QTest::newRow("no text") << "5551234"
                             << "" << SmsMessage::Error::NoText;
}

void TstSmsPdu::refused() {
    QFETCH(QString, number);
    QFETCH(QString, text);
    QFETCH(SmsMessage::Error, error);
    const SmsMessage message = SmsEncoder::encode(number, text, 3, 1);
    QCOMPARE(message.error, error);
    QVERIFY(message.parts.isEmpty());
}

QTEST_GUILESS_MAIN(TstSmsPdu)
#include "tst_smspdu.moc"
