#include "keys.h"

#include "settings/livesettings.h"

namespace klaxor {

double StoreKey::defaultNumber() const { return numberOr(defaultValue(), 0); }

int StoreKey::integerOr(const QString &text) const {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= min && v <= max ? v : int(defaultNumber());
}

}  // namespace klaxor
