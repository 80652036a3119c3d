#include "controller/mount_controller.h"

#include "controller/api.h"
#include "controller/fetch_child_file_items.h"
#include "model/job_state_log_item.h"
#include "util/dprint.h"
#include "util/rclone_path.h"
#include "util/service_slot.h"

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

QCoro::Task<UnsentWrites> MountController::unsentWrites(QStringList locations)
{
    locations.removeDuplicates();
    UnsentWrites writes;
    for (const QString& location : std::as_const(locations)) {
        const std::optional<PendingUploads> pending = co_await API::fetchPendingUploads(location);
        if (pending)
            writes.count += pending->count();
        else
            writes.unknown << location;
    }
    co_return writes;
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
        co_return mounted ? MountOutcome::mounted : MountOutcome::failed;
    } catch (const std::exception& error) {
        appLogDebug(QStringLiteral("mount - An error occurred: ") + QString::fromUtf8(error.what()));
        co_return MountOutcome::failed;
    }
}
