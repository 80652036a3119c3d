#pragma once

#include "model/file_item.h"
#include "util/view_ref.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class PendingRequest;

// The platform's pick dialogs, which the views put in place (the core opens no window).
class FilePickDialogs
{
public:
    virtual ~FilePickDialogs() = default;
    // Several existing files; an empty list when cancelled.
    virtual QCoro::Task<QStringList> pickFiles(QString title, QString startFolder) = 0;
    // One folder; the empty text when cancelled.
    virtual QCoro::Task<QString> pickFolder(QString startFolder) = 0;
};

// The question a command asks before it writes into a folder that holds entries of the names
// it writes, which the views put in place (the core opens no window).
class WriteQuestion
{
public:
    virtual ~WriteQuestion() = default;
    // The items that may go into `targetFolder`: all of them when none lands on an entry there,
    // else those the user let through; none when the user cancelled.
    virtual QCoro::Task<QList<FileItemPtr>> itemsToWrite(QList<FileItemPtr> items,
                                                         FileItemPtr targetFolder) = 0;
};

// The explorer's commands as engine requests: one request per item, all started before any
// answer is awaited, and every job the engine accepted handed to the job tracker with the
// folders to reload when it ends. Progress shows in the jobs pane, failures in the logs.
class FileOperation
{
public:
    // The names of the folders among `items` that are `target` or hold it, however deep, once
    // aliases and local-type remotes are read through: a copy or move of them would go into
    // itself.
    static QCoro::Task<QStringList> foldersIntoThemselves(QList<FileItemPtr> items, FileItemPtr target);
    // Job id of the last item's request (-1 for no items, or for a folder that would go into
    // itself: then nothing is sent and the user is told). `pending` lets the caller take the
    // request of a single file back while it has not been sent.
    static QCoro::Task<int> copyFileItems(const ViewRef* ref, QList<FileItemPtr> items, FileItemPtr target,
                                          std::shared_ptr<PendingRequest> pending = {});
    // The source folder reloads too, with the job whose answer came last. Refused as a copy is.
    static QCoro::Task<void> moveFileItems(const ViewRef* ref, QList<FileItemPtr> items, FileItemPtr target);
    // Job id of the last item's request; -1 for no items. Every item's job is tracked.
    static QCoro::Task<int> deleteFileItems(const ViewRef* ref, QList<FileItemPtr> items);
    static QCoro::Task<void> createDirectory(const ViewRef* ref, FileItemPtr parent, QString name);
    // Completes once the requests are sent (on s3 and swift after the new folder exists): true
    // when the engine took the job.
    static QCoro::Task<bool> renameFileItem(const ViewRef* ref, FileItemPtr item, QString newName);
    // Picks local files and copies them into `target`. Every job is tracked; with
    // "showUploadJobs" off the jobs view hides it and the target does not reload.
    static QCoro::Task<void> uploadFilesLocalRclone(const ViewRef* ref, FileItemPtr target);
    // Copies the items into the default download folder, or one picked. Every job is tracked;
    // with "showDownloadJobs" off the jobs view hides it and the folder does not reload.
    static QCoro::Task<void> downloadFilesLocalRclone(const ViewRef* ref, QList<FileItemPtr> items);
    // Waits for the copy: 0 when done, -1 on failure. Not tracked.
    static QCoro::Task<int> copyRemoteFileToLocal(const ViewRef* ref, FileItemPtr item, QString localPath);
    // `whenDone` runs once the engine job has ended, whatever its outcome, or at once when none
    // was started.
    static QCoro::Task<void> copyLocalFileToRemote(const ViewRef* ref, QString localPath, FileItemPtr target,
                                                   std::function<void()> whenDone = {});

    static void setPickDialogs(std::shared_ptr<FilePickDialogs> dialogs);
    static std::shared_ptr<FilePickDialogs> pickDialogs();
    // Upload and download ask it before anything is sent; without one they send nothing.
    static void setWriteQuestion(std::shared_ptr<WriteQuestion> question);

    // Whether delete, move, rename and download may act on the item: not a root (empty path)
    // and not a folder's "." or ".." row. The others are left out (and logged).
    static bool isOperableItem(const FileItem& item);

    // Location of a folder for the whole-folder requests: "remote:path", or the local root
    // followed directly by the path.
    static QString folderLocation(const QString& remote, const QString& path);
    // The folder text the tracker publishes: "remote:path", with the colon for local roots too.
    static QString refreshFolder(const QString& remote, const QString& path);
    // Where `item` goes inside `target`.
    static QString nameInTarget(const FileItem& item, const FileItem& target);
};
