#include "phonebook.h"

#include "core/caller.h"
#include "core/said.h"
#include "engine/numbers.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace klaxor {

using namespace Qt::StringLiterals;

namespace {

bool stopped(const std::atomic<bool> *stop) { return stop && stop->load(std::memory_order_relaxed); }

// Whether a property's parameters (what comes before its ":") ask for
// quoted-printable.
bool quotedPrintableLine(const QByteArray &line) {
    const qsizetype colon = line.indexOf(':');
    return line.left(colon < 0 ? line.size() : colon).toUpper().contains("QUOTED-PRINTABLE");
}

// A vCard's lines with folded lines joined: a line that starts with a blank
// continues the one before, and in 2.1 a quoted-printable value ending in
// "=" goes on in the next line. Whether a line is quoted-printable is known
// from its first part, so each joined part costs its own length only.
QList<QByteArray> unfold(const QByteArray &data, const std::atomic<bool> *stop) {
    QList<QByteArray> lines;
    bool quoted = false;
    qsizetype from = 0;
    while (from <= data.size() && !stopped(stop)) {
        qsizetype end = data.indexOf('\n', from);
        if (end < 0) end = data.size();
        QByteArrayView line(data.constData() + from, end - from);
        from = end + 1;
        if (line.endsWith('\r')) line.chop(1);
        if (!lines.isEmpty() && (line.startsWith(' ') || line.startsWith('\t'))) {
            lines.last().append(line.sliced(1));
        } else if (!lines.isEmpty() && quoted && lines.last().endsWith('=')) {
            lines.last().chop(1);
            lines.last().append(line);
        } else {
            lines.append(line.toByteArray());
            quoted = quotedPrintableLine(lines.last());
        }
    }
    return lines;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

QByteArray quotedPrintable(const QByteArray &in) {
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size()) {
            const int high = hexDigit(in[i + 1]), low = hexDigit(in[i + 2]);
            if (high >= 0 && low >= 0) {
                out.append(char(high * 16 + low));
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

QList<PhoneBookEntry> parseVCards(const QByteArray &data, const std::atomic<bool> *stop) {
    QList<PhoneBookEntry> entries;
    bool inCard = false;
    QString fn, n;
    QStringList numbers;
    for (const QByteArray &line : unfold(data, stop)) {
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

QList<PhoneBookEntry> parsePhoneBook(const QByteArray &data, const std::atomic<bool> *stop) {
    if (data.toUpper().contains("BEGIN:VCARD")) return parseVCards(data, stop);
    QList<PhoneBookEntry> entries;
    const QRegularExpression blankAt(u"\\s"_s);
    for (const QByteArray &raw : data.split('\n')) {
        if (stopped(stop)) break;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype blank = line.indexOf(blankAt);
        if (blank < 0) continue;
        const QString number = line.left(blank);
        const QString name = cleanName(line.mid(blank + 1));
        if (!digitsOf(number).isEmpty() && !name.isEmpty()) entries.append({number, name});
    }
    return entries;
}

PhoneBookIndex::PhoneBookIndex(const QList<PhoneBookEntry> &entries, const NumberMatcher &matcher,
                               const std::atomic<bool> *stop) {
    for (qsizetype i = 0; i < entries.size() && !stopped(stop); ++i) {
        const QString digits = digitsOf(entries[i].number);
        if (digits.isEmpty()) continue;
        // The first entry of a number is the one that answers.
        byDigits_.insert(digits, qMin(i, byDigits_.value(digits, i)));
        if (const QString key = matcher.key(entries[i].number); !key.isEmpty())
            byKey_.insert(key, qMin(i, byKey_.value(key, i)));
        else
            unkeyed_.insert(digits, qMin(i, unkeyed_.value(digits, i)));
    }
}

qsizetype PhoneBookIndex::find(const NumberMatcher &matcher, const QString &number) const {
    const QString digits = digitsOf(number);
    if (digits.isEmpty()) return -1;
    // Where either side cannot be read, the matcher compares digits.
    const QString key = matcher.key(number);
    if (key.isEmpty()) return byDigits_.value(digits, -1);
    const qsizetype a = byKey_.value(key, -1), b = unkeyed_.value(digits, -1);
    return a < 0 ? b : b < 0 ? a : qMin(a, b);
}

struct PhoneBook::Read {
    enum class Problem { None, TooLarge, NotOpened, Fifo, Directory, Device, NotAFile };
    quint64 generation = 0;
    std::shared_ptr<const NumberMatcher> matcher;  // the index's
    Problem problem = Problem::None;
    QString why;  // the system's reason, for NotOpened
    QList<PhoneBookEntry> entries;
    PhoneBookIndex index;
};

namespace {

// Opened as the settings are: without waiting for a writer, and only a
// regular file is read; no more than the most allowed.
void readFile(const QString &path, PhoneBook::Read &read, const NumberMatcher &matcher, const std::atomic<bool> &stop) {
    using Problem = PhoneBook::Read::Problem;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        read.problem = Problem::NotOpened;
        read.why = qt_error_string(errno);
        return;
    }
    struct stat st {};
    QFile file;
    if (::fstat(fd, &st) != 0) {
        read.problem = Problem::NotOpened;
        read.why = qt_error_string(errno);
    } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        read.problem = Problem::Fifo;
    } else if (S_ISDIR(st.st_mode)) {
        read.problem = Problem::Directory;
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        read.problem = Problem::Device;
    } else if (!S_ISREG(st.st_mode)) {
        read.problem = Problem::NotAFile;
    } else if (st.st_size > PhoneBook::kMaxBytes) {
        read.problem = Problem::TooLarge;
    } else if (!file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
        read.problem = Problem::NotOpened;
        read.why = file.errorString();
    }
    if (read.problem != Problem::None) {
        if (!file.isOpen()) ::close(fd);
        return;
    }
    // Whatever it grew to meanwhile.
    const QByteArray data = file.read(PhoneBook::kMaxBytes + 1);
    if (data.size() > PhoneBook::kMaxBytes) {
        read.problem = Problem::TooLarge;
        return;
    }
    read.entries = parsePhoneBook(data, &stop);
    read.index = PhoneBookIndex(read.entries, matcher, &stop);
}

}  // namespace

PhoneBook::PhoneBook(Clock &clock, QObject *parent)
    : QObject(parent), matcher_(std::make_shared<DigitsMatcher>()), indexMatcher_(matcher_),
      settle_(clock.createTimer(this)) {
    worker_.setMaxThreadCount(1);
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

PhoneBook::~PhoneBook() {
    // A read under way gives up at its next line; what it posts is dropped
    // with this object.
    stop_->store(true);
    worker_.waitForDone();
}

void PhoneBook::setPath(const QString &path) {
    if (path == path_) return;
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    path_ = path;
    discardBook();
    indexMatcher_ = matcher_;
    seen_ = {};
    lastTrouble_.clear();
    ++generation_;  // a read of the former file is not taken
    if (path_.isEmpty()) return;
    startRead();
    watch();
}

void PhoneBook::setMatcher(std::shared_ptr<const NumberMatcher> matcher) {
    if (!matcher || matcher == matcher_) return;
    // The index in use answers, by the matcher it was made with, until the
    // book has been indexed by this one.
    matcher_ = std::move(matcher);
    if (!path_.isEmpty()) startRead();
}

void PhoneBook::watch() {
    if (path_.isEmpty()) return;
    // Editors and address books save by writing a new file over the old.
    const QString dir = QFileInfo(path_).absolutePath();
    if (!watcher_.directories().contains(dir)) watcher_.addPath(dir);
    // Only a regular file it may read is watched itself: a device hears of
    // every write anyone makes to it. The folder hears of the rest, a chmod too.
    const QFileInfo file(path_);
    if (file.isFile() && file.isReadable() && !watcher_.files().contains(path_)) watcher_.addPath(path_);
}

PhoneBook::Seen PhoneBook::look(const QString &path) {
    // stat() does not open: a FIFO or a device is looked at without waiting.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    // The change time moves with a chmod, which leaves the date as it was.
    return {true, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

void PhoneBook::reloadIfChanged() {
    if (path_.isEmpty()) return;
    const Seen now = look(path_);
    if (now.exists && now == seen_) return;
    startRead();
}

void PhoneBook::startRead() {
    seen_ = look(path_);
    if (reading_ != Reading::Idle) {
        reading_ = Reading::AskedAgain;
        return;
    }
    reading_ = Reading::Once;
    auto read = std::make_shared<Read>();
    read->generation = generation_;
    read->matcher = matcher_;
    worker_.start([this, read, path = path_, stop = stop_] {
        readFile(path, *read, *read->matcher, *stop);
        if (stop->load()) return;
        QMetaObject::invokeMethod(
            this, [this, read] { take(read); }, Qt::QueuedConnection);
    });
}

void PhoneBook::take(const std::shared_ptr<Read> &read) {
    if (std::exchange(reading_, Reading::Idle) == Reading::AskedAgain) startRead();
    if (read->generation != generation_) return;
    Phrase trouble;
    switch (read->problem) {
    case Read::Problem::None:
        discardBook();
        entries_ = std::move(read->entries);
        index_ = std::move(read->index);
        indexMatcher_ = read->matcher;
        lastTrouble_.clear();
        emit loaded();
        return;
    case Read::Problem::TooLarge: trouble = said(Said::PhoneBookTooLarge).arg(path_); break;
    case Read::Problem::NotOpened: trouble = said(Said::PhoneBookNotRead).arg(path_, read->why); break;
    case Read::Problem::Fifo: trouble = said(Said::PhoneBookNotRead).arg(path_, said(Said::PhoneBookFifo)); break;
    case Read::Problem::Directory:
        trouble = said(Said::PhoneBookNotRead).arg(path_, said(Said::PhoneBookDirectory));
        break;
    case Read::Problem::Device: trouble = said(Said::PhoneBookNotRead).arg(path_, said(Said::PhoneBookDevice)); break;
    case Read::Problem::NotAFile:
        trouble = said(Said::PhoneBookNotRead).arg(path_, said(Said::PhoneBookNotAFile));
        break;
    }
    // The last good entries stay in use; each new reason is said once.
    if (trouble != lastTrouble_) emit this->trouble(trouble);
    lastTrouble_ = trouble;
    emit loaded();
}

void PhoneBook::discardBook() {
    if (entries_.isEmpty()) return;
    // Freeing 190,000 entries and their index takes longer than a loop turn:
    // the worker does it.
    auto old =
        std::make_shared<std::pair<QList<PhoneBookEntry>, PhoneBookIndex>>(std::move(entries_), std::move(index_));
    entries_ = {};
    index_ = {};
    worker_.start([old = std::move(old)]() mutable { old.reset(); });
}

QString PhoneBook::nameFor(const QString &number) {
    reloadIfChanged();
    const qsizetype i = index_.find(*indexMatcher_, number);
    return i >= 0 && i < entries_.size() ? entries_[i].name : QString();
}

}  // namespace klaxor
