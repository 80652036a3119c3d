#include "controller/folder_comparator.h"

#include "controller/api.h"
#include "controller/file_list_reader.h"
#include "util/dprint.h"
#include "util/rclone_path.h"
#include "util/worker_thread.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <deque>
#include <utility>

namespace {

using StatePtr = std::shared_ptr<FolderComparator::State>;

QString trimSlashes(const QString& path)
{
    qsizetype begin = 0;
    qsizetype end = path.size();
    while (begin < end && path.at(begin) == QLatin1Char('/'))
        ++begin;
    while (end > begin && path.at(end - 1) == QLatin1Char('/'))
        --end;
    return begin == 0 && end == path.size() ? path : path.mid(begin, end - begin);
}

QString childPath(const QString& current, const QString& name)
{
    return current.isEmpty() ? name : current + QLatin1Char('/') + name;
}

// The item a folder of one side is listed as.
FileItemPtr folderItem(const QString& remote, const QString& path)
{
    auto folder = std::make_shared<FileItem>();
    folder->IsDir = true;
    folder->Size = -1;
    folder->Path = path;
    folder->Remote = remote;
    folder->ID = QString();
    return folder;
}

CompactFileItem compactOf(const FileItem& item, const QString& parentPath)
{
    CompactFileItem entry;
    entry.Path = item.Path;
    // Engines without IDs get the path: share it rather than hold it twice.
    entry.ID = item.ID && *item.ID != item.Path ? *item.ID : entry.Path;
    entry.Name = item.Name;
    entry.IsDir = item.IsDir;
    entry.Size = item.Size;
    entry.ModTime = item.ModTime;
    entry.parentPath = parentPath; // one text for every sibling
    return entry;
}

// Whether `a` comes before `b` in code point order, the order of their UTF-8 bytes, which is
// the engine's order of names.
bool codePointLess(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // A surrogate (a code point above U+FFFF) comes after every other UTF-16 unit.
        const bool xs = QChar::isSurrogate(x);
        const bool ys = QChar::isSurrogate(y);
        if (xs != ys)
            return ys;
        return x < y;
    }
    return a.size() < b.size();
}

// One side's whole tree from one recursive listing: each folder's entries by the folder's path,
// in the order a listing of that folder alone gives them. Entries are taken out as the walk
// reaches their folder.
struct SideTree
{
    QHash<QString, CompactListing> folders;
};
using SideTreePtr = std::shared_ptr<SideTree>;

// Groups a recursive listing below `base` by folder. No tree when the listing does not hold
// every folder it has entries of, or names a folder apart from its path: the walk then lists
// that side folder by folder, as it would anyway.
SideTreePtr groupTree(const QList<FileItemPtr>& items, const QString& base)
{
    auto tree = std::make_shared<SideTree>();
    QSet<QString> folders{base};
    QString lastParent = base;
    CompactListing* last = nullptr;
    for (const FileItemPtr& item : items) {
        const qsizetype slash = item->Path.lastIndexOf(QLatin1Char('/'));
        const QStringView parent = slash < 0 ? QStringView() : QStringView(item->Path).left(slash);
        if (!last || parent != lastParent) {
            lastParent = parent.toString();
            last = &tree->folders[lastParent];
        }
        if (item->IsDir) {
            if (childPath(lastParent, item->Name) != item->Path)
                return nullptr;
            folders.insert(item->Path);
        }
        last->items.append(compactOf(*item, lastParent));
    }
    for (auto it = tree->folders.begin(); it != tree->folders.end(); ++it) {
        if (!folders.contains(it.key()))
            return nullptr;
        QList<CompactFileItem>& entries = it->items;
        const auto byPath = [](const CompactFileItem& a, const CompactFileItem& b) {
            return codePointLess(a.Path, b.Path);
        };
        if (!std::is_sorted(entries.begin(), entries.end(), byPath))
            std::stable_sort(entries.begin(), entries.end(), byPath);
    }
    return tree;
}

// Everything below `base` on `remote` in one listing, read and grouped on a worker thread.
// No tree when the listing fails (a base not created yet, or a folder below it that cannot be
// read or went away meanwhile): the folder-by-folder walk then meets what there is to meet,
// folder by folder, and takes a missing folder for an empty one only where it is missing.
QCoro::Task<SideTreePtr> listTree(StatePtr state, QString remote, QString base)
{
    if (state->stopped)
        co_return SideTreePtr();
    // The comparison shows no MIME types: the engine need not find them.
    const HttpResult result =
        co_await API::send(fileListCall(fileListBody(remote, base, false, false, true, false)));
    if (!result.answered() || result.status != 200) {
        appLogDebug(QStringLiteral("compareFolders - listing ") + remote + QLatin1Char(':') + base +
                    QStringLiteral(" folder by folder: ") +
                    (result.answered() ? QString::number(result.status) : result.errorText));
        co_return SideTreePtr();
    }
    if (state->stopped)
        co_return SideTreePtr();
    co_return co_await onWorkerThread([reply = result.body, remote, base]() -> SideTreePtr {
        const std::optional<QList<FileItemPtr>> items =
            readFileListFast(reply, folderItem(remote, base), remote, ListedMimeTypes::optional);
        return items ? groupTree(*items, base) : nullptr;
    });
}

QCoro::Task<CompactListing> listFolder(StatePtr state, SideTreePtr tree, QString remote, QString path)
{
    CompactListing result;
    if (state->stopped)
        co_return result;
    if (tree) {
        // A folder with nothing in it has no entries in the tree.
        co_return tree->folders.take(path);
    }
    const FileItemPtr folder = folderItem(remote, path);
    // A folder that does not exist yet (a backup not made yet) is an empty folder: its
    // entries are one-sided, and copying them creates it.
    const FileListing listing = state->lister ? co_await state->lister(folder)
                                              : co_await fetchChildFileItems(folder, false, false, true);
    if (listing.failed) {
        result.failed = true;
        state->failedListings.append(remote + QLatin1Char(':') + path);
        co_return result;
    }
    result.items.reserve(listing.items.size());
    for (const FileItemPtr& item : listing.items)
        result.items.append(compactOf(*item, path));
    co_return result;
}

struct SideListings
{
    CompactListing left;
    CompactListing right;
};

struct Trees
{
    SideTreePtr left;
    SideTreePtr right;
};

QCoro::Task<SideListings> listLevel(StatePtr state, Trees trees, std::optional<QString> left,
                                    std::optional<QString> right)
{
    // Both sides at once; an absent side is an empty folder.
    std::optional<QCoro::Task<CompactListing>> leftTask;
    std::optional<QCoro::Task<CompactListing>> rightTask;
    if (left)
        leftTask.emplace(listFolder(state, trees.left, state->srcRemote, *left));
    if (right)
        rightTask.emplace(listFolder(state, trees.right, state->dstRemote, *right));
    SideListings result;
    if (leftTask)
        result.left = co_await *leftTask;
    if (rightTask)
        result.right = co_await *rightTask;
    co_return result;
}

struct Level
{
    std::optional<QString> left;
    std::optional<QString> right;
    bool leftUnknown = false; // this side of the folder, or one above it, could not be listed
    bool rightUnknown = false;
    std::optional<CompareItem> header;
    std::optional<QCoro::Task<SideListings>> listing;
};
using LevelPtr = std::shared_ptr<Level>;

// Entries keyed by kind and ID in listing order; a repeated key replaces the earlier entry in
// its place. The kind belongs to the key: an engine without IDs gives a file "x" and a folder
// "x" of one folder (an object beside a prefix) the same path as ID, and both are entries.
QList<CompactFileItem> uniqueById(QList<CompactFileItem>&& items)
{
    QHash<std::pair<bool, QString>, qsizetype> places;
    places.reserve(items.size());
    QList<CompactFileItem> result;
    result.reserve(items.size());
    for (CompactFileItem& item : items) {
        std::pair<bool, QString> key(item.IsDir, item.ID);
        const auto it = places.constFind(key);
        if (it != places.constEnd()) {
            result[*it] = std::move(item);
        } else {
            places.insert(std::move(key), result.size());
            result.append(std::move(item));
        }
    }
    return result;
}

// Folder entries by name in first-seen order; a repeated name replaces the entry in its place.
struct FolderMap
{
    QList<QString> names;
    QHash<QString, CompactFileItem> entries;
    void add(const CompactFileItem& item)
    {
        if (!entries.contains(item.Name))
            names.append(item.Name);
        entries.insert(item.Name, item);
    }
};

} // namespace

FolderComparator::FolderComparator(QString srcRemote, QString srcPath, QString dstRemote, QString dstPath,
                                   Lister lister)
    : m_state(std::make_shared<State>())
{
    m_state->lister = std::move(lister);
    setRemote(srcRemote, dstRemote);
    setFolderPath(srcPath, dstPath);
}

void FolderComparator::setRemote(const QString& left, const QString& right)
{
    m_state->srcRemote = left;
    m_state->dstRemote = right;
}

void FolderComparator::setFolderPath(const QString& left, const QString& right)
{
    m_state->srcPath = normalizeBase(left);
    m_state->dstPath = normalizeBase(right);
}

void FolderComparator::reset()
{
    // A walk still under way belongs to the previous run: it keeps its own stopped state.
    auto fresh = std::make_shared<State>(*m_state);
    m_state->stopped = true;
    fresh->stopped = false;
    fresh->failedListings.clear();
    m_state = std::move(fresh);
}

void FolderComparator::stop()
{
    m_state->stopped = true;
}

QString FolderComparator::normalizeBase(const QString& path)
{
    return trimSlashes(path);
}

QString FolderComparator::relativeToBase(const QString& path, const QString& base)
{
    const QString p = path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
    const QString b = trimSlashes(base);
    if (b.isEmpty())
        return p;
    if (p == b)
        return QString();
    if (p.size() > b.size() && p.startsWith(b) && p.at(b.size()) == QLatin1Char('/'))
        return p.mid(b.size() + 1);
    return p;
}

QCoro::Task<CompactListing> FolderComparator::fetchFileList(QString remote, QString path)
{
    co_return co_await listFolder(m_state, nullptr, remote, path);
}

QCoro::Task<void> FolderComparator::compareFolders(std::optional<QString> leftPath,
                                                   std::optional<QString> rightPath, BatchSink sink)
{
    const StatePtr state = m_state;
    std::deque<LevelPtr> pending;
    {
        auto root = std::make_shared<Level>();
        if (leftPath)
            root->left = trimSlashes(*leftPath);
        if (rightPath)
            root->right = trimSlashes(*rightPath);
        pending.push_back(std::move(root));
    }

    // A local side's whole tree comes in one listing, and the walk takes each folder's entries
    // from it: on a local disk the engine's own walk is quick, and one request costs it a
    // fraction of one per folder. A remote's tree is listed folder by folder, so that its rows
    // come as its folders are read and the engine never holds a whole remote's listing; so is
    // a local side whose tree cannot be had.
    Trees trees;
    if (!state->lister) {
        std::optional<QCoro::Task<SideTreePtr>> leftTree;
        std::optional<QCoro::Task<SideTreePtr>> rightTree;
        if (pending.front()->left && isLocalFs(state->srcRemote))
            leftTree.emplace(listTree(state, state->srcRemote, *pending.front()->left));
        if (pending.front()->right && isLocalFs(state->dstRemote))
            rightTree.emplace(listTree(state, state->dstRemote, *pending.front()->right));
        if (leftTree)
            trees.left = co_await *leftTree;
        if (rightTree)
            trees.right = co_await *rightTree;
    }
    // Folders taken from a tree are at hand at once: the walk gives the event loop its turn
    // every few milliseconds.
    QElapsedTimer sinceYield;
    sinceYield.start();

    while (!pending.empty() && !state->stopped) {
        if (sinceYield.elapsed() >= kYieldAfterMs) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            sinceYield.restart();
            if (state->stopped)
                break;
        }
        // Keep the next few folders listing while this one is handed out.
        int ahead = 0;
        for (const LevelPtr& level : pending) {
            if (ahead++ >= kListingsAhead)
                break;
            if (!level->listing)
                level->listing.emplace(listLevel(state, trees, level->left, level->right));
        }
        const LevelPtr level = pending.front();
        pending.pop_front();
        SideListings listed = co_await *level->listing;
        level->listing.reset();
        if (state->stopped)
            break;

        const bool leftUnknown = level->leftUnknown || listed.left.failed;
        const bool rightUnknown = level->rightUnknown || listed.right.failed;
        const bool unknown = leftUnknown || rightUnknown;

        if (level->header) {
            level->header->listError = unknown;
            QList<CompareItem> headerBatch{std::move(*level->header)};
            if (!sink(std::move(headerBatch)))
                break;
        }

        const QList<CompactFileItem> left = uniqueById(std::move(listed.left.items));
        const QList<CompactFileItem> right = uniqueById(std::move(listed.right.items));

        QHash<QString, QList<qsizetype>> rightFilesByName;
        FolderMap rightFolders;
        for (qsizetype i = 0; i < right.size(); ++i) {
            if (right[i].IsDir)
                rightFolders.add(right[i]);
            else
                rightFilesByName[right[i].Name].append(i);
        }

        QList<CompareItem> rows;
        QSet<QString> leftFileNames;
        FolderMap leftFolders;
        for (const CompactFileItem& entry : left) {
            if (entry.IsDir) {
                leftFolders.add(entry);
                continue;
            }
            leftFileNames.insert(entry.Name);
            const auto match = rightFilesByName.constFind(entry.Name);
            if (match == rightFilesByName.constEnd()) {
                rows.append(CompareItem(entry, std::nullopt));
                continue;
            }
            const QList<qsizetype>& candidates = *match;
            for (qsizetype i : candidates) {
                if (right[i].Size != entry.Size) {
                    rows.append(CompareItem(entry, right[i]));
                    break;
                }
            }
            for (qsizetype i : candidates) {
                if (right[i].Size == entry.Size) {
                    rows.append(CompareItem(entry, right[i]));
                    break;
                }
            }
        }
        for (const CompactFileItem& entry : right) {
            if (!entry.IsDir && !leftFileNames.contains(entry.Name))
                rows.append(CompareItem(std::nullopt, entry));
        }
        if (!rows.isEmpty()) {
            if (unknown) {
                for (CompareItem& row : rows)
                    row.listError = true;
            }
            if (!sink(std::move(rows)))
                break;
        }

        QList<QString> names = leftFolders.names;
        for (const QString& name : rightFolders.names) {
            if (!leftFolders.entries.contains(name))
                names.append(name);
        }
        std::vector<LevelPtr> children;
        children.reserve(names.size());
        for (const QString& name : names) {
            auto child = std::make_shared<Level>();
            child->leftUnknown = leftUnknown;
            child->rightUnknown = rightUnknown;
            std::optional<CompactFileItem> leftFolder;
            std::optional<CompactFileItem> rightFolder;
            if (const auto it = leftFolders.entries.constFind(name); it != leftFolders.entries.constEnd()) {
                leftFolder = *it;
                leftFolder->Name = relativeToBase(leftFolder->Path, state->srcPath);
                child->left = childPath(level->left.value_or(QString()), name);
            }
            if (const auto it = rightFolders.entries.constFind(name); it != rightFolders.entries.constEnd()) {
                rightFolder = *it;
                rightFolder->Name = relativeToBase(rightFolder->Path, state->dstPath);
                child->right = childPath(level->right.value_or(QString()), name);
            }
            child->header.emplace(std::move(leftFolder), std::move(rightFolder), true);
            children.push_back(std::move(child));
        }
        pending.insert(pending.begin(), children.begin(), children.end());
    }
}
