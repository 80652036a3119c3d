/*
 * Builds the small widgets and pixmaps that the mount dialogs put into their own layouts. titleRow
 * and textButton return widgets without a parent, so the caller has to hand them to a layout or
 * dialog that owns them. remoteIcon keeps nothing between calls and paints its own mark when the
 * item yields no image.
 */
#include "view/mount_and_sync/mount_view_parts.h"

#include "model/theme_style.h"
#include "view/components/component_support.h"
#include "view/components/custom_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace mountview {

QWidget* titleRow(const QString& title)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CustomDialogFrame::makeTitleLabel(title), 1);
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("dialogCloseButton"));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    auto paint = [button] {
        const qreal dpr = button->devicePixelRatioF();
        button->setIcon(QIcon(components::tintedIcon(QIcon(components::closeIcon(20, dpr)), 20,
                                                     currentAppTheme().colors.onSecondary, dpr)));
    };
    // The tint is baked into the pixmap, so the icon would stay in the old colour after a theme
    // change. The same lambda therefore runs once now and is handed to watchTheme for later.
    paint();
    components::watchTheme(button, paint);
    layout->addWidget(button, 0, Qt::AlignRight | Qt::AlignTop);
    return row;
}

QPushButton* textButton(const QString& text, const QString& objectName)
{
    auto* button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setObjectName(objectName.isEmpty() ? QStringLiteral("dialogTextButton") : objectName);
    return button;
}

QPixmap remoteIcon(const QString& remoteName, const QList<RemoteItem>& remotes, int size,
                   const QColor& markColor)
{
    const RemoteItem* found = nullptr;
    for (const RemoteItem& item : remotes)
        if (item.currentRemoteName == remoteName) {
            found = &item;
            break;
        }
    const QImage image =
        found ? found->getIconImage(size) : RemoteItem(QString(), QString()).getIconImage(size);
    if (!image.isNull())
        return QPixmap::fromImage(image);
    QPixmap mark(size, size);
    // A new pixmap starts with undefined content.
    mark.fill(Qt::transparent);
    QPainter p(&mark);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font = p.font();
    // Two pixels less than the square, so 18 for a size of 20. A font's pixel size must be above
    // zero, so this path needs a size of at least 3.
    font.setPixelSize(size - 2);
    font.setBold(true);
    p.setFont(font);
    p.setPen(markColor);
    p.drawText(mark.rect(), Qt::AlignCenter, QStringLiteral("?"));
    return mark;
}

} // namespace mountview
