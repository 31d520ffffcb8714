#pragma once
// The user's modem set-up line: only the commands a set-up needs, each with
// its parameters, are ever sent; nothing else can take the line off-hook,
// answer or dial.

#include <QString>

namespace klaxor {

enum class InitProblem {
    None,
    NoAt,          // does not start with "AT"
    NotPrintable,  // a character outside printable ASCII
    Semicolon,     // ";" would chain a further command line
    NotAllowed,    // a command that is not one a set-up needs
};

struct InitCheck {
    InitProblem problem = InitProblem::None;
    QString command;  // the command refused, as written, for NotAllowed
};

// Empty is fine: it sends nothing.
InitCheck checkInit(const QString &line);
inline InitProblem initProblem(const QString &line) { return checkInit(line).problem; }

namespace texts {
// What the dialog's message says for each broken rule; command names the
// command refused.
QString initRefused(InitProblem problem, const QString &command = {});
inline QString initRefused(const InitCheck &check) { return initRefused(check.problem, check.command); }
}  // namespace texts

}  // namespace klaxor
