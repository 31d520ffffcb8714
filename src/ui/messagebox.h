#pragma once
#include "core/messages.h"

#include <QHash>
#include <QPointer>

class QMessageBox;

namespace klaxor {

// Shows each message as a real box that does not block the event loop. A
// message already showing is not shown again: its box comes to the front.
class WidgetMessages final : public Messages {
public:
    void show(const Message &message, std::function<void()> closed = {}) override;

private:
    QHash<QString, QPointer<QMessageBox>> open_;  // by title and text
};

}  // namespace klaxor
