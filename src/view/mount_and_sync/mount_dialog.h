#pragma once

#include "model/mount_options.h"
#include "model/mount_request.h"
#include "model/remote_item.h"
#include "model/sync_items_info.h"
#include "view/components/custom_dialog.h"
// Callers that open the mount manager include this header for it too.
#include "view/mount_and_sync/mount_manager_dlg.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <optional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace platform {
class MountHost;
}

// Mounts one folder of a remote on the engine's host: on a drive letter or a new folder
// below a local folder (Windows host), or on a new folder below a path (any other host).
// Every choice that depends on the system follows the engine's host. Closes with Accepted
// after a successful mount; Cancel, the close icon or a click beside it close it without a
// result.
class MountDialog : public CustomDialog
{
    Q_OBJECT
public:
    // `panelIndex` is the explorer panel whose folder is preset; -1 presets nothing. `host`
    // checks the mount driver and lists the drives; it must outlive the dialog.
    MountDialog(int panelIndex, const platform::MountHost& host, QWidget* parent = nullptr);

    // Records "show_mount_dialog" and opens the dialog over `context`; a click beside it
    // closes it; returns at once.
    static MountDialog* show(QWidget* context, int panelIndex);
    using QDialog::show;

    // The remote to mount (a trailing ":" removed) and its folder (with a leading "/") that
    // panel `panelIndex` gives.
    static SyncInfo startFrom(int panelIndex);

    // ---- State, as the screen shows it ----
    const std::optional<QString>& selectedRemote() const { return m_selectedRemote; }
    const std::optional<QString>& selectedTarget() const { return m_selectedTarget; }
    bool mountToLocalPath() const { return m_mountToLocalPath; }
    QString remotePath() const;
    QString targetPath() const;
    QString folderName() const;
    const QStringList& remoteNames() const { return m_remoteNames; }
    const QStringList& driveLetters() const { return m_driveLetters; }
    const QStringList& localDriveRoots() const { return m_localDriveRoots; }
    MountOptions& mountOptions() { return m_mountOptions; }
    bool showAdvanced() const { return m_showAdvanced; }
    bool allowNonEmpty() const { return m_allowNonEmpty; }
    // Whether the preset and the driver check have run, and the drive list has answered
    // (Windows host).
    bool presetDone() const { return m_presetDone; }
    bool drivesLoaded() const { return m_drivesLoaded; }
    // The driver alert, while it is shown.
    CustomDialog* driverAlert() const { return m_driverAlert; }
    // The last alert the Mount button opened over this dialog, while it is shown.
    CustomDialog* mountAlert() const { return m_mountAlert; }

    // The texts of the advanced block's hints.
    QString sizeHintText() const;
    QString timeHintText(const QString& text) const;

    // ---- What the controls do ----
    void selectRemote(const QString& name);
    void setMountToLocalPath(bool on);
    void setShowAdvanced(bool shown);
    // Opens the folder picker for the "Mount" field (on the chosen remote) or the "Target"
    // field (on the chosen drive root, or "/"); does nothing without a root.
    void showBrowseFolderDialog(const QString& field);
    // The Mount button.
    QCoro::Task<void> mountRemote();
    // The request the dialog would send, or no value after showing why it cannot.
    std::optional<MountRequest> buildRequest();

signals:
    void mountFinished(bool mounted);
    void browseDialogOpened(QDialog* dialog);

private:
    void buildScreen();
    void applyTheme();
    void buildAdvanced(QWidget* block);
    void refreshTarget();
    void refreshRemoteChoices();
    // A local folder root ("/", "C:/" or a root of the explorer) rather than a remote.
    static bool isLocalRoot(const QString& name);
    void refreshFolderNameMark();
    void refreshHints();
    void preset();
    void checkMountDriver();
    QCoro::Task<void> searchLocalDrives();
    CustomDialog* alert(const QString& title, const QString& text);
    QString fieldLabel(MountNumberField field) const;

    const platform::MountHost& m_host;
    int m_panelIndex = -1;
    bool m_windowsHost = false;
    bool m_macHost = false;
    bool m_linuxHost = false;
    bool m_embedded = false;

    std::optional<QString> m_selectedRemote;
    std::optional<QString> m_selectedTarget;
    bool m_mountToLocalPath = false;
    QStringList m_remoteNames;
    QList<RemoteItem> m_remoteItems;
    bool m_showAdvanced = false;
    bool m_allowNonEmpty = false;
    QStringList m_localDriveRoots;
    QStringList m_driveLetters;
    SyncInfo m_localSyncInfo;
    MountOptions m_mountOptions;
    bool m_listKnownAtOpen = false; // the remote list had been read when the dialog opened
    bool m_presetDone = false;
    bool m_drivesLoaded = false;
    bool m_mounting = false;

    QComboBox* m_remoteBox = nullptr;
    QLineEdit* m_remotePathEdit = nullptr;
    QComboBox* m_targetBox = nullptr;
    QLineEdit* m_targetPathEdit = nullptr;
    QPushButton* m_targetBrowse = nullptr;
    QLineEdit* m_folderNameEdit = nullptr;
    QLabel* m_folderNameMark = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_localPathRow = nullptr;
    QCheckBox* m_localPathCheck = nullptr;
    QPushButton* m_advancedToggle = nullptr;
    QWidget* m_advancedBlock = nullptr;
    QCheckBox* m_allowNonEmptyCheck = nullptr;
    QLabel* m_sizeHint = nullptr;
    QLabel* m_ageHint = nullptr;
    QLabel* m_dirCacheHint = nullptr;
    QPushButton* m_mountButton = nullptr;
    QPointer<CustomDialog> m_driverAlert;
    QPointer<CustomDialog> m_mountAlert;
};
