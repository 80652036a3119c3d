/*
 * Draws one fixed-width tab label and reports taps on it. Hover and press state come from the
 * mouse events, while the selection comes only from the constructor and setSelected(): a tap runs
 * the callback and leaves the selection as it is, so the owner has to update it. Painting reads
 * its two colours from backgroundColor() and labelColor(), which derive them from this state and
 * the current theme on every call.
 */
#include "view/components/custom_menu_item.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kLabelPixelSize = 14;

} // namespace

CustomMenuItem::CustomMenuItem(const QString& label, bool selected, Action onTap, double width,
                               QWidget* parent)
    : QWidget(parent), m_label(label), m_selected(selected), m_onTap(std::move(onTap)),
      m_width(qMax(0, qRound(width)))
{
    // Already rounded and clamped: 99.6 gives 100, a negative width 0.
    setFixedWidth(m_width);
    // The item fills the strip's height; the height in sizeHint() is only a preference.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setCursor(Qt::PointingHandCursor);
    components::watchTheme(this, [this] { update(); });
}

void CustomMenuItem::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize CustomMenuItem::sizeHint() const
{
    return QSize(m_width, kDefaultHeight);
}

QColor CustomMenuItem::backgroundColor() const
{
    const AppTheme& theme = currentAppTheme();
    // Selection wins over hover, so a selected item looks the same under the pointer.
    if (m_selected)
        return theme.colors.surface;
    return m_hovered ? withAlpha(theme.colors.surface, 51) : theme.colors.primary;
}

QColor CustomMenuItem::labelColor() const
{
    const AppTheme& theme = currentAppTheme();
    if (m_selected)
        return theme.colors.onSurface;
    if (!theme.isDark())
        return withAlpha(theme.colors.onPrimary, 200);
    // The toned-down label as it shows on the primary, made to read 4.5 : 1 there.
    const QColor label = withAlpha(theme.colors.onPrimary, 200);
    const QColor ground = theme.colors.primary;
    // Contrast depends on the colour as seen, so the translucent label is blended first. Alpha 200
    // of 255 is about 0.78: a channel of 1.0 over 0.2 shows as about 0.83.
    const qreal a = label.alphaF();
    const QColor seen = QColor::fromRgbF(label.redF() * a + ground.redF() * (1 - a),
                                         label.greenF() * a + ground.greenF() * (1 - a),
                                         label.blueF() * a + ground.blueF() * (1 - a));
    return legibleOn(seen, ground, 4.5);
}

void CustomMenuItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), backgroundColor());
    const QFont font = currentAppTheme().font(kLabelPixelSize, 700);
    p.setFont(font);
    p.setPen(labelColor());
    p.drawText(rect(), Qt::AlignCenter, QFontMetrics(font).elidedText(m_label, Qt::ElideRight, width()));
}

void CustomMenuItem::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void CustomMenuItem::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void CustomMenuItem::mousePressEvent(QMouseEvent* event)
{
    // A press of another button clears the flag, so it also cancels a tap already begun.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void CustomMenuItem::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the callback, which comes last so that no member is used after it has run.
    m_pressed = false;
    event->accept();
    if (tap && m_onTap)
        m_onTap();
}
