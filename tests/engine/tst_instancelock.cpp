// One Klaxor per settings store: the lock, the raise request, the answer.
#include "core/localchannel.h"
#include "engine/instancelock.h"
#include "settings/store.h"
#include "support/virtualclock.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace klaxor;
using namespace klaxor::test;
using Role = InstanceLock::Role;
using Result = InstanceLock::Result;

Q_DECLARE_METATYPE(klaxor::InstanceLock::Role)

namespace {

// The child: holds the store given, prints "held" and "raised" for each request.
int runHolder(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    InstanceLock lock(QString::fromLocal8Bit(argv[2]), Role::Desktop);
    QObject::connect(&lock, &InstanceLock::raiseRequested, [] {
        std::printf("raised\n");
        std::fflush(stdout);
    });
    if (lock.acquire() != Result::Held) return 1;
    std::printf("held\n");
    std::fflush(stdout);
    return app.exec();
}

bool readLine(QProcess &child, QByteArray &line) {
    while (!child.canReadLine())
        if (!child.waitForReadyRead(5000)) return false;
    line = child.readLine();
    return true;
}

// A later start on the store: what it learnt of the holder.
struct LaterStart {
    explicit LaterStart(const QString &store, Clock &clock = systemClock())
        : lock(store, Role::Desktop, clock), answered(&lock, &InstanceLock::holderAnswered),
          unreachable(&lock, &InstanceLock::holderUnreachable) {}
    InstanceLock lock;
    QSignalSpy answered;
    QSignalSpy unreachable;
};

}  // namespace

class TstInstanceLock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void laterStartLearnsTheHolder_data();
    void laterStartLearnsTheHolder();
    void lockPlace_data();
    void lockPlace();
    void oneStoreByAnyPath();
    void twoStoresSideBySide();
    void strangerIsIgnored_data();
    void strangerIsIgnored();
    void requestInPieces_data();
    void requestInPieces();
    void otherUserIsRefused_data();
    void otherUserIsRefused();
    void holderUnreachable_data();
    void holderUnreachable();
    void killedHolderTakenOver();
    void noFolderForTheLock();

private:
    QTemporaryDir runtime_;
};

void TstInstanceLock::initTestCase() {
    QVERIFY(runtime_.isValid());
    // The sockets go here, not among the real user's.
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
}

void TstInstanceLock::laterStartLearnsTheHolder_data() {
    QTest::addColumn<Role>("role");
    QTest::newRow("desktop") << Role::Desktop;
    QTest::newRow("service") << Role::Service;
}

void TstInstanceLock::laterStartLearnsTheHolder() {
    QFETCH(Role, role);
    QTemporaryDir home;
    const QString store = home.filePath("Klaxor/Klaxor.conf");
    auto holder = std::make_unique<InstanceLock>(store, role);
    QSignalSpy raised(holder.get(), &InstanceLock::raiseRequested);
    // With a umask of 0 the socket file's mode is the lock's own doing.
    const mode_t umaskBefore = ::umask(0);
    const Result acquired = holder->acquire();
    ::umask(umaskBefore);
    QCOMPARE(acquired, Result::Held);
    QCOMPARE(holder->errorString(), QString());
    const QString lockName = holder->lockFileName();
    QVERIFY(QFileInfo::exists(lockName));
    // The store itself is still saved while the lock is held.
    SettingsStore saved(store);
    saved.write("callout", "5");
    QVERIFY(saved.commit());
    // Only the user may knock.
    struct stat socketFile {};
    QCOMPARE(::stat(QFile::encodeName(holder->serverName()).constData(), &socketFile), 0);
    QVERIFY(S_ISSOCK(socketFile.st_mode));
    QCOMPARE(socketFile.st_mode & 07777, mode_t(0600));

    LaterStart later(store);
    QCOMPARE(later.lock.acquire(), Result::Busy);
    QCOMPARE(later.answered.size(), 0);  // on the loop, after acquire() has returned
    QVERIFY(later.answered.wait());
    QCOMPARE(later.answered[0][0].value<Role>(), role);
    QCOMPARE(later.unreachable.size(), 0);
    QCOMPARE(raised.size(), 1);

    // Ended, the holder leaves the store free.
    holder.reset();
    QVERIFY(!QFileInfo::exists(lockName));
    InstanceLock next(store, Role::Desktop);
    QCOMPARE(next.acquire(), Result::Held);
}

void TstInstanceLock::lockPlace_data() {
    QTest::addColumn<bool>("runtimeFolder");
    QTest::newRow("in the runtime folder") << true;
    QTest::newRow("beside the store") << false;
}

// In the runtime folder when there is one, where a service that may only
// read its store's folder can make it; else beside the store.
void TstInstanceLock::lockPlace() {
    QFETCH(bool, runtimeFolder);
    QTemporaryDir home;
    const QString folder = home.filePath("Klaxor");
    QVERIFY(QDir().mkpath(folder));
    const QString store = folder + "/Klaxor.conf";
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtimeFolder) qunsetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&runtime] { qputenv("XDG_RUNTIME_DIR", runtime); });
    // A store in a folder nobody may write, as a system instance's is: only
    // reading it, the lock is still had in the runtime folder.
    if (runtimeFolder) QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const auto writable = qScopeGuard(
        [&folder] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    auto holder = std::make_unique<InstanceLock>(store, Role::Service);
    QCOMPARE(holder->acquire(), Result::Held);
    QCOMPARE(holder->errorString(), QString());
    const QString lockName = holder->lockFileName();
    QVERIFY(QFileInfo::exists(lockName));
    if (runtimeFolder) {
        // Named from the store, as the socket is.
        QCOMPARE(lockName, holder->serverName() + ".instance");
        QCOMPARE(QFileInfo(lockName).path(), runtime_.path());
        QVERIFY(!QFileInfo::exists(store + ".instance"));
    } else {
        QCOMPARE(lockName, store + ".instance");
    }
    LaterStart later(store);
    QCOMPARE(later.lock.lockFileName(), lockName);
    QCOMPARE(later.lock.acquire(), Result::Busy);
    QVERIFY(later.answered.wait());
    QCOMPARE(later.answered[0][0].value<Role>(), Role::Service);
    holder.reset();
    QVERIFY(!QFileInfo::exists(lockName));
}

void TstInstanceLock::oneStoreByAnyPath() {
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath("real/Klaxor"));
    QVERIFY(QFile::link(home.filePath("real"), home.filePath("link")));
    InstanceLock holder(home.filePath("real/Klaxor/Klaxor.conf"), Role::Desktop);
    QCOMPARE(holder.acquire(), Result::Held);

    for (const QString &spelling : QStringList{"link/Klaxor/Klaxor.conf", "real/../real/Klaxor/./Klaxor.conf"}) {
        LaterStart later(home.filePath(spelling));
        QCOMPARE(later.lock.acquire(), Result::Busy);
        QVERIFY2(later.answered.wait(), qPrintable(spelling));
    }
}

void TstInstanceLock::twoStoresSideBySide() {
    QTemporaryDir homeA, homeB;
    const QString storeA = homeA.filePath("Klaxor/Klaxor.conf");
    const QString storeB = homeB.filePath("Klaxor/Klaxor.conf");
    InstanceLock a(storeA, Role::Desktop), b(storeB, Role::Service);
    QSignalSpy raisedA(&a, &InstanceLock::raiseRequested), raisedB(&b, &InstanceLock::raiseRequested);
    QCOMPARE(a.acquire(), Result::Held);
    QCOMPARE(b.acquire(), Result::Held);
    QVERIFY(a.serverName() != b.serverName());
    QVERIFY(a.lockFileName() != b.lockFileName());
    QCOMPARE(a.errorString(), QString());
    QCOMPARE(b.errorString(), QString());

    LaterStart later(storeB);
    QCOMPARE(later.lock.acquire(), Result::Busy);
    QVERIFY(later.answered.wait());
    QCOMPARE(later.answered[0][0].value<Role>(), Role::Service);
    QCOMPARE(raisedB.size(), 1);
    QCOMPARE(raisedA.size(), 0);
}

void TstInstanceLock::strangerIsIgnored_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("thenSilent");  // closed only when its time is up
    QTest::newRow("junk") << QByteArray("junk\n") << false;
    QTest::newRow("in capitals") << QByteArray("RAISE\n") << false;
    QTest::newRow("another line end") << QByteArray("raise\r\n") << false;
    QTest::newRow("a long stream") << QByteArray(1 << 20, 'x') << false;
    QTest::newRow("nothing") << QByteArray() << true;
    QTest::newRow("the request unfinished") << QByteArray("raise") << true;
}

void TstInstanceLock::strangerIsIgnored() {
    QFETCH(QByteArray, sent);
    QFETCH(bool, thenSilent);
    QTemporaryDir home;
    const QString store = home.filePath("Klaxor.conf");
    VirtualClock clock;
    InstanceLock holder(store, Role::Desktop, clock);
    QSignalSpy raised(&holder, &InstanceLock::raiseRequested);
    QCOMPARE(holder.acquire(), Result::Held);

    QLocalSocket stranger;
    QByteArray answer;
    connect(&stranger, &QLocalSocket::readyRead, [&] { answer += stranger.readAll(); });
    stranger.connectToServer(holder.serverName());
    QVERIFY(stranger.waitForConnected(1000));
    stranger.write(sent);
    if (thenSilent) {
        // Taken in, and given its time to finish the request.
        QTRY_VERIFY(holder.findChild<LocalChannel *>());
        clock.advance(InstanceLock::kRequestTimeoutMs - 1);
        QCOMPARE(stranger.state(), QLocalSocket::ConnectedState);
        clock.advance(1);
    }
    QTRY_COMPARE(stranger.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(answer, QByteArray());
    QCOMPARE(raised.size(), 0);

    // The holder still hears a real request.
    LaterStart later(store, clock);
    QCOMPARE(later.lock.acquire(), Result::Busy);
    QVERIFY(later.answered.wait());
    QCOMPARE(raised.size(), 1);
}

void TstInstanceLock::requestInPieces_data() {
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::newRow("two") << QByteArrayList{"rai", "se\n"};
    QTest::newRow("a byte each") << QByteArrayList{"r", "a", "i", "s", "e", "\n"};
    QTest::newRow("the line end alone") << QByteArrayList{"raise", "\n"};
}

void TstInstanceLock::requestInPieces() {
    QFETCH(QByteArrayList, pieces);
    QTemporaryDir home;
    VirtualClock clock;
    InstanceLock holder(home.filePath("Klaxor.conf"), Role::Service, clock);
    QSignalSpy raised(&holder, &InstanceLock::raiseRequested);
    QCOMPARE(holder.acquire(), Result::Held);

    QLocalSocket peer;
    QByteArray answer;
    connect(&peer, &QLocalSocket::readyRead, [&] { answer += peer.readAll(); });
    peer.connectToServer(holder.serverName());
    QVERIFY(peer.waitForConnected(1000));
    QTRY_VERIFY(holder.findChild<LocalChannel *>());
    // After the holder's own handler: each piece is read before the next is sent.
    QSignalSpy arrived(holder.findChild<LocalChannel *>(), &LocalChannel::readyRead);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i == pieces.size() - 1) clock.advance(InstanceLock::kRequestTimeoutMs - 1);  // just in time
        peer.write(pieces[i]);
        QVERIFY(peer.waitForBytesWritten(1000));
        if (i < pieces.size() - 1) {
            QTRY_COMPARE(arrived.size(), i + 1);
            QCOMPARE(answer, QByteArray());
            QCOMPARE(raised.size(), 0);
        }
    }
    QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(answer, QByteArray("service\n"));
    QCOMPARE(raised.size(), 1);
}

void TstInstanceLock::otherUserIsRefused_data() {
    QTest::addColumn<bool>("openToAll");  // the socket file's mode widened by hand
    QTest::newRow("as made") << false;
    QTest::newRow("opened to all") << true;
}

void TstInstanceLock::otherUserIsRefused() {
    QFETCH(bool, openToAll);
    if (::geteuid() != 0) QSKIP("becoming another user takes root");
    QTemporaryDir home;
    InstanceLock holder(home.filePath("Klaxor.conf"), Role::Desktop);
    QSignalSpy raised(&holder, &InstanceLock::raiseRequested);
    QCOMPARE(holder.acquire(), Result::Held);
    const QByteArray path = QFile::encodeName(holder.serverName());
    // The folder lets the other user through; the file decides.
    const QByteArray folder = QFile::encodeName(runtime_.path());
    QCOMPARE(::chmod(folder.constData(), 0711), 0);
    const auto restore = qScopeGuard([&] { ::chmod(folder.constData(), 0700); });
    if (openToAll) QCOMPARE(::chmod(path.constData(), 0666), 0);

    enum Knock { Refused = 0, Answered = 1, NotConnected = 2, NotBecome = 3 };
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // System calls only: the test's other threads are not in this copy.
        constexpr uid_t kNobody = 65534;
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(NotBecome);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) ::_exit(NotConnected);
        [[maybe_unused]] const ssize_t sent = ::write(fd, "raise\n", 6);
        char byte;
        ::_exit(::read(fd, &byte, 1) > 0 ? Answered : Refused);
    }
    int status = 0;
    bool ended = false;
    QTRY_VERIFY(ended || (ended = ::waitpid(child, &status, WNOHANG) == child));
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), int(openToAll ? Refused : NotConnected));
    QCOMPARE(raised.size(), 0);
}

void TstInstanceLock::holderUnreachable_data() {
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("no socket") << false << QByteArray();
    QTest::newRow("silent") << true << QByteArray();
    QTest::newRow("a foreign answer") << true << QByteArray("klaxor\n");
    QTest::newRow("no line end") << true << QByteArray(64, 'd');
}

void TstInstanceLock::holderUnreachable() {
    QFETCH(bool, listening);
    QFETCH(QByteArray, reply);
    QTemporaryDir home;
    const QString store = home.filePath("Klaxor.conf");
    VirtualClock clock;
    LaterStart later(store, clock);
    QLockFile held(later.lock.lockFileName());
    QVERIFY(held.tryLock(0));

    QLocalServer impostor;
    QByteArray request;
    if (listening) {
        QVERIFY(impostor.listen(later.lock.serverName()));
        connect(&impostor, &QLocalServer::newConnection, [&] {
            QLocalSocket *peer = impostor.nextPendingConnection();
            connect(peer, &QLocalSocket::readyRead, [&, peer] {
                request += peer->readAll();
                if (request.endsWith('\n')) peer->write(reply);
            });
        });
    }
    QCOMPARE(later.lock.acquire(), Result::Busy);
    if (listening && reply.isEmpty()) {
        QTRY_COMPARE(request, QByteArray("raise\n"));
        clock.advance(InstanceLock::kAnswerTimeoutMs - 1);
        QCOMPARE(later.unreachable.size(), 0);
        clock.advance(1);
    }
    QTRY_COMPARE(later.unreachable.size(), 1);
    QCOMPARE(later.answered.size(), 0);
    clock.advance(InstanceLock::kAnswerTimeoutMs);
    QCOMPARE(later.unreachable.size(), 1);  // once
}

void TstInstanceLock::killedHolderTakenOver() {
    QTemporaryDir home;
    const QString store = home.filePath("Klaxor/Klaxor.conf");
    QProcess first;
    first.start(QCoreApplication::applicationFilePath(), {"--hold", store});
    QByteArray line;
    QVERIFY(readLine(first, line));
    QCOMPARE(line, QByteArray("held\n"));
    {
        LaterStart later(store);
        QCOMPARE(later.lock.acquire(), Result::Busy);
        QVERIFY(later.answered.wait());
        QCOMPARE(later.answered[0][0].value<Role>(), Role::Desktop);
        QVERIFY(readLine(first, line));
        QCOMPARE(line, QByteArray("raised\n"));
    }

    first.kill();  // SIGKILL: the lock file and the socket stay behind
    QVERIFY(first.waitForFinished(5000));
    InstanceLock next(store, Role::Desktop);
    QVERIFY(QFileInfo::exists(next.lockFileName()));
    QVERIFY(QFileInfo::exists(next.serverName()));
    QCOMPARE(next.acquire(), Result::Held);
    QCOMPARE(next.errorString(), QString());

    QSignalSpy raised(&next, &InstanceLock::raiseRequested);
    LaterStart later(store);
    QCOMPARE(later.lock.acquire(), Result::Busy);
    QVERIFY(later.answered.wait());
    QCOMPARE(raised.size(), 1);
}

void TstInstanceLock::noFolderForTheLock() {
    QTemporaryDir home;
    QFile notAFolder(home.filePath("Klaxor"));
    QVERIFY(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    InstanceLock lock(home.filePath("Klaxor/Klaxor.conf"), Role::Desktop);
    QSignalSpy unreachable(&lock, &InstanceLock::holderUnreachable);
    QCOMPARE(lock.acquire(), Result::Unavailable);
    QVERIFY(!lock.errorString().isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(unreachable.size(), 0);  // nobody to ask
}

int main(int argc, char **argv) {
    if (argc > 2 && qstrcmp(argv[1], "--hold") == 0) return runHolder(argc, argv);
    QCoreApplication app(argc, argv);
    TstInstanceLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_instancelock.moc"
