/*
 * Paints two PNG images, a square application icon and a white house glyph, and saves them into
 * the folder given as first argument. Both painters express coordinates as fractions of the
 * requested size, so the shapes scale with it.
 */
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

QImage appIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the corners outside the tile would show garbage
    // without this.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QLinearGradient gradient(0, 0, s, s);
    gradient.setColorAt(0, QColor(0xFF42A5F5));
    gradient.setColorAt(1, QColor(0xFF1565C0));
    QPainterPath tile;
    // Leaves a 4% margin on each side, about 41 pixels at size 1024.
    tile.addRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.2, s * 0.2);
    p.fillPath(tile, gradient);
    // A cloud over two arrows that meet: storage kept in step.
    QPainterPath cloud;
    // The parts overlap, and the default odd-even rule would cut holes where two of them cross.
    cloud.setFillRule(Qt::WindingFill);
    cloud.addEllipse(QRectF(s * 0.20, s * 0.30, s * 0.30, s * 0.26));
    cloud.addEllipse(QRectF(s * 0.36, s * 0.20, s * 0.34, s * 0.34));
    cloud.addEllipse(QRectF(s * 0.54, s * 0.32, s * 0.26, s * 0.24));
    // Its bottom edge, 0.40 + 0.16 = 0.56, matches that of the outer two ellipses, giving the
    // cloud a flat base.
    cloud.addRoundedRect(QRectF(s * 0.22, s * 0.40, s * 0.56, s * 0.16), s * 0.08, s * 0.08);
    p.fillPath(cloud.simplified(), QColor(255, 255, 255, 240));
    QPen pen(Qt::white, s * 0.055, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawLine(QPointF(s * 0.34, s * 0.64), QPointF(s * 0.50, s * 0.80));
    p.drawLine(QPointF(s * 0.50, s * 0.80), QPointF(s * 0.66, s * 0.64));
    return image;
}

QImage homeGlyph(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPainterPath house;
    house.moveTo(s * 0.5, s * 0.12);
    house.lineTo(s * 0.92, s * 0.5);
    house.lineTo(s * 0.8, s * 0.5);
    house.lineTo(s * 0.8, s * 0.88);
    house.lineTo(s * 0.6, s * 0.88);
    // The outline runs up and around the doorway, which therefore stays transparent.
    house.lineTo(s * 0.6, s * 0.64);
    house.lineTo(s * 0.4, s * 0.64);
    house.lineTo(s * 0.4, s * 0.88);
    house.lineTo(s * 0.2, s * 0.88);
    house.lineTo(s * 0.2, s * 0.5);
    house.lineTo(s * 0.08, s * 0.5);
    house.closeSubpath();
    p.fillPath(house, Qt::white);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets/images");
    // The folder is not created here, and a failed first save skips the second.
    const bool ok = appIcon(1024).save(folder + QStringLiteral("/app_icon_1024.png")) &&
                    homeGlyph(64).save(folder + QStringLiteral("/home.png"));
    return ok ? 0 : 1;
}
