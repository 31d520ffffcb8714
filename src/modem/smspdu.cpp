#include "modem/smspdu.h"

#include <QHash>
#include <algorithm>
#include <array>

namespace klaxor {

namespace {

// The GSM 7-bit default alphabet, by septet (3GPP TS 23.038, 6.2.1).
// 0x1B is the escape to the table below; it stands for no character.
constexpr std::array<char16_t, 128> kGsm7 = {
    u'@',      u'\u00A3', u'$',      u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC', u'\u00F2', u'\u00C7',
    u'\n',     u'\u00D8', u'\u00F8', u'\r',     u'\u00C5', u'\u00E5', u'\u0394', u'_',      u'\u03A6', u'\u0393',
    u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8', u'\u03A3', u'\u0398', u'\u039E', u'\0',     u'\u00C6', u'\u00E6',
    u'\u00DF', u'\u00C9', u' ',      u'!',      u'"',      u'#',      u'\u00A4', u'%',      u'&',      u'\'',
    u'(',      u')',      u'*',      u'+',      u',',      u'-',      u'.',      u'/',      u'0',      u'1',
    u'2',      u'3',      u'4',      u'5',      u'6',      u'7',      u'8',      u'9',      u':',      u';',
    u'<',      u'=',      u'>',      u'?',      u'\u00A1', u'A',      u'B',      u'C',      u'D',      u'E',
    u'F',      u'G',      u'H',      u'I',      u'J',      u'K',      u'L',      u'M',      u'N',      u'O',
    u'P',      u'Q',      u'R',      u'S',      u'T',      u'U',      u'V',      u'W',      u'X',      u'Y',
    u'Z',      u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7', u'\u00BF', u'a',      u'b',      u'c',
    u'd',      u'e',      u'f',      u'g',      u'h',      u'i',      u'j',      u'k',      u'l',      u'm',
    u'n',      u'o',      u'p',      u'q',      u'r',      u's',      u't',      u'u',      u'v',      u'w',
    u'x',      u'y',      u'z',      u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0',
};
constexpr quint8 kEscape = 0x1B;

// The escape table's characters (6.2.1.1): each is the escape and this septet.
struct Escaped {
    char16_t character;
    quint8 septet;
};
constexpr std::array<Escaped, 10> kGsm7Escaped = {{
    {u'\f', 0x0A},
    {u'^', 0x14},
    {u'{', 0x28},
    {u'}', 0x29},
    {u'\\', 0x2F},
    {u'[', 0x3C},
    {u'~', 0x3D},
    {u']', 0x3E},
    {u'|', 0x40},
    {u'\u20AC', 0x65},
}};

const QHash<char16_t, quint8> &gsm7Septets() {
    static const QHash<char16_t, quint8> table = [] {
        QHash<char16_t, quint8> t;
        for (quint8 s = 0; s < kGsm7.size(); ++s)
            if (s != kEscape) t.insert(kGsm7[s], s);
        return t;
    }();
    return table;
}

// One character of the text as it goes on the air: one or two septets
// (an escape), or one or two UTF-16 units (a surrogate pair). A part is
// never split inside one.
using Unit = QList<quint16>;

bool gsm7Unit(char16_t c, Unit &out) {
    const auto &table = gsm7Septets();
    if (auto it = table.constFind(c); it != table.cend()) {
        out = {*it};
        return true;
    }
    for (const Escaped &e : kGsm7Escaped)
        if (e.character == c) {
            out = {kEscape, e.septet};
            return true;
        }
    return false;
}

// The text as units, or an empty list if the 7-bit alphabet cannot hold it.
bool gsm7Units(QStringView text, QList<Unit> &units) {
    units.clear();
    units.reserve(text.size());
    Unit unit;
    for (QChar c : text) {
        if (!gsm7Unit(c.unicode(), unit)) return false;
        units.append(unit);
    }
    return true;
}

QList<Unit> ucs2Units(QStringView text) {
    QList<Unit> units;
    units.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            units.emplaceBack(Unit{c.unicode(), text[i + 1].unicode()});
            ++i;
        } else {
            units.emplaceBack(Unit{c.unicode()});
        }
    }
    return units;
}

qsizetype cost(const QList<Unit> &units) {
    qsizetype n = 0;
    for (const Unit &u : units) n += u.size();
    return n;
}

// Splits units into parts of at most `room` each, never inside a unit.
QList<QList<quint16>> pack(const QList<Unit> &units, qsizetype room) {
    QList<QList<quint16>> parts{{}};
    for (const Unit &u : units) {
        if (parts.last().size() + u.size() > room) parts.emplaceBack();
        parts.last().append(u);
    }
    return parts;
}

// Septets packed seven bits at a time, low bits first, starting at septet
// `offset` of a buffer that already holds the header's octets.
void packSeptets(QByteArray &ud, const QList<quint16> &septets, qsizetype offset) {
    const qsizetype total = offset + septets.size();
    ud.resize((total * 7 + 7) / 8, '\0');
    for (qsizetype i = 0; i < septets.size(); ++i) {
        const qsizetype bit = (offset + i) * 7;
        const qsizetype byte = bit / 8;
        const int shift = int(bit % 8);
        const quint8 s = quint8(septets[i] & 0x7F);
        ud[byte] = char(quint8(ud[byte]) | quint8(s << shift));
        if (shift > 1) ud[byte + 1] = char(quint8(ud[byte + 1]) | quint8(s >> (8 - shift)));
    }
}

// Destination address: digit count, type (international or unknown), the
// digits as swapped semi-octets padded with F.
QByteArray address(QStringView number) {
    const bool international = number.startsWith(u'+');
    const QStringView digits = international ? number.mid(1) : number;
    QByteArray out;
    out.append(char(digits.size()));
    out.append(char(international ? 0x91 : 0x81));
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const int low = digits[i].unicode() - u'0';
        const int high = i + 1 < digits.size() ? digits[i + 1].unicode() - u'0' : 0xF;
        out.append(char((high << 4) | low));
    }
    return out;
}

bool validNumber(QStringView number) {
    const QStringView digits = number.startsWith(u'+') ? number.mid(1) : number;
    if (digits.isEmpty() || digits.size() > SmsEncoder::kMaxAddressDigits) return false;
    for (QChar c : digits)
        if (c < u'0' || c > u'9') return false;
    return true;
}

}  // namespace

bool SmsEncoder::fitsGsm7(QStringView text) { return gsm7Length(text) >= 0; }

int SmsEncoder::gsm7Length(QStringView text) {
    QList<Unit> units;
    return gsm7Units(text, units) ? int(cost(units)) : -1;
}

SmsMessage SmsEncoder::encode(QStringView number, QStringView text, int maxParts, quint8 reference) {
    SmsMessage message;
    if (!validNumber(number)) {
        message.error = SmsMessage::Error::BadNumber;
        return message;
    }
    if (text.isEmpty()) {
        message.error = SmsMessage::Error::NoText;
        return message;
    }
    maxParts = std::clamp(maxParts, 1, kMaxParts);

    QList<Unit> units;
    const bool gsm7 = gsm7Units(text, units);
    if (!gsm7) units = ucs2Units(text);
    message.alphabet = gsm7 ? SmsMessage::Alphabet::Gsm7 : SmsMessage::Alphabet::Ucs2;
    const qsizetype single = gsm7 ? kGsm7Single : kUcs2Single;
    const qsizetype room = gsm7 ? kGsm7Part : kUcs2Part;

    QList<QList<quint16>> parts = cost(units) <= single ? QList<QList<quint16>>{[&] {
        QList<quint16> all;
        for (const Unit &u : units) all.append(u);
        return all;
    }()}
                                                        : pack(units, room);
    if (parts.size() > maxParts) {
        // The longest prefix that fits with the mark after it.
        QList<Unit> mark;
        if (gsm7)
            gsm7Units(kGsm7CutMark, mark);
        else
            mark = ucs2Units(kUcs2CutMark);
        const qsizetype partRoom = maxParts == 1 ? single : room;
        qsizetype lo = 0, hi = units.size();
        while (lo < hi) {
            const qsizetype mid = (lo + hi + 1) / 2;
            QList<Unit> trial = units.mid(0, mid) + mark;
            if (pack(trial, partRoom).size() <= maxParts)
                lo = mid;
            else
                hi = mid - 1;
        }
        parts = pack(units.mid(0, lo) + mark, partRoom);
        message.cut = true;
    }

    const bool header = parts.size() > 1;
    for (qsizetype p = 0; p < parts.size(); ++p) {
        QByteArray tpdu;
        tpdu.append(char(0x01 | 0x10 | (header ? 0x40 : 0x00)));  // SUBMIT, relative validity, UDHI
        tpdu.append(char(0x00));                                  // message reference: the modem sets it
        tpdu.append(address(number));
        tpdu.append(char(0x00));                // protocol: plain
        tpdu.append(char(gsm7 ? 0x00 : 0x08));  // coding
        tpdu.append(char(0xA7));                // valid for a day: a page later than that is no use
        QByteArray ud;
        if (header)
            ud = QByteArray::fromRawData("\x05\x00\x03", 3) + char(reference) + char(parts.size()) + char(p + 1);
        int udl = 0;
        if (gsm7) {
            const qsizetype offset = (ud.size() * 8 + 6) / 7;  // the header, padded to a septet
            packSeptets(ud, parts[p], offset);
            udl = int(offset + parts[p].size());
        } else {
            for (quint16 u : parts[p]) {
                ud.append(char(u >> 8));
                ud.append(char(u & 0xFF));
            }
            udl = int(ud.size());
        }
        tpdu.append(char(udl));
        tpdu.append(ud);
        message.parts.append({QByteArray("00") + tpdu.toHex().toUpper(), int(tpdu.size())});
    }
    return message;
}

}  // namespace klaxor
