#pragma once

#include "model/cut_copy_paste.h"

#include <QColor>
#include <QIcon>
#include <QWidget>

// Paints the spinner's arc into a rectangle (for rows that draw their own).
void paintSpinnerArc(class QPainter& painter, const QRectF& rect, qreal lineWidth, const QColor& color,
                     int angle);

// The icon of a context menu entry, drawn in `color`.
QIcon menuActionIcon(MenuAction action, const QColor& color, int size = 24, qreal devicePixelRatio = 1.0);
