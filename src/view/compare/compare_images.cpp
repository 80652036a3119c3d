/*
 * Paints the compare window's pictures with QPainter into new transparent pixmaps. Both public
 * overloads end in the same drawing function: one passes an invalid colour as the ground, which
 * leaves the colours as they are, the other passes a real ground and asks for the lit picture.
 * That function chooses the colour for the image and then calls a shape helper or draws the shape
 * in place. Coordinates are logical ones on a 20 x 20 grid, whatever the pixel ratio.
 */
#include "view/compare/compare_images.h"

#include <QPainter>
#include <QPainterPath>

#include "model/theme_style.h"

namespace {

// The image; with a valid `ground` every colour of it made to stand out from that ground.
QPixmap drawImage(CompareImage image, bool on, qreal dpr, const QColor& ground);

// The head is an open line of two strokes whose middle point is the end of the shaft, so moving
// one means moving the other.
void arrow(QPainter& p, bool right, const QColor& color)
{
    p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal y = 10;
    if (right) {
        p.drawLine(QPointF(3, y), QPointF(16, y));
        p.drawPolyline(QPolygonF({QPointF(11, 5), QPointF(16, y), QPointF(11, 15)}));
    } else {
        p.drawLine(QPointF(4, y), QPointF(17, y));
        p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(4, y), QPointF(9, 15)}));
    }
}

void bars(QPainter& p, const QColor& color, bool slashed)
{
    p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 7.5), QPointF(16, 7.5));
    p.drawLine(QPointF(4, 12.5), QPointF(16, 12.5));
    if (slashed)
        p.drawLine(QPointF(13, 3), QPointF(7, 17));
}

void folderShape(QPainter& p, const QColor& color)
{
    QPainterPath path;
    path.moveTo(2, 5);
    path.lineTo(8, 5);
    path.lineTo(10, 7);
    path.lineTo(18, 7);
    path.lineTo(18, 16);
    path.lineTo(2, 16);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
}

} // namespace

QPixmap compareImage(CompareImage image, bool on, qreal dpr)
{
    return drawImage(image, on, dpr, QColor());
}

QPixmap compareImage(CompareImage image, const QColor& ground, qreal dpr)
{
    return drawImage(image, true, dpr, ground);
}

namespace {

QPixmap drawImage(CompareImage image, bool on, qreal dpr, const QColor& ground)
{
    // The bitmap has 20 * dpr device pixels a side, 40 at a ratio of 2, and the ratio set on it
    // lets the painter keep counting from 0 to 20. A new QPixmap holds undefined pixels, so it is
    // filled before anything is drawn.
    QPixmap pixmap(QSize(20, 20) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor grey(170, 170, 170);
    // Greying comes first and the contrast shift second, so a greyed picture on a ground would get
    // a legible grey.
    auto pick = [&](const QColor& color) {
        const QColor shown = on ? color : grey;
        return ground.isValid() ? legibleOn(shown, ground) : shown;
    };
    switch (image) {
    case CompareImage::arrowRightCopy:
        arrow(p, true, pick(QColor(46, 160, 67)));
        break;
    case CompareImage::arrowLeftCopy:
        arrow(p, false, pick(QColor(33, 118, 210)));
        break;
    case CompareImage::equal:
        bars(p, pick(QColor(128, 128, 128)), false);
        break;
    case CompareImage::equalNot:
        bars(p, pick(QColor(230, 130, 20)), true);
        break;
    case CompareImage::anyError: {
        p.setPen(Qt::NoPen);
        p.setBrush(pick(QColor(211, 47, 47)));
        p.drawEllipse(QRectF(2, 2, 16, 16));
        // The mark stays white in either state; only the disc behind it goes through pick().
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 5.5), QPointF(10, 11));
        p.drawPoint(QPointF(10, 14.5));
        break;
    }
    case CompareImage::findSmallest:
    case CompareImage::findSmall:
    case CompareImage::findLarge:
    case CompareImage::findLargest: {
        // The larger pair points right, the smaller pair left, and `end` adds a bar beyond the
        // tip. For findLargest the triangle runs from x 5 to its tip at 14 with the bar at 16; for
        // findSmallest it runs from 15 to 6 with the bar at 4.
        const bool larger = image == CompareImage::findLarge || image == CompareImage::findLargest;
        const bool end = image == CompareImage::findSmallest || image == CompareImage::findLargest;
        const QColor color = pick(QColor(120, 120, 120));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const qreal x = larger ? 5 : 15;
        const qreal tip = larger ? 14 : 6;
        p.drawPolygon(QPolygonF({QPointF(x, 4), QPointF(tip, 10), QPointF(x, 16)}));
        if (end) {
            p.setPen(QPen(color, 2));
            p.drawLine(QPointF(larger ? 16 : 4, 4), QPointF(larger ? 16 : 4, 16));
        }
        break;
    }
    case CompareImage::folderLower:
    case CompareImage::folderUpper: {
        folderShape(p, pick(QColor(240, 180, 40)));
        p.setPen(QPen(QColor(60, 60, 60), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const bool down = image == CompareImage::folderLower;
        p.drawLine(QPointF(10, 9), QPointF(10, 15));
        p.drawPolyline(down ? QPolygonF({QPointF(7.5, 12.5), QPointF(10, 15), QPointF(12.5, 12.5)})
                            : QPolygonF({QPointF(7.5, 11.5), QPointF(10, 9), QPointF(12.5, 11.5)}));
        break;
    }
    // This image skips pick(), so neither `on` nor the ground changes its colour.
    case CompareImage::folder:
        folderShape(p, QColor(255, 191, 0));
        break;
    }
    return pixmap;
}

} // namespace
