#include "modemsetup.h"

#include <QCoreApplication>

namespace klaxor {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }

// Walks the commands after "AT" as V.250 lays them out: basic commands are
// a letter (or a prefix and a letter) and a number; S registers take
// "n=v"; extended commands ("+", "#") take a name and a value. Spaces
// between commands are ignored, as modems ignore them. Where a modem could
// read the line two ways, it is refused.
bool answersOrDials(const QByteArray &line) {
    qsizetype i = 2;
    auto skipSpaces = [&] {
        while (i < line.size() && line[i] == ' ') ++i;
    };
    // Digits, with the spaces a modem skips between them.
    auto number = [&] {
        QByteArray digits;
        for (; i < line.size() && (isDigit(line[i]) || line[i] == ' '); ++i)
            if (line[i] != ' ') digits.append(line[i]);
        return digits;
    };
    auto next = [&](char c) {
        skipSpaces();
        if (i >= line.size() || line[i] != c) return false;
        ++i;
        return true;
    };
    while (i < line.size()) {
        const char c = line[i++];
        if (c == '+' || c == '#') {
            // A name, then "=" and a value of numbers, hex, lists and strings.
            while (i < line.size() && (isLetter(line[i]) || isDigit(line[i]) || line[i] == '_')) ++i;
            next('?');
            if (!next('=')) continue;
            skipSpaces();
            bool quoted = false;
            while (i < line.size()) {
                const char v = line[i];
                if (v == '"')
                    quoted = !quoted;
                else if (!quoted && !isDigit(v) && !(v >= 'A' && v <= 'F') && v != ',' && v != '.' && v != '?')
                    break;
                ++i;
            }
            // An unended string, or a letter that may still be the value's.
            if (quoted || (i < line.size() && isLetter(line[i]))) return true;
        } else if (c == '&' || c == '\\' || c == '%' || c == '*' || c == '$' || c == '-' || c == ')') {
            if (i < line.size()) ++i;  // &D2, \N3, %C0: never answer or dial
            number();
        } else if (c == 'A' || c == 'D' || c == 'O') {
            return true;
        } else if (c == 'S') {
            const QByteArray reg = number();
            if (next('=')) {
                const QByteArray value = number();
                // Rings before auto-answer: only 0 (never) is safe.
                if (!reg.isEmpty() && reg.toInt() == 0 && (value.isEmpty() || value.toInt() != 0)) return true;
            } else {
                next('?');
            }
        } else if (isLetter(c)) {
            number();
        }
    }
    return false;
}

}  // namespace

InitProblem initProblem(const QString &command) {
    if (command.isEmpty()) return InitProblem::None;
    for (const QChar c : command)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return InitProblem::NotPrintable;
    const QByteArray line = command.toLatin1().toUpper();
    if (!line.startsWith("AT")) return InitProblem::NoAt;
    if (line.contains(';')) return InitProblem::Semicolon;
    if (answersOrDials(line)) return InitProblem::AnswersOrDials;
    return InitProblem::None;
}

namespace texts {
QString initRefused(InitProblem problem) {
    const auto tr = [](const char *text) { return QCoreApplication::translate("klaxor::SettingsDialog", text); };
    switch (problem) {
    case InitProblem::None: break;
    case InitProblem::NoAt: return tr("Sorry! The modem set-up must start with \"AT\".");
    case InitProblem::NotPrintable:
        return tr("Sorry! The modem set-up may hold only letters, digits, spaces and the signs of a keyboard.");
    case InitProblem::Semicolon: return tr("Sorry! The modem set-up may not hold \";\".");
    case InitProblem::AnswersOrDials:
        return tr("Sorry! The modem set-up may not make the modem answer or dial: no A, D or O command, and S0= only "
                  "with 0.");
    }
    return {};
}
}  // namespace texts

}  // namespace klaxor
