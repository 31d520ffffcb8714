#include "secrets.h"

#include "settings/store.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace klaxor::secrets {

namespace {

// Parsed by hand, not by QUrl: a secret with a character QUrl refuses must
// still be found, and QUrl lowers the host's case.
struct Parts : TargetParts {
    qsizetype hostAt = -1;
};

Parts split(const QString &target) {
    Parts parts;
    const QString text = target.trimmed();
    const qsizetype colon = text.indexOf(u"://");
    if (colon <= 0) return parts;
    parts.scheme = text.left(colon).toLower();
    qsizetype at = colon + 3;
    qsizetype end = text.size();
    for (const QChar stop : {QLatin1Char('?'), QLatin1Char('#')})
        if (const qsizetype i = text.indexOf(stop, at); i >= 0) end = std::min(end, i);
    qsizetype slash = text.indexOf(QLatin1Char('/'), at);
    if (slash < 0 || slash > end) slash = end;
    // The last "@" before the path: a password may hold one.
    if (const qsizetype userEnd = text.lastIndexOf(QLatin1Char('@'), slash - 1); userEnd >= at) {
        parts.userInfo = text.mid(at, userEnd - at);
        at = userEnd + 1;
    }
    parts.hostAt = at;
    parts.host = text.mid(at, slash - at);
    parts.path = text.mid(slash, end - slash);
    if (end < text.size() && text.at(end) == QLatin1Char('?')) {
        const qsizetype hash = text.indexOf(QLatin1Char('#'), end);
        parts.query = text.mid(end + 1, hash < 0 ? -1 : hash - end - 1);
    }
    return parts;
}

QString lastSegment(const QString &path) {
    QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments.isEmpty() ? QString() : segments.last();
}

}  // namespace

TargetParts splitTarget(const QString &target) { return split(target); }

bool isSecretKey(QStringView key) {
    return std::any_of(kSecretKeys.begin(), kSecretKeys.end(), [key](QStringView k) { return k == key; });
}

QStringList ofTarget(const QString &target) {
    const Parts parts = split(target);
    QStringList found;
    const auto add = [&found](const QString &secret) {
        if (!secret.isEmpty()) found << secret << QUrl::fromPercentEncoding(secret.toUtf8());
    };
    const qsizetype colon = parts.userInfo.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        add(parts.userInfo.left(colon));
        add(parts.userInfo.mid(colon + 1));
    } else {
        add(parts.userInfo);
    }
    if (parts.scheme == u"gotify" || parts.scheme == u"gotifys") add(lastSegment(parts.path));
    if (parts.scheme == u"pover") add(parts.host);
    found.removeDuplicates();
    // The longest first, so that one inside another is replaced whole.
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return found;
}

QString maskTarget(const QString &target) {
    const Parts parts = split(target);
    if (parts.hostAt < 0) return scrub(target, ofTarget(target));
    const QString text = target.trimmed();
    const qsizetype colon = text.indexOf(u"://");
    QString masked = text.left(colon + 3);
    if (!parts.userInfo.isEmpty()) masked += kMask.toString() + QLatin1Char('@');
    masked += parts.scheme == u"pover" && !parts.host.isEmpty() ? kMask.toString() : parts.host;
    QString path = parts.path;
    if ((parts.scheme == u"gotify" || parts.scheme == u"gotifys") && !lastSegment(path).isEmpty()) {
        const qsizetype from = path.lastIndexOf(lastSegment(path));
        path.replace(from, lastSegment(parts.path).size(), kMask.toString());
    }
    masked += path;
    masked += text.mid(parts.hostAt + parts.host.size() + parts.path.size());
    return masked;
}

QString shown(QStringView key, const QString &value) {
    if (key == u"push") {
        QStringList lines = value.split(QLatin1Char('\n'));
        for (QString &line : lines) line = maskTarget(line);
        return lines.join(QLatin1Char('\n'));
    }
    if (key == u"mqtt") return maskBroker(value);
    if (isSecretKey(key)) return value.isEmpty() ? value : kMask.toString();
    return value;
}

namespace {
// A broker address may come with or without its scheme.
QString asUrl(const QString &address) {
    return address.contains(u"://") ? address : QStringLiteral("mqtt://") + address.trimmed();
}
}  // namespace

QString maskBroker(const QString &address) {
    if (ofTarget(asUrl(address)).isEmpty()) return address;
    const QString masked = maskTarget(asUrl(address));
    return address.contains(u"://") ? masked : masked.mid(7);
}

QString scrub(QString text, const QStringList &secrets) {
    for (const QString &secret : secrets)
        if (!secret.isEmpty()) text.replace(secret, kMask.toString());
    return text;
}

bool held(const SettingsStore &store) {
    return std::any_of(kSecretKeys.begin(), kSecretKeys.end(), [&store](QStringView key) {
        const QString value = store.read(key.toString());
        if (key == u"mqtt") return !ofTarget(asUrl(value)).isEmpty();
        if (key != u"push") return !value.trimmed().isEmpty();
        // A target with no token or key in it is no secret.
        const QStringList lines = value.split(QLatin1Char('\n'));
        return std::any_of(lines.begin(), lines.end(), [](const QString &line) { return !ofTarget(line).isEmpty(); });
    });
}

bool exposed(const SettingsStore &store) {
    const QFileInfo file(store.fileName());
    if (!file.isFile() || !held(store)) return false;
    return (file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)) != 0;
}

}  // namespace klaxor::secrets
