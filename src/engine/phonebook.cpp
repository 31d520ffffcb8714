#include "phonebook.h"

#include "core/said.h"
#include "engine/numbers.h"
#include "modem/callerid.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace klaxor {

using namespace Qt::StringLiterals;

namespace {

// A vCard's lines with folded lines joined: a line that starts with a blank
// continues the one before, and in 2.1 a quoted-printable value ending in
// "=" goes on in the next line.
QList<QByteArray> unfold(const QByteArray &data) {
    QList<QByteArray> lines;
    for (QByteArray line : data.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (!lines.isEmpty() && (line.startsWith(' ') || line.startsWith('\t'))) {
            lines.last().append(line.mid(1));
        } else if (!lines.isEmpty() && lines.last().endsWith('=') &&
                   lines.last().toUpper().contains("QUOTED-PRINTABLE")) {
            lines.last().chop(1);
            lines.last().append(line);
        } else {
            lines.append(line);
        }
    }
    return lines;
}

QByteArray quotedPrintable(const QByteArray &in) {
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size()) {
            bool ok = false;
            const int byte = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(byte));
                i += 2;
                continue;
            }
        }
        out.append(in[i]);
    }
    return out;
}

QString unescape(const QString &text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text[++i];
            out.append(next == QLatin1Char('n') || next == QLatin1Char('N') ? QLatin1Char(' ') : next);
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

// Names are outside input: shown in the log and given to commands.
QString cleanName(const QString &name) { return CallerId::cleanText(name.simplified().toUtf8()); }

QList<PhoneBookEntry> parseVCards(const QByteArray &data) {
    QList<PhoneBookEntry> entries;
    bool inCard = false;
    QString fn, n;
    QStringList numbers;
    for (const QByteArray &line : unfold(data)) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        QList<QByteArray> params = line.left(colon).split(';');
        QByteArray property = params.takeFirst().trimmed().toUpper();
        // A grouped property ("item1.TEL") is the property.
        if (const qsizetype dot = property.lastIndexOf('.'); dot >= 0) property = property.mid(dot + 1);
        QByteArray raw = line.mid(colon + 1);
        if (property == "BEGIN" && raw.trimmed().toUpper() == "VCARD") {
            inCard = true;
            fn.clear();
            n.clear();
            numbers.clear();
            continue;
        }
        if (!inCard) continue;
        if (property == "END" && raw.trimmed().toUpper() == "VCARD") {
            inCard = false;
            const QString name = cleanName(fn.isEmpty() ? n : fn);
            if (!name.isEmpty())
                for (const QString &number : numbers) entries.append({number, name});
            continue;
        }
        if (property != "FN" && property != "N" && property != "TEL") continue;
        QByteArray charset = "UTF-8";
        for (const QByteArray &p : params) {
            const QByteArray up = p.trimmed().toUpper();
            if (up == "QUOTED-PRINTABLE" || up == "ENCODING=QUOTED-PRINTABLE") raw = quotedPrintable(raw);
            if (up.startsWith("CHARSET=")) charset = up.mid(8);
        }
        QStringDecoder decoder(charset.constData());
        QString value = decoder.isValid() ? decoder.decode(raw) : QString::fromUtf8(raw);
        if (property == "TEL") {
            // 4.0 writes "tel:+1-555-555-1212;ext=5".
            if (value.startsWith(u"tel:"_s, Qt::CaseInsensitive)) value = value.mid(4);
            value = value.section(QLatin1Char(';'), 0, 0).trimmed();
            if (!digitsOf(value).isEmpty()) numbers.append(value);
        } else if (property == "FN") {
            fn = unescape(value);
        } else {
            // N is "family;given;middle;prefix;suffix".
            const QStringList parts = value.split(QLatin1Char(';'));
            QStringList ordered;
            for (int i : {3, 1, 2, 0, 4})
                if (i < parts.size() && !parts[i].trimmed().isEmpty()) ordered.append(unescape(parts[i].trimmed()));
            n = ordered.join(QLatin1Char(' '));
        }
    }
    return entries;
}

}  // namespace

QList<PhoneBookEntry> parsePhoneBook(const QByteArray &data) {
    if (data.toUpper().contains("BEGIN:VCARD")) return parseVCards(data);
    QList<PhoneBookEntry> entries;
    for (const QByteArray &raw : data.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype blank = line.indexOf(QRegularExpression(u"\\s"_s));
        if (blank < 0) continue;
        const QString number = line.left(blank);
        const QString name = cleanName(line.mid(blank + 1));
        if (!digitsOf(number).isEmpty() && !name.isEmpty()) entries.append({number, name});
    }
    return entries;
}

PhoneBook::PhoneBook(Clock &clock, QObject *parent) : QObject(parent), settle_(clock.createTimer(this)) {
    settle_->setSingleShot(true);
    // A save is a burst of changes; read it once they have settled.
    connect(settle_, &Timer::timeout, this, &PhoneBook::reloadIfChanged);
    const auto changed = [this] {
        watch();
        settle_->start(200);
    };
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, changed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
}

void PhoneBook::setPath(const QString &path) {
    if (path == path_) return;
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    path_ = path;
    entries_.clear();
    readSize_ = -1;
    readModified_ = {};
    lastTrouble_.clear();
    if (path_.isEmpty()) return;
    read();
    watch();
}

void PhoneBook::watch() {
    if (path_.isEmpty()) return;
    // Editors and address books save by writing a new file over the old.
    const QString dir = QFileInfo(path_).absolutePath();
    if (!watcher_.directories().contains(dir)) watcher_.addPath(dir);
    if (QFileInfo::exists(path_) && !watcher_.files().contains(path_)) watcher_.addPath(path_);
}

void PhoneBook::reloadIfChanged() {
    if (path_.isEmpty()) return;
    const QFileInfo info(path_);
    if (info.exists() && info.size() == readSize_ && info.lastModified() == readModified_) return;
    read();
}

void PhoneBook::read() {
    const QFileInfo info(path_);
    readSize_ = info.size();
    readModified_ = info.lastModified();
    Phrase trouble;
    QFile file(path_);
    if (info.exists() && info.size() > kMaxBytes) {
        trouble = said(Said::PhoneBookTooLarge).arg(path_);
    } else if (!file.open(QIODevice::ReadOnly)) {
        trouble = said(Said::PhoneBookNotRead).arg(path_, file.errorString());
    } else {
        // Read no more than the most allowed, whatever it grew to meanwhile.
        const QByteArray data = file.read(kMaxBytes + 1);
        if (data.size() > kMaxBytes) {
            trouble = said(Said::PhoneBookTooLarge).arg(path_);
        } else {
            entries_ = parsePhoneBook(data);
            lastTrouble_.clear();
            return;
        }
    }
    // The last good entries stay in use; each new reason is said once.
    if (trouble != lastTrouble_) emit this->trouble(trouble);
    lastTrouble_ = trouble;
}

QString PhoneBook::nameFor(const NumberMatcher &matcher, const QString &number) {
    reloadIfChanged();
    for (const PhoneBookEntry &entry : entries_)
        if (matcher.matches(entry.number, number)) return entry.name;
    return {};
}

}  // namespace klaxor
