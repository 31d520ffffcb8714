#pragma once
// What the tray shows of the engine: a picture for where the call cycle
// stands, a mark while suspended, a tooltip, and the desktop notifications
// to send. It knows no widgets; the tray icon only shows it.

#include "core/clock.h"
#include "core/event.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace klaxor {

class CallSource;
class CellularLine;
class Engine;

class TrayState : public QObject {
    Q_OBJECT
public:
    enum class Picture { Listening, CountingDown, Paging, Grace, NotListening };
    // Call: a call announced, with its caller when known; Caller: a caller
    // report that came after that, for the call's notice. ModemBack: the
    // all-clear for a ModemLost notice, in its place. ClosedToTray: the
    // main window closed into the tray.
    enum class Notice { Call, Caller, Paged, GaveUp, ModemLost, ModemBack, ClosedToTray };
    // The least time between two notifications of one kind.
    static constexpr qint64 kNoticeGapMs = 10'000;

    TrayState(Clock &clock, Engine &engine, QObject *parent = nullptr);

    Picture picture() const { return picture_; }
    // Suspended is a mark on whichever picture holds.
    bool suspended() const { return suspended_; }
    QString toolTip() const { return toolTip_; }

    // Asked before each notification; none are sent while it says no.
    void setNotifying(std::function<bool()> on) { notifying_ = std::move(on); }

    static QString pictureName(Picture picture);

    // A last line for the tooltip (an outlet's connection); empty for none.
    void setNote(const QString &note) {
        if (note == note_) return;
        note_ = note;
        refreshLater();
    }

    // The page line's health (a cellular modem's network and signal) as a
    // line of the tooltip; empty for none.
    void setLineHealth(const QString &text) {
        if (text == lineHealth_) return;
        lineHealth_ = text;
        refreshLater();
    }
    // A cellular modem's network and signal, as the line's health, from now on.
    void watch(const CellularLine *line);
    // A source's health as the tooltip says it; empty while it is off.
    // The tooltip says every line the engine has beside the modem, and the
    // modem too while it is down beside a line that hears.
    static QString healthLine(const CallSource &source);

    // A notice of the windows' own, sent the one way notices go.
    void tell(Notice kind, const QString &title, const QString &text) { emit notify(kind, title, text); }

signals:
    // The picture, the mark or the tooltip changed.
    void changed();
    void notify(klaxor::TrayState::Notice kind, const QString &title, const QString &text);

private:
    // The engine's signals come in the middle of its steps: it is read once
    // the step is over, from the event loop.
    void refreshLater();
    void refresh();
    void heard(const Event &event);
    static QString callerText(const Event &event);
    void request(Notice kind, const QString &title, const QString &text);

    Clock &clock_;
    Engine &engine_;
    std::function<bool()> notifying_;
    Picture picture_ = Picture::Listening;
    bool suspended_ = false;
    QString toolTip_;
    QString note_;
    QString lineHealth_;
    QStringList warnings_;  // the engine's, each once
    bool refreshPending_ = false;
    bool callPending_ = false;  // a new call's notice waits for its countdown
    bool announced_ = false;    // the call going on has had its notice
    QString callerText_;        // who that call is from, as its notice names them
    bool lostNoticed_ = false;  // a ModemLost notice awaits its all-clear
    std::array<qint64, 7> lastNotice_{};
    std::array<bool, 7> noticed_{};
};

}  // namespace klaxor
