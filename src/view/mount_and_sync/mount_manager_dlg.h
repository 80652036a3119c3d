#pragma once

#include "model/mount_point.h"
#include "view/components/custom_dialog.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace platform {
class MountHost;
}

// Lists the mounts the engine holds, opens a mount point in the file manager (only for the
// program's own engine, and only a folder that exists here), unmounts one or all of them
// (all after asking, and each only once nothing is left open in it or unsent from its cache;
// a refusal names the engine's reason and the list is read again) and starts a new mount
// through the mount dialog.
class MountManagerDlg : public CustomDialog
{
    Q_OBJECT
public:
    explicit MountManagerDlg(const platform::MountHost& host, QWidget* parent = nullptr);

    // Opens the manager over `context`; a click beside it closes it; returns at once.
    static MountManagerDlg* show(QWidget* context);
    using QDialog::show;

    const QList<MountPoint>& mountPoints() const { return m_mountPoints; }
    bool isLoading() const { return m_isLoading; }
    // How many listings have answered.
    int listings() const { return m_listings; }
    // Whether a row offers "Open": the engine is this machine's and the folder exists here.
    bool canOpen(const MountPoint& point) const;
    // The last alert the manager opened, while it is shown.
    CustomDialog* lastAlert() const { return m_lastAlert; }
    // The mount dialog that "New mount" opened, while it is shown.
    QDialog* mountDialog() const { return m_mountDialog; }

    QCoro::Task<void> fetchMounts();
    void openMountPoint(const MountPoint& point);
    QCoro::Task<void> unmount(MountPoint point);
    QCoro::Task<void> unmountAll();
    QCoro::Task<void> handleNewMount();

signals:
    void listed();
    void actionFinished();

private:
    void rebuildList();
    CustomDialog* alert(const QString& title, const QString& text);

    const platform::MountHost& m_host;
    QList<MountPoint> m_mountPoints;
    bool m_isLoading = true;
    int m_listings = 0;
    QStackedWidget* m_area = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QPointer<CustomDialog> m_lastAlert;
    QPointer<QDialog> m_mountDialog;
};
