/*
 * Draws the explorer's small vector graphics with QPainter. The spinner arc goes onto a painter
 * the caller owns, whose state is saved and restored around it. A menu icon gets a transparent
 * pixmap of its own, onto which one shape per action is stroked in a single colour.
 */
#include "view/explorer/explorer_widgets.h"

#include "model/theme_style.h"

#include <QPainter>

void paintSpinnerArc(QPainter& painter, const QRectF& rect, qreal lineWidth, const QColor& color, int angle)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap));
    // A stroke reaches half its width beyond its path; insetting by the full width keeps the round
    // caps inside `rect`.
    const QRectF arc = rect.adjusted(lineWidth, lineWidth, -lineWidth, -lineWidth);
    // drawArc counts sixteenths of a degree counter-clockwise, so the negated start makes a
    // growing `angle` turn clockwise. 270 degrees leave a quarter open.
    painter.drawArc(arc, -angle * 16, 270 * 16);
    painter.restore();
}

QIcon menuActionIcon(MenuAction action, const QColor& color, int size, qreal devicePixelRatio)
{
    // The pixmap is sized in device pixels but painted in logical ones: size 24 at ratio 2 gives
    // 48x48 pixels.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes below use a 24x24 grid. At size 48 the factor is 2, which also widens the pen
    // from 2 to 4.
    p.scale(size / 24.0, size / 24.0);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const auto arrow = [&](bool down) {
        p.drawLine(QPointF(12, 4), QPointF(12, 16));
        if (down)
            p.drawPolyline(QList<QPointF>{{7, 11}, {12, 16}, {17, 11}});
        else
            p.drawPolyline(QList<QPointF>{{7, 9}, {12, 4}, {17, 9}});
        p.drawLine(QPointF(5, 20), QPointF(19, 20));
    };
    switch (action) {
    case MenuAction::download:
        arrow(true);
        break;
    case MenuAction::upload:
        arrow(false);
        break;
    case MenuAction::cut:
        p.drawEllipse(QPointF(7, 17), 3, 3);
        p.drawEllipse(QPointF(17, 17), 3, 3);
        p.drawLine(QPointF(9, 15), QPointF(17, 4));
        p.drawLine(QPointF(15, 15), QPointF(7, 4));
        break;
    case MenuAction::copy:
        p.drawRoundedRect(QRectF(8, 8, 12, 12), 2, 2);
        p.drawPolyline(QList<QPointF>{{5, 15}, {4, 15}, {4, 4}, {15, 4}, {15, 5}});
        break;
    case MenuAction::paste:
        p.drawRoundedRect(QRectF(5, 5, 14, 16), 2, 2);
        p.drawRect(QRectF(9, 3, 6, 4));
        break;
    case MenuAction::delete_:
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawPolyline(QList<QPointF>{{9, 6}, {9, 3}, {15, 3}, {15, 6}});
        p.drawPolyline(QList<QPointF>{{6, 6}, {7, 21}, {17, 21}, {18, 6}});
        break;
    case MenuAction::rename:
        p.drawPolygon(QList<QPointF>{{4, 20}, {5, 15}, {16, 4}, {20, 8}, {9, 19}});
        break;
    case MenuAction::newFolder:
        p.drawPolyline(QList<QPointF>{{3, 19}, {3, 5}, {9, 5}, {11, 7}, {21, 7}, {21, 19}, {3, 19}});
        p.drawLine(QPointF(12, 10), QPointF(12, 16));
        p.drawLine(QPointF(9, 13), QPointF(15, 13));
        break;
    case MenuAction::openInExplorer:
        p.drawPolyline(QList<QPointF>{{11, 4}, {4, 4}, {4, 20}, {20, 20}, {20, 13}});
        p.drawLine(QPointF(12, 12), QPointF(20, 4));
        p.drawPolyline(QList<QPointF>{{14, 4}, {20, 4}, {20, 10}});
        break;
    case MenuAction::reload:
        // The arc starts at 60 degrees and ends at 360, leaving the gap at the upper right where
        // the arrowhead sits.
        p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 300 * 16);
        p.drawPolyline(QList<QPointF>{{15, 3}, {16, 6.5}, {12.5, 7.5}});
        break;
    default:
        p.drawEllipse(QPointF(12, 12), 2, 2);
        break;
    }
    p.end();
    return QIcon(pixmap);
}
