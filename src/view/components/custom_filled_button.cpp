/*
 * A push button that paints itself and shows either its own text or a child widget laid out inside
 * it. Both constructors end in init, which wires clicks and theme changes, and in setAction, which
 * stores the callback and enables the button only if there is one. Painting reads the hover,
 * pressed and muted state afresh, so a state change needs only a repaint. The size follows the
 * text or the child, with a minimum width of 64.
 */
#include "view/components/custom_filled_button.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

constexpr int kHeight = 40;
constexpr int kSidePadding = 24;
constexpr int kMinimumWidth = 64;
constexpr int kTextPixelSize = 14;

} // namespace

CustomFilledButton::CustomFilledButton(const QString& text, Action action, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    init();
    setAction(std::move(action));
}

CustomFilledButton::CustomFilledButton(QWidget* child, Action action, QWidget* parent)
    : QAbstractButton(parent), m_child(child)
{
    if (m_child) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
        layout->addWidget(m_child, 0, Qt::AlignCenter);
        // Presses on the child fall through to the button, which would otherwise miss clicks made
        // on its own label.
        m_child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    init();
    setAction(std::move(action));
}

void CustomFilledButton::init()
{
    // Makes Qt repaint on enter and leave; paintEvent picks the fill from underMouse().
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The action is looked up at click time, so setAction can replace it without connecting again.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    applyTheme();
    components::watchTheme(this, [this] { applyTheme(); });
}

void CustomFilledButton::setAction(Action action)
{
    m_action = std::move(action);
    setEnabled(static_cast<bool>(m_action));
}

void CustomFilledButton::setLabelMuted(bool muted)
{
    if (m_labelMuted == muted)
        return;
    m_labelMuted = muted;
    update();
}

// The child inherits this palette and font unless it sets its own. A new font changes the text
// width, hence updateGeometry.
void CustomFilledButton::applyTheme()
{
    const AppTheme& theme = currentAppTheme();
    QPalette pal = palette();
    // The same text colour whatever the state, disabled included.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::WindowText, theme.colors.onSurface);
        pal.setColor(group, QPalette::ButtonText, theme.colors.onSurface);
        pal.setColor(group, QPalette::Text, theme.colors.onSurface);
    }
    setPalette(pal);
    setFont(theme.font(kTextPixelSize, 500));
    updateGeometry();
    update();
}

// A text 50 px wide gives 50 + 48 = 98; one 10 px wide gives 58, raised to 64. A child taller than
// 32 px makes the button higher than 40.
QSize CustomFilledButton::sizeHint() const
{
    if (m_child) {
        const QSize inner = m_child->sizeHint();
        return QSize(qMax(kMinimumWidth, inner.width() + 2 * kSidePadding),
                     qMax(kHeight, inner.height() + 8));
    }
    const int textWidth = fontMetrics().horizontalAdvance(text());
    return QSize(qMax(kMinimumWidth, textWidth + 2 * kSidePadding), kHeight);
}

QSize CustomFilledButton::minimumSizeHint() const
{
    // The width may shrink below what the text needs, in which case paintEvent elides it.
    return QSize(kMinimumWidth, sizeHint().height());
}

void CustomFilledButton::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = currentAppTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // At the usual height of 40 the box is 39 high and the radius 19.5, a full half circle; taller
    // buttons stop at 20.
    const qreal radius = qMin(box.height() / 2, 20.0);
    // A button that reads as disabled (greyed while it has nothing to act on) never keeps a
    // hover or pressed fill, also when it turned so under the pointer.
    const bool highlighted = isEnabled() && !m_labelMuted && (isDown() || underMouse());
    const QColor fill = highlighted ? theme.colors.primary : theme.colors.surfaceBright;
    p.setPen(QPen(withAlpha(theme.colors.onSurface, 128), 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
    // The fill is passed on because the ring's colour depends on what it has to stand out from.
    if (components::showsFocusMark(this))
        components::drawFocusMark(p, box, radius, fill);
    // A child paints itself, so muting greys only the button's own text; with a child it just
    // stops the highlight.
    if (!m_child) {
        p.setPen(m_labelMuted ? QColor(Qt::gray) : theme.colors.onSurface);
        p.setFont(font());
        const QRect textRect = rect().adjusted(kSidePadding / 2, 0, -kSidePadding / 2, 0);
        p.drawText(textRect, Qt::AlignCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    }
}
