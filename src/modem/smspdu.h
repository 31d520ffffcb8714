#pragma once
// Text messages as a modem sends them in PDU mode (AT+CMGF=0): each part an
// SMS-SUBMIT in hex, written after "AT+CMGS=<length>" and the "> " prompt.
// The GSM 7-bit default alphabet (with its escape table) where the whole
// text fits it, UCS-2 otherwise; concatenated parts with a user data header
// beyond one message. PDU mode because text mode hangs on AT+CSCS, cannot
// send "@" (septet 0) reliably and cannot concatenate.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace klaxor {

struct SmsPart {
    QByteArray hex;        // the whole PDU, the "use the SIM's centre" byte first
    int submitLength = 0;  // octets after that byte: the number AT+CMGS takes
};

struct SmsMessage {
    enum class Alphabet { Gsm7, Ucs2 };
    enum class Error {
        None,
        BadNumber,  // not "+" and digits, or too long for an address
        NoText,
    };
    Error error = Error::None;
    Alphabet alphabet = Alphabet::Gsm7;
    QList<SmsPart> parts;
    // The text needed more parts than allowed and was cut at a character,
    // ending in kCutMark.
    bool cut = false;

    bool ok() const { return error == Error::None; }
};

class SmsEncoder {
public:
    static constexpr int kGsm7Single = 160;  // septets in one message
    static constexpr int kGsm7Part = 153;    // ... in a part after the header
    static constexpr int kUcs2Single = 70;   // UTF-16 units in one message
    static constexpr int kUcs2Part = 67;     // ... in a part after the header
    static constexpr int kMaxParts = 255;    // the header's count is one octet
    static constexpr int kMaxAddressDigits = 20;
    // Where a text is cut: three dots in the 7-bit alphabet (which has no
    // ellipsis, and one such character would make the whole text UCS-2).
    static constexpr QStringView kGsm7CutMark = u"...";
    static constexpr QStringView kUcs2CutMark = u"\u2026";

    // number: "+" and digits (international) or digits; maxParts at least
    // 1; reference ties the parts of one message together (counted by the
    // caller, so that two long texts in a row are not mixed up).
    static SmsMessage encode(QStringView number, QStringView text, int maxParts, quint8 reference);

    // True if every character is in the 7-bit alphabet or its escape table.
    static bool fitsGsm7(QStringView text);
    // Septets the text takes in the 7-bit alphabet (escapes count two);
    // -1 if it does not fit.
    static int gsm7Length(QStringView text);
};

}  // namespace klaxor
