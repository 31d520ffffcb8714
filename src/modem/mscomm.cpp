#include "mscomm.h"

#include <QFile>
#include <QSerialPort>

#include <sys/stat.h>

namespace klaxor {

bool isStandardRate(qint32 rate) {
    static const qint32 rates[] = {110,   300,   600,   1200,   2400,   4800,   9600,
                                   14400, 19200, 38400, 57600, 115200, 230400};
    return std::find(std::begin(rates), std::end(rates), rate) != std::end(rates);
}

MSComm::MSComm(std::function<QString(int)> devicePath, QObject *parent)
    : QObject(parent), devicePath_(std::move(devicePath)), port_(new QSerialPort(this)) {
    connect(port_, &QSerialPort::readyRead, this, [this] {
        pull();
        emit received();
        if (rThreshold_ != 0) emit OnComm();
    });
    connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // A vanished device shows as any of these, depending on what the
        // driver left in errno; each one repeats for ever if the port stays open.
        const bool gone = e == QSerialPort::ResourceError || e == QSerialPort::ReadError ||
                          e == QSerialPort::WriteError;
        if (!gone || !port_->isOpen()) return;
        const QString why = port_->errorString();
        // Closing stops the read notifier, which would otherwise fire for ever.
        port_->close();
        in_.clear();
        emit lost(why);
    });
}

MSComm::~MSComm() = default;

bool MSComm::fail(const QString &why) {
    lastError_ = why;
    return false;
}

bool MSComm::setCommPort(int n) {
    if (port_->isOpen()) return fail(tr("Port already open"));
    if (n < 1 || n > kMaxPort) return fail(tr("Invalid port number"));
    commPort_ = n;
    return true;
}

QString MSComm::devicePath() const { return devicePath_ ? devicePath_(commPort_) : QString(); }

bool MSComm::portOpen() const { return port_->isOpen(); }

bool MSComm::setPortOpen(bool open) {
    if (!open) {
        if (port_->isOpen()) port_->close();
        in_.clear();
        return true;
    }
    if (port_->isOpen()) return fail(tr("Port already open"));
    const QString path = devicePath();
#ifndef Q_OS_WIN
    // Only a character device is a port; a file or folder is a missing one.
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return fail(tr("No such port: %1").arg(path));
#endif
    port_->setPortName(path);
    port_->setBaudRate(baud_);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    port_->setReadBufferSize(kInBufferSize);
    if (!port_->open(QIODevice::ReadWrite)) return fail(port_->errorString());
    // What the line held before we looked is no call.
    port_->clear(QSerialPort::Input);
    in_.clear();
    return true;
}

bool MSComm::setSettings(const QString &rate) {
    bool ok = false;
    const QString text = rate.trimmed();
    const qint32 value = text.toInt(&ok);
    if (!ok || text.startsWith(QLatin1Char('+')) || !isStandardRate(value))
        return fail(tr("Invalid baud rate: %1").arg(rate));
    if (port_->isOpen() && !port_->setBaudRate(value)) return fail(port_->errorString());
    baud_ = value;
    return true;
}

void MSComm::pull() {
    // The buffer holds at most 1024 characters; the rest is dropped unread.
    while (port_->bytesAvailable() > 0) {
        const qsizetype room = kInBufferSize - in_.size();
        if (room <= 0) {
            port_->skip(port_->bytesAvailable());
            break;
        }
        in_.append(port_->read(room));
    }
}

int MSComm::inBufferCount() {
    pull();
    return int(in_.size());
}

void MSComm::setInBufferCount(int n) {
    if (n != 0) return;
    pull();
    in_.clear();
}

bool MSComm::output(const QByteArray &text) {
    if (!port_->isOpen()) return fail(tr("Port is not open"));
    if (port_->write(text) != text.size()) return fail(port_->errorString());
    // Hand it to the driver now rather than from a later turn of the event
    // loop: the command leaves on time, with one wake-up less.
    port_->flush();
    return true;
}

QByteArray MSComm::input() {
    pull();
    QByteArray out;
    out.swap(in_);
    return out;
}

}  // namespace klaxor
