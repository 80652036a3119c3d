#pragma once

#include "util/text_span.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QDialog;
class QWidget;
class CustomDialog;

// The standard dialogs. None of them runs an event loop of its own: each opens and returns;
// `showConfirmDialog` is awaited.

// A title, a message and one button that runs `onPressedCallback` (when given) and closes.
// A click outside closes it without running the callback.
CustomDialog* showAlertDialog(const QString& buttonText, const QString& message, QWidget* context,
                              const QString& title, std::function<void()> onPressedCallback = {});

// A busy indicator beside "Connecting..." that a click outside does not close; the caller
// closes it when its work is done.
CustomDialog* showLoadingDialog(QWidget* context);

// Asks on the main window whatever part of the program asks: true for the proceed button,
// false for the close icon or a click outside.
QCoro::Task<bool> showConfirmDialog(QString message, std::optional<QString> title = std::nullopt,
                                    std::optional<QString> proceedButtonText = std::nullopt,
                                    bool showCloseButton = true);

// Opens `dialog` and waits until it closes, without an event loop of its own: its result code,
// or Rejected when it went away unanswered (its parent closed). Every dialog whose answer is
// awaited goes through here: the dialog is deleted once the answer has arrived, later, so the
// caller can still read it right after the await. (A dialog deleted on close would take the
// queued answer with it, and the wait would never end.)
QCoro::Task<int> openAndAwait(QDialog* dialog);

// "Notice" with the spans as one rich text and an OK button.
CustomDialog* showRichTextDialog(QWidget* context, const QList<TextSpan>& spans);

// The widget on which dialogs without a view of their own open (the main page's frame).
QWidget* scaffoldContext();
void setScaffoldContext(QWidget* widget);
