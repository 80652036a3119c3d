#pragma once

#include <QPixmap>

// The small pictures of the compare window, drawn at 20 x 20 logical pixels.
enum class CompareImage {
    arrowRightCopy,
    arrowLeftCopy,
    equal,
    equalNot,
    anyError,
    findSmallest,
    findSmall,
    findLarge,
    findLargest,
    folderLower,
    folderUpper,
    folder,
};

// `on` false gives the greyed picture of a display toggle that is off.
QPixmap compareImage(CompareImage image, bool on = true, qreal devicePixelRatio = 1.0);
// The image for a mark drawn on `ground`: each of its colours a shade that stands 3 : 1 against it.
QPixmap compareImage(CompareImage image, const QColor& ground, qreal devicePixelRatio);
