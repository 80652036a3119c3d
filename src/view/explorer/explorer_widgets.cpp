#include "view/explorer/explorer_widgets.h"

#include "util/theme_style.h"

#include <QPainter>

void paintSpinnerArc(QPainter& painter, const QRectF& rect, qreal lineWidth, const QColor& color, int angle)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap));
    const QRectF arc = rect.adjusted(lineWidth, lineWidth, -lineWidth, -lineWidth);
    painter.drawArc(arc, -angle * 16, 270 * 16);
    painter.restore();
}
