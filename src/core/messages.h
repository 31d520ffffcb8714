#pragma once
// Message boxes go through this seam: the engine says what to show, the
// windows show it without blocking the event loop, tests answer it.

#include "core/said.h"

#include <QString>
#include <functional>

namespace klaxor {

struct Message {
    enum Icon { NoIcon, Exclamation };
    QString text;
    QString title;
    Icon icon = NoIcon;
    bool operator==(const Message &) const = default;
};

class Messages {
public:
    virtual ~Messages() = default;
    // closed runs once the user has dismissed the box.
    virtual void show(const Message &message, std::function<void()> closed = {}) = 0;
};

// Texts of the boxes that more than one part shows.
namespace texts {
QString title();
QString notResponding();
QString busy();
// The same, with their English for the history.
Phrase notRespondingText();
Phrase busyText();
}  // namespace texts

}  // namespace klaxor
