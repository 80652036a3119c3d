#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

// The icon of a remote or a local root, by the name a job or a panel stores: the remote's own
// icon from the remote list, the disk's for a local root, a null image for any other name.
QImage remoteIconImage(const QString& name, int size);

// The same as a pixmap, with the grey question mark for an empty or unknown name.
QPixmap remoteIconPixmap(const QString& name, int size);
