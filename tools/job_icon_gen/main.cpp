/*
 * Draws a set of black line icons on transparent 64-pixel squares and saves each as a PNG. The
 * main function pairs a file name with a painting function; draw() prepares the canvas and pen,
 * runs that function and hands back the image.
 */
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

// The shapes below use absolute coordinates on this 64-unit grid, so changing the size alone would
// not scale them.
constexpr qreal kSize = 64;

QImage draw(const std::function<void(QPainter&)>& paint)
{
    QImage image(int(kSize), int(kSize), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Strokes spread 2.5 units to each side of a coordinate, so a line ending at 60 reaches 62.5
    // and still fits.
    p.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    paint(p);
    return image;
}

// An arrow from `from` to `to` with an open head.
void arrow(QPainter& p, QPointF from, QPointF to, qreal head = 11)
{
    p.drawLine(from, to);
    // Runs backwards from the tip because setLength() and setAngle() keep the first point fixed.
    // For an arrow from (30, 32) to (58, 32) the angle is 180, so the head strokes point at 220
    // and 140 degrees.
    const QLineF line(to, from);
    QLineF left = line;
    left.setLength(head);
    left.setAngle(line.angle() + 40);
    QLineF right = line;
    right.setLength(head);
    right.setAngle(line.angle() - 40);
    p.drawLine(left);
    p.drawLine(right);
}

void copyImage(QPainter& p)
{
    p.drawRoundedRect(QRectF(20, 8, 34, 40), 5, 5);
    // Left open, so just the left and bottom edges of the rear sheet appear.
    p.drawPolyline(QPolygonF({QPointF(12, 18), QPointF(12, 56), QPointF(42, 56)}));
}

void moveImage(QPainter& p)
{
    p.drawRoundedRect(QRectF(8, 16, 26, 32), 5, 5);
    arrow(p, QPointF(30, 32), QPointF(58, 32));
}

void downloadImage(QPainter& p)
{
    arrow(p, QPointF(32, 8), QPointF(32, 42), 13);
    p.drawPolyline(QPolygonF({QPointF(10, 42), QPointF(10, 56), QPointF(54, 56), QPointF(54, 42)}));
}

void uploadImage(QPainter& p)
{
    arrow(p, QPointF(32, 44), QPointF(32, 8), 13);
    p.drawPolyline(QPolygonF({QPointF(10, 42), QPointF(10, 56), QPointF(54, 56), QPointF(54, 42)}));
}

void deleteImage(QPainter& p)
{
    p.drawLine(QPointF(10, 16), QPointF(54, 16));
    p.drawPolyline(QPolygonF({QPointF(24, 16), QPointF(24, 8), QPointF(40, 8), QPointF(40, 16)}));
    p.drawPolyline(QPolygonF({QPointF(15, 16), QPointF(18, 56), QPointF(46, 56), QPointF(49, 16)}));
    p.drawLine(QPointF(27, 26), QPointF(27, 46));
    p.drawLine(QPointF(37, 26), QPointF(37, 46));
}

void syncImage(QPainter& p)
{
    const QRectF circle(12, 12, 40, 40);
    // drawArc() counts sixteenths of a degree, counterclockwise from three o'clock: this arc spans
    // 30 to 170 degrees, the next 210 to 350.
    p.drawArc(circle, 30 * 16, 140 * 16);
    p.drawArc(circle, 210 * 16, 140 * 16);
    // Heads at the arcs' ends, pointing along the turn.
    p.drawPolyline(QPolygonF({QPointF(8, 22), QPointF(14, 30), QPointF(22, 25)}));
    // The first head turned by half about the centre (32, 32): each (x, y) becomes (64 - x, 64 -
    // y).
    p.drawPolyline(QPolygonF({QPointF(56, 42), QPointF(50, 34), QPointF(42, 39)}));
}

void renameImage(QPainter& p)
{
    p.drawRoundedRect(QRectF(6, 20, 40, 24), 4, 4);
    p.drawLine(QPointF(14, 32), QPointF(30, 32));
    p.drawLine(QPointF(54, 10), QPointF(54, 54));
    p.drawLine(QPointF(48, 10), QPointF(60, 10));
    p.drawLine(QPointF(48, 54), QPointF(60, 54));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets/images");
    const std::pair<const char*, void (*)(QPainter&)> images[] = {
        {"copy", copyImage}, {"move", moveImage},     {"download", downloadImage}, {"delete", deleteImage},
        {"sync", syncImage}, {"upload", uploadImage}, {"rename", renameImage},
    };
    // The &= below does not short-circuit, so one failed save still lets the remaining icons be
    // written.
    bool ok = true;
    for (const auto& [name, paint] : images)
        ok &= draw(paint).save(folder + QStringLiteral("/job_content_%1_64.png").arg(QLatin1String(name)));
    return ok ? 0 : 1;
}
