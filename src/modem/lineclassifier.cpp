#include "lineclassifier.h"

#include <algorithm>

namespace klaxor {

namespace {

using Code = ModemLine::Code;

struct Form {
    Code code;
    const char *word;
    char digit;  // '\0': no digit form
};

// The Hayes basic result codes, word and digit forms. Digit 1 (CONNECT),
// 5 and up are speeds and extensions that differ between makers; they are
// not judged here, so such a digit alone is taken for a call.
constexpr Form kForms[] = {
    {Code::Ok, "OK", '0'},       {Code::Connect, "CONNECT", '\0'},
    {Code::Ring, "RING", '2'},   {Code::NoCarrier, "NO CARRIER", '3'},
    {Code::Error, "ERROR", '4'}, {Code::NoDialtone, "NO DIALTONE", '6'},
    {Code::Busy, "BUSY", '7'},   {Code::NoAnswer, "NO ANSWER", '8'},
};

bool isUpperOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// " 9600", " 33600/ARQ/V42BIS": a rate, then the protocols some modems add.
bool isSpeedReport(QByteArrayView rest) {
    if (rest.size() < 2 || rest[0] != ' ' || !isDigit(rest[1])) return false;
    qsizetype i = 1;
    while (i < rest.size() && isDigit(rest[i])) ++i;
    while (i < rest.size()) {
        if (rest[i] != '/') return false;
        const qsizetype start = ++i;
        while (i < rest.size() && (isUpperOrDigit(rest[i]) || rest[i] == '.')) ++i;
        if (i == start) return false;
    }
    return true;
}

// " A", " 1": the cadence a distinctive ring names.
bool isCadence(QByteArrayView rest) {
    return rest.size() >= 2 && rest[0] == ' ' &&
           std::all_of(rest.begin() + 1, rest.end(), [](char c) { return isUpperOrDigit(c); });
}

ModemLine judged(const Form &form, bool numeric) {
    const auto kind = form.code == Code::Ring ? ModemLine::Kind::Ring : ModemLine::Kind::Result;
    return {kind, form.code, numeric};
}

}  // namespace

bool ModemLine::isFailure() const {
    return code == Code::NoCarrier || code == Code::Error || code == Code::NoDialtone || code == Code::Busy ||
           code == Code::NoAnswer;
}

QString ModemLine::word() const {
    for (const Form &f : kForms)
        if (f.code == code) return QString::fromLatin1(f.word);
    return {};
}

ModemLine classifyLine(QByteArrayView line) {
    if (line.isEmpty()) return {ModemLine::Kind::Empty, Code::None, false};
    // Exact and case-sensitive: a modem sends its codes in capitals, and
    // anything near one is no reply of its.
    for (const Form &f : kForms) {
        if (line.size() == 1 && f.digit != '\0' && line[0] == f.digit) return judged(f, true);
        const QByteArrayView word(f.word);
        if (!line.startsWith(word)) continue;
        const QByteArrayView rest = line.sliced(word.size());
        if (rest.isEmpty() || (f.code == Code::Connect && isSpeedReport(rest)) ||
            (f.code == Code::Ring && isCadence(rest)))
            return judged(f, false);
    }
    return {};
}

}  // namespace klaxor
