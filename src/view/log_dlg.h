#pragma once

class QWidget;
class CustomDialog;

// The "Application Log" dialog over the current screen: the application log, following new
// entries, and a Close button. Returns at once.
CustomDialog* openLogView(QWidget* context);
