#pragma once
// The chosen page line with a second one behind it: every order goes to
// the first; when the first fails the last of its attempts, the same page
// goes out on the second once, and its outcome is the page's. Says which
// line carried it. The cycle sees one line and retries as ever.

#include "lines/pageline.h"

#include <QPointer>

namespace klaxor {

class FallbackPageLine : public PageLine {
    Q_OBJECT
public:
    // attempts: how many the cycle gives a page (the last is the one that
    // falls back). Neither line is owned.
    FallbackPageLine(PageLine &first, PageLine &second, int attempts, QObject *parent = nullptr);

    QString kind() const override { return carrier_->kind(); }
    Phrase refusal() const override;
    void start(const PageOrder &order) override;
    void release() override;
    bool holdsLine() const override { return first_.holdsLine() || second_.holdsLine() || pending_; }
    // The first's: a page waits for it to come back, and the second takes
    // the page only once the first's attempts are spent.
    Readiness readiness() const override { return first_.readiness(); }

    // The line that carried (or carries) the last order.
    const PageLine &carrier() const { return *carrier_; }

private:
    enum class Phase { Idle, First, Waiting, Second };
    void firstFinished(const PageResult &result);
    void firstFreed();
    // The order as the second line takes it: a text for a text line, the
    // page for any other.
    PageOrder forSecond(const PageOrder &order) const;

    PageLine &first_;
    PageLine &second_;
    PageLine *carrier_;
    int attempts_;
    Phase phase_ = Phase::Idle;
    bool pending_ = false;  // the first failed at its last attempt: the second is due once it is free
    bool released_ = false;
    PageOrder order_;
    PageResult firstResult_;
};

}  // namespace klaxor
