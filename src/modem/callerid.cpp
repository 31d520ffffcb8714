#include "callerid.h"

#include <QCoreApplication>

#include <QByteArrayList>
#include <QStringList>

namespace klaxor {

namespace {

bool isControlOrSpace(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
}

// Controls and spaces either side: a value's own bytes (UTF-8 too) stay.
QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && isControlOrSpace(text.front())) text = text.sliced(1);
    while (!text.isEmpty() && isControlOrSpace(text.back())) text.chop(1);
    return text;
}

// Line noise ahead of a report's tag: anything that is not plain ASCII text.
QByteArrayView skipNoise(QByteArrayView line) {
    while (!line.isEmpty() && (isControlOrSpace(line.front()) || static_cast<unsigned char>(line.front()) > 0x7f))
        line = line.sliced(1);
    return trimmed(line);
}

bool hasDigit(QByteArrayView text) {
    for (const char c : text)
        if (c >= '0' && c <= '9') return true;
    return false;
}

// What a number field says when it holds no digits: "P", "O", or a word
// some modems write out instead.
CallerId::Number numberKind(QByteArrayView value) {
    if (value.isEmpty()) return CallerId::Number::Unknown;
    if (hasDigit(value)) return CallerId::Number::Known;
    const QByteArray word = value.toByteArray().toUpper();
    if (word == "P") return CallerId::Number::Private;
    static const QByteArrayList withheld{"PRIVATE", "ANONYMOUS", "WITHHELD", "BLOCKED", "RESTRICTED"};
    for (const QByteArray &w : withheld)
        if (word.contains(w)) return CallerId::Number::Private;
    // "O", "OUT OF AREA", "UNAVAILABLE", "UNKNOWN" and the like.
    return CallerId::Number::OutOfArea;
}

// The comma-separated arguments of a "+CLIP:" line; quotes removed, commas
// inside quotes kept. balanced: whether every quote was closed.
QList<QByteArray> clipArguments(QByteArrayView args, bool *balanced) {
    QList<QByteArray> out{QByteArray()};
    bool quoted = false;
    for (const char c : args) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            out.append(QByteArray());
        } else {
            out.back().append(c);
        }
    }
    for (QByteArray &a : out) a = a.trimmed();
    *balanced = !quoted;
    return out;
}

// What a "+CLIP:" number may hold: digits and the signs numbers are written with.
bool isNumberText(QByteArrayView value) {
    for (const char c : value)
        if (!((c >= '0' && c <= '9') || QByteArrayView("+*# -().").contains(c))) return false;
    return true;
}

}  // namespace

bool CallerIdParser::feedLine(QByteArrayView rawLine) {
    const QByteArrayView line = skipNoise(rawLine.first(qMin(rawLine.size(), kMaxLine)));
    if (line.size() > 6 && line.first(6).compare("+CLIP:", Qt::CaseInsensitive) == 0) return feedClip(line.sliced(6));
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0) return false;
    return feedField(trimmed(line.first(eq)), trimmed(line.sliced(eq + 1)));
}

bool CallerIdParser::feedField(QByteArrayView tagText, QByteArrayView value) {
    static const QByteArrayList tags{"DATE", "TIME", "NMBR", "NAME", "DDN_NMBR", "MESG"};
    const QByteArray tag = tagText.toByteArray().toUpper();
    if (!tags.contains(tag)) return false;
    // A field seen twice starts the next report.
    if (seenTags_.contains(tag)) close();
    seenTags_.append(tag);
    gathering_ = true;

    if (tag == "DATE") {
        current_.date = CallerId::cleanText(value, 16);
    } else if (tag == "TIME") {
        current_.time = CallerId::cleanText(value, 16);
    } else if (tag == "MESG") {
        current_.message = CallerId::cleanText(value);
    } else if (tag == "NAME") {
        // "P" and "O" stand for a name withheld or not passed on.
        if (value == "P" || value == "O") {
            if (current_.kind == CallerId::Number::Unknown) current_.kind = numberKind(value);
        } else {
            current_.name = CallerId::cleanText(value);
        }
    } else {
        const CallerId::Number kind = numberKind(value);
        // NMBR wins over the dialable DDN_NMBR when both hold a number.
        const bool keep = current_.kind == CallerId::Number::Known && tag == "DDN_NMBR";
        if (kind != CallerId::Number::Unknown && !keep) {
            current_.kind = kind;
            current_.number = kind == CallerId::Number::Known ? CallerId::cleanText(value, 32) : QString();
        }
    }
    return true;
}

bool CallerIdParser::feedClip(QByteArrayView args) {
    close();
    bool balanced = true;
    const QList<QByteArray> a = clipArguments(args, &balanced);
    CallerId id;
    // The CLI validity, where sent, alone says whether the number was
    // withheld (1) or not passed on (2, and 3 and 4 in later releases).
    const bool hasValidity = !a.value(5).isEmpty();
    const int validity = hasValidity ? a.value(5).toInt() : 0;
    if (validity == 1) {
        id.kind = CallerId::Number::Private;
    } else if (validity != 0) {
        id.kind = CallerId::Number::OutOfArea;
    } else {
        id.kind = numberKind(a.value(0));
        // Validity 0 says a number came: a word in its place is none.
        if (hasValidity && (id.kind == CallerId::Number::Private || id.kind == CallerId::Number::OutOfArea))
            id.kind = CallerId::Number::OutOfArea;
        // A field that is no number (a quote left open, a comma inside) says
        // nothing of who calls: no number was passed on.
        if (id.kind == CallerId::Number::Known && (!balanced || !isNumberText(a.value(0))))
            id.kind = CallerId::Number::OutOfArea;
        if (id.kind == CallerId::Number::Known) id.number = CallerId::cleanText(a.value(0), 32);
    }
    id.name = CallerId::cleanText(a.value(4));
    done_.append(id);
    return true;
}

void CallerIdParser::feed(QByteArrayView bytes) {
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            if (!partial_.isEmpty()) feedLine(partial_);
            partial_.clear();
        } else if (partial_.size() < kMaxLine) {
            partial_.append(c);
        }
    }
}

void CallerIdParser::endReport() {
    if (!partial_.isEmpty()) feedLine(partial_);
    partial_.clear();
    close();
}

void CallerIdParser::close() {
    if (gathering_) done_.append(current_);
    current_ = {};
    seenTags_.clear();
    gathering_ = false;
}

QList<CallerId> CallerIdParser::takeReports() { return std::exchange(done_, {}); }

void CallerIdParser::reset() {
    partial_.clear();
    current_ = {};
    seenTags_.clear();
    gathering_ = false;
    done_.clear();
}

}  // namespace klaxor
