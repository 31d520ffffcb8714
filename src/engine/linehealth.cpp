#include "engine/linehealth.h"

#include <algorithm>

namespace klaxor {

using namespace Qt::StringLiterals;

void LineHealth::remove(const CallSource *source) {
    lines_.removeIf([source](const Line &l) { return l.source == source; });
}

bool LineHealth::update(const CallSource *source) {
    const auto found =
        std::find_if(lines_.begin(), lines_.end(), [source](const Line &l) { return l.source == source; });
    if (found == lines_.end()) return false;
    found->health = source->health();
    return true;
}

QList<CallSource *> LineHealth::sources() const {
    QList<CallSource *> out;
    for (const Line &line : lines_) out.append(line.source);
    return out;
}

bool LineHealth::listening() const {
    bool anySet = false;
    for (const Line &line : lines_) {
        if (!isSet(line.health)) continue;
        if (CallSource::hears(line.health)) return true;
        anySet = true;
    }
    return !anySet;
}

const LineHealth::Line *LineHealth::firstDeaf() const {
    if (listening()) return nullptr;
    // The first set line beside the modem, else the modem.
    const auto set = [](const Line &l) { return isSet(l.health); };
    if (lines_.size() > 1) {
        const auto other = std::find_if(lines_.cbegin() + 1, lines_.cend(), set);
        if (other != lines_.cend()) return &*other;
    }
    return set(lines_.first()) ? &lines_.first() : nullptr;
}

const CallSource *LineHealth::deafLine() const {
    const Line *deaf = firstDeaf();
    return deaf ? deaf->source : nullptr;
}

Phrase LineHealth::deafText() const {
    const Line *deaf = firstDeaf();
    if (!deaf) return {};
    // The modem's texts are whole ("Not listening: COM1 ... cannot be opened.").
    if (deaf == &lines_.first()) return deaf->source->why();
    return Phrase::translated("klaxor::Engine", QT_TRANSLATE_NOOP("klaxor::Engine", "Not listening: %1: %2"))
        .arg(nameOf(*deaf->source), deaf->source->why());
}

Phrase LineHealth::deafName() const {
    const Line *deaf = firstDeaf();
    return deaf ? nameOf(*deaf->source) : Phrase();
}

Phrase LineHealth::nameOf(const CallSource &source) {
    if (Phrase name = source.name(); !name.isEmpty()) return name;
    const QString kind = source.kind();
    if (kind == u"sip") return Phrase::translated("klaxor::Engine", QT_TRANSLATE_NOOP("klaxor::Engine", "SIP line"));
    if (kind == u"callmonitor")
        return Phrase::translated("klaxor::Engine", QT_TRANSLATE_NOOP("klaxor::Engine", "Call monitor"));
    if (kind == u"ncid")
        return Phrase::translated("klaxor::Engine", QT_TRANSLATE_NOOP("klaxor::Engine", "NCID server"));
    if (kind == u"modem") return Phrase::translated("klaxor::Engine", QT_TRANSLATE_NOOP("klaxor::Engine", "Modem"));
    return Phrase(kind);
}

}  // namespace klaxor
