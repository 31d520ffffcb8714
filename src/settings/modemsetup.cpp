#include "modemsetup.h"

#include <QCoreApplication>

#include <cstring>

namespace klaxor {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool isHex(char c) { return isDigit(c) || (c >= 'A' && c <= 'F'); }
bool allZeros(const QByteArray &digits) { return !digits.isEmpty() && digits.count('0') == digits.size(); }

// Walks the commands after "AT" as V.250 lays them out and accepts only
// those a set-up needs, each with its parameters. Spaces between commands,
// and inside numbers, are skipped as modems skip them. Returns where the
// first command that is not one of them starts, or -1; end is where the
// reading of it stopped.
qsizetype firstRefused(const QByteArray &line, qsizetype &end) {
    qsizetype i = 2;
    auto skipSpaces = [&] {
        while (i < line.size() && line[i] == ' ') ++i;
    };
    auto digits = [&] {
        QByteArray out;
        for (; i < line.size() && (isDigit(line[i]) || line[i] == ' '); ++i)
            if (line[i] != ' ') out.append(line[i]);
        return out;
    };
    auto next = [&](char c) {
        skipSpaces();
        if (i >= line.size() || line[i] != c) return false;
        ++i;
        return true;
    };
    // Basic commands by their prefix: the letters that may follow it.
    auto basic = [](char prefix, char letter) {
        if (letter == 0) return false;
        switch (prefix) {
        case 0: return std::strchr("EVQXLMI", letter) != nullptr;
        case '&': return std::strchr("FCDK", letter) != nullptr;
        case '\\': return letter == 'N';
        case '%': return letter == 'C';
        }
        return false;
    };
    auto refuse = [&](qsizetype start) {
        end = i;
        return start;
    };
    while (true) {
        skipSpaces();
        if (i >= line.size()) return -1;
        const qsizetype start = i;
        char c = line[i++];
        if (c == '+' || c == '#') {
            QByteArray name(1, c);
            while (i < line.size() && (isLetter(line[i]) || isDigit(line[i]) || line[i] == '_')) name.append(line[i++]);
            if (!next('=')) return refuse(start);
            skipSpaces();
            if (name == "+GCI") {
                // A country code: one byte in hex.
                qsizetype n = 0;
                while (n < 2 && i < line.size() && isHex(line[i])) ++i, ++n;
                if (n == 0) return refuse(start);
            } else if (name == "+VCID" || name == "#CID" || name == "+CLIP") {
                if (digits().isEmpty()) return refuse(start);
            } else if (name == "+FCLASS") {
                // Data mode only: the voice and fax classes answer calls.
                if (!allZeros(digits())) return refuse(start);
            } else {
                return refuse(start);
            }
        } else if (c == 'S') {
            const QByteArray reg = digits();
            if (reg.isEmpty()) return refuse(start);
            if (next('?')) continue;
            if (!next('=')) return refuse(start);
            skipSpaces();
            const QByteArray value = digits();
            // Rings before auto-answer: only 0 (never) is safe.
            if (value.isEmpty() || (allZeros(reg) && !allZeros(value))) return refuse(start);
        } else {
            char prefix = 0;
            if (c == '&' || c == '\\' || c == '%') {
                if (i >= line.size()) return refuse(start);
                prefix = c;
                c = line[i++];
            }
            if (!basic(prefix, c)) return refuse(start);
            digits();
        }
    }
}

// The refused command as the user wrote it: what was read of it, and on to
// the next space.
QString refusedCommand(const QString &line, qsizetype start, qsizetype end) {
    qsizetype space = line.indexOf(QLatin1Char(' '), start + 1);
    if (space < 0) space = line.size();
    return line.mid(start, qMax(end, space) - start).trimmed();
}

}  // namespace

InitCheck checkInit(const QString &command) {
    if (command.isEmpty()) return {};
    for (const QChar c : command)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return {InitProblem::NotPrintable, {}};
    const QByteArray line = command.toLatin1().toUpper();
    if (!line.startsWith("AT")) return {InitProblem::NoAt, {}};
    if (line.contains(';')) return {InitProblem::Semicolon, {}};
    qsizetype end = 0;
    if (const qsizetype at = firstRefused(line, end); at >= 0)
        return {InitProblem::NotAllowed, refusedCommand(command, at, end)};
    return {};
}

namespace texts {
QString initRefused(InitProblem problem, const QString &command) {
    const auto tr = [](const char *text) { return QCoreApplication::translate("klaxor::SettingsDialog", text); };
    switch (problem) {
    case InitProblem::None: break;
    case InitProblem::NoAt: return tr("Sorry! The modem set-up must start with \"AT\".");
    case InitProblem::NotPrintable:
        return tr("Sorry! The modem set-up may hold only letters, digits, spaces and the signs of a keyboard.");
    case InitProblem::Semicolon: return tr("Sorry! The modem set-up may not hold \";\".");
    case InitProblem::NotAllowed:
        return tr("Sorry! The modem set-up may not hold \"%1\": only the commands that set a modem up are allowed "
                  "(see Help, Modem Set-up).")
            .arg(command);
    }
    return {};
}
}  // namespace texts

}  // namespace klaxor
