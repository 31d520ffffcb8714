#pragma once
// A read-only, centred, one-line text box. Drawn by hand: the status and
// the clock change every second, and a label or line edit would ask the
// layout to recompute the window each time.

#include <QFrame>
#include <QStaticText>

namespace klaxor {

class TextBox final : public QFrame {
    Q_OBJECT
public:
    // announce: assistive technology hears of each new text (not for a
    // clock, whose every second a screen reader would speak).
    TextBox(QWidget *parent, int minChars, bool announce);

    QString text() const { return shown_.text(); }
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int minChars_;
    bool announce_;
    QStaticText shown_;  // the text, laid out once for each change
};

}  // namespace klaxor
