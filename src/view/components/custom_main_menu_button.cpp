/*
 * Paints a rounded ribbon button on top of QAbstractButton, which holds the icon, the text and the
 * down state and whose clicked signal runs the stored action. The label is joined into one line
 * first, and the size hints, the drawn label and the tooltip are all worked out from that line
 * with the same theme font. How much of it shows depends on the current width, so the tooltip is
 * renewed on each resize and theme change, while painting cuts the label afresh each time.
 */
#include "view/components/custom_main_menu_button.h"

#include <QPainter>

namespace {

constexpr int kIconSize = 20;
constexpr int kGap = 8;
constexpr int kSidePadding = 12;
constexpr int kHeight = 40;
constexpr int kLabelPixelSize = 14;
constexpr qreal kRadius = 8;

} // namespace

CustomMainMenuButton::CustomMainMenuButton(const QIcon& icon, const QString& label, Action action,
                                           bool rotated, std::optional<QColor> backgroundColor,
                                           std::optional<QColor> highlightColor, QWidget* parent)
    : QAbstractButton(parent), m_action(std::move(action)), m_rotated(rotated),
      m_backgroundColor(std::move(backgroundColor)), m_highlightColor(std::move(highlightColor))
{
    setIcon(icon);
    setText(label);
    // Makes Qt repaint the button when the pointer enters or leaves; paintEvent needs this because
    // it asks underMouse() for the highlight.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The action is looked up at click time, so one set later with setAction is used without
    // connecting again. An empty action makes the click do nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    // A new theme may bring another font, which changes the size hint and where the label is cut,
    // not just the colours.
    components::watchTheme(this, [this] {
        updateGeometry();
        updateToolTip();
        update();
    });
}

QString CustomMainMenuButton::oneLineText() const
{
    // A label written in two lines is drawn in one: a word split at its hyphen stays joined.
    QString line = text();
    // Must come before the plain line break rule: "Auto-\nsave" becomes "Auto-save" here, but
    // would turn into "Auto- save" if the break were replaced by a space first.
    line.replace(QStringLiteral("-\n"), QStringLiteral("-"));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QString CustomMainMenuButton::shownLabel() const
{
    const QFontMetrics metrics(currentAppTheme().font(kLabelPixelSize));
    // What is left after both paddings, the icon and the gap: a 120 px button leaves 120 - 24 - 20
    // - 8 = 68 px. A narrower button can make this negative, hence the clamp to 0 below.
    const int available = width() - 2 * kSidePadding - kIconSize - kGap;
    return metrics.elidedText(oneLineText(), Qt::ElideRight, qMax(0, available));
}

void CustomMainMenuButton::updateToolTip()
{
    const QString whole = oneLineText();
    // An empty tooltip while the label shows whole, so that nothing pops up that merely repeats
    // it.
    setToolTip(shownLabel() == whole ? QString() : whole);
}

void CustomMainMenuButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    updateToolTip();
}

QColor CustomMainMenuButton::backgroundColor() const
{
    if (m_backgroundColor)
        return *m_backgroundColor;
    const AppTheme& theme = currentAppTheme();
    return theme.isDark() ? theme.colors.surfaceBright : withAlpha(theme.colors.onSurface, 20);
}

QColor CustomMainMenuButton::highlightColor() const
{
    if (m_highlightColor)
        return *m_highlightColor;
    // Translucent, because it is painted over the background rather than in place of it: alpha 120
    // of 255 is about 47 %, 80 about 31 %.
    const AppTheme& theme = currentAppTheme();
    return withAlpha(theme.colors.onSurface, theme.isDark() ? 120 : 80);
}

QSize CustomMainMenuButton::sizeHint() const
{
    const QFontMetrics metrics(currentAppTheme().font(kLabelPixelSize));
    // The 2 spare pixels keep rounding from cutting a label at its own hint: a 60 px label asks
    // for 24 + 20 + 8 + 60 + 2 = 114 px, which leaves shownLabel() 62.
    return QSize(kSidePadding * 2 + kIconSize + kGap + metrics.horizontalAdvance(oneLineText()) + 2, kHeight);
}

QSize CustomMainMenuButton::minimumSizeHint() const
{
    // Room for the label's first letters and "…".
    const QFontMetrics metrics(currentAppTheme().font(kLabelPixelSize));
    const QString start = oneLineText().left(3);
    // Without a label the gap is dropped too, leaving 24 + 20 = 44 px for an icon-only button.
    const int label = start.isEmpty() ? 0 : kGap + metrics.horizontalAdvance(start + QChar(0x2026)) + 2;
    return QSize(kSidePadding * 2 + kIconSize + label, kHeight);
}

void CustomMainMenuButton::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = currentAppTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(backgroundColor());
    p.drawRoundedRect(rect(), kRadius, kRadius);
    if (isEnabled() && (isDown() || underMouse())) {
        p.setBrush(highlightColor());
        p.drawRoundedRect(rect(), kRadius, kRadius);
    }
    if (components::showsFocusMark(this)) {
        // The face the mark stands on: the background over the window's own colour.
        const QColor base = palette().color(QPalette::Window);
        const QColor bg = backgroundColor();
        const qreal a = bg.alphaF();
        // Blends by the background's alpha into an opaque colour. With alpha 20 of 255, a is about
        // 0.08, so the face is about 92 % window colour.
        const QColor face =
            QColor::fromRgbF(bg.redF() * a + base.redF() * (1 - a), bg.greenF() * a + base.greenF() * (1 - a),
                             bg.blueF() * a + base.blueF() * (1 - a));
        components::drawFocusMark(p, QRectF(rect()), kRadius, face);
    }

    const QFont font = theme.font(kLabelPixelSize);
    const QFontMetrics metrics(font);
    const QString label = shownLabel();
    const int contentWidth = kIconSize + kGap + metrics.horizontalAdvance(label);
    // Centres icon and label together: at 200 px with a 60 px label the content is 88 px and
    // starts at 56. The side padding is the least start, so a cut label begins there.
    const int x = qMax(kSidePadding, (width() - contentWidth) / 2);

    const QRectF iconRect(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    const QPixmap pixmap = icon().pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF());
    if (m_rotated) {
        // The origin moves to the icon's centre, so the turn leaves the icon in its place. The
        // restore is needed for the label below, which would be turned as well.
        p.save();
        p.translate(iconRect.center());
        p.rotate(90);
        p.drawPixmap(QRectF(-kIconSize / 2.0, -kIconSize / 2.0, kIconSize, kIconSize), pixmap, pixmap.rect());
        p.restore();
    } else {
        p.drawPixmap(iconRect, pixmap, pixmap.rect());
    }

    p.setFont(font);
    p.setPen(theme.colors.onSecondary);
    // Only half the side padding is kept on the right, which gives the text slightly more room
    // than shownLabel() cut it to, so the "…" is not clipped.
    p.drawText(QRect(x + kIconSize + kGap, 0, width() - (x + kIconSize + kGap) - kSidePadding / 2, height()),
               Qt::AlignLeft | Qt::AlignVCenter, label);
}
