#include "controller/file_operation.h"

#include "controller/api.h"
#include "controller/fetchremotelist.h"
#include "controller/location_resolver.h"
#include "controller/provider/job_state_log_provider.h"
#include "controller/provider/job_status_provider.h"
#include "controller/settings_controller.h"
#include "l10n/app_localizations.h"
#include "util/alert_provider.h"
#include "util/dprint.h"
#include "util/rclone_path.h"
#include "util/when_all.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

std::shared_ptr<FilePickDialogs>& pickDialogsSlot()
{
    static std::shared_ptr<FilePickDialogs> dialogs;
    return dialogs;
}

std::shared_ptr<WriteQuestion>& writeQuestionSlot()
{
    static std::shared_ptr<WriteQuestion> question;
    return question;
}

// A file or folder of the local disk as the explorer lists it: its drive ("D:/") or "/" as the
// remote and the path below it.
FileItemPtr localItem(QString path, bool isDir)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    auto item = std::make_shared<FileItem>();
    item->IsDir = isDir;
    const bool drive = path.size() >= 3 && path[1] == QLatin1Char(':') && path[2] == QLatin1Char('/');
    item->Remote = drive ? path.left(3) : QStringLiteral("/");
    item->Path = drive ? path.mid(3) : path.mid(path.startsWith(QLatin1Char('/')) ? 1 : 0);
    if (item->Path.endsWith(QLatin1Char('/')))
        item->Path.chop(1);
    item->Name = item->Path.section(QLatin1Char('/'), -1);
    return item;
}

// Asks before `items` land on entries of their names in `target`; `asked` are the items as the
// question sees them, `sent` what each of them stands for. The items the user let through.
QCoro::Task<QList<FileItemPtr>> letThrough(QList<FileItemPtr> asked, QList<FileItemPtr> sent,
                                           FileItemPtr target, const char* operation)
{
    const std::shared_ptr<WriteQuestion> question = writeQuestionSlot();
    if (!question) {
        appLogWarning(QLatin1String(operation) + QStringLiteral(": nothing to ask before replacing"));
        co_return {};
    }
    QHash<const FileItem*, FileItemPtr> standsFor;
    for (qsizetype i = 0; i < asked.size(); ++i)
        standsFor.insert(asked[i].get(), sent[i]);
    const QList<FileItemPtr> chosen = co_await question->itemsToWrite(asked, std::move(target));
    QList<FileItemPtr> out;
    for (const FileItemPtr& item : chosen)
        if (const FileItemPtr original = standsFor.value(item.get()))
            out.append(original);
    co_return out;
}

QString remoteOf(const FileItem& item)
{
    return item.Remote.value_or(QString());
}

// An item as a failure names it: its remote and path, as the explorer shows where it is.
QString itemNameIn(const FileItem& item)
{
    const QString remote = remoteOf(item);
    if (remote.isEmpty() || isLocalFs(remote))
        return item.Path;
    return (remote.endsWith(QLatin1Char(':')) ? remote : remote + QLatin1Char(':')) + item.Path;
}

QString parentPathOf(const FileItem& item)
{
    return item.Parent ? item.Parent->Path : QString();
}

// The settings the upload and download read; their defaults while no store is open.
SettingsState currentSettings()
{
    if (!sharedPreferencesProvider())
        return SettingsState{};
    return settingsControllerProvider().state();
}

bool isExistingFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The failures of one command's jobs that the jobs view hides (an upload or a download of
// several items): one notice lists them all, once the last of its jobs has ended.
struct CommandFailures
{
    QString label;
    int running = 0;         // jobs handed to the tracker that have not ended
    bool allStarted = false; // every item's job was asked for
    QStringList lines;       // "item: the engine's text", one per failed job

    void showWhenDone()
    {
        if (!allStarted || running > 0 || lines.isEmpty())
            return;
        globalAlertProvider().showAlert(label + QStringLiteral(": ") + AppLocalizations::current().error() +
                                        QStringLiteral("\n\n") + lines.join(QStringLiteral("\n\n")));
        lines.clear();
    }
};
using CommandFailuresPtr = std::shared_ptr<CommandFailures>;

// The job's end is the command's outcome: its line in the job state log, with the item it was
// about and the engine's own text when it failed; a new folder or a rename, whose failure shows
// nowhere else, also tells the user, and so does a job the jobs view hides (in the notice of its
// command, when it has one).
void reportJobEnd(const ViewRef* ref, int jobId, JobGroupType type, const JobGroupInfoPtr& info,
                  const QString& item, const CommandFailuresPtr& failures)
{
    if (!info)
        return;
    const QString label = jobGroupTypeLabel(type);
    if (info->finalError.isEmpty()) {
        addJobEndLog(ref, jobId, label, QString());
        return;
    }
    const QString failure =
        item.isEmpty() ? info->finalError : item + QStringLiteral(": ") + info->finalError;
    appLogError(label + QStringLiteral(" job ") + QString::number(jobId) + QStringLiteral(" failed: ") +
                failure);
    // A job its engine took with it has its line already, with the files it may have left incomplete.
    if (!info->endLogged)
        addJobEndLog(ref, jobId, label, failure);
    // A job without a row in the jobs pane (a new folder, a rename, a job the jobs view hides)
    // has no other place to show its failure.
    if (type != JobGroupType::newFolder && type != JobGroupType::rename && info->jobGroupVisible)
        return;
    if (failures) {
        failures->lines << failure;
        return;
    }
    globalAlertProvider().showAlert(label + QStringLiteral(": ") + AppLocalizations::current().error() +
                                    QStringLiteral("\n\n") + failure);
}

QCoro::Task<void> endOfJob(const ViewRef* ref, int jobId, JobGroupType type, JobGroupInfoPtr info,
                           QString item, CommandFailuresPtr failures, JobFinishedCallback then)
{
    reportJobEnd(ref, jobId, type, info, item, failures);
    if (failures) {
        --failures->running;
        failures->showWhenDone();
    }
    if (then)
        co_await then(info);
}

// Where a job writes, as the engine names it: a folder its files' names are relative to, or the
// one file it writes.
struct Writes
{
    QString to;
    bool oneFile = false;
};

// `shown` false: the jobs view hides the job's rows and its folder does not reload; it is still
// followed to its end, which the job state log and, for a failure, a notice tell.
// `item` names what the job is about in its failure's log line and notice; the failure of a
// job with `failures` goes into that command's one notice.
QCoro::Task<void> track(const ViewRef* ref, int jobId, QString folder, QString dstRemote, JobGroupType type,
                        QString srcRemote, QString srcPath, QString dstPath, Writes writes = {},
                        JobFinishedCallback onJobFinished = {}, bool shown = true, QString item = {},
                        CommandFailuresPtr failures = {})
{
    if (failures)
        ++failures->running;
    JobStatusFetchOptions options;
    options.srcPath = srcPath;
    options.dstPath = dstPath;
    options.writesTo = writes.to;
    options.writesOneFile = writes.oneFile;
    options.jobGroupVisible = shown;
    options.onJobFinished = [ref, jobId, type, item, failures,
                             then = std::move(onJobFinished)](JobGroupInfoPtr info) {
        return endOfJob(ref, jobId, type, std::move(info), item, failures, then);
    };
    const QStringList paths = shown ? QStringList{folder} : QStringList();
    co_await jobStatusProvider().addJobStatusFetch(ref, jobId, paths, dstRemote, type, srcRemote, options);
}

// Removes a folder that a move or a bucket rename left empty. The engine may have taken the
// folder along already (a move within one backend moves it whole): one that is gone is left be.
QCoro::Task<void> removeEmptyFolder(const ViewRef* ref, QString remote, QString path)
{
    const auto [fs, inner] = getFsPath(remote, path);
    if (co_await API::entryExists(fs, inner) == std::optional<bool>(false)) {
        appLogDebug(QStringLiteral("removeEmptyFolder: already gone: ") + fs + inner);
        co_return;
    }
    co_await API::deleteEmptyDirectoryJob(fs, inner, ref);
}

QCoro::Task<int> copyOne(const ViewRef* ref, FileItemPtr item, FileItemPtr target,
                         std::shared_ptr<PendingRequest> pending = {})
{
    const QString destination = FileOperation::nameInTarget(*item, *target);
    const int jobId =
        item->IsDir ? co_await API::syncCopyJob(FileOperation::folderLocation(remoteOf(*item), item->Path),
                                                FileOperation::folderLocation(remoteOf(*target), destination),
                                                JobGroupType::copy, ref)
                    : co_await API::copyFileJob(remoteOf(*item), item->Path, remoteOf(*target), destination,
                                                true, JobGroupType::copy, ref, std::move(pending));
    if (jobId >= 0)
        co_await track(ref, jobId, FileOperation::refreshFolder(remoteOf(*target), target->Path),
                       remoteOf(*target), JobGroupType::copy, remoteOf(*item),
                       item->IsDir ? item->Path : parentPathOf(*item), target->Path,
                       {FileOperation::folderLocation(remoteOf(*target), destination), !item->IsDir});
    co_return jobId;
}

// What the items of one move share. The folders they came from reload once, after the last
// step of the move: every answer is in and every accepted job has ended, its folder's removal
// included.
struct MoveProgress
{
    int unanswered = 0;
    int running = 0; // accepted jobs whose last step is still to come
    bool published = false;
    int lastJobId = -1; // the accepted job that answered or ended last
    QStringList sourceFolders;
};

// Hands the folders to the views that show them, as the tracker does for a job's own folders.
void publishFolders(int jobId, const QStringList& folders)
{
    JobStatusNotifier& tracker = jobStatusProvider();
    QList<JobStatusItem> next = tracker.state();
    for (const QString& folder : folders)
        next.append(JobStatusItem{jobId, folder});
    tracker.setState(std::move(next));
}

void publishSourcesWhenDone(MoveProgress& progress)
{
    if (progress.unanswered > 0 || progress.running > 0 || progress.published ||
        progress.sourceFolders.isEmpty())
        return;
    progress.published = true;
    publishFolders(progress.lastJobId, progress.sourceFolders);
}

QCoro::Task<void> endOfMoveStep(const ViewRef* ref, int jobId, bool isDir, QString remote, QString path,
                                std::shared_ptr<MoveProgress> progress)
{
    if (isDir) {
        appLogDebug(QStringLiteral("moveFileItem: onJobFinished: ") + QString::number(jobId));
        co_await removeEmptyFolder(ref, remote, path);
    }
    --progress->running;
    progress->lastJobId = jobId;
    publishSourcesWhenDone(*progress);
}

QCoro::Task<void> moveOne(const ViewRef* ref, FileItemPtr item, FileItemPtr target,
                          std::shared_ptr<MoveProgress> progress)
{
    const QString destination = FileOperation::nameInTarget(*item, *target);
    const int jobId =
        item->IsDir ? co_await API::syncMoveJob(FileOperation::folderLocation(remoteOf(*item), item->Path),
                                                FileOperation::folderLocation(remoteOf(*target), destination),
                                                JobGroupType::move, ref)
                    : co_await API::moveFileJob(remoteOf(*item), item->Path, remoteOf(*target), destination,
                                                JobGroupType::move, ref);
    appLogDebug(QStringLiteral("moveFileItem: jobId: ") + QString::number(jobId));
    --progress->unanswered;
    if (jobId >= 0) {
        const QString source = FileOperation::refreshFolder(remoteOf(*item), getParentPath(item->Path));
        if (!progress->sourceFolders.contains(source))
            progress->sourceFolders.append(source);
        // Counted before the job is handed on: a job the engine did at once ends while it is.
        ++progress->running;
        progress->lastJobId = jobId;
        JobFinishedCallback onJobFinished = [ref, jobId, isDir = item->IsDir, remote = remoteOf(*item),
                                             path = item->Path, progress](JobGroupInfoPtr) {
            return endOfMoveStep(ref, jobId, isDir, remote, path, progress);
        };
        const Writes writes{FileOperation::folderLocation(remoteOf(*target), destination), !item->IsDir};
        co_await track(ref, jobId, FileOperation::refreshFolder(remoteOf(*target), target->Path),
                       remoteOf(*target), JobGroupType::move, remoteOf(*item),
                       item->IsDir ? item->Path : parentPathOf(*item), target->Path, writes,
                       std::move(onJobFinished));
    }
    // The last answer may come after every job has ended.
    publishSourcesWhenDone(*progress);
}

QCoro::Task<int> deleteOne(const ViewRef* ref, FileItemPtr item)
{
    const auto [fs, path] = getFsPath(remoteOf(*item), item->Path);
    const int jobId = item->IsDir ? co_await API::deleteDirectoryJob(fs, path, ref)
                                  : co_await API::deleteFileJob(fs, path, ref);
    // Every item's job is followed, so that each shows in the jobs pane and its folder reloads.
    if (jobId >= 0) {
        const QString parentPath = getParentPath(item->Path);
        co_await track(ref, jobId, FileOperation::refreshFolder(remoteOf(*item), parentPath), remoteOf(*item),
                       JobGroupType::delete_, remoteOf(*item), parentPath, parentPath);
    }
    co_return jobId;
}

// The items a delete, move, rename or download may act on: never a folder's pseudo row or a
// root, which would take a whole remote or disk with it.
QList<FileItemPtr> operableItems(const QList<FileItemPtr>& items, const char* operation)
{
    QList<FileItemPtr> out;
    for (const FileItemPtr& item : items) {
        if (item && FileOperation::isOperableItem(*item))
            out.append(item);
        else
            appLogDebug(QLatin1String(operation) + QStringLiteral(": refused item ") +
                        (item ? QStringLiteral("\"") + item->Name + QStringLiteral("\" at \"") + item->Path +
                                    QLatin1Char('"')
                              : QStringLiteral("(none)")));
    }
    return out;
}

QCoro::Task<void> uploadOne(const ViewRef* ref, FileItemPtr item, FileItemPtr target, bool showUploadJobs,
                            CommandFailuresPtr failures)
{
    const QString localPath = QString(item->Path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString destination = target->Path + QLatin1Char('/') + item->Name;
    const int jobId =
        item->IsDir ? co_await API::syncCopyJob(localPath,
                                                FileOperation::folderLocation(remoteOf(*target), destination),
                                                JobGroupType::upload, ref)
                    : co_await API::copyFileJob(QStringLiteral("/"), localPath, remoteOf(*target),
                                                destination, true, JobGroupType::upload, ref);
    if (jobId >= 0)
        co_await track(ref, jobId, FileOperation::refreshFolder(remoteOf(*target), target->Path),
                       remoteOf(*target), JobGroupType::upload, QString(), getParentPath(localPath),
                       target->Path,
                       {FileOperation::folderLocation(remoteOf(*target), destination), !item->IsDir}, {},
                       showUploadJobs, item->Path, failures);
}

// A remote's root folder: it downloads whole, into a folder named after the remote.
bool isRemoteRoot(const FileItem& item)
{
    return item.IsDir && item.Path.isEmpty() && item.Name != QLatin1String(".") &&
           item.Name != QLatin1String("..") && item.Remote && !item.Remote->isEmpty() &&
           !isLocalFs(item.Remote);
}

QCoro::Task<void> downloadOne(const ViewRef* ref, FileItemPtr item, QString folder, bool showDownloadJobs,
                              CommandFailuresPtr failures)
{
    const QString name = isRemoteRoot(*item) ? deleteColonInString(remoteOf(*item)) : item->Name;
    const QString destination = folder + QLatin1Char('/') + name;
    const int jobId =
        item->IsDir ? co_await API::syncCopyJob(FileOperation::folderLocation(remoteOf(*item), item->Path),
                                                destination, JobGroupType::download, ref)
                    : co_await API::copyFileJob(remoteOf(*item), item->Path, QStringLiteral("/"), destination,
                                                true, JobGroupType::download, ref);
    if (jobId >= 0)
        co_await track(ref, jobId, QStringLiteral("/:") + folder, QString(), JobGroupType::download,
                       remoteOf(*item), parentPathOf(*item), destination, {destination, !item->IsDir}, {},
                       showDownloadJobs, itemNameIn(*item), failures);
}

} // namespace

void FileOperation::setPickDialogs(std::shared_ptr<FilePickDialogs> dialogs)
{
    pickDialogsSlot() = std::move(dialogs);
}

void FileOperation::setWriteQuestion(std::shared_ptr<WriteQuestion> question)
{
    writeQuestionSlot() = std::move(question);
}

std::shared_ptr<FilePickDialogs> FileOperation::pickDialogs()
{
    return pickDialogsSlot();
}

bool FileOperation::isOperableItem(const FileItem& item)
{
    return !item.Path.isEmpty() && item.Name != QLatin1String(".") && item.Name != QLatin1String("..") &&
           item.Path != QLatin1String("/");
}

QString FileOperation::folderLocation(const QString& remote, const QString& path)
{
    return isLocalFs(remote) ? remote + path : remoteFsString(remote, path);
}

QString FileOperation::refreshFolder(const QString& remote, const QString& path)
{
    return remote + QLatin1Char(':') + path;
}

QString FileOperation::nameInTarget(const FileItem& item, const FileItem& target)
{
    return target.Path.isEmpty() ? item.Name : target.Path + QLatin1Char('/') + item.Name;
}

QCoro::Task<QStringList> FileOperation::foldersIntoThemselves(QList<FileItemPtr> items, FileItemPtr target)
{
    QStringList names;
    if (!target)
        co_return names;
    LocationResolver resolver;
    for (const FileItemPtr& item : items)
        if (item && item->IsDir &&
            co_await resolver.holds(remoteOf(*item), item->Path, remoteOf(*target), target->Path))
            names.append(item->Name.isEmpty() ? remoteOf(*item) : item->Name);
    co_return names;
}

namespace {

// A folder never goes into itself or below itself, whatever names reach it: the whole transfer
// is refused before anything is sent, and the user is told.
QCoro::Task<bool> refusedIntoItself(QList<FileItemPtr> items, FileItemPtr target, const char* operation)
{
    const QStringList names = co_await FileOperation::foldersIntoThemselves(items, target);
    if (names.isEmpty())
        co_return false;
    const QString text = AppLocalizations::current().dropIntoItself(names.join(QStringLiteral(", ")));
    appLogWarning(QLatin1String(operation) + QStringLiteral(": refused: ") + text);
    globalAlertProvider().showAlert(text);
    co_return true;
}

} // namespace

QCoro::Task<int> FileOperation::copyFileItems(const ViewRef* ref, QList<FileItemPtr> items,
                                              FileItemPtr target, std::shared_ptr<PendingRequest> pending)
{
    if (co_await refusedIntoItself(items, target, "copyFileItems"))
        co_return -1;
    std::vector<QCoro::Task<int>> requests;
    for (const FileItemPtr& item : items)
        requests.push_back(copyOne(ref, item, target, items.size() == 1 ? pending : nullptr));
    const QList<int> jobIds = co_await whenAll(std::move(requests));
    co_return jobIds.isEmpty() ? -1 : jobIds.last();
}

QCoro::Task<void> FileOperation::moveFileItems(const ViewRef* ref, QList<FileItemPtr> items,
                                               FileItemPtr target)
{
    items = operableItems(items, "moveFileItems");
    if (items.isEmpty() || !target)
        co_return;
    if (co_await refusedIntoItself(items, target, "moveFileItems"))
        co_return;
    auto progress = std::make_shared<MoveProgress>();
    progress->unanswered = static_cast<int>(items.size());
    std::vector<QCoro::Task<void>> requests;
    for (const FileItemPtr& item : items)
        requests.push_back(moveOne(ref, item, target, progress));
    co_await whenAll(std::move(requests));
}

QCoro::Task<int> FileOperation::deleteFileItems(const ViewRef* ref, QList<FileItemPtr> items)
{
    items = operableItems(items, "deleteFileItems");
    if (items.isEmpty())
        co_return -1;
    std::vector<QCoro::Task<int>> requests;
    for (const FileItemPtr& item : items)
        requests.push_back(deleteOne(ref, item));
    const QList<int> jobIds = co_await whenAll(std::move(requests));
    co_return jobIds.last();
}

QCoro::Task<void> FileOperation::createDirectory(const ViewRef* ref, FileItemPtr parent, QString name)
{
    const auto [fs, inner] = getFsPath(remoteOf(*parent), parent->Path);
    const QString newPath = inner.isEmpty() ? name : inner + QLatin1Char('/') + name;
    appLogDebug(QStringLiteral("createDirectory: ") + fs);
    appLogDebug(QStringLiteral("createDirectory: ") + newPath);
    const int jobId = co_await API::createDirectoryJob(fs, newPath, JobGroupType::newFolder, ref, true);
    if (jobId >= 0)
        co_await track(ref, jobId, refreshFolder(remoteOf(*parent), getParentPath(newPath)),
                       remoteOf(*parent), JobGroupType::newFolder, remoteOf(*parent), parent->Path,
                       parent->Path);
}

namespace {

// Whether the remote's top-level folders are buckets, which a folder move leaves behind: as the
// engine's features say, or by the backend's type when it cannot tell.
QCoro::Task<bool> isBucketBased(RemoteItem remote)
{
    const std::optional<QJsonObject> features =
        co_await API::fetchFsFeatures(remote.currentRemoteName + QLatin1Char(':'));
    if (features)
        co_return features->value(QStringLiteral("BucketBased")).toBool();
    co_return remote.type == QLatin1String("s3") || remote.type == QLatin1String("swift");
}

} // namespace

QCoro::Task<bool> FileOperation::renameFileItem(const ViewRef* ref, FileItemPtr item, QString newName)
{
    if (!item || !isOperableItem(*item) || newName.isEmpty()) {
        appLogDebug(QStringLiteral("renameFileItem: refused"));
        co_return false;
    }
    const QString remote = remoteOf(*item);
    const std::optional<RemoteItem> remoteItem = fetchRemoteListProvider().getRemoteItem(remote);
    if (!remoteItem)
        appLogDebug(QStringLiteral("renameFileItem: remoteItem is null"));
    const bool bucketRename = remoteItem && co_await isBucketBased(*remoteItem);
    const QString parentPath = getParentPath(item->Path);
    const QString newPath = parentPath.isEmpty() ? newName : parentPath + QLatin1Char('/') + newName;
    const QString oldPath = item->Path;

    int jobId = -1;
    if (item->IsDir) {
        if (bucketRename)
            co_await API::createDirectoryJob(remote + QLatin1Char(':'), newPath, JobGroupType::rename, ref,
                                             false);
        jobId = co_await API::syncMoveJob(folderLocation(remote, oldPath), folderLocation(remote, newPath),
                                          JobGroupType::rename, ref);
    } else {
        jobId = co_await API::moveFileJob(remote, oldPath, remote, newPath, JobGroupType::rename, ref);
    }
    if (jobId < 0)
        co_return false;
    JobFinishedCallback onJobFinished;
    if (item->IsDir && bucketRename)
        onJobFinished = [ref, remote, oldPath](JobGroupInfoPtr) {
            return removeEmptyFolder(ref, remote, oldPath);
        };
    const QString shownParent = item->Parent ? item->Parent->Path : parentPath;
    co_await track(ref, jobId, refreshFolder(remote, parentPath), remote, JobGroupType::rename, remote,
                   shownParent, shownParent + QLatin1Char('/') + newName,
                   {folderLocation(remote, newPath), !item->IsDir}, std::move(onJobFinished));
    co_return true;
}

QCoro::Task<void> FileOperation::uploadFilesLocalRclone(const ViewRef* ref, FileItemPtr target)
{
    const SettingsState settings = currentSettings();
    const std::shared_ptr<FilePickDialogs> dialogs = pickDialogs();
    if (!dialogs) {
        appLogWarning(QStringLiteral("uploadFilesLocalRclone: no file pick dialog"));
        co_return;
    }
    const QString startFolder =
        isExistingFolder(settings.defaultUploadFolder) ? settings.defaultUploadFolder : QString();
    const QStringList files =
        co_await dialogs->pickFiles(QStringLiteral("Select files to upload"), startFolder);
    if (files.isEmpty())
        co_return;
    QList<FileItemPtr> picked;
    QList<FileItemPtr> asked;
    for (const QString& file : files) {
        const QFileInfo info(file);
        auto item = std::make_shared<FileItem>();
        item->IsDir = info.isDir();
        item->Name = info.fileName();
        item->Path = file;
        item->Size = info.size();
        item->Remote = QStringLiteral("local");
        picked.append(item);
        // The same file as the local disk lists it, for the question.
        const FileItemPtr listed = localItem(file, item->IsDir);
        listed->Size = item->Size;
        listed->Parent = localItem(QFileInfo(file).path(), true);
        asked.append(listed);
    }
    const QList<FileItemPtr> chosen = co_await letThrough(asked, picked, target, "uploadFilesLocalRclone");
    auto failures = std::make_shared<CommandFailures>();
    failures->label = jobGroupTypeLabel(JobGroupType::upload);
    std::vector<QCoro::Task<void>> requests;
    for (const FileItemPtr& item : chosen)
        requests.push_back(uploadOne(ref, item, target, settings.showUploadJobs, failures));
    co_await whenAll(std::move(requests));
    failures->allStarted = true;
    failures->showWhenDone();
}

QCoro::Task<void> FileOperation::downloadFilesLocalRclone(const ViewRef* ref, QList<FileItemPtr> items)
{
    const bool wholeRemote = items.size() == 1 && items.first() && isRemoteRoot(*items.first());
    if (!wholeRemote)
        items = operableItems(items, "downloadFilesLocalRclone");
    if (items.isEmpty())
        co_return;
    const SettingsState settings = currentSettings();
    QString folder = settings.defaultDownloadFolder;
    if (!isExistingFolder(folder)) {
        const std::shared_ptr<FilePickDialogs> dialogs = pickDialogs();
        if (!dialogs) {
            appLogWarning(QStringLiteral("downloadFilesLocalRclone: no folder pick dialog"));
            co_return;
        }
        folder = co_await dialogs->pickFolder(QString());
        if (folder.isEmpty())
            co_return;
    }
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    appLogDebug(QStringLiteral("Selected directory: ") + folder);
    // A whole remote lands in a folder named after it: that is the name asked about.
    QList<FileItemPtr> asked;
    for (const FileItemPtr& item : items) {
        if (!isRemoteRoot(*item)) {
            asked.append(item);
            continue;
        }
        auto named = std::make_shared<FileItem>(*item);
        named->Name = deleteColonInString(remoteOf(*item));
        asked.append(named);
    }
    const QList<FileItemPtr> chosen =
        co_await letThrough(asked, items, localItem(folder, true), "downloadFilesLocalRclone");
    auto failures = std::make_shared<CommandFailures>();
    failures->label = jobGroupTypeLabel(JobGroupType::download);
    std::vector<QCoro::Task<void>> requests;
    for (const FileItemPtr& item : chosen)
        requests.push_back(downloadOne(ref, item, folder, settings.showDownloadJobs, failures));
    co_await whenAll(std::move(requests));
    failures->allStarted = true;
    failures->showWhenDone();
}

QCoro::Task<int> FileOperation::copyRemoteFileToLocal(const ViewRef* ref, FileItemPtr item, QString localPath)
{
    co_return co_await API::copyFileJob(remoteOf(*item), item->Path, QStringLiteral("/"), localPath, false,
                                        JobGroupType::copy, ref);
}

QCoro::Task<void> FileOperation::copyLocalFileToRemote(const ViewRef* ref, QString localPath,
                                                       FileItemPtr target, std::function<void()> whenDone)
{
    const qsizetype cut =
        std::max(localPath.lastIndexOf(QLatin1Char('/')), localPath.lastIndexOf(QLatin1Char('\\')));
    const QString fileName = localPath.mid(cut + 1);
    // The engine reads "/" as the separator on every system.
    const QString enginePath = QString(localPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int jobId =
        co_await API::copyFileJob(QStringLiteral("/"), enginePath, remoteOf(*target),
                                  target->Path + QLatin1Char('/') + fileName, true, JobGroupType::copy, ref);
    if (jobId < 0) {
        if (whenDone)
            whenDone();
        co_return;
    }
    JobFinishedCallback finished;
    if (whenDone)
        finished = [whenDone](JobGroupInfoPtr) -> QCoro::Task<void> {
            whenDone();
            co_return;
        };
    co_await track(ref, jobId, refreshFolder(remoteOf(*target), target->Path), remoteOf(*target),
                   JobGroupType::copy, QString(), localPath, target->Path,
                   {folderLocation(remoteOf(*target), target->Path + QLatin1Char('/') + fileName), true},
                   std::move(finished));
}
