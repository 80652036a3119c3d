#pragma once

#include "model/sync_items_info.h"

class QWidget;
class CustomDialog;

// The mount dialog: records "show_mount_dialog", starts from what panel `panelIndex` shows;
// a click outside closes it; returns at once.
class MountDialog
{
public:
    // The remote to mount (a trailing ":" removed) and its folder (with a leading "/").
    static SyncInfo startFrom(int panelIndex);
    static CustomDialog* show(QWidget* context, int panelIndex);
};

// The remote and mount managers: a click outside closes them; they return at once.
class MountManagerDlg
{
public:
    static CustomDialog* show(QWidget* context);
};
