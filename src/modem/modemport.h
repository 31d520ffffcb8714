#pragma once
// The serial component: one modem port with the members the engine uses,
// over QSerialPort. Nothing here blocks the event loop. What moves bytes
// and opens or closes is virtual, so that tests of the channel's queue can
// stand a port of their own in for the device.

#include "modem/portlock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QSerialPort;

namespace klaxor {

class ModemPort : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kInBufferSize = 1024;
    static constexpr int kMaxPort = 4;  // COM1 to COM4

    // devicePath maps a port number to a device ("/dev/ttyS0" ...).
    explicit ModemPort(std::function<QString(int)> devicePath, QObject *parent = nullptr);
    ~ModemPort() override;

    // Each setter returns false (and sets lastError) where the component
    // would raise an error to its caller.
    int portNumber() const { return portNumber_; }
    // Port n on device, or on the device the mapping gives n when device
    // is empty.
    bool setPortNumber(int n, const QString &device = {});
    // The device given to setPortNumber, empty when the mapping's is used.
    QString chosenDevice() const { return device_; }

    virtual bool isOpen() const;
    virtual bool open();
    virtual void close();

    // The bare rate text, such as "1200"; applied now if open, else at open.
    bool setBaudRate(const QString &rate);
    qint32 baudRate() const { return baud_; }

    int receiveThreshold() const { return receiveThreshold_; }
    void setReceiveThreshold(int v) { receiveThreshold_ = v; }
    int sendThreshold() const { return sendThreshold_; }
    void setSendThreshold(int v) { sendThreshold_ = v; }

    int bytesWaiting();
    virtual void discardInput();

    virtual bool write(const QByteArray &text);
    virtual QByteArray readAll();

    // Characters handed to the device, and read off it whether kept or
    // dropped, since this port was made.
    qint64 totalWritten() const { return totalWritten_; }
    qint64 totalRead() const { return totalRead_; }

    QString lastError() const { return lastError_; }
    QString devicePath() const;
    // The device the mapping gives port n.
    QString mappedDevice(int n) const { return devicePath_ ? devicePath_(n) : QString(); }

    // Who holds the port, when the last open() failed on a device that is
    // there and a lock file names a live process.
    std::optional<PortHolder> holder() const { return holder_; }
    void setLockFolders(const QStringList &folders) { lockFolders_ = folders; }

signals:
    // Characters arrived while the receive threshold was 1.
    void receiveThresholdReached();
    // Characters arrived, whatever the threshold (for the modem dialogue).
    void bytesReceived();
    // What was taken into the receive buffer, as it is taken, whoever reads
    // it later: a record of everything the modem sent.
    void taken(const QByteArray &bytes);
    // The open port failed under us (device removed, other side closed).
    void lost(const QString &why);
    // open() succeeded, whoever called it.
    void opened();
    // close() closed an open port, whoever called it (a loss emits lost()).
    void closed();
    // The driver took this many bytes of what write() was given.
    void written(qint64 bytes);

private:
    void pull();
    bool fail(const QString &why);
    // Before every close: the last-ditch hang-up no longer goes to it.
    void forgetDescriptor();

    std::function<QString(int)> devicePath_;
    QSerialPort *serial_;
    int portNumber_ = 1;
    QString device_;
    std::optional<PortHolder> holder_;
    QStringList lockFolders_ = defaultLockFolders();
    qint32 baud_ = 9600;
    int receiveThreshold_ = 1;  // calls are seen from the start
    int sendThreshold_ = 1;
    QByteArray in_;
    qint64 totalWritten_ = 0;
    qint64 totalRead_ = 0;
    QString lastError_;
    int descriptor_ = -1;  // while open
};

// Rates a port may be set to.
bool isStandardRate(qint32 rate);

}  // namespace klaxor
