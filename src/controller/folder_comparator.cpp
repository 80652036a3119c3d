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

// An entry's identity within its folder: the engine's ID, or its path where it gives none.
const QString& idOf(const FileItem& item)
{
    return item.ID ? *item.ID : item.Path;
}

// The same, taking the item's texts: for an item no one else holds, which is dropped after.
CompactFileItem takeCompact(FileItem& item, const QString& parentPath)
{
    CompactFileItem entry;
    const bool idIsPath = !item.ID || *item.ID == item.Path;
    entry.Path = std::move(item.Path);
    entry.ID = idIsPath ? entry.Path : std::move(*item.ID);
    entry.Name = std::move(item.Name);
    entry.IsDir = item.IsDir;
    entry.Size = item.Size;
    entry.ModTime = std::move(item.ModTime);
    entry.parentPath = parentPath;
    return entry;
}

CompactFileItem compactOf(const FileItem& item, const QString& parentPath)
{
    CompactFileItem entry;
    entry.Path = item.Path;
    // Engines without IDs get the path: share it rather than hold it twice.
    entry.ID = idOf(item) != item.Path ? idOf(item) : entry.Path;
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

// Entries keyed by kind and ID in listing order; a repeated key replaces the earlier entry in
// its place. The kind belongs to the key: an engine without IDs gives a file "x" and a folder
// "x" of one folder (an object beside a prefix) the same path as ID, and both are entries.
QList<FileItemPtr> uniqueById(QList<FileItemPtr>&& items)
{
    QHash<std::pair<bool, QString>, qsizetype> places;
    places.reserve(items.size());
    QList<FileItemPtr> result;
    result.reserve(items.size());
    for (FileItemPtr& item : items) {
        std::pair<bool, QString> key(item->IsDir, idOf(*item));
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

// Whether every entry of a folder sorted by path is its own key already: identified by its path
// alone, and no path twice. Such a folder needs no pass through `uniqueById`.
bool pathsOnce(const QList<FileItemPtr>& sorted)
{
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const FileItem& item = *sorted[i];
        if (item.ID && *item.ID != item.Path)
            return false;
        if (i > 0 && sorted[i - 1]->Path == item.Path)
            return false;
    }
    return true;
}

// One side's whole tree from one recursive listing: each folder's entries by the folder's path,
// in the order a listing of that folder alone gives them, each entry once. Entries are taken
// out as the walk reaches their folder.
struct SideTree
{
    QHash<QString, FolderEntries> folders;
    int files = 0; // below the base, at every depth
};
using SideTreePtr = std::shared_ptr<SideTree>;

// Long lists of folders are shared out among several threads, each at least this many entries.
constexpr qsizetype kEntriesPerThread = 4000;
constexpr int kMaxThreads = 4;

// Where `parts` (in order) are cut into contiguous runs of about equal numbers of entries, one
// run for each thread that `entries` in all call for: the first run starts at 0, the last ends
// at the end.
template <typename Part, typename Size>
std::vector<size_t> evenCuts(const std::vector<Part>& parts, qsizetype entries, const Size& sizeOf)
{
    const int threads = threadsFor(entries, kEntriesPerThread, kMaxThreads);
    std::vector<size_t> cuts{0};
    qsizetype seen = 0;
    for (size_t i = 0; i < parts.size() && static_cast<int>(cuts.size()) < threads; ++i) {
        seen += sizeOf(parts[i]);
        if (seen >= entries * static_cast<qsizetype>(cuts.size()) / threads)
            cuts.push_back(i + 1);
    }
    cuts.push_back(parts.size());
    return cuts;
}

// Groups a recursive listing below `base` by folder. No tree when the listing does not hold
// every folder it has entries of, or names a folder apart from its path: the walk then lists
// that side folder by folder, as it would anyway.
SideTreePtr groupTree(QList<FileItemPtr>&& items, const QString& base)
{
    auto tree = std::make_shared<SideTree>();
    QSet<QString> folders{base};
    QString lastParent = base;
    FolderEntries* last = nullptr;
    // The listing gives a folder's entries mostly in one run: each run is moved over at once.
    qsizetype runStart = 0;
    const auto endRun = [&](qsizetype end) {
        if (!last)
            return;
        // A folder met again grows as usual: reserving each run's room would copy it each time.
        if (last->items.isEmpty())
            last->items.reserve(end - runStart);
        for (qsizetype i = runStart; i < end; ++i)
            last->items.append(std::move(items[i]));
    };
    for (qsizetype i = 0; i < items.size(); ++i) {
        const FileItem& item = *items[i];
        const qsizetype slash = item.Path.lastIndexOf(QLatin1Char('/'));
        const QStringView parent = slash < 0 ? QStringView() : QStringView(item.Path).left(slash);
        if (!last || parent != lastParent) {
            endRun(i);
            runStart = i;
            lastParent = parent.toString();
            last = &tree->folders[lastParent];
        }
        if (item.IsDir) {
            if (childPath(lastParent, item.Name) != item.Path)
                return nullptr;
            folders.insert(item.Path);
        } else {
            ++tree->files;
        }
    }
    endRun(items.size());
    std::vector<QList<FileItemPtr>*> lists;
    lists.reserve(static_cast<size_t>(tree->folders.size()));
    for (auto it = tree->folders.begin(); it != tree->folders.end(); ++it) {
        if (!folders.contains(it.key()))
            return nullptr;
        lists.push_back(&it->items);
    }
    // Each folder's entries are put in order on their own: a long listing's folders are shared
    // out among a few threads in runs of about equal numbers of entries.
    const std::vector<size_t> cuts =
        evenCuts(lists, items.size(), [](const QList<FileItemPtr>* list) { return list->size(); });
    runPartsAtOnce(cuts.size() - 1, [&](size_t part) {
        const auto byPath = [](const FileItemPtr& a, const FileItemPtr& b) {
            return codePointLess(a->Path, b->Path);
        };
        for (size_t i = cuts[part]; i < cuts[part + 1]; ++i) {
            QList<FileItemPtr>& entries = *lists[i];
            if (!std::is_sorted(entries.begin(), entries.end(), byPath))
                std::stable_sort(entries.begin(), entries.end(), byPath);
            if (!pathsOnce(entries))
                entries = uniqueById(std::move(entries));
        }
    });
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
        std::optional<QList<FileItemPtr>> items =
            readFileListFast(reply, folderItem(remote, base), remote, ListedMimeTypes::optional);
        return items ? groupTree(std::move(*items), base) : nullptr;
    });
}

QCoro::Task<FolderEntries> listFolder(StatePtr state, SideTreePtr tree, QString remote, QString path)
{
    FolderEntries result;
    if (state->stopped)
        co_return result;
    if (tree) {
        // A folder with nothing in it has no entries in the tree.
        co_return tree->folders.take(path);
    }
    const FileItemPtr folder = folderItem(remote, path);
    // A folder that does not exist yet (a backup not made yet) is an empty folder: its
    // entries are one-sided, and copying them creates it.
    FileListing listing = state->lister ? co_await state->lister(folder)
                                        : co_await fetchChildFileItems(folder, false, false, true);
    if (listing.failed) {
        result.failed = true;
        state->failedListings.append(remote + QLatin1Char(':') + path);
        co_return result;
    }
    result.items = uniqueById(std::move(listing.items));
    co_return result;
}

struct SideListings
{
    FolderEntries left;
    FolderEntries right;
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
    std::optional<QCoro::Task<FolderEntries>> leftTask;
    std::optional<QCoro::Task<FolderEntries>> rightTask;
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

// One folder pair of the walk: the folder's path on each side that has it.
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

// Whether the files among `entries` come in strictly rising code point order of their names:
// each name once, as a listing sorted by path gives them.
bool filesInNameOrder(const QList<FileItemPtr>& entries, qsizetype* files)
{
    const FileItem* previous = nullptr;
    *files = 0;
    for (const FileItemPtr& entry : entries) {
        if (entry->IsDir)
            continue;
        if (previous && !codePointLess(previous->Name, entry->Name))
            return false;
        previous = entry.get();
        ++*files;
    }
    return true;
}

// The file rows of one folder pair: files paired by exact name, the left side's order first,
// then the files only on the right. A name that the right side holds more than once pairs with
// one of another size first, then with one of the same size. With `owned`, no one else holds
// the items and they are dropped after: the rows take their texts instead of sharing them.
QList<CompareItem> pairFiles(const QList<FileItemPtr>& left, const QList<FileItemPtr>& right,
                             const QString& leftPath, const QString& rightPath, bool unknown,
                             bool owned = false)
{
    QList<CompareItem> rows;
    qsizetype leftFiles = 0;
    qsizetype rightFiles = 0;
    if (filesInNameOrder(left, &leftFiles) && filesInNameOrder(right, &rightFiles)) {
        // Both sides' names are sorted and each once: one pass over both pairs them, with the
        // rows in the same order as the general pairing below. Each entry makes one row, so
        // the rows may take the entries' texts.
        const auto compact = [owned](const FileItemPtr& item, const QString& parentPath) {
            return owned ? takeCompact(*item, parentPath) : compactOf(*item, parentPath);
        };
        // The right entry each left file pairs with, or -1; the rows are made once their number
        // is known.
        std::vector<qsizetype> match;
        match.reserve(static_cast<size_t>(leftFiles));
        std::vector<bool> paired(static_cast<size_t>(right.size()), false);
        qsizetype pairs = 0;
        qsizetype j = 0;
        for (const FileItemPtr& entry : left) {
            if (entry->IsDir)
                continue;
            while (j < right.size() && (right[j]->IsDir || codePointLess(right[j]->Name, entry->Name)))
                ++j;
            if (j < right.size() && right[j]->Name == entry->Name) {
                paired[static_cast<size_t>(j)] = true;
                match.push_back(j++);
                ++pairs;
            } else {
                match.push_back(-1);
            }
        }
        rows.reserve(leftFiles + rightFiles - pairs);
        auto next = match.cbegin();
        for (const FileItemPtr& entry : left) {
            if (entry->IsDir)
                continue;
            const qsizetype other = *next++;
            if (other >= 0)
                rows.emplaceBack(compact(entry, leftPath), compact(right[other], rightPath));
            else
                rows.emplaceBack(compact(entry, leftPath), std::nullopt);
        }
        for (qsizetype i = 0; i < right.size(); ++i) {
            if (!right[i]->IsDir && !paired[static_cast<size_t>(i)])
                rows.emplaceBack(std::nullopt, compact(right[i], rightPath));
        }
        if (unknown) {
            for (CompareItem& row : rows)
                row.listError = true;
        }
        return rows;
    }

    QHash<QString, QList<qsizetype>> rightFilesByName;
    for (qsizetype i = 0; i < right.size(); ++i) {
        if (!right[i]->IsDir)
            rightFilesByName[right[i]->Name].append(i);
    }
    rows.reserve(left.size() + right.size());
    QSet<QString> leftFileNames;
    for (const FileItemPtr& entry : left) {
        if (entry->IsDir)
            continue;
        leftFileNames.insert(entry->Name);
        const auto match = rightFilesByName.constFind(entry->Name);
        if (match == rightFilesByName.constEnd()) {
            rows.append(CompareItem(compactOf(*entry, leftPath), std::nullopt));
            continue;
        }
        const QList<qsizetype>& candidates = *match;
        for (qsizetype i : candidates) {
            if (right[i]->Size != entry->Size) {
                rows.append(CompareItem(compactOf(*entry, leftPath), compactOf(*right[i], rightPath)));
                break;
            }
        }
        for (qsizetype i : candidates) {
            if (right[i]->Size == entry->Size) {
                rows.append(CompareItem(compactOf(*entry, leftPath), compactOf(*right[i], rightPath)));
                break;
            }
        }
    }
    for (const FileItemPtr& entry : right) {
        if (!entry->IsDir && !leftFileNames.contains(entry->Name))
            rows.append(CompareItem(std::nullopt, compactOf(*entry, rightPath)));
    }
    if (unknown) {
        for (CompareItem& row : rows)
            row.listError = true;
    }
    return rows;
}

// Folder entries by name in first-seen order; a repeated name replaces the entry in its place.
struct FolderMap
{
    QList<QString> names;
    QHash<QString, FileItemPtr> entries;
    explicit FolderMap(const QList<FileItemPtr>& items)
    {
        for (const FileItemPtr& item : items) {
            if (!item->IsDir)
                continue;
            if (!entries.contains(item->Name))
                names.append(item->Name);
            entries.insert(item->Name, item);
        }
    }
};

// The sub-folder pairs of a folder pair, in order: the left side's folders, then those only on
// the right; each with its header row, named by its path below its side's base.
std::vector<LevelPtr> childLevels(const Level& level, const QList<FileItemPtr>& left,
                                  const QList<FileItemPtr>& right, bool leftUnknown, bool rightUnknown,
                                  const QString& srcBase, const QString& dstBase)
{
    const FolderMap leftFolders(left);
    const FolderMap rightFolders(right);
    QList<QString> names = leftFolders.names;
    for (const QString& name : rightFolders.names) {
        if (!leftFolders.entries.contains(name))
            names.append(name);
    }
    const QString leftPath = level.left.value_or(QString());
    const QString rightPath = level.right.value_or(QString());
    std::vector<LevelPtr> children;
    children.reserve(static_cast<size_t>(names.size()));
    for (const QString& name : names) {
        auto child = std::make_shared<Level>();
        child->leftUnknown = leftUnknown;
        child->rightUnknown = rightUnknown;
        std::optional<CompactFileItem> leftFolder;
        std::optional<CompactFileItem> rightFolder;
        if (const auto it = leftFolders.entries.constFind(name); it != leftFolders.entries.constEnd()) {
            leftFolder = compactOf(**it, leftPath);
            leftFolder->Name = FolderComparator::relativeToBase(leftFolder->Path, srcBase);
            child->left = childPath(leftPath, name);
        }
        if (const auto it = rightFolders.entries.constFind(name); it != rightFolders.entries.constEnd()) {
            rightFolder = compactOf(**it, rightPath);
            rightFolder->Name = FolderComparator::relativeToBase(rightFolder->Path, dstBase);
            child->right = childPath(rightPath, name);
        }
        child->header.emplace(std::move(leftFolder), std::move(rightFolder), true);
        children.push_back(std::move(child));
    }
    return children;
}

// Every batch of a walk over whole trees (a side without a tree is absent), in the order the
// folder-by-folder walk hands them out. The folder pairs are found first, in depth-first
// pre-order; then each pair's file rows are built, by a few threads at once on long walks.
std::vector<QList<CompareItem>> walkTrees(SideTreePtr leftTree, SideTreePtr rightTree, LevelPtr root,
                                          const QString& srcBase, const QString& dstBase)
{
    struct Pair
    {
        LevelPtr level;
        FolderEntries left, right;
    };
    std::vector<Pair> pairs;
    std::deque<LevelPtr> pending{std::move(root)};
    qsizetype entries = 0;
    while (!pending.empty()) {
        Pair pair{pending.front(), {}, {}};
        pending.pop_front();
        if (pair.level->left && leftTree)
            pair.left = leftTree->folders.take(*pair.level->left);
        if (pair.level->right && rightTree)
            pair.right = rightTree->folders.take(*pair.level->right);
        entries += pair.left.items.size() + pair.right.items.size();
        const std::vector<LevelPtr> children =
            childLevels(*pair.level, pair.left.items, pair.right.items, false, false, srcBase, dstBase);
        pending.insert(pending.begin(), children.begin(), children.end());
        pairs.push_back(std::move(pair));
    }

    // Contiguous runs of folder pairs of about equal numbers of entries, one for each thread.
    const std::vector<size_t> cuts = evenCuts(
        pairs, entries, [](const Pair& pair) { return pair.left.items.size() + pair.right.items.size(); });
    std::vector<QList<CompareItem>> files(pairs.size());
    runPartsAtOnce(cuts.size() - 1, [&](size_t part) {
        for (size_t i = cuts[part]; i < cuts[part + 1]; ++i) {
            const Pair& pair = pairs[i];
            files[i] = pairFiles(pair.left.items, pair.right.items, pair.level->left.value_or(QString()),
                                 pair.level->right.value_or(QString()), false, true);
        }
    });

    std::vector<QList<CompareItem>> batches;
    batches.reserve(2 * pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].level->header)
            batches.push_back(QList<CompareItem>{std::move(*pairs[i].level->header)});
        if (!files[i].isEmpty())
            batches.push_back(std::move(files[i]));
    }
    // The listed entries are freed aside: the rows are wanted now.
    freeOnWorkerThread(std::move(pairs));
    return batches;
}

// Gives the event loop its turn once the walk has held it for `kYieldAfterMs`; false when the
// walk was stopped meanwhile.
QCoro::Task<bool> yieldWhenDue(QElapsedTimer& sinceYield, const StatePtr& state)
{
    if (sinceYield.elapsed() >= FolderComparator::kYieldAfterMs) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        sinceYield.restart();
    }
    co_return !state->stopped;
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

QCoro::Task<FolderEntries> FolderComparator::fetchFileList(QString remote, QString path)
{
    co_return co_await listFolder(m_state, nullptr, remote, path);
}

QCoro::Task<void> FolderComparator::compareFolders(std::optional<QString> leftPath,
                                                   std::optional<QString> rightPath, BatchSink sink,
                                                   SideCounted counted)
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
    const LevelPtr root = pending.front();
    const bool leftByTree = !state->lister && root->left && isLocalFs(state->srcRemote);
    const bool rightByTree = !state->lister && root->right && isLocalFs(state->dstRemote);
    const auto tell = [&state, &counted](bool left, std::optional<int> files) {
        if (counted && !state->stopped)
            counted(left, files);
    };
    if (root->left && !leftByTree)
        tell(true, std::nullopt);
    if (root->right && !rightByTree)
        tell(false, std::nullopt);
    Trees trees;
    {
        std::optional<QCoro::Task<SideTreePtr>> leftTree;
        std::optional<QCoro::Task<SideTreePtr>> rightTree;
        if (leftByTree)
            leftTree.emplace(listTree(state, state->srcRemote, *root->left));
        if (rightByTree)
            rightTree.emplace(listTree(state, state->dstRemote, *root->right));
        if (leftTree)
            trees.left = co_await *leftTree;
        if (rightTree)
            trees.right = co_await *rightTree;
    }
    // A side without its tree is counted as one walked folder by folder.
    if (leftByTree)
        tell(true, trees.left ? std::optional<int>(trees.left->files) : std::nullopt);
    if (rightByTree)
        tell(false, trees.right ? std::optional<int>(trees.right->files) : std::nullopt);
    // Folders taken from a tree are at hand at once: the walk gives the event loop its turn
    // every few milliseconds.
    QElapsedTimer sinceYield;
    sinceYield.start();

    // Every side there is came in its whole tree: nothing is left to list, and the rows are
    // built off the event loop, then handed out in the same batches and order.
    if ((trees.left || trees.right) && (!root->left || trees.left) && (!root->right || trees.right)) {
        pending.clear();
        std::vector<QList<CompareItem>> batches = co_await onWorkerThread(
            [trees, root, srcBase = state->srcPath, dstBase = state->dstPath]() mutable {
                return walkTrees(std::move(trees.left), std::move(trees.right), root, srcBase, dstBase);
            });
        for (QList<CompareItem>& batch : batches) {
            if (state->stopped || !co_await yieldWhenDue(sinceYield, state))
                break;
            if (!sink(std::move(batch)))
                break;
        }
        co_return;
    }

    while (!pending.empty() && !state->stopped) {
        if (!co_await yieldWhenDue(sinceYield, state))
            break;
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

        if (level->header) {
            level->header->listError = leftUnknown || rightUnknown;
            QList<CompareItem> headerBatch{std::move(*level->header)};
            if (!sink(std::move(headerBatch)))
                break;
        }
        QList<CompareItem> rows =
            pairFiles(listed.left.items, listed.right.items, level->left.value_or(QString()),
                      level->right.value_or(QString()), leftUnknown || rightUnknown);
        if (!rows.isEmpty() && !sink(std::move(rows)))
            break;
        const std::vector<LevelPtr> children =
            childLevels(*level, listed.left.items, listed.right.items, leftUnknown, rightUnknown,
                        state->srcPath, state->dstPath);
        pending.insert(pending.begin(), children.begin(), children.end());
    }
}
