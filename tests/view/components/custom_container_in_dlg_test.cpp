/*
 * Compares the panel's painting, pixel for pixel, with a rounded rectangle of radius 10 drawn
 * directly. That reference is drawn once for each size, then clipped to each part under test.
 */
#include "theme_fixture.h"
#include "view/components/custom_container_in_dlg.h"

#include <QImage>
#include <QPainter>

// The panel looks the same however it is painted: as a whole, or a band of it at a time as a
// list inside it scrolls.
TEST_F(ComponentTest, ContainerPaintsOneSmoothRoundedPanelInEveryPartOfIt)
{
    // A height of 20 is exactly twice the radius; 7 is less, so there the corners have no room for
    // their full radius.
    for (const QSize size : {QSize(1200, 520), QSize(360, 90), QSize(80, 21), QSize(80, 20), QSize(60, 7)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        CustomContainerInDlg panel(nullptr, size.width(), size.height());
        panel.resize(size);
        QImage expected(size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(colors().surfaceBright);
            p.drawRoundedRect(QRect(QPoint(), size), 10, 10);
        }
        const QRect whole(QPoint(), size);
        for (const QRegion& part :
             {QRegion(whole), QRegion(0, size.height() / 3, size.width(), size.height() / 3),
              QRegion(0, 0, size.width(), 5), QRegion(0, size.height() - 12, 30, 12)}) {
            QImage shot(size, QImage::Format_ARGB32_Premultiplied);
            shot.fill(Qt::transparent);
            // The offset puts the part back at its own place in the picture. Only DrawChildren is
            // passed, so no window background fills the corners, which have to stay transparent.
            panel.render(&shot, part.boundingRect().topLeft(), part, QWidget::DrawChildren);
            QImage wanted(size, QImage::Format_ARGB32_Premultiplied);
            wanted.fill(Qt::transparent);
            {
                QPainter p(&wanted);
                p.setClipRegion(part);
                p.drawImage(0, 0, expected);
            }
            EXPECT_EQ(shot, wanted) << "part at " << part.boundingRect().y();
        }
    }
}
