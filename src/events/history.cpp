#include "history.h"

#include "core/said.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace klaxor {

namespace {

const QString kFileName = QStringLiteral("history.log");

// Each missing folder on the way is made private to the user, as the XDG
// base directory rules ask.
bool makeFolder(const QString &path) {
    const QFileInfo info(path);
    if (info.isDir()) return true;
    const QString parent = info.absolutePath();
    // Works up to the nearest folder that exists, then creates downwards; the root is its own
    // parent, which ends the recursion.
    if (parent != info.absoluteFilePath() && !makeFolder(parent)) return false;
    // The second isDir() accepts a folder that another process made in the meantime.
    return QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) || QFileInfo(path).isDir();
}

}  // namespace

QString History::pathFor(const QString &settingsDir) {
    if (!settingsDir.isEmpty()) return QDir(settingsDir).filePath(kFileName);
    // A relative XDG_STATE_HOME is to be ignored, like an unset one.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir(state).filePath(QStringLiteral("Klaxor/") + kFileName);
}

History::History(const QString &path, QObject *parent) : QObject(parent), path_(path) {}

History::~History() { close(); }

void History::append(const Event &event) {
    if (fd_ < 0 && !open()) {
        ++lost_;
        return;
    }

    QString text = event.text;
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray line =
        (isoTime(event.time) + QLatin1Char(' ') + event.word + QLatin1Char(' ') + text + QLatin1Char('\n')).toUtf8();

    if (size_ > 0 && size_ + line.size() > kRotateBytes) {
        rotate();
        if (fd_ < 0) {
            ++lost_;
            return;
        }
    }
    if (!writeWhole(line)) {
        const int error = errno;
        ++lost_;
        fail(qt_error_string(error));
        close();
        return;
    }
    size_ += line.size();
    if (failed_) {
        failed_ = false;
        const int lost = std::exchange(lost_, 0);
        emit recovered(said(Said::HistoryWrittenAgain, lost).arg(QDir::toNativeSeparators(path_)).arg(lost));
    }
}

bool History::writeWhole(const QByteArray &line) {
    // Where the line begins: the file's end, as O_APPEND writes there.
    struct stat st {};
    const qint64 start = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) ? qint64(st.st_size) : -1;
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd_, line.constData() + done, size_t(line.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const int error = n < 0 ? errno : ENOSPC;
        // Half a line would glue the next one to it.
        if (done > 0 && start >= 0) {
            while (::ftruncate(fd_, start) != 0 && errno == EINTR) {
            }
        }
        errno = error;
        return false;
    }
    return true;
}

void History::close() {
    if (fd_ < 0) return;
    // Cleared before the close, so the number is never used once reused.
    const int fd = std::exchange(fd_, -1);
    ::close(fd);
}

bool History::open() {
    if (!makeFolder(QFileInfo(path_).absolutePath())) {
        fail(said(Said::HistoryNoFolder));
        return false;
    }
    if (!former_.isEmpty()) moveFormer();
    // Each line is its own write on an O_APPEND descriptor.
    fd_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY,
                 S_IRUSR | S_IWUSR);
    if (fd_ < 0) {
        fail(qt_error_string(errno));
        return false;
    }
    struct stat st {};
    size_ = ::fstat(fd_, &st) == 0 ? qint64(st.st_size) : 0;
    return true;
}

void History::moveFormer() {
    const QString from = QDir(former_).absolutePath();
    const QString to = QFileInfo(path_).absolutePath();
    former_.clear();  // once
    if (QFileInfo(from) == QFileInfo(to)) return;
    QStringList names{kFileName};
    for (int n = 1; n <= kOlderFiles; ++n) names.append(kFileName + QLatin1Char('.') + QString::number(n));
    const QString target = QFileInfo(path_).fileName();
    QList<std::pair<QString, QString>> moves;
    for (const QString &name : names) {
        const QString old = QDir(from).filePath(name);
        // Keeps the number and takes the new base name: for a target "x.log", "history.log.3"
        // becomes "x.log.3".
        if (QFileInfo(old).isFile()) moves.append({old, QDir(to).filePath(target + name.mid(kFileName.size()))});
    }
    if (moves.isEmpty()) return;
    // Looks at all targets before the first move, so that two histories are not mixed.
    for (const auto &[old, now] : moves)
        if (QFileInfo::exists(now))
            return emit noted(
                said(Said::HistoryLeft).arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(now)));
    // QFile::rename copies, then removes, where the folders are on different
    // file systems.
    for (const auto &[old, now] : moves)
        if (QFile file(old); !file.rename(now))
            return emit noted(
                said(Said::HistoryNotMoved)
                    .arg(QDir::toNativeSeparators(old), QDir::toNativeSeparators(now), file.errorString()));
    emit noted(said(Said::HistoryMoved).arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to)));
}

void History::rotate() {
    close();
    const auto older = [this](int n) { return path_ + QLatin1Char('.') + QString::number(n); };
    QFile::remove(older(kOlderFiles));
    for (int n = kOlderFiles - 1; n >= 1; --n) QFile::rename(older(n), older(n + 1));
    // No line is lost by it: said once, until a rotation works again.
    const bool rotated = QFile::rename(path_, older(1));
    if (!rotated && !rotateFailed_)
        emit failed(said(Said::HistoryNotWritten).arg(QDir::toNativeSeparators(path_), said(Said::HistoryNoRotation)));
    rotateFailed_ = !rotated;
    // If it could not move away the file grows on; try again a megabyte on.
    open();
    size_ = 0;
}

void History::fail(const Phrase &why) {
    if (failed_) return;
    failed_ = true;
    emit failed(said(Said::HistoryNotWritten).arg(QDir::toNativeSeparators(path_), why));
}

}  // namespace klaxor
