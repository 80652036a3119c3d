/*
 * Draws and colours what the shared components have in common: icons tinted to the theme, outlines
 * with rounded corners, the keyboard focus mark and the panel ground. Colours are read from the
 * current theme at the time of each call, so a caller that keeps a result, such as an icon, has to
 * make it again when the theme changes. The close mark does so by handing its own paint step to
 * the theme watcher.
 */
#include "view/components/component_support.h"

#include "view/components/view_resources.h"

#include <QAbstractButton>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>
#include <cmath>

namespace components {

void watchTheme(QWidget* receiver, std::function<void()> onChange)
{
    // With `receiver` as the context, the connection ends when it is destroyed, so `onChange` may
    // hold a plain pointer to it.
    QObject::connect(&appThemeProvider(), &NotifierBase::changed, receiver, std::move(onChange));
}

QPixmap tintedIcon(const QIcon& icon, int size, const QColor& color, qreal devicePixelRatio)
{
    const QPixmap source = icon.pixmap(QSize(size, size), devicePixelRatio);
    if (source.isNull())
        return source;
    QPixmap tinted(source.size());
    // Set before painting starts, so that the fill below, in logical units, covers it all: 16 by
    // 16 at ratio 2 fills 32 by 32 pixels.
    tinted.setDevicePixelRatio(source.devicePixelRatio());
    tinted.fill(Qt::transparent);
    QPainter p(&tinted);
    p.drawPixmap(0, 0, source);
    // Keeps the alpha of the icon and replaces its colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(QPoint(0, 0), source.deviceIndependentSize().toSize()), color);
    return tinted;
}

QPixmap closeIcon(int size, qreal devicePixelRatio)
{
    // Has to come before the renderer, which loads the resource once, on the first call.
    initViewResources();
    static QSvgRenderer renderer(QStringLiteral(":/assets/images/icons/close.svg"));
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (renderer.isValid()) {
        renderer.render(&p, QRectF(0, 0, size, size));
    } else {
        p.setPen(QPen(Qt::black, qMax(1.0, size / 10.0), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(size * 0.25, size * 0.25), QPointF(size * 0.75, size * 0.75));
        p.drawLine(QPointF(size * 0.75, size * 0.25), QPointF(size * 0.25, size * 0.75));
    }
    return pixmap;
}

void setCloseMark(QAbstractButton* button, int size)
{
    const auto paint = [button, size] {
        // Read at each paint, as the button may have moved to another screen since.
        const qreal dpr = button->devicePixelRatioF();
        button->setIcon(
            QIcon(tintedIcon(QIcon(closeIcon(size, dpr)), size, currentAppTheme().colors.onSurface, dpr)));
    };
    paint();
    watchTheme(button, paint);
}

QPainterPath roundedRectPath(const QRectF& r, qreal tl, qreal tr, qreal br, qreal bl)
{
    // Clockwise from the top left; a corner of radius 0 skips its arc, as the line before it
    // already ends in the corner.
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    if (tr > 0)
        path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

bool showsFocusMark(const QWidget* widget)
{
    return widget && widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void drawFocusMark(QPainter& painter, const QRectF& box, qreal radius, const QColor& fill)
{
    const AppTheme& theme = currentAppTheme();
    // Seen against the button's face: a mark fainter than 3 : 1 would not tell the focus.
    QColor ring = theme.focusedOutlineColor;
    if (contrastRatio(ring, fill) < 3.0)
        ring = contrastRatio(theme.colors.onSurface, fill) >= 3.0 ? theme.colors.onSurface
               : relativeLuminance(fill) > 0.5                    ? QColor(Qt::black)
                                                                  : QColor(Qt::white);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    const QRectF inner = box.adjusted(2, 2, -2, -2);
    // Follows the inset of 2: in a box 20 high, radius 4 becomes 2 and radius 10 becomes 8, half
    // the inner height.
    const qreal r = qMax(0.0, qMin(radius - 2, inner.height() / 2));
    painter.drawRoundedRect(inner, r, r);
    painter.restore();
}

QString plainButtonText(QString text)
{
    // A single ampersand would mark a shortcut key and not be shown.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QColor panelColor()
{
    const ColorScheme& s = currentAppTheme().colors;
    if (!s.surfaceBright.isValid())
        return s.surface;
    // Blended into an opaque colour, so contrast can be measured against it: at alpha 0.25, 0.8
    // over 0.4 gives 0.5.
    const qreal a = s.surfaceBright.alphaF();
    QColor panel;
    panel.setRgbF(s.surfaceBright.redF() * a + s.surface.redF() * (1 - a),
                  s.surfaceBright.greenF() * a + s.surface.greenF() * (1 - a),
                  s.surfaceBright.blueF() * a + s.surface.blueF() * (1 - a));
    return panel;
}

} // namespace components
