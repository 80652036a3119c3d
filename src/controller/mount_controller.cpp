#include "controller/mount_controller.h"

#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/fetch_child_file_items.h"
#include "model/job_state_log_item.h"
#include "model/sync_items_info.h"
#include "platform/mount_host.h"
#include "util/dprint.h"
#include "util/rclone_path.h"
#include "util/service_slot.h"

#include <QCoroTimer>
#include <QJsonArray>

#include <stdexcept>

namespace {
FileItemPtr folderItem(const QString& root, const QString& path)
{
    auto item = std::make_shared<FileItem>();
    item->IsDir = true;
    item->Name = path.isEmpty() ? root : path.section(QLatin1Char('/'), -1);
    item->Path = path;
    item->Size = -1;
    item->Remote = root;
    return item;
}

// The names of the files that the cache of `fs` still has to send ("vfs/queue"); no value where
// the engine cannot tell (engines before that command).
QCoro::Task<std::optional<QStringList>> fetchUnsentNames(QString fs)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("fs"), fs);
    ApiCall call;
    call.endpoint = QStringLiteral("vfs/queue");
    call.body = body.toJson();
    call.operation = QStringLiteral("fetchUnsentNames");
    call.failText = QStringLiteral("Failed to read the upload queue of ") + fs;
    call.logErrorsAtDebug = true;
    call.timeoutMs = 10000;
    co_return co_await API::request<std::optional<QStringList>>(
        call, std::nullopt,
        [](const ApiReply& reply, QString* error) -> std::optional<std::optional<QStringList>> {
            const QJsonValue queue = reply.json.value(QStringLiteral("queue"));
            if (!queue.isArray()) {
                *error = QStringLiteral("TypeError: no upload queue");
                return std::nullopt;
            }
            QStringList names;
            for (const QJsonValue& entry : queue.toArray())
                if (const QString name = entry.toObject().value(QStringLiteral("name")).toString();
                    !name.isEmpty())
                    names << name;
            return names;
        });
}

// The engine's last transfer error over all its transfers ("core/stats", "lastError"): where a
// mount's failing uploads show. Empty when there is none or it cannot be read.
QCoro::Task<QString> fetchLastTransferError()
{
    ApiCall call;
    call.endpoint = QStringLiteral("core/stats");
    call.operation = QStringLiteral("fetchLastTransferError");
    call.failText = QStringLiteral("Failed to fetch stats");
    call.logErrorsAtDebug = true;
    call.timeoutMs = 10000;
    co_return co_await API::request<QString>(
        call, QString(), [](const ApiReply& reply, QString*) -> std::optional<QString> {
            return reply.json.value(QStringLiteral("lastError")).toString();
        });
}

} // namespace

MountController& MountController::instance()
{
    return ServiceSlot<MountController>::get();
}

QCoro::Task<void> MountController::init()
{
    co_await fetchMountOptions();
}

QCoro::Task<void> MountController::fetchMountOptions()
{
    const QString source = API::serverURL();
    const QJsonObject answer = co_await API::fetchMountOptions();
    if (answer.isEmpty())
        co_return;
    if (API::serverURL() != source) {
        appLogDebug(QStringLiteral("fetchMountOptions - dropped the answer of ") + source +
                    QStringLiteral(", which is no longer the selected engine"));
        co_return;
    }
    QString error;
    std::optional<MountOptions> options = MountOptions::fromJson(answer, &error);
    if (!options) {
        // The selection flow does not wait for this; the log keeps the reason.
        appLogError(QStringLiteral("fetchMountOptions - Error: ") + error);
        throw std::runtime_error(("Cannot read the engine's mount options: " + error).toStdString());
    }
    m_mountOptions = std::move(options);
    m_source = source;
}

const MountOptions& MountController::mountOptions() const
{
    if (!m_mountOptions)
        throw std::logic_error("The mount options have not been fetched yet");
    return *m_mountOptions;
}

MountOptions MountController::optionsForSelectedConnection() const
{
    if (m_mountOptions && !m_source.isEmpty() && m_source == API::serverURL())
        return MountOptions::copy(*m_mountOptions);
    return MountOptions::builtInDefaults();
}

QCoro::Task<bool> MountController::folderHoldsEntries(QString root, QString path)
{
    // The parent is listed first: a folder that does not exist yet (the usual case) is then
    // known at once instead of after the listing's retries.
    if (!path.isEmpty()) {
        const QString parentPath =
            path.contains(QLatin1Char('/')) ? path.section(QLatin1Char('/'), 0, -2) : QString();
        const QString name = path.section(QLatin1Char('/'), -1);
        const FileListing siblings = co_await fetchChildFileItems(folderItem(root, parentPath), false);
        if (siblings.failed)
            co_return false;
        bool isFolder = false;
        for (const FileItemPtr& item : siblings.items)
            isFolder |= item->Name == name && item->IsDir;
        if (!isFolder)
            co_return false;
    }
    const FileListing children = co_await fetchChildFileItems(folderItem(root, path), false);
    co_return !children.failed && !children.items.isEmpty();
}

QCoro::Task<MountActivity> MountController::activity(QList<MountPoint> points,
                                                     const platform::MountHost* host, QStringList skipped)
{
    MountActivity activity;
    // The mount folders are on this machine when the engine is: the program's own, or one
    // reached on loopback.
    const std::shared_ptr<ConnectionInfo> connection = connectionControllerProvider().selectedConnection();
    const bool onThisMachine = host && ((connection && connection->isInternal) || API::targetsLoopback());
    QStringList asked;
    const auto busy = [&](const QString& location) {
        if (!activity.busy.contains(location))
            activity.busy << location;
    };
    for (const MountPoint& point : std::as_const(points)) {
        const int open = onThisMachine ? host->openFilesUnder(point.mountPoint).value_or(0) : 0;
        activity.open += open;
        if (open > 0)
            busy(point.fs);
        if (asked.contains(point.fs) || skipped.contains(point.fs))
            continue;
        asked << point.fs;
        const std::optional<PendingUploads> pending = co_await API::fetchPendingUploads(point.fs);
        if (!pending) {
            activity.unknown << point.fs;
            continue;
        }
        activity.unsent += pending->count();
        if (pending->count() > 0) {
            busy(point.fs);
            if (const std::optional<QStringList> names = co_await fetchUnsentNames(point.fs))
                activity.unsentNames << *names;
        }
    }
    // A file the engine cannot send is retried for ever: its error says why the wait lasts.
    if (activity.unsent > 0)
        activity.uploadError = co_await fetchLastTransferError();
    co_return activity;
}

QCoro::Task<bool> MountController::waitUntilIdle(QList<MountPoint> points, const platform::MountHost* host,
                                                 std::shared_ptr<UnmountWait> wait, QStringList accepted)
{
    bool shown = false;
    const auto over = [&](bool goOn) {
        if (shown)
            wait->close();
        shown = false;
        return goOn;
    };
    for (;;) {
        const MountActivity now = co_await activity(points, host, accepted);
        if (wait->cancelled())
            co_return over(false);
        if (!now.unknown.isEmpty()) {
            over(true);
            if (!co_await wait->proceedWithoutKnowing(now.unknown) || wait->cancelled())
                co_return false;
            accepted << now.unknown;
            continue; // what the others still hold is asked afresh
        }
        if (now.left() == 0)
            co_return over(true);
        wait->showLeft(now);
        shown = true;
        co_await QCoro::sleepFor(kPollInterval);
        if (wait->cancelled())
            co_return over(false);
        if (wait->unmountAnyway())
            co_return over(true);
    }
}

QCoro::Task<UnmountResult> MountController::unmount(MountPoint point, const platform::MountHost* host,
                                                    std::shared_ptr<UnmountWait> wait, const ViewRef* ref)
{
    // A file still open in the mount makes the unmount fail, and what the cache has not sent
    // would be lost with the mount: both are waited for.
    QList<MountPoint> points{point};
    if (!co_await waitUntilIdle(std::move(points), host, wait, QStringList()))
        co_return UnmountResult{UnmountOutcome::cancelled, {}};
    UnmountResult result;
    const bool done = co_await API::unmount(point.mountPoint, ref, &result.reason);
    result.outcome = done ? UnmountOutcome::unmounted : UnmountOutcome::failed;
    if (done) {
        SyncItemsInfo::instance().removeMountedRoot(point.mountPoint);
        m_chosenFs.remove(point.mountPoint);
    }
    co_return result;
}

QCoro::Task<UnmountResult> MountController::unmountAll(const platform::MountHost* host,
                                                       std::shared_ptr<UnmountWait> wait, const ViewRef* ref)
{
    // Every mount the engine holds now, also those made since the manager last listed them.
    const QList<MountPoint> points = co_await API::fetchMountList();
    const MountActivity first = co_await activity(points, host);
    if (!co_await wait->confirmUnmountAll(first.unknown) || wait->cancelled())
        co_return UnmountResult{UnmountOutcome::cancelled, {}};
    // The risk of the locations named in the question is accepted already.
    if (!co_await waitUntilIdle(points, host, wait, first.unknown))
        co_return UnmountResult{UnmountOutcome::cancelled, {}};
    UnmountResult result;
    const bool done = co_await API::unmountAllActiveMounts(ref, &result.reason);
    result.outcome = done ? UnmountOutcome::unmounted : UnmountOutcome::failed;
    if (done) {
        SyncItemsInfo::instance().removeMountedRoots();
        m_chosenFs.clear();
    }
    co_return result;
}

QCoro::Task<MountOutcome> MountController::mount(MountRequest request, const ViewRef* ref)
{
    if (request.onFolder && !request.allowNonEmpty) {
        const bool holdsEntries = co_await folderHoldsEntries(request.folderRoot, request.folderPath);
        if (holdsEntries) {
            appLogInfo(QStringLiteral("mount - refused the non-empty folder ") + request.mountPoint);
            co_return MountOutcome::targetNotEmpty;
        }
    }
    if (request.createFolder) {
        // Its outcome only reaches the job state log: the mount reports what matters.
        co_await API::createDirectoryJob(request.folderRoot, request.folderPath, JobGroupType::newFolder, ref,
                                         false);
    }
    try {
        const bool mounted = co_await API::mount(request.fs, request.mountPoint, request.mountType,
                                                 request.mountOpt, request.vfsOpt, ref);
        if (!mounted)
            co_return MountOutcome::failed;
        // Dialogs that list the local roots offer the mounted folder until it is unmounted.
        SyncItemsInfo::instance().addMountedRoot(request.mountPoint);
        m_chosenFs.insert(request.mountPoint, request.fs);
        co_return MountOutcome::mounted;
    } catch (const std::exception& error) {
        appLogDebug(QStringLiteral("mount - An error occurred: ") + QString::fromUtf8(error.what()));
        co_return MountOutcome::failed;
    }
}

QString MountController::chosenFs(const MountPoint& point) const
{
    return m_chosenFs.value(point.mountPoint, point.fs);
}

bool MountController::mounts(const MountPoint& point, const QString& remoteName) const
{
    const QString prefix = remoteName + QLatin1Char(':');
    return chosenFs(point).startsWith(prefix) || point.fs.startsWith(prefix);
}
