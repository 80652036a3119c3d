#pragma once

class QWidget;
class CustomDialog;

// The folder compare window: opens with empty fields and returns at once; a click outside does
// not close it.
class SyncFolderCompareDlg
{
public:
    static CustomDialog* show(QWidget* context);
};
