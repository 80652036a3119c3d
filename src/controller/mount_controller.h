#pragma once

#include "model/mount_options.h"
#include "model/mount_point.h"
#include "model/mount_request.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class ViewRef;

// How a mount ended.
enum class MountOutcome {
    mounted,
    failed,         // the engine refused the mount or could not be reached
    targetNotEmpty, // the mount folder holds entries and the user did not allow that
};

// What the engine's caches still have to send to the remotes of some mounts.
struct UnsentWrites
{
    int count = 0;       // files written and not yet sent, over every mount that could tell
    QStringList unknown; // mounted locations ("Fs") for which the engine cannot tell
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

    // Asks the engine once about each mounted location (a mount listing's "Fs"; a location
    // mounted twice is asked once).
    static QCoro::Task<UnsentWrites> unsentWrites(QStringList locations);

private:
    friend class Services;
    MountController() = default;
    std::optional<MountOptions> m_mountOptions;
    QString m_source;
};

