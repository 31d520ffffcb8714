// The README and the Help name every event word the program says, and no
// other: both are checked against the one list in the code.
#include "core/event.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace klaxor;

namespace {

QString readAll(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

QSet<QString> eventWords() {
    QSet<QString> words;
    for (const QStringView word : kEventWords) words.insert(word.toString());
    return words;
}

// The README's history table: the first column's words, in backticks.
QSet<QString> readmeWords(const QString &text) {
    QSet<QString> words;
    const QRegularExpression row(QStringLiteral("^\\| (`[^|]+`) \\|"), QRegularExpression::MultilineOption);
    const QRegularExpression word(QStringLiteral("`([a-z-]+)`"));
    for (const auto &m : row.globalMatch(text))
        for (const auto &w : word.globalMatch(m.captured(1))) words.insert(w.captured(1));
    return words;
}

// The Help's list of words for the history, in parentheses after "a word for the event".
QSet<QString> helpWords(const QString &text) {
    QSet<QString> words;
    const qsizetype from = text.indexOf(QStringLiteral("a word for the event ("));
    const qsizetype to = text.indexOf(QLatin1Char(')'), from);
    if (from < 0 || to < 0) return words;
    const QRegularExpression word(QStringLiteral("<code>([a-z-]+)</code>"));
    for (const auto &w : word.globalMatch(text.mid(from, to - from))) words.insert(w.captured(1));
    return words;
}

}  // namespace

class TstEventWords : public QObject {
    Q_OBJECT
private slots:
    void readme() {
        const QString text = readAll(QStringLiteral(KLAXOR_README));
        QVERIFY(!text.isEmpty());
        QSet<QString> words = readmeWords(text);
        // History only: never said as events.
        QVERIFY(words.remove(kOutputWord.toString()));
        QVERIFY(words.remove(kCommandWord.toString()));
        QVERIFY(words.remove(kPushWord.toString()));
        QCOMPARE(words, eventWords());
    }
    void help() {
        const QString text = readAll(QStringLiteral(":/help/klaxor.html"));
        QVERIFY(!text.isEmpty());
        QCOMPARE(helpWords(text), eventWords());
    }
};

QTEST_MAIN(TstEventWords)
#include "tst_eventwords.moc"
