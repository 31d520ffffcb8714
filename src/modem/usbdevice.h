#pragma once
// A serial port's USB device, as sysfs describes it: where it sits (bus and
// device number, for a reset through usbfs), what it is (vendor, product,
// serial, interface: the same after it is plugged in again, whatever tty
// name it gets), and how to find it again under a new name.

#include <QString>

#include <optional>

namespace klaxor {

struct UsbIdentity {
    QString vendor, product, serial, interface;  // as sysfs writes them: "1e0e", "9001", "", "02"
    bool isEmpty() const { return vendor.isEmpty() && product.isEmpty(); }
    bool operator==(const UsbIdentity &) const = default;
};

struct UsbDevice {
    QString sysfsPath;  // the USB device's folder, the one holding busnum and devnum
    int bus = 0, device = 0;
    UsbIdentity identity;
    // "/dev/bus/usb/001/005" under devRoot.
    QString usbfsNode(const QString &devRoot = QStringLiteral("/dev")) const;
};

// The USB device behind a tty ("ttyACM0", or a path whose last part is
// one), walking up from /sys/class/tty/<tty>/device; none for a port on no
// USB device (a motherboard's ttyS0, a pty).
std::optional<UsbDevice> usbDeviceOfTty(const QString &tty, const QString &sysRoot = QStringLiteral("/sys"));

// Resets a USB device as unplugging it would. Behind an interface, so that
// tests (and machines with no usbfs) put another in its place.
class UsbResetter {
public:
    virtual ~UsbResetter() = default;
    // False with the reason in *error.
    virtual bool reset(const UsbDevice &device, QString *error) = 0;
};

// USBDEVFS_RESET on the device's usbfs node, opened for writing.
class UsbfsResetter : public UsbResetter {
public:
    explicit UsbfsResetter(QString devRoot = QStringLiteral("/dev")) : devRoot_(std::move(devRoot)) {}
    bool reset(const UsbDevice &device, QString *error) override;

private:
    QString devRoot_;
};

// What is remembered of a port while it works, to find it again once it
// is gone: the stable links naming it and its USB identity.
struct PortTrail {
    QString chosen;  // the path the settings name
    QString byId;    // its link in /dev/serial/by-id, if any
    QString byPath;  // ... in /dev/serial/by-path
    UsbIdentity identity;
};

struct SerialFolders {
    QString byId = QStringLiteral("/dev/serial/by-id");
    QString byPath = QStringLiteral("/dev/serial/by-path");
    QString sysRoot = QStringLiteral("/sys");
    QString devRoot = QStringLiteral("/dev");  // where a tty found in sysfs has its node
};

PortTrail trailOf(const QString &chosen, const SerialFolders &folders = {});

struct PortFound {
    enum class How {
        Same,        // where it was (a stable link the user chose follows by itself)
        ById,        // its by-id link now names another tty
        ByPath,      // its by-path link does
        ByIdentity,  // one tty has its vendor, product, serial and interface
        NotFound,
        Ambiguous,  // several ttys share the identity (adapters with no serial)
    };
    How how = How::NotFound;
    QString path;  // the device to open; empty unless found
};

PortFound findAgain(const PortTrail &trail, const SerialFolders &folders = {});

}  // namespace klaxor
