#include "textbox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace klaxor {

namespace {

// What a screen reader gets: the box's name and its text as the value.
class AccessibleTextBox final : public QAccessibleWidget {
public:
    explicit AccessibleTextBox(TextBox *box) : QAccessibleWidget(box, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return static_cast<const TextBox *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *accessibleTextBox(const QString &className, QObject *object) {
    if (className == QLatin1String(TextBox::staticMetaObject.className()))
        if (auto *box = qobject_cast<TextBox *>(object)) return new AccessibleTextBox(box);
    return nullptr;
}

// Antialiasing and hinting at another scale may reach a little past a
// glyph's outline.
constexpr int kInkMargin = 1;

// A character the font draws as one glyph with its own advance whatever
// stands around it, in a left-to-right line: no shaping, no bidi, no
// combining, no line breaking rules beyond the plain space.
bool drawnAlone(QChar c) {
    if (c == QLatin1Char(' ')) return true;
    if (!c.isPrint() || c.isSpace() || c.isMark() || c.isSurrogate()) return false;
    if (c.script() != QChar::Script_Common && c.script() != QChar::Script_Latin) return false;
    switch (c.direction()) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirON: return true;
    default: return false;
    }
}

}  // namespace

TextBox::TextBox(QWidget *parent, int minChars, bool announce)
    : QFrame(parent), minChars_(minChars), announce_(announce) {
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleTextBox), true);
    Q_UNUSED(factoryInstalled);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Text and ground from the one palette, so every theme keeps them apart.
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QFont f = font();
    f.setStyleStrategy(QFont::PreferNoShaping);
    setFont(f);
    shaped_.setTextFormat(Qt::PlainText);
}

void TextBox::setText(const QString &text) {
    if (text == text_) return;
    text_ = text;
    std::swap(shown_, before_);
    layOut();
    const QRect dirty = changed(before_, shown_);
    if (!dirty.isEmpty()) update(dirty);
    if (announce_ && QAccessible::isActive()) {
        QAccessibleValueChangeEvent changedValue(this, text);
        QAccessible::updateAccessibility(&changedValue);
    }
}

QSize TextBox::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    return {fm.averageCharWidth() * minChars_ + 2 * frameWidth() + 8, fm.height() + 2 * frameWidth() + 8};
}

void TextBox::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    if (!fontKnown_) return;
    layOut();
    update();
}

void TextBox::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange) {
        forgetFont();
        layOut();
        update();
    }
    QFrame::changeEvent(event);
}

void TextBox::forgetFont() {
    fontKnown_ = false;
    seen_.clear();
}

void TextBox::layOut() {
    if (!fontKnown_) {
        const QFont f = font();
        rawFont_ = QRawFont::fromFont(f);
        // What Qt's layout would add to the glyphs: then it lays out.
        fontPlaces_ = rawFont_.isValid() && (f.styleStrategy() & QFont::PreferNoShaping) &&
                      f.capitalization() == QFont::MixedCase && f.letterSpacing() == 0 && f.wordSpacing() == 0 &&
                      !f.underline() && !f.overline() && !f.strikeOut();
        // The line's height and baseline, as Qt's layout takes them.
        ascent_ = rawFont_.ascent();
        height_ = std::ceil(rawFont_.ascent() + rawFont_.descent() + std::max(qreal(0), rawFont_.leading()));
        dpi_ = logicalDpiY();
        dpr_ = devicePixelRatioF();
        fontKnown_ = true;
    }
    drawn_ = text_;
    fit();
    // Too wide for the box: cut in the middle of its longest word (a
    // device path), so that its start and end stay, and the whole text is
    // the tooltip.
    const int room = contentsRect().width() - 4;
    const bool cut = shown_.width > room && room > 0;
    if (cut) {
        drawn_ = elided(text_, room);
        fit();
    }
    const QString tip = cut ? text_ : QString();
    if (toolTip() != tip) setToolTip(tip);
}

void TextBox::fit() {
    shown_.placed = fontPlaces_ && place(shown_);
    if (!shown_.placed) {
        shaped_.setText(drawn_);
        shaped_.prepare(QTransform(), font());
        shown_.width = shaped_.size().width();
    }
}

QString TextBox::elided(const QString &text, int room) const {
    const QFontMetrics fm = fontMetrics();
    qsizetype start = 0, length = 0;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype j = i;
        while (j < text.size() && !text.at(j).isSpace()) ++j;
        if (j - i > length) {
            start = i;
            length = j - i;
        }
        i = j + 1;
    }
    const QString before = text.left(start), word = text.mid(start, length), after = text.mid(start + length);
    const int left = room - fm.horizontalAdvance(before) - fm.horizontalAdvance(after);
    if (left > 6 * fm.horizontalAdvance(QChar(0x2026)))
        return before + fm.elidedText(word, Qt::ElideMiddle, left) + after;
    return fm.elidedText(text, Qt::ElideMiddle, room);
}

bool TextBox::place(Line &line) {
    line.glyphs.clear();
    line.positions.clear();
    line.ink.clear();
    qreal x = 0;
    for (const QChar c : std::as_const(drawn_)) {
        const CharGlyph g = glyphFor(c);
        if (!g.index) return false;
        line.glyphs.append(g.index);
        line.positions.append(QPointF(x, ascent_));
        line.ink.append(QPointF(x + g.inkLeft, x + g.inkRight));
        x += g.advance;
    }
    line.width = x;
    return true;
}

TextBox::CharGlyph TextBox::glyphFor(QChar c) {
    const auto found = seen_.constFind(c.unicode());
    if (found != seen_.cend()) return *found;
    CharGlyph g;
    quint32 index = 0;
    int count = 1;
    if (drawnAlone(c) && rawFont_.glyphIndexesForChars(&c, 1, &index, &count) && count == 1 && index) {
        QPointF advance;
        rawFont_.advancesForGlyphIndexes(&index, &advance, 1);
        const QRectF ink = rawFont_.boundingRect(index);
        g = {index, advance.x(), ink.left(), ink.right()};
    }
    seen_.insert(c.unicode(), g);
    return g;
}

QPointF TextBox::topLeft(const Line &line) const {
    const QRect inside = contentsRect();
    const qreal height = line.placed ? height_ : shaped_.size().height();
    return {inside.x() + (inside.width() - line.width) / 2, inside.y() + (inside.height() - height) / 2};
}

QRect TextBox::changed(const Line &before, const Line &after) const {
    const QRect inside = contentsRect();
    // Moved or laid out by Qt: all of it.
    if (!before.placed || !after.placed || before.width != after.width) return inside;
    qreal left = qInf();
    qreal right = -qInf();
    const qsizetype count = std::max(before.glyphs.size(), after.glyphs.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (i < before.glyphs.size() && i < after.glyphs.size() && before.glyphs[i] == after.glyphs[i] &&
            before.positions[i] == after.positions[i])
            continue;
        for (const Line *line : {&before, &after})
            if (i < line->ink.size()) {
                left = std::min(left, line->ink[i].x());
                right = std::max(right, line->ink[i].y());
            }
    }
    if (left > right) return {};
    const qreal x = topLeft(after).x();
    return QRect(QPoint(int(std::floor(x + left)) - kInkMargin, inside.top()),
                 QPoint(int(std::ceil(x + right)) + kInkMargin, inside.bottom())) &
           inside;
}

void TextBox::paintEvent(QPaintEvent *event) {
    // A new text dirties only the inside; the frame is drawn when exposed.
    if (!contentsRect().contains(event->rect())) QFrame::paintEvent(event);
    if (!fontKnown_ || logicalDpiY() != dpi_ || devicePixelRatioF() != dpr_) {
        // Another screen: the font may draw otherwise there.
        const bool wasKnown = fontKnown_;
        forgetFont();
        layOut();
        if (wasKnown) update();
    }
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    if (!shown_.placed) {
        p.drawStaticText(topLeft(shown_), shaped_);
        return;
    }
    // Only the glyphs whose ink the repaint reaches.
    const QPointF origin = topLeft(shown_);
    const qreal left = event->rect().left() - origin.x() - kInkMargin;
    const qreal right = event->rect().right() + 1 - origin.x() + kInkMargin;
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < shown_.ink.size(); ++i)
        if (shown_.ink[i].y() >= left && shown_.ink[i].x() <= right) {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0) return;
    QGlyphRun run;
    run.setRawFont(rawFont_);
    run.setRawData(shown_.glyphs.constData() + first, shown_.positions.constData() + first, int(last - first + 1));
    p.drawGlyphRun(origin, run);
}

}  // namespace klaxor
