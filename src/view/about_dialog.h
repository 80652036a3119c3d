#pragma once

class QWidget;
class ModalBarrierDialog;

// The program's about dialog: its version, the maker's notice, and the notices on the rclone
// engine (with its MIT licence) and on the toolkit. Each closes with Close or a click outside.
class VelloramAboutDialog
{
public:
    static ModalBarrierDialog* showAboutDialog(QWidget* context);

    static ModalBarrierDialog* buildAboutRcloneDialog(QWidget* context);
    static ModalBarrierDialog* buildAboutToolkitDialog(QWidget* context);
};
