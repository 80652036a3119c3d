#pragma once

#include "model/remote_item.h"

#include <QList>
#include <QPixmap>
#include <QString>

class QPushButton;
class QToolButton;
class QWidget;

// Pieces the mount dialogs share.
namespace mountview {

// A dialog title with a close icon (named "dialogCloseButton") at its right.
QWidget* titleRow(const QString& title);
// A flat text button (dialog actions and row buttons).
QPushButton* textButton(const QString& text, const QString& objectName = {});

// The icon of a remote at `size`: that of the remote item of that name in `remotes`, the
// local-disk icon when none has that name, a question mark in `markColor` when the remote's
// kind has no icon.
QPixmap remoteIcon(const QString& remoteName, const QList<RemoteItem>& remotes, int size,
                   const QColor& markColor);

} // namespace mountview
