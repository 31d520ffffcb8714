#include "modemport.h"

#include "core/lastditch.h"
#include "core/logging.h"

#include <QFile>
#include <QSerialPort>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace klaxor {

namespace {
// What the process's end sends, when it cannot hang up in order: a carriage
// return ends a dial in progress, then the hang-up.
constexpr char kLastWord[] = "\rATH;\r";
}  // namespace

bool isStandardRate(qint32 rate) {
    static const qint32 rates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200, 230400};
    return std::find(std::begin(rates), std::end(rates), rate) != std::end(rates);
}

ModemPort::ModemPort(std::function<QString(int)> devicePath, QObject *parent)
    : QObject(parent), devicePath_(std::move(devicePath)), serial_(new QSerialPort(this)) {
    connect(serial_, &QSerialPort::readyRead, this, [this] {
        pull();
        emit bytesReceived();
        if (receiveThreshold_ != 0) emit receiveThresholdReached();
    });
    connect(serial_, &QSerialPort::bytesWritten, this, &ModemPort::written);
    connect(serial_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // A vanished device shows as any of these, depending on what the
        // driver left in errno; each one repeats for ever if the port stays open.
        const bool gone =
            e == QSerialPort::ResourceError || e == QSerialPort::ReadError || e == QSerialPort::WriteError;
        if (!gone || !serial_->isOpen()) return;
        const QString why = serial_->errorString();
        qCDebug(lcModem, "Port %s lost: %s", qUtf8Printable(this->devicePath()), qUtf8Printable(why));
        // Closing stops the read notifier, which would otherwise fire for ever.
        forgetDescriptor();
        serial_->close();
        in_.clear();
        emit lost(why);
    });
}

ModemPort::~ModemPort() { forgetDescriptor(); }

void ModemPort::forgetDescriptor() {
    if (descriptor_ >= 0) lastditch::clearPort(descriptor_);
    descriptor_ = -1;
}

bool ModemPort::fail(const QString &why) {
    lastError_ = why;
    return false;
}

bool ModemPort::setPortNumber(int n, const QString &device) {
    if (serial_->isOpen()) return fail(tr("Port already open"));
    if (n < 1 || n > kMaxPort) return fail(tr("Invalid port number"));
    portNumber_ = n;
    device_ = device;
    return true;
}

QString ModemPort::devicePath() const { return device_.isEmpty() ? mappedDevice(portNumber_) : device_; }

bool ModemPort::isOpen() const { return serial_->isOpen(); }

void ModemPort::close() {
    in_.clear();
    if (!serial_->isOpen()) return;
    forgetDescriptor();
    serial_->close();
    qCDebug(lcModem, "Port %s closed", qUtf8Printable(devicePath()));
    emit closed();
}

bool ModemPort::open() {
    if (serial_->isOpen()) return fail(tr("Port already open"));
    holder_.reset();
    const QString path = devicePath();
#ifndef Q_OS_WIN
    // Only a character device is a port; a file or folder is a missing one.
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        qCDebug(lcModem, "Port %s not opened: no such character device", qUtf8Printable(path));
        return fail(tr("No such port: %1").arg(path));
    }
#endif
    // Another program's live lock, under the device's own name or its
    // link's: the serial library would take one under a name other than its
    // own for stale, and remove it. One naming this process is its own.
    if (const std::optional<PortHolder> other = portHolder(path, lockFolders_); other && other->pid != ::getpid()) {
        holder_ = other;
        return fail(tr("In use by process %1").arg(other->pid));
    }
    serial_->setPortName(path);
    serial_->setBaudRate(baud_);
    serial_->setDataBits(QSerialPort::Data8);
    serial_->setParity(QSerialPort::NoParity);
    serial_->setStopBits(QSerialPort::OneStop);
    serial_->setFlowControl(QSerialPort::NoFlowControl);
    serial_->setReadBufferSize(kInBufferSize);
    if (!serial_->open(QIODevice::ReadWrite)) {
        qCDebug(lcModem, "Port %s not opened at %d baud: %s", qUtf8Printable(path), int(baud_),
                qUtf8Printable(serial_->errorString()));
        holder_ = portHolder(path, lockFolders_);
        return fail(serial_->errorString());
    }
#ifndef Q_OS_WIN
    // The driver drops DTR as the last descriptor closes, however the
    // process ends: a modem set to &D2 hangs up even after SIGKILL. (An
    // orderly close puts back the settings found, HUPCL as it was.)
    const int fd = int(serial_->handle());
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0 && !(tio.c_cflag & HUPCL)) {
        tio.c_cflag |= HUPCL;
        if (::tcsetattr(fd, TCSANOW, &tio) != 0)
            qCDebug(lcModem, "Port %s: HUPCL not set: %s", qUtf8Printable(path), std::strerror(errno));
    }
    descriptor_ = fd;
    lastditch::setPort(fd, kLastWord);
#endif
    // What the line held before we looked is no call.
    serial_->clear(QSerialPort::Input);
    in_.clear();
    qCDebug(lcModem, "Port %s opened at %d baud, 8N1, no flow control", qUtf8Printable(path), int(baud_));
    emit opened();
    return true;
}

bool ModemPort::setBaudRate(const QString &rate) {
    bool ok = false;
    const QString text = rate.trimmed();
    const qint32 value = text.toInt(&ok);
    if (!ok || text.startsWith(QLatin1Char('+')) || !isStandardRate(value))
        return fail(tr("Invalid baud rate: %1").arg(rate));
    if (serial_->isOpen() && !serial_->setBaudRate(value)) return fail(serial_->errorString());
    if (serial_->isOpen() && value != baud_)
        qCDebug(lcModem, "Port %s now at %d baud", qUtf8Printable(devicePath()), int(value));
    baud_ = value;
    return true;
}

void ModemPort::pull() {
    // The buffer holds at most 1024 characters; the rest is dropped unread.
    while (serial_->bytesAvailable() > 0) {
        const qsizetype room = kInBufferSize - in_.size();
        if (room <= 0) {
            totalRead_ += serial_->skip(serial_->bytesAvailable());
            break;
        }
        const QByteArray bytes = serial_->read(room);
        totalRead_ += bytes.size();
        in_.append(bytes);
        if (!bytes.isEmpty()) emit taken(bytes);
    }
}

int ModemPort::bytesWaiting() {
    pull();
    return int(in_.size());
}

void ModemPort::discardInput() {
    pull();
    in_.clear();
}

bool ModemPort::write(const QByteArray &text) {
    if (!serial_->isOpen()) return fail(tr("Port is not open"));
    if (serial_->write(text) != text.size()) return fail(serial_->errorString());
    totalWritten_ += text.size();
    // Hand it to the driver now rather than from a later turn of the event
    // loop: the command leaves on time, with one wake-up less.
    serial_->flush();
    return true;
}

QByteArray ModemPort::readAll() {
    pull();
    QByteArray out;
    out.swap(in_);
    return out;
}

}  // namespace klaxor
