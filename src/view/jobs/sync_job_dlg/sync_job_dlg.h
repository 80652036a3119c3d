#pragma once

#include "model/sync_items_info.h"

#include <functional>
#include <optional>

class QWidget;
class CustomDialog;

enum class SyncJobDlgType { add, edit, standalone };

// The sync-job dialog: a modal dialog that a click outside closes; returns at once.
class SyncJobDlg
{
public:
    struct Start
    {
        SyncInfo source;
        SyncInfo destination;
    };
    // Where a one-off sync starts: the source from the panel `tabIndex`, the destination from
    // the next panel shown; remote names lose a trailing ":".
    static Start standaloneStart(int tabIndex);

    static CustomDialog* show(QWidget* context, SyncJobDlgType dlgType = SyncJobDlgType::add,
                              std::function<void()> refreshJobs = {}, int tabIndex = 0);
};
