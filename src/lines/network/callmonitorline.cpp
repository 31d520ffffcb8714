#include "lines/network/callmonitorline.h"

#include <QList>

namespace klaxor {

namespace {

// Digits and what a dial string holds; anything else is not the box's.
bool isPhoneNumber(QByteArrayView text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#')) return false;
    return text.size() <= 64;
}

bool isWord(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-'))
            return false;
    return true;
}

int number(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 9) return -1;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

CallMonitorEvent CallMonitorLine::parse(QByteArrayView line) {
    CallMonitorEvent event;
    if (line.size() > kMaxLine) return event;
    while (line.endsWith('\r')) line.chop(1);
    QList<QByteArrayView> f;
    for (qsizetype start = 0; start <= line.size();) {
        qsizetype end = line.indexOf(';', start);
        if (end < 0) end = line.size();
        f.append(line.sliced(start, end - start));
        start = end + 1;
    }
    // The line ends in ';': its last field is empty.
    if (f.size() > 1 && f.last().isEmpty()) f.removeLast();
    if (f.size() < 4) return event;

    const QDateTime when = QDateTime::fromString(QString::fromLatin1(f[0]), QStringLiteral("dd.MM.yy HH:mm:ss"));
    const int id = number(f[2]);
    if (!when.isValid() || id < 0) return event;
    // Two-digit years are this century's.
    const QDateTime stamp = when.date().year() < 2000 ? when.addYears(100) : when;
    auto text = [](QByteArrayView v) { return QString::fromLatin1(v); };

    const QByteArrayView kind = f[1];
    if (kind == "RING" && (f.size() == 5 || f.size() == 6) && isPhoneNumber(f[3]) && isPhoneNumber(f[4]) &&
        (f.size() == 5 || f[5].isEmpty() || isWord(f[5]))) {
        event.kind = CallMonitorEvent::Kind::Ring;
        event.caller = text(f[3]);
        event.called = text(f[4]);
        if (f.size() == 6) event.line = text(f[5]);
    } else if (kind == "CALL" && (f.size() == 6 || f.size() == 7) && isWord(f[3]) && isPhoneNumber(f[4]) &&
               isPhoneNumber(f[5]) && (f.size() == 6 || f[6].isEmpty() || isWord(f[6]))) {
        event.kind = CallMonitorEvent::Kind::Call;
        event.extension = text(f[3]);
        event.caller = text(f[4]);
        event.called = text(f[5]);
        if (f.size() == 7) event.line = text(f[6]);
    } else if (kind == "CONNECT" && f.size() == 5 && isWord(f[3]) && isPhoneNumber(f[4])) {
        event.kind = CallMonitorEvent::Kind::Connect;
        event.extension = text(f[3]);
        event.number = text(f[4]);
    } else if (kind == "DISCONNECT" && f.size() == 4 && number(f[3]) >= 0) {
        event.kind = CallMonitorEvent::Kind::Disconnect;
        event.seconds = number(f[3]);
    } else {
        return event;
    }
    event.when = stamp;
    event.id = id;
    return event;
}

}  // namespace klaxor
