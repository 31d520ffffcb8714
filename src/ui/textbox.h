#pragma once
// A read-only, centred, one-line text box. Drawn by hand: the status and
// the clock change every second, and a label or line edit would ask the
// layout to recompute the window each time.
//
// Most of what the boxes show is plain Latin text whose font is asked not
// to shape it, so each character is one glyph of the font with its own
// advance: such text is placed from glyphs remembered per character, and a
// new text repaints only the glyphs that changed (the clock's last digit).
// Anything else is laid out by Qt as a whole.

#include <QFrame>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QStaticText>

namespace klaxor {

class TextBox final : public QFrame {
    Q_OBJECT
public:
    // announce: assistive technology hears of each new text (not for a
    // clock, whose every second a screen reader would speak).
    TextBox(QWidget *parent, int minChars, bool announce);

    QString text() const { return text_; }
    // What the box draws: the text, or, too wide for the box, the text cut
    // in the middle of its longest word, the whole text being the tooltip.
    QString shownText() const { return drawn_; }
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // How the font draws one character on its own; index 0 when the
    // character needs Qt's layout.
    struct CharGlyph {
        quint32 index = 0;
        qreal advance = 0;
        qreal inkLeft = 0;  // from the glyph's origin
        qreal inkRight = 0;
    };
    // A text placed glyph by glyph, from its top left corner.
    struct Line {
        bool placed = false;  // false: drawn from shaped_
        qreal width = 0;
        QList<quint32> glyphs;
        QList<QPointF> positions;  // on the baseline
        QList<QPointF> ink;        // left and right edge of each glyph's ink
    };

    void layOut();
    // Lays drawn_ out as shown_.
    void fit();
    QString elided(const QString &text, int room) const;
    bool place(Line &line);
    CharGlyph glyphFor(QChar c);
    void forgetFont();
    QPointF topLeft(const Line &line) const;
    QRect changed(const Line &before, const Line &after) const;

    int minChars_;
    bool announce_;
    QString text_;
    QString drawn_;  // text_, or as much of it as the box has room for
    Line shown_;
    Line before_;  // kept for its memory
    QStaticText shaped_;
    // What the font gives, cached until it or the screen changes.
    bool fontKnown_ = false;
    bool fontPlaces_ = false;  // the font draws simple text unshaped
    QRawFont rawFont_;
    qreal ascent_ = 0;
    qreal height_ = 0;
    int dpi_ = 0;
    qreal dpr_ = 0;
    QHash<char16_t, CharGlyph> seen_;
};

}  // namespace klaxor
