#pragma once

#include "model/theme_style.h"

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <functional>

class QAbstractButton;
class QPainter;
class QWidget;

// What a component calls when it is tapped; an empty action means "none".
using Action = std::function<void()>;

namespace components {

// Calls `onChange` on `receiver` whenever the theme in use changes (the connection ends with
// the receiver).
void watchTheme(QWidget* receiver, std::function<void()> onChange);

// The icon drawn at `size` x `size` in one colour (its alpha kept), for the device pixel ratio.
QPixmap tintedIcon(const QIcon& icon, int size, const QColor& color, qreal devicePixelRatio);

// The black close icon at `size` x `size`.
QPixmap closeIcon(int size, qreal devicePixelRatio);

// Gives `button` the close mark of a dialog's title row: the close icon at `size` in the theme's
// text colour (black would be lost on the dark theme's grey), following theme changes.
void setCloseMark(QAbstractButton* button, int size);

// A rectangle path with a radius per corner (0 for a square corner).
QPainterPath roundedRectPath(const QRectF& rect, qreal topLeft, qreal topRight, qreal bottomRight,
                             qreal bottomLeft);

// Whether `widget` shows its focus mark: it has the focus, and the focus came there by the keyboard
// (Tab), as the platform's own controls show it.
bool showsFocusMark(const QWidget* widget);

// The focus mark of a shared button: a 2 px ring just inside `box` (rounded by `radius`), in the
// theme's focus colour, or in on surface where that colour would not stand out from `fill`.
void drawFocusMark(QPainter& painter, const QRectF& box, qreal radius, const QColor& fill);

// The colour of the panels inside a dialog (surface bright over the dialog's surface), what the
// texts and marks on them stand on.
QColor panelColor();

// `text` as a button or check box shows it: a "&" of the text is a character, not the mark of
// a keyboard shortcut ("Drag & Drop").
QString plainButtonText(QString text);

} // namespace components
