/*
 * A self-painted button with a label and an icon side by side, in either order. Whether a tap
 * action is set decides if it is enabled, and that choice drives the cursor, the colours and the
 * reaction to the pointer. Enter and leave keep the hover flag and report it to an optional
 * callback, while press and release together make a tap. The size hint and the two rectangles used
 * for painting are worked out from the same font and paddings, so they have to be changed
 * together.
 */
#include "view/components/custom_filled_icon_button.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kSidePadding = 12;
constexpr int kVerticalPadding = 5;
constexpr int kGap = 5;
constexpr qreal kRadius = 11;

} // namespace

CustomContainerIconButton::CustomContainerIconButton(Action onTap, const QString& label, const QIcon& icon,
                                                     HoverAction onHover, bool iconFirst, QWidget* parent)
    : QWidget(parent), m_label(label), m_icon(icon), m_onHover(std::move(onHover)), m_iconFirst(iconFirst)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTapAction(std::move(onTap));
    components::watchTheme(this, [this] {
        updateGeometry();
        update();
    });
}

void CustomContainerIconButton::setTapAction(Action onTap)
{
    m_onTap = std::move(onTap);
    // enabled() reads m_onTap, so the new action has to be stored before this and the cursor
    // choice.
    setEnabled(enabled());
    setCursor(enabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QFont CustomContainerIconButton::labelFont() const
{
    return currentAppTheme().font(kLabelPixelSize, 700);
}

// With a label 60 px wide and 16 px high, the width is 20 + 5 + 60 + 24 = 109 and the height 20 +
// 10 = 30.
QSize CustomContainerIconButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    const int content = kIconSize + kGap + metrics.horizontalAdvance(m_label);
    const int height = qMax(kIconSize, metrics.height()) + 2 * kVerticalPadding;
    return QSize(content + 2 * kSidePadding, height);
}

// For that 60 px label the icon starts at 12 when first, or at 12 + 60 + 5 = 77 when last, which
// leaves 12 px after it.
QRect CustomContainerIconButton::iconRect() const
{
    const int labelWidth = QFontMetrics(labelFont()).horizontalAdvance(m_label);
    const int x = m_iconFirst ? kSidePadding : kSidePadding + labelWidth + kGap;
    return QRect(x, (height() - kIconSize) / 2, kIconSize, kIconSize);
}

QRect CustomContainerIconButton::labelRect() const
{
    const int labelWidth = QFontMetrics(labelFont()).horizontalAdvance(m_label);
    const int x = m_iconFirst ? kSidePadding + kIconSize + kGap : kSidePadding;
    return QRect(x, 0, labelWidth, height());
}

QColor CustomContainerIconButton::backgroundColor() const
{
    const AppTheme& theme = currentAppTheme();
    return enabled() && m_hovered ? theme.colors.primary : theme.colors.surfaceBright;
}

QColor CustomContainerIconButton::contentColor() const
{
    const AppTheme& theme = currentAppTheme();
    // The disabled test comes first, so a leftover hover flag cannot change the greyed colour.
    if (!enabled())
        return withAlpha(theme.colors.onSurface, 100);
    return m_hovered ? theme.colors.onPrimary : theme.colors.onSurface;
}

void CustomContainerIconButton::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = currentAppTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(theme.colors.onSurface, 100), 1));
    p.setBrush(backgroundColor());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

    const QColor color = contentColor();
    // Icon and label share one colour, so the icon is tinted again at each paint to follow hover
    // and theme.
    const QPixmap icon = components::tintedIcon(m_icon, kIconSize, color, devicePixelRatioF());
    p.drawPixmap(iconRect(), icon);
    p.setFont(labelFont());
    p.setPen(color);
    p.drawText(labelRect(), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

void CustomContainerIconButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (!enabled())
        return;
    // The callback runs before the flag changes, so hovered() still returns the previous value
    // inside it.
    if (m_onHover)
        m_onHover(true);
    m_hovered = true;
    update();
}

void CustomContainerIconButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!enabled())
        return;
    if (m_onHover)
        m_onHover(false);
    m_hovered = false;
    update();
}

void CustomContainerIconButton::mousePressEvent(QMouseEvent* event)
{
    m_pressed = enabled() && event->button() == Qt::LeftButton;
    // Accepting other mouse buttons too keeps the press from reaching the parent, which might act
    // on it.
    event->accept();
}

void CustomContainerIconButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap needs both press and release of the left button here; sliding off before letting go
    // cancels it.
    const bool tap =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // The action may have been cleared since the press, and calling an empty std::function throws.
    if (!tap || !enabled())
        return;
    // The highlight comes back only when the pointer enters again.
    m_hovered = false;
    update();
    // Runs last, so the action finds the pressed and hover flags already reset.
    m_onTap();
}
