/*
 * Appends events as lines to a file opened at the first append(), and tracks its length in size_
 * to know when to rotate. A failed write closes the file, so the next append() goes through open()
 * again. open() makes the folder and brings in the files of a former folder before it opens the
 * file; rotate() shifts the numbered files and then opens a new one. Failures of these steps meet
 * in fail(), which signals the first.
 */
#include "history.h"

#include "core/said.h"

#include <QDir>
#include <QFileInfo>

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

History::History(const QString &path, QObject *parent) : QObject(parent), path_(path), file_(path) {}

History::~History() = default;

void History::append(const Event &event) {
    if (!file_.isOpen() && !open()) return;

    QString text = event.text;
    // Line breaks would split an event over several lines: "a\r\nb" is written with two blanks
    // between a and b.
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray line =
        (isoTime(event.time) + QLatin1Char(' ') + event.word + QLatin1Char(' ') + text + QLatin1Char('\n')).toUtf8();

    // At 1048500 bytes a line of 100 would pass 1048576, so it goes into a new file. An empty file
    // is not rotated, however long the line.
    if (size_ > 0 && size_ + line.size() > kRotateBytes) {
        rotate();
        if (!file_.isOpen()) return;
    }
    if (file_.write(line) != line.size()) {
        fail(file_.errorString());
        file_.close();
        return;
    }
    size_ += line.size();
}

bool History::open() {
    if (!makeFolder(QFileInfo(path_).absolutePath())) {
        fail(said(Said::HistoryNoFolder));
        return false;
    }
    // Has to come before the file is opened: opening creates it, and moveFormer() gives up when a
    // target exists.
    if (!former_.isEmpty()) moveFormer();
    // Unbuffered: each line is its own write on an O_APPEND descriptor.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                    QFile::ReadOwner | QFile::WriteOwner)) {
        fail(file_.errorString());
        return false;
    }
    // A file from an earlier run counts towards the limit with what it already holds.
    size_ = file_.size();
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
    // An open descriptor would follow the renamed file, and new lines would land in the older one.
    file_.close();
    const auto older = [this](int n) { return path_ + QLatin1Char('.') + QString::number(n); };
    // QFile::rename does not overwrite, so the oldest goes first and the rest move from the top: 4
    // to 5, 3 to 4, 2 to 3, 1 to 2.
    QFile::remove(older(kOlderFiles));
    for (int n = kOlderFiles - 1; n >= 1; --n) QFile::rename(older(n), older(n + 1));
    if (!QFile::rename(path_, older(1))) fail(said(Said::HistoryNoRotation));
    // If it could not move away the file grows on; try again a megabyte on.
    open();
    // Comes after open(), which has set the real length.
    size_ = 0;
}

void History::fail(const Phrase &why) {
    if (failed_) return;
    failed_ = true;
    emit failed(said(Said::HistoryNotWritten).arg(QDir::toNativeSeparators(path_), why));
}

}  // namespace klaxor
