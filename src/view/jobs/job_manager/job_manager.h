#pragma once

class QWidget;
class CustomDialog;

// The job manager dialog: a click outside closes it; returns at once.
class JobManager
{
public:
    static CustomDialog* show(QWidget* context);
};
