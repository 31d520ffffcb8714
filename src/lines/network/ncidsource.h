#pragma once
// An NCID server as a call source. Its start-up (the greeting, the API, the
// call log, options, "300 End of connection startup") is history, not
// calls; then each "CID:" line is a call, "CIDINFO:" lines count its rings
// and end it, and "END:" lines end it. Of the other call lines, "PID:" (a
// call a phone's app reports) is a call; "WID:" (a caller waiting on a line
// in use: someone is on the phone), "HUP:" (a call the server hung up on)
// and "BLK:" (a call the server blocked) are not: nobody is to be paged for
// them. The connection is kept up by a LineLink.

#include "lines/network/ncidline.h"
#include "lines/network/networksource.h"

#include <QHash>
#include <QStringList>

namespace klaxor {

class Clock;

class NcidSource : public NetworkSource {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 3333;
    enum class Phase { Greeting, StartUp, Live };

    NcidSource(Clock &clock, LineLink::Maker maker, QObject *parent = nullptr);

    // The lines (NCID's LINE field) to take calls from; empty: all.
    void setLines(const QStringList &lines);
    QString kind() const override { return QStringLiteral("ncid"); }
    Phase phase() const { return phase_; }

    // A CID line's fields as a call; the date read in whichever of
    // mmddyyyy and ddmmyyyy is nearer today.
    static NetworkCall callOf(const NcidLine &line, const QDateTime &now);

signals:
    // A ring of the call under way: its count, from 1.
    void rang(const QString &id, int count);

private:
    void heard(const QByteArray &line);
    bool takes(const QString &line) const;
    void end(const QString &line);
    void forgetCalls() override { calls_.clear(); }

    QStringList lines_;
    Phase phase_ = Phase::Greeting;
    QHash<QString, QString> calls_;  // the call under way on each line, by its line
    quint64 lastId_ = 0;
};

}  // namespace klaxor
