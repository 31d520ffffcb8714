#include "textbox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>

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
    shown_.setTextFormat(Qt::PlainText);
}

void TextBox::setText(const QString &text) {
    if (text == shown_.text()) return;
    shown_.setText(text);
    shown_.prepare(QTransform(), font());
    update(contentsRect());
    if (announce_ && QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, text);
        QAccessible::updateAccessibility(&changed);
    }
}

QSize TextBox::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    return {fm.averageCharWidth() * minChars_ + 2 * frameWidth() + 8, fm.height() + 2 * frameWidth() + 8};
}

void TextBox::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange) shown_.prepare(QTransform(), font());
    QFrame::changeEvent(event);
}

void TextBox::paintEvent(QPaintEvent *event) {
    // A new text dirties only the inside; the frame is drawn when exposed.
    const QRect inside = contentsRect();
    if (!inside.contains(event->rect())) QFrame::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const QSizeF size = shown_.size();
    p.drawStaticText(
        QPointF(inside.x() + (inside.width() - size.width()) / 2, inside.y() + (inside.height() - size.height()) / 2),
        shown_);
}

}  // namespace klaxor
