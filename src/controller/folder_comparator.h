#pragma once

#include "controller/fetch_child_file_items.h"
#include "model/compare_item.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// The entries of one folder of one side, each once.
struct FolderEntries
{
    QList<FileItemPtr> items;
    bool failed = false; // the folder could not be listed: its contents are unknown
};

// Compares two folder trees by names and sizes. A local side's tree is listed in one recursive
// listing, and the walk takes each folder's entries from it, in the order a listing of that
// folder gives them; a remote side, a local side whose tree cannot be had, and every side of an
// injected lister are listed one folder at a time through the explorer's listing. Entries of a
// folder are paired by exact name. Rows come out in depth-first pre-order (a folder's header
// row, its file rows, then its sub-folders), one batch per folder's files and one per header
// row. When every side came in its whole tree, the rows are built off the event loop, by a few
// threads on long walks, and then handed out; otherwise they come while deeper folders are
// still being listed, and a few folders ahead of the row being handed out are listed at once,
// so the walk does not wait for one request after another. Either way the rows, their batches
// and their order are the same.
//
// A folder that could not be listed is no empty folder: its header row (and every row below
// it that depends on that side) carries `listError`, and `failedListings` names it. A folder
// the engine reports as not found is an empty folder: a destination not created yet.
class FolderComparator
{
public:
    using Lister = std::function<QCoro::Task<FileListing>(FileItemPtr folder)>;
    // Receives each batch in order; returning false ends the walk.
    using BatchSink = std::function<bool(QList<CompareItem>&& batch)>;
    // Told once for each side that is compared how its files can be counted: with the number of
    // files below it when its whole tree came in one listing, without one when the side is
    // walked folder by folder. Sides walked folder by folder are told before the walk starts,
    // the left one first.
    using SideCounted = std::function<void(bool left, std::optional<int> files)>;

    static constexpr int kListingsAhead = 8; // folder pairs listed at once
    static constexpr int kYieldAfterMs = 8;  // the walk's longest run without the event loop

    FolderComparator(QString srcRemote, QString srcPath, QString dstRemote, QString dstPath,
                     Lister lister = {});

    void setRemote(const QString& left, const QString& right);
    void setFolderPath(const QString& left, const QString& right);
    void reset();
    void stop();
    bool stopped() const { return m_state->stopped; }

    const QString& srcRemote() const { return m_state->srcRemote; }
    const QString& srcPath() const { return m_state->srcPath; }
    const QString& dstRemote() const { return m_state->dstRemote; }
    const QString& dstPath() const { return m_state->dstPath; }
    // "remote:path" of every folder whose listing failed in the current run.
    const QStringList& failedListings() const { return m_state->failedListings; }

    // One folder of one side; an empty listing at once when stopped.
    QCoro::Task<FolderEntries> fetchFileList(QString remote, QString path);

    // Walks the two folders and everything below them; an absent side is an empty folder.
    // Completes when the walk has ended (all rows handed out, the sink declined, or stopped).
    // The walk holds its own state: it may outlive the comparator.
    QCoro::Task<void> compareFolders(std::optional<QString> leftPath, std::optional<QString> rightPath,
                                     BatchSink sink, SideCounted counted = {});

    // A base path as the comparison uses it: without leading and trailing "/".
    static QString normalizeBase(const QString& path);
    // `path` below `base`: the empty text for the base itself, the rest after base + "/", and
    // the whole path (without a leading "/") when it does not lie below the base.
    static QString relativeToBase(const QString& path, const QString& base);

    struct State
    {
        QString srcRemote, srcPath, dstRemote, dstPath;
        bool stopped = false;
        QStringList failedListings;
        Lister lister;
    };

private:
    std::shared_ptr<State> m_state;
};
