/*
 * Draws one tab of a strip and turns mouse clicks into a tap or a close. Everything the tab shows
 * comes from its options, which setOptions() replaces as a whole before it applies the width and
 * asks for a new layout and a repaint. The tab knows its neighbours only through its own index and
 * the selected index, so a change of selection has to be given to the affected tabs as new
 * options. Painting and hit testing share closeButtonRect(), which keeps the drawn button and its
 * clickable area together.
 */
#include "view/components/custom_tab_item.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr qreal kTopRadius = 8;
constexpr qreal kFlowRadius = 11;
constexpr int kLabelPixelSize = 12;
constexpr int kPaddingLeft = 10;
constexpr int kPaddingRight = 8;
constexpr int kGap = 5;
constexpr int kSeparatorInset = 6;

} // namespace

CustomTabItem::CustomTabItem(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    applyWidth();
    components::watchTheme(this, [this] { update(); });
}

void CustomTabItem::setOptions(Options options)
{
    m_options = std::move(options);
    applyWidth();
    updateGeometry();
    update();
}

void CustomTabItem::applyWidth()
{
    // A negative width marks a tab that is left out. Coming back to zero or more only sets the
    // width here; showing the tab again is up to a setVisible(true) call.
    if (m_options.width < 0) {
        setFixedWidth(0);
        QWidget::setVisible(false);
    } else {
        setFixedWidth(qRound(m_options.width));
    }
}

void CustomTabItem::setVisible(bool visible)
{
    // While the width is negative, a request to show the tab becomes a hide, so callers can show a
    // whole strip without checking each tab.
    QWidget::setVisible(visible && m_options.width >= 0);
}

int CustomTabItem::contentWidth(const Options& options)
{
    // The gap counts even without an image, because paintEvent() adds it in either case. A
    // closable tab with a 60 px label needs 23 + 61 + 17 = 101 px, and painting then leaves the
    // label 101 - 25 - 15 = 61 px.
    int width = kPaddingLeft + kGap + kPaddingRight;
    if (options.leadingImage && !options.leadingImage->isNull()) {
        const QSizeF size = options.leadingImage->deviceIndependentSize();
        // An image is shrunk in proportion to 28 px at most and never enlarged: 56 x 56 counts as
        // 28 px wide. The height test below avoids a division by zero for an empty size.
        const qreal h = qMin<qreal>(size.height(), kDefaultHeight - 4);
        width += size.height() > 0 ? qRound(size.width() * h / size.height()) : 0;
    }
    width += QFontMetrics(currentAppTheme().font(kLabelPixelSize)).horizontalAdvance(options.label) + 1;
    if (options.closable)
        width += kGap + kCloseButtonSize;
    return width;
}

QSize CustomTabItem::sizeHint() const
{
    if (m_options.width < 0)
        return QSize(0, 0);
    return QSize(qRound(m_options.width), kDefaultHeight);
}

QSize CustomTabItem::minimumSizeHint() const
{
    return QSize(0, 0);
}

QColor CustomTabItem::selectedColor() const
{
    const AppTheme& theme = currentAppTheme();
    return theme.isDark() ? theme.colors.secondary : theme.colors.primary;
}

QColor CustomTabItem::tabColor() const
{
    const AppTheme& theme = currentAppTheme();
    // The dark theme swaps the roles: there the selected tab takes the secondary colour and the
    // others the primary. labelColor() uses the same test, so label and ground stay a matching
    // pair.
    const bool primary = theme.isDark() ? !m_options.selected : m_options.selected;
    return primary ? theme.colors.primary : theme.colors.secondary;
}

QColor CustomTabItem::labelColor() const
{
    const AppTheme& theme = currentAppTheme();
    const bool primary = theme.isDark() ? !m_options.selected : m_options.selected;
    const QColor label = primary ? theme.colors.onPrimary : theme.colors.onSecondary;
    // In the dark theme shaded where the pair reads below 4.5 : 1 (white on the selected tab).
    return theme.isDark() ? legibleOn(label, tabColor(), 4.5) : label;
}

QRect CustomTabItem::closeButtonRect() const
{
    if (!m_options.closable)
        return {};
    // In a tab of 120 x 32 px the button starts at x = 120 - 8 - 12 = 100 and y = (32 - 12) / 2 =
    // 10.
    return QRect(width() - kPaddingRight - kCloseButtonSize, (height() - kCloseButtonSize) / 2,
                 kCloseButtonSize, kCloseButtonSize);
}

void CustomTabItem::paintEvent(QPaintEvent*)
{
    if (m_options.width < 0)
        return;
    const AppTheme& theme = currentAppTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();

    // Bottom layer: the selected tab's colour, showing through the rounded bottom corners.
    p.setPen(Qt::NoPen);
    p.setBrush(selectedColor());
    p.drawPath(components::roundedRectPath(box, kTopRadius, kTopRadius, 0, 0));

    // The tab itself.
    p.setBrush(tabColor());
    // With tab 2 selected, tab 1 is rounded at its bottom right and tab 3 at its bottom left; the
    // others keep square bottom corners and cover the layer beneath.
    p.drawPath(components::roundedRectPath(box, kTopRadius, kTopRadius, roundsBottomRight() ? kFlowRadius : 0,
                                           roundsBottomLeft() ? kFlowRadius : 0));

    // Content: leading image, gap, label, close button.
    int x = kPaddingLeft;
    const int right = m_options.closable ? closeButtonRect().left() - kGap : width() - kPaddingRight;
    if (m_options.leadingImage && !m_options.leadingImage->isNull()) {
        const QImage& image = *m_options.leadingImage;
        const QSizeF size = image.deviceIndependentSize();
        // Scaled as in contentWidth(), but by the tab's real height, so a taller tab may show a
        // larger image.
        const qreal h = qMin<qreal>(size.height(), height() - 4);
        const qreal w = size.height() > 0 ? size.width() * h / size.height() : 0;
        p.drawImage(QRectF(x, (height() - h) / 2.0, w, h), image);
        x += qRound(w);
    }
    x += kGap;
    // A tab too narrow for its image and close button has no room left here, and the label is left
    // out.
    if (right > x) {
        QFont font = theme.font(kLabelPixelSize);
        p.setFont(font);
        p.setPen(labelColor());
        const QRect labelRect(x, 0, right - x, height());
        p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(m_options.label, Qt::ElideRight, labelRect.width()));
    }
    if (m_options.closable)
        p.drawPixmap(closeButtonRect(), components::closeIcon(kCloseButtonSize, devicePixelRatioF()));

    // Top layer: the separator along the left edge.
    if (drawsSeparator()) {
        p.setRenderHint(QPainter::Antialiasing, false);
        // With tab 2 selected among tabs 0 to 5, the line appears on 1, 4 and 5, which keeps both
        // edges of the selected tab free of it.
        p.fillRect(QRect(0, kSeparatorInset, 1, height() - 2 * kSeparatorInset), theme.colors.surface);
    }
}

void CustomTabItem::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    // The start of the click is remembered because the release has to match it. A tab that is not
    // closable has an empty rectangle, which contains no point.
    m_pressedOnClose = closeButtonRect().contains(event->position().toPoint());
    event->accept();
}

void CustomTabItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    const QPoint pos = event->position().toPoint();
    event->accept();
    // Letting go outside the tab cancels the click.
    if (!rect().contains(pos))
        return;
    // Closing needs both press and release on the button; sliding off it before the release does
    // nothing. A press elsewhere on the tab counts as a tap wherever in the tab it ends, even over
    // the button.
    if (m_pressedOnClose && closeButtonRect().contains(pos)) {
        if (m_options.onClose)
            m_options.onClose();
    } else if (!m_pressedOnClose && m_options.onTap) {
        m_options.onTap();
    }
}
