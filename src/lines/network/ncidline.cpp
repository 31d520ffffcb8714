#include "lines/network/ncidline.h"

#include <QStringList>

namespace klaxor {

namespace {

struct Tag {
    const char *text;
    NcidLine::Kind kind;
};

// The log types repeat an event type with "LOG" after it.
constexpr Tag kTags[] = {
    {"CID:", NcidLine::Kind::Call},   {"CIDINFO:", NcidLine::Kind::CallInfo}, {"END:", NcidLine::Kind::End},
    {"HUP:", NcidLine::Kind::Hangup}, {"BLK:", NcidLine::Kind::Blocked},      {"WID:", NcidLine::Kind::Waiting},
    {"PID:", NcidLine::Kind::Phone},  {"MSG:", NcidLine::Kind::Message},      {"NOT:", NcidLine::Kind::Message},
    {"OPT:", NcidLine::Kind::Option}, {"CIDLOG:", NcidLine::Kind::Log},       {"HUPLOG:", NcidLine::Kind::Log},
    {"BLKLOG:", NcidLine::Kind::Log}, {"WIDLOG:", NcidLine::Kind::Log},       {"PIDLOG:", NcidLine::Kind::Log},
    {"ENDLOG:", NcidLine::Kind::Log}, {"MSGLOG:", NcidLine::Kind::Log},       {"NOTLOG:", NcidLine::Kind::Log},
    {"OUTLOG:", NcidLine::Kind::Log}, {"MWILOG:", NcidLine::Kind::Log},
};

bool isName(QStringView name) {
    if (name.isEmpty() || name.size() > 16) return false;
    for (QChar c : name)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'#')) return false;
    return true;
}

// The names of the protocol's fields.
bool isKnownName(QStringView name) {
    static const QStringList known{QStringLiteral("DATE"),  QStringLiteral("TIME"),  QStringLiteral("LINE"),
                                   QStringLiteral("NMBR"),  QStringLiteral("MESG"),  QStringLiteral("NAME"),
                                   QStringLiteral("FNMBR"), QStringLiteral("NTYPE"), QStringLiteral("CTRY"),
                                   QStringLiteral("LOCA"),  QStringLiteral("CARI"),  QStringLiteral("HTYPE"),
                                   QStringLiteral("RING")};
    return known.contains(name);
}

// "*NAME*value*NAME*value*": names in capitals, each followed by its value.
// A star in a value puts the pairs out of step (an even count of parts):
// then the free-text fields (NAME, MESG) run on to the next name the
// protocol has, so that a caller's name cannot shift the number.
QHash<QString, QString> fieldsOf(QStringView text) {
    QHash<QString, QString> fields;
    if (!text.startsWith(u'*')) return fields;
    QList<QStringView> parts = text.mid(1).split(u'*');
    if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
    const bool inStep = parts.size() % 2 == 0;
    for (qsizetype i = 0; i + 1 < parts.size();) {
        const QStringView name = parts[i];
        if (!isName(name)) break;
        QString value = parts[i + 1].toString();
        i += 2;
        if (!inStep && (name == u"NAME" || name == u"MESG"))
            while (i < parts.size() && !(isKnownName(parts[i]) && i + 1 < parts.size())) {
                value += u'*';
                value += parts[i++];
            }
        fields.insert(name.toString(), value);
    }
    return fields;
}

}  // namespace

NcidLine NcidLineParser::parse(QByteArrayView raw) {
    NcidLine line;
    if (raw.size() > kMaxLine) return line;
    while (raw.endsWith('\r')) raw.chop(1);
    const QString text = QString::fromUtf8(raw);
    // "200 NCID Server: ...", "210 API: 1.11 ...", "300 End of connection startup".
    if (text.size() >= 3 && text[0].isDigit() && text[1].isDigit() && text[2].isDigit() &&
        (text.size() == 3 || text[3] == u' ')) {
        line.kind = NcidLine::Kind::Status;
        line.code = text.left(3).toInt();
        line.text = text.mid(3).trimmed();
        return line;
    }
    for (const Tag &tag : kTags) {
        const QLatin1String name(tag.text);
        if (!text.startsWith(name)) continue;
        line.kind = tag.kind;
        line.text = text.mid(name.size()).trimmed();
        line.fields = fieldsOf(line.text);
        return line;
    }
    return line;
}

}  // namespace klaxor
