#pragma once

#include "controller/mount_controller.h"
#include "view/components/custom_dialog.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class QLabel;
class QPushButton;

// Shown while files are still open in mounts or on their way to the remotes: how many are left,
// and a button that cancels the unmount. While the engine reports an error sending them, it shows
// that error and offers to unmount anyway, naming what will not arrive. It only shows what the
// unmount's wait tells it.
class UnsentWritesDlg : public CustomDialog
{
    Q_OBJECT
public:
    UnsentWritesDlg(const QString& title, MountActivity left, QWidget* parent);

    void showLeft(MountActivity left);

signals:
    void unmountAnywayPressed();

private:
    QLabel* m_messageLabel = nullptr;
    QLabel* m_locationsLabel = nullptr;
    QLabel* m_openLabel = nullptr;
    QLabel* m_leftLabel = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_lostLabel = nullptr;
    QPushButton* m_anywayButton = nullptr;
};

// The unmount's wait as the mount manager shows it: its questions over `parent`, and the
// dialog above while something is left. A wait whose `parent` went away counts as cancelled.
std::shared_ptr<UnmountWait> unmountWaitIn(QWidget* parent, QString title);
