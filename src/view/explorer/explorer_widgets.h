#pragma once

#include <QColor>
#include <QWidget>

// Paints the spinner's arc into a rectangle (for rows that draw their own).
void paintSpinnerArc(class QPainter& painter, const QRectF& rect, qreal lineWidth, const QColor& color,
                     int angle);
