#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;
class CustomDialog;

// The create-or-edit-remote wizard; a click outside closes it; returns at once. Runs
// `onNewRemoteAdded` after the wizard saved a remote.
class RemoteConfigDialog
{
public:
    static CustomDialog* show(QWidget* context, const QString& title,
                              std::optional<QString> editRemoteName = std::nullopt,
                              std::function<void()> onNewRemoteAdded = {});
};

class RemoteManagerDialog
{
public:
    static CustomDialog* show(QWidget* context);
};
