#include "controller/folder_comparator.h"

#include <QHash>
#include <QSet>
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

QCoro::Task<CompactListing> listFolder(StatePtr state, QString remote, QString path)
{
    CompactListing result;
    if (state->stopped)
        co_return result;
    auto folder = std::make_shared<FileItem>();
    folder->IsDir = true;
    folder->Size = -1;
    folder->Path = path;
    folder->Remote = remote;
    folder->ID = QString();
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
    for (const FileItemPtr& item : listing.items) {
        CompactFileItem entry;
        entry.Path = item->Path;
        // Engines without IDs get the path: share it rather than hold it twice.
        entry.ID = item->ID && *item->ID != item->Path ? *item->ID : entry.Path;
        entry.Name = item->Name;
        entry.IsDir = item->IsDir;
        entry.Size = item->Size;
        entry.ModTime = item->ModTime;
        entry.parentPath = path; // one text for every sibling
        result.items.append(std::move(entry));
    }
    co_return result;
}

struct SideListings
{
    CompactListing left;
    CompactListing right;
};

QCoro::Task<SideListings> listLevel(StatePtr state, std::optional<QString> left, std::optional<QString> right)
{
    // Both sides at once; an absent side is an empty folder.
    std::optional<QCoro::Task<CompactListing>> leftTask;
    std::optional<QCoro::Task<CompactListing>> rightTask;
    if (left)
        leftTask.emplace(listFolder(state, state->srcRemote, *left));
    if (right)
        rightTask.emplace(listFolder(state, state->dstRemote, *right));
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

QString childPath(const QString& current, const QString& name)
{
    return current.isEmpty() ? name : current + QLatin1Char('/') + name;
}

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
    co_return co_await listFolder(m_state, remote, path);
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

    while (!pending.empty() && !state->stopped) {
        // Keep the next few folders listing while this one is handed out.
        int ahead = 0;
        for (const LevelPtr& level : pending) {
            if (ahead++ >= kListingsAhead)
                break;
            if (!level->listing)
                level->listing.emplace(listLevel(state, level->left, level->right));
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
