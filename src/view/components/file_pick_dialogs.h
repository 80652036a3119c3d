#pragma once

#include "controller/file_operation.h"

#include <QPointer>
#include <QWidget>
#include <functional>

// The platform's file and folder pick dialogs for the file operations' uploads and
// downloads. Each opens window-modal over the window that `parent` gives (none: application
// modal) and is awaited through its `finished` signal, without an event loop of its own.
class FileDialogPickers : public FilePickDialogs
{
public:
    explicit FileDialogPickers(std::function<QWidget*()> parent = {}) : m_parent(std::move(parent)) {}

    QCoro::Task<QStringList> pickFiles(QString title, QString startFolder) override;
    QCoro::Task<QString> pickFolder(QString startFolder) override;

private:
    std::function<QWidget*()> m_parent;
};
