#pragma once

#include "model/mount_options.h"
#include "model/mount_point.h"
#include "model/mount_request.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

class ViewRef;

namespace platform {
class MountHost;
}

// How a mount ended.
enum class MountOutcome {
    mounted,
    failed,         // the engine refused the mount or could not be reached
    targetNotEmpty, // the mount folder holds entries and the user did not allow that
};

// What an unmount would cut short in the mounts it takes away.
struct MountActivity
{
    int unsent = 0;      // files written and not yet sent, over every mount the engine could tell of
    int open = 0;        // files that programs of this machine still hold open in the mount folders
    QStringList unknown; // mounted locations ("Fs") for which the engine cannot tell what is unsent
    QStringList busy;    // mounted locations with something open or unsent
    // While files are unsent: the names the engine gives of them (none where it cannot tell),
    // and the engine's last transfer error, which tells why they do not arrive.
    QStringList unsentNames;
    QString uploadError;

    int left() const { return unsent + open; }
};

enum class UnmountOutcome {
    unmounted,
    failed,    // the engine refused or could not be reached
    cancelled, // the user gave up the wait, or did not accept a risk
};

struct UnmountResult
{
    UnmountOutcome outcome = UnmountOutcome::failed;
    QString reason; // the engine's words for a refusal; empty when it gave none
};

// How an unmount waits, with the user, for what is still under way in the mounts it takes away.
// The unmount holds it until it ends; an implementation whose view went away says cancelled.
class UnmountWait
{
public:
    virtual ~UnmountWait() = default;
    // Before everything goes at once: whether to go on. `unknown` are the locations for which the
    // engine cannot tell what is unsent.
    virtual QCoro::Task<bool> confirmUnmountAll(QStringList unknown) = 0;
    // The engine cannot tell what is unsent for `unknown`: whether to unmount all the same.
    virtual QCoro::Task<bool> proceedWithoutKnowing(QStringList unknown) = 0;
    // Something is still open or unsent: shows how much, opening the wait the first time.
    virtual void showLeft(MountActivity left) = 0;
    // Whether the user gave the wait up.
    virtual bool cancelled() const = 0;
    // Whether the user chose to unmount without waiting any longer for what is unsent.
    virtual bool unmountAnyway() const { return false; }
    // The wait is over: closes what `showLeft` opened.
    virtual void close() = 0;
};

// Holds the mount defaults of the selected engine, from which every mount dialog starts, and
// runs the mount requests of the dialogs.
class MountController
{
public:
    static MountController& instance();

    // Reloads the mount defaults from the engine; the previous ones stay when the engine
    // has none. Raises std::runtime_error when the engine's answer cannot be read (the
    // previous defaults stay then too). An answer that arrives after another engine was
    // selected is dropped: defaults belong to the engine they came from.
    QCoro::Task<void> init();
    QCoro::Task<void> fetchMountOptions();

    bool hasMountOptions() const { return m_mountOptions.has_value(); }
    // The held defaults; raises std::logic_error while none were fetched yet.
    const MountOptions& mountOptions() const;
    // The address of the engine the held defaults came from; empty while none are held.
    const QString& optionsSource() const { return m_source; }
    // A dialog's own copy of the defaults of the selected engine, or of the built-in
    // defaults while that engine has given none.
    MountOptions optionsForSelectedConnection() const;

    // Mounts: on a folder it first checks that the folder is empty or new (unless the user
    // allowed a non-empty one) and, where asked, makes it; then posts the mount.
    QCoro::Task<MountOutcome> mount(MountRequest request, const ViewRef* ref);
    // Whether the folder holds entries: false for a folder that does not exist or cannot be
    // listed (the engine then makes it or reports the mount's failure).
    static QCoro::Task<bool> folderHoldsEntries(QString root, QString path);

    // Unmounts once nothing is left open or unsent in the mount: while something is, `wait` shows
    // it and the unmount follows when it is done, unless the user cancels. Where the engine cannot
    // tell what is unsent, the user is asked first. A success takes the folder from the local roots.
    QCoro::Task<UnmountResult> unmount(MountPoint point, const platform::MountHost* host,
                                       std::shared_ptr<UnmountWait> wait, const ViewRef* ref);
    // The same for every mount the engine holds, after the user confirmed it.
    QCoro::Task<UnmountResult> unmountAll(const platform::MountHost* host, std::shared_ptr<UnmountWait> wait,
                                          const ViewRef* ref);

    // Asks the engine once about each mount's location (a location mounted twice is asked once,
    // those in `skipped` not at all) and, when the engine runs on this machine, counts the files
    // held open in the mount folders.
    static QCoro::Task<MountActivity> activity(QList<MountPoint> points, const platform::MountHost* host,
                                               QStringList skipped = {});

    // What a mount shows as mounted: the location the user chose when this program made it (the
    // engine lists an alias remote's mount by the folder it resolves to), else the engine's "Fs".
    QString chosenFs(const MountPoint& point) const;
    // Whether `point` mounts the remote `remoteName` (without ":") or a folder of it.
    bool mounts(const MountPoint& point, const QString& remoteName) const;

    static constexpr std::chrono::milliseconds kPollInterval{500};

private:
    // Waits until nothing is left in `points`; false when the user cancelled.
    static QCoro::Task<bool> waitUntilIdle(QList<MountPoint> points, const platform::MountHost* host,
                                           std::shared_ptr<UnmountWait> wait, QStringList accepted);

    friend class Services;
    MountController() = default;
    std::optional<MountOptions> m_mountOptions;
    QString m_source;
    QHash<QString, QString> m_chosenFs; // by mount point, for the mounts made here
};
