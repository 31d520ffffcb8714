#include "modem/usbdevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace klaxor {

namespace {

QString attribute(const QString &dir, const char *name) {
    QFile file(dir + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Attributes are one short line; a bound keeps a strange file harmless.
    return QString::fromUtf8(file.read(256)).trimmed();
}

bool hasAttribute(const QString &dir, const char *name) {
    return QFileInfo::exists(dir + QLatin1Char('/') + QLatin1String(name));
}

QString canonical(const QString &path) { return QFileInfo(path).canonicalFilePath(); }

// The link in folder that names target, the first by name.
QString linkTo(const QString &folder, const QString &target) {
    if (target.isEmpty()) return {};
    const QFileInfoList links =
        QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &link : links)
        if (link.isSymLink() && link.canonicalFilePath() == target) return link.absoluteFilePath();
    return {};
}

bool inFolder(const QString &path, const QString &folder) {
    return !folder.isEmpty() && QFileInfo(path).absolutePath() == QDir(folder).absolutePath();
}

}  // namespace

QString UsbDevice::usbfsNode(const QString &devRoot) const {
    return QStringLiteral("%1/bus/usb/%2/%3")
        .arg(devRoot)
        .arg(bus, 3, 10, QLatin1Char('0'))
        .arg(device, 3, 10, QLatin1Char('0'));
}

std::optional<UsbDevice> usbDeviceOfTty(const QString &tty, const QString &sysRoot) {
    const QFileInfo given(tty);
    const QString name = given.isSymLink() ? QFileInfo(given.canonicalFilePath()).fileName() : given.fileName();
    if (name.isEmpty()) return std::nullopt;
    const QString devices = canonical(sysRoot + QStringLiteral("/devices"));
    QString dir = canonical(sysRoot + QStringLiteral("/class/tty/") + name + QStringLiteral("/device"));
    if (dir.isEmpty() || devices.isEmpty()) return std::nullopt;
    UsbDevice found;
    // Up from the tty's device: its interface (bInterfaceNumber), then the
    // USB device itself, the first folder with a bus and device number.
    while (dir.startsWith(devices + QLatin1Char('/'))) {
        if (found.identity.interface.isEmpty() && hasAttribute(dir, "bInterfaceNumber"))
            found.identity.interface = attribute(dir, "bInterfaceNumber");
        if (hasAttribute(dir, "busnum") && hasAttribute(dir, "devnum")) {
            bool busOk = false, devOk = false;
            found.bus = attribute(dir, "busnum").toInt(&busOk);
            found.device = attribute(dir, "devnum").toInt(&devOk);
            if (!busOk || !devOk || found.bus <= 0 || found.device <= 0) return std::nullopt;
            found.sysfsPath = dir;
            found.identity.vendor = attribute(dir, "idVendor");
            found.identity.product = attribute(dir, "idProduct");
            found.identity.serial = attribute(dir, "serial");
            return found;
        }
        dir = QFileInfo(dir).path();
    }
    return std::nullopt;
}

bool UsbfsResetter::reset(const UsbDevice &device, QString *error) {
    const QByteArray node = QFile::encodeName(device.usbfsNode(devRoot_));
    const int fd = ::open(node.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int rc = ::ioctl(fd, USBDEVFS_RESET, 0);
    const int saved = errno;
    ::close(fd);
    if (rc < 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(saved));
        return false;
    }
    return true;
}

PortTrail trailOf(const QString &chosen, const SerialFolders &folders) {
    PortTrail trail;
    trail.chosen = chosen;
    const QString target = canonical(chosen);
    trail.byId = linkTo(folders.byId, target);
    trail.byPath = linkTo(folders.byPath, target);
    if (const auto usb = usbDeviceOfTty(target.isEmpty() ? chosen : target, folders.sysRoot))
        trail.identity = usb->identity;
    return trail;
}

PortFound findAgain(const PortTrail &trail, const SerialFolders &folders) {
    const QString now = canonical(trail.chosen);
    // A stable link the user chose is udev's to keep pointing at the device.
    if (inFolder(trail.chosen, folders.byId) || inFolder(trail.chosen, folders.byPath))
        return now.isEmpty() ? PortFound{} : PortFound{PortFound::How::Same, trail.chosen};
    if (!now.isEmpty()) {
        const auto usb = usbDeviceOfTty(now, folders.sysRoot);
        if (trail.identity.isEmpty() || (usb && usb->identity == trail.identity))
            return {PortFound::How::Same, trail.chosen};
    }
    for (const auto &[link, how] :
         {std::pair{trail.byId, PortFound::How::ById}, std::pair{trail.byPath, PortFound::How::ByPath}}) {
        const QString target = link.isEmpty() ? QString() : canonical(link);
        if (!target.isEmpty()) return {how, target};
    }
    if (trail.identity.isEmpty()) return {};
    QStringList matches;
    const QStringList ttys = QDir(folders.sysRoot + QStringLiteral("/class/tty"))
                                 .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &tty : ttys) {
        const auto usb = usbDeviceOfTty(tty, folders.sysRoot);
        if (usb && usb->identity == trail.identity) matches.append(folders.devRoot + QLatin1Char('/') + tty);
    }
    if (matches.size() == 1) return {PortFound::How::ByIdentity, matches.first()};
    return {matches.isEmpty() ? PortFound::How::NotFound : PortFound::How::Ambiguous, {}};
}

}  // namespace klaxor
