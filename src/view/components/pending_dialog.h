#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QWidget;
class CustomDialog;

// The frame that a dialog of a later part of the program opens with until its own content
// arrives: its title, the values it starts from, and Close. A click outside closes it unless
// `closeOnOutsideClick` is false.
CustomDialog* showPendingDialog(QWidget* context, const QString& objectName, const QString& title,
                                const QList<QPair<QString, QString>>& startValues, bool closeOnOutsideClick = true);
