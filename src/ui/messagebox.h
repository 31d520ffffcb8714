#pragma once
#include "core/messages.h"

namespace klaxor {

// Shows each message as a real box that does not block the event loop.
class WidgetMessages final : public Messages {
public:
    void show(const Message &message, std::function<void()> closed = {}) override;
};

}  // namespace klaxor
