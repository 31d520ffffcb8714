#pragma once
// The user's modem set-up line: only a command line that can neither make
// the modem answer the calls Klaxor watches nor dial out is ever sent.

#include <QString>

namespace klaxor {

enum class InitProblem {
    None,
    NoAt,            // does not start with "AT"
    NotPrintable,    // a character outside printable ASCII
    Semicolon,       // ";" would chain a further command line
    AnswersOrDials,  // A, D, O, or S0= with anything but 0
};

// Empty is fine: it sends nothing.
InitProblem initProblem(const QString &command);

namespace texts {
// What the dialog's message says for each broken rule.
QString initRefused(InitProblem problem);
}  // namespace texts

}  // namespace klaxor
