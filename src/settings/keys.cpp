#include "keys.h"

#include "settings/livesettings.h"

namespace klaxor {

double StoreKey::defaultNumber() const { return numberOr(defaultValue(), 0); }

int StoreKey::integerOr(const QString &text) const {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= min && v <= max ? v : int(defaultNumber());
}

double StoreKey::numberIn(const QString &text) const {
    const std::optional<double> v = numberFrom(text);
    return v && *v >= min && *v <= max ? *v : defaultNumber();
}

bool StoreKey::outOfRange(const QString &text) const {
    if (kind == Number) {
        const std::optional<double> v = numberFrom(text);
        return v && (*v < min || *v > max);
    }
    if (kind != Integer) return false;
    // Whole numbers past what an int holds are out of range too.
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok && (v < min || v > max);
}

}  // namespace klaxor
