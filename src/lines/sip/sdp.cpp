#include "lines/sip/sdp.h"

#include "lines/sip/dtmf.h"

#include <QHash>

namespace klaxor::sdp {

namespace {

bool numberIn(QByteArrayView text, int &out, int max) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < 0 || v > max) return false;
    out = v;
    return true;
}

// "0-15,16" into bits; false for anything else.
bool eventsIn(QByteArrayView list, quint32 &out) {
    out = 0;
    for (const QByteArrayView part : QByteArray(list.toByteArray()).split(',')) {
        const QByteArray item = part.trimmed().toByteArray();
        const qsizetype dash = item.indexOf('-');
        int from = 0, to = 0;
        if (dash < 0) {
            if (!numberIn(item, from, 255)) return false;
            to = from;
        } else if (!numberIn(QByteArrayView(item).first(dash), from, 255) ||
                   !numberIn(QByteArrayView(item).sliced(dash + 1), to, 255) || to < from) {
            return false;
        }
        for (int e = from; e <= std::min(to, 31); ++e) out |= quint32(1) << e;
    }
    return true;
}

QString addressOf(QByteArrayView c) {
    // "IN IP4 192.0.2.1"
    const QList<QByteArray> parts = c.toByteArray().simplified().split(' ');
    if (parts.size() < 3 || parts[0] != "IN") return {};
    QByteArray a = parts[2];
    if (const qsizetype slash = a.indexOf('/'); slash >= 0) a.truncate(slash);  // a multicast TTL
    return QString::fromLatin1(a);
}

}  // namespace

QList<Format> offeredFormats() {
    return {{0, "PCMU", 8000, ""}, {8, "PCMA", 8000, ""}, {kEventPayloadType, "telephone-event", 8000, "0-16"}};
}

QByteArray offer(const QString &address, quint16 port, quint64 sessionId, quint64 version) {
    const bool six = address.contains(u':');
    const QByteArray net = six ? "IN IP6 " : "IN IP4 ";
    const QByteArray a = address.toLatin1();
    QByteArray out = "v=0\r\no=- " + QByteArray::number(sessionId) + ' ' + QByteArray::number(version) + ' ' + net + a +
                     "\r\ns=-\r\nc=" + net + a + "\r\nt=0 0\r\nm=audio " + QByteArray::number(port) + " RTP/AVP";
    const QList<Format> formats = offeredFormats();
    for (const Format &f : formats) out += ' ' + QByteArray::number(f.payloadType);
    out += "\r\n";
    for (const Format &f : formats) {
        out +=
            "a=rtpmap:" + QByteArray::number(f.payloadType) + ' ' + f.name + '/' + QByteArray::number(f.rate) + "\r\n";
        if (*f.parameters) out += "a=fmtp:" + QByteArray::number(f.payloadType) + ' ' + f.parameters + "\r\n";
    }
    out += "a=ptime:" + QByteArray::number(g711::kFrameMs) + "\r\na=sendrecv\r\n";
    return out;
}

Answer readAnswer(QByteArrayView body) {
    Answer answer;
    const QList<QByteArray> lines = body.toByteArray().split('\n');
    if (lines.isEmpty() || !lines.first().trimmed().startsWith("v=")) return answer;
    QString sessionAddress;
    bool inMedia = false, inAudio = false, seenAudio = false;
    QList<int> order;
    QHash<int, QByteArray> names;       // payload type -> "pcmu/8000"
    QHash<int, QByteArray> parameters;  // payload type -> "0-15"
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.size() < 2 || line[1] != '=') continue;
        const char kind = line[0];
        const QByteArrayView value = QByteArrayView(line).sliced(2);
        if (kind == 'm') {
            if (seenAudio) break;  // only the first audio stream
            inMedia = true;
            inAudio = value.startsWith("audio ");
            if (!inAudio) continue;
            seenAudio = true;
            const QList<QByteArray> fields = value.toByteArray().simplified().split(' ');
            int port = 0;
            if (fields.size() < 4 || !numberIn(fields[1].split('/').first(), port, 65535) ||
                !fields[2].startsWith("RTP/"))
                return answer;
            answer.port = quint16(port);
            for (qsizetype i = 3; i < fields.size(); ++i) {
                int pt = 0;
                if (!numberIn(fields[i], pt, 127)) return answer;
                order.append(pt);
            }
        } else if (inMedia && !inAudio) {
            continue;  // another stream's
        } else if (kind == 'c') {
            (inAudio ? answer.address : sessionAddress) = addressOf(value);
        } else if (kind == 'a') {
            const qsizetype colon = value.indexOf(':');
            const QByteArrayView name = colon < 0 ? value : value.first(colon);
            const QByteArrayView rest = colon < 0 ? QByteArrayView() : value.sliced(colon + 1);
            if (name == "sendonly" || name == "inactive") {
                answer.receives = false;
            } else if (name == "sendrecv" || name == "recvonly") {
                answer.receives = true;
            } else if (!inAudio) {
                continue;
            } else if (name == "rtpmap" || name == "fmtp") {
                const qsizetype space = rest.indexOf(' ');
                int pt = 0;
                if (space < 0 || !numberIn(rest.first(space), pt, 127)) continue;
                const QByteArray what = rest.sliced(space + 1).trimmed().toByteArray();
                (name == "rtpmap" ? names : parameters)[pt] = name == "rtpmap" ? what.toLower() : what;
            } else if (name == "ptime") {
                int ms = 0;
                if (numberIn(rest.trimmed(), ms, 1000) && ms >= 10 && ms <= 60) answer.packetMs = ms;
            }
        }
    }
    if (!seenAudio) return answer;
    if (answer.address.isEmpty()) answer.address = sessionAddress;
    if (answer.port == 0) {
        answer.problem = Answer::Problem::AudioRefused;
        return answer;
    }
    bool codec = false;
    for (const int pt : order) {
        // Static types need no rtpmap; a dynamic one names its encoding.
        const QByteArray name = names.value(pt, pt == 0 ? "pcmu/8000" : pt == 8 ? "pcma/8000" : QByteArray());
        if (!codec && (name == "pcmu/8000" || name == "pcma/8000")) {
            codec = true;
            answer.law = name == "pcmu/8000" ? g711::Law::Mu : g711::Law::A;
            answer.codecPayloadType = pt;
        } else if (answer.eventPayloadType < 0 && name == "telephone-event/8000") {
            quint32 events = 0xFFFF;
            if (parameters.contains(pt) && !eventsIn(parameters.value(pt), events)) continue;
            if ((events & 0xFFFF) == 0) continue;  // none of the keys
            answer.eventPayloadType = pt;
            answer.events = events;
        }
    }
    answer.problem = codec ? Answer::Problem::None : Answer::Problem::NoCodec;
    return answer;
}

bool Answer::keysAsEvents(QStringView message) const {
    if (eventPayloadType < 0) return false;
    const std::optional<QList<int>> keys = dtmf::keys(message);
    if (!keys) return false;
    for (const int event : *keys)
        if (event >= 0 && !(events & (quint32(1) << event))) return false;
    return true;
}

}  // namespace klaxor::sdp
