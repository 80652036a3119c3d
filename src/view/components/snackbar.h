#pragma once

#include <QString>

class QWidget;

// A short notice with a title and a message at the bottom of the window that `context` belongs
// to; it goes by itself after a few seconds or when clicked. Returns the notice (owned by the
// window).
QWidget* showSnackbar(QWidget* context, const QString& title, const QString& message);
