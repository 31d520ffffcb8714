#pragma once
// The serial component: one modem port with the members the engine uses,
// over QSerialPort. Nothing here blocks the event loop.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QSerialPort;

namespace klaxor {

class MSComm : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kInBufferSize = 1024;
    static constexpr int kMaxPort = 4;  // COM1 to COM4

    // devicePath maps a port number to a device ("/dev/ttyS0" ...).
    explicit MSComm(std::function<QString(int)> devicePath, QObject *parent = nullptr);
    ~MSComm() override;

    // Each setter returns false (and sets lastError) where the component
    // would raise an error to its caller.
    int commPort() const { return commPort_; }
    bool setCommPort(int n);

    bool portOpen() const;
    bool setPortOpen(bool open);

    // The bare rate text, such as "1200"; applied now if open, else at open.
    bool setSettings(const QString &rate);
    qint32 baudRate() const { return baud_; }

    int rThreshold() const { return rThreshold_; }
    void setRThreshold(int v) { rThreshold_ = v; }
    int sThreshold() const { return sThreshold_; }
    void setSThreshold(int v) { sThreshold_ = v; }

    int inBufferCount();
    void setInBufferCount(int n);  // 0 discards what is waiting

    bool output(const QByteArray &text);
    QByteArray input();

    QString lastError() const { return lastError_; }
    QString devicePath() const;

signals:
    // Characters arrived while RThreshold was 1.
    void OnComm();
    // Characters arrived, whatever the threshold (for the modem dialogue).
    void received();
    // The open port failed under us (device removed, other side closed).
    void lost(const QString &why);

private:
    void pull();
    bool fail(const QString &why);

    std::function<QString(int)> devicePath_;
    QSerialPort *port_;
    int commPort_ = 1;
    qint32 baud_ = 9600;
    int rThreshold_ = 1;  // calls are seen from the start
    int sThreshold_ = 1;
    QByteArray in_;
    QString lastError_;
};

// Rates a port may be set to.
bool isStandardRate(qint32 rate);

}  // namespace klaxor
