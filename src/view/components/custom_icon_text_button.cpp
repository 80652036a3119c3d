/*
 * A button that shows an icon at rest and cross-fades to a boxed text label while the pointer is
 * over it. Enter and leave go through setHovered, which runs an animation that moves m_progress
 * between 0 (icon) and 1 (label). Each step repaints, and paintEvent turns the progress into the
 * opacity of the two forms. The size hint depends on the same state, so a change of hover, the end
 * of a fade and a theme change each ask the layout to measure again.
 */
#include "view/components/custom_icon_text_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {

constexpr int kLabelPixelSize = 12;
constexpr int kTextPadding = 12;
constexpr qreal kRadius = 8;

} // namespace

CustomIconTextButton::CustomIconTextButton(const QIcon& icon, const QString& label, Action action,
                                           QWidget* parent)
    : QWidget(parent), m_icon(icon), m_label(label), m_action(std::move(action)),
      m_fade(new QVariantAnimation(this))
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    m_fade->setDuration(kFadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        update();
    });
    // Once a fade out has reached 0, sizeHint drops to the icon width; this makes the layout take
    // that up.
    connect(m_fade, &QVariantAnimation::finished, this, [this] { updateGeometry(); });
    components::watchTheme(this, [this] {
        updateGeometry();
        update();
    });
}

int CustomIconTextButton::textButtonWidth() const
{
    return QFontMetrics(currentAppTheme().font(kLabelPixelSize)).horizontalAdvance(m_label) +
           2 * kTextPadding;
}

QSize CustomIconTextButton::sizeHint() const
{
    // While either form is visible the button is as wide as that form needs.
    int width = kHeight;
    // Hovering widens the button at once, and on leaving it stays wide until the label has faded
    // completely.
    if (m_hovered || m_progress > 0)
        width = qMax(width, textButtonWidth());
    return QSize(width, kHeight);
}

void CustomIconTextButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    m_fade->stop();
    m_fade->setStartValue(m_progress);
    m_fade->setEndValue(hovered ? 1.0 : 0.0);
    m_fade->setDuration(qMax(1, qRound(kFadeMs * qAbs((hovered ? 1.0 : 0.0) - m_progress))));
    m_fade->start();
    updateGeometry();
}

void CustomIconTextButton::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = currentAppTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At progress 0.25 the icon is drawn at 75% opacity and the label box at 25%; a form at zero
    // opacity is skipped.
    if (m_progress < 1) {
        p.setOpacity(1 - m_progress);
        const QPixmap icon = components::tintedIcon(m_icon, kIconSize, theme.iconColor, devicePixelRatioF());
        const QRectF target((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
        // The source rectangle is in the pixmap's own pixels, the target in widget units, so a
        // high-density icon still comes out at kIconSize.
        p.drawPixmap(target, icon, icon.rect());
    }
    if (m_progress > 0) {
        p.setOpacity(m_progress);
        // Until the layout has granted the wider size, the box is held to the actual width and the
        // label elided.
        const int w = qMin(width(), textButtonWidth());
        const QRectF box = QRectF((width() - w) / 2.0, 0, w, height()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(theme.colors.onSurface, 1));
        p.setBrush(m_pressed ? theme.colors.surface : theme.colors.onPrimary);
        p.drawRoundedRect(box, kRadius, kRadius);
        const QFont font = theme.font(kLabelPixelSize);
        p.setFont(font);
        p.setPen(labelColor());
        // The extra 2 makes up for the pixel lost to the outline inset and leaves one spare: a 38
        // px label gives w = 62, a box of 61 and room for 61 - 24 + 2 = 39, so it is not cut.
        p.drawText(box, Qt::AlignCenter,
                   QFontMetrics(font).elidedText(m_label, Qt::ElideRight,
                                                 qRound(box.width()) - 2 * kTextPadding + 2));
    }
}

QColor CustomIconTextButton::labelColor() const
{
    // On surface, except in a dark theme, where on surface and on primary are both near white
    // and the label would not show: there the dark surface colour is used.
    const AppTheme& theme = currentAppTheme();
    return theme.isDark() ? theme.colors.surface : theme.colors.onSurface;
}

void CustomIconTextButton::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void CustomIconTextButton::leaveEvent(QEvent* event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void CustomIconTextButton::mousePressEvent(QMouseEvent* event)
{
    // A press with another button clears the flag, so a left release after it is no tap.
    m_pressed = event->button() == Qt::LeftButton;
    update();
    event->accept();
}

void CustomIconTextButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    event->accept();
    // The pressed look is reset before the action runs; an empty action is allowed and the tap
    // then does nothing.
    if (tap && m_action)
        m_action();
}
