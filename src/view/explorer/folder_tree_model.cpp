/*
 * Serves a tree of folders to Qt views and fills it one folder at a time from asynchronous
 * listings. Model indexes carry a raw Node pointer, while each node is owned by its parent's child
 * list or by the root list. loadChildren starts a listing, looks its node up again once the answer
 * arrives, and hands the items to applyListing. That merges them into the existing children, so
 * that open branches and persistent indexes survive a refresh.
 */
#include "view/explorer/folder_tree_model.h"

#include "controller/fetch_child_file_items.h"

#include <QHash>
#include <deque>

bool isSameOrBelow(const QString& path, const QString& folder)
{
    if (folder.isEmpty() || path == folder)
        return true;
    // The size test comes first so that at() stays in range. For "a/bc" and "a/b" the character at
    // position 3 is "c", not a slash, so the answer is false.
    return path.size() > folder.size() && path.startsWith(folder) &&
           path.at(folder.size()) == QLatin1Char('/');
}

bool isBelow(const QString& path, const QString& folder)
{
    return path != folder && isSameOrBelow(path, folder);
}

FolderTreeModel::FolderTreeModel(QList<FileItemPtr> roots, QObject* parent) : QAbstractItemModel(parent)
{
    for (FileItemPtr& root : roots) {
        auto node = std::make_unique<Node>();
        node->item = std::move(root);
        m_roots.push_back(std::move(node));
    }
    m_lister = [](FileItemPtr folder) -> QCoro::Task<Listing> {
        FileListing listing = co_await fetchChildFileItems(std::move(folder), true);
        co_return Listing{std::move(listing.items), listing.failed, listing.error};
    };
}

void FolderTreeModel::rootsRetitled()
{
    // Without roots there is no first or last row to name in the signal.
    if (!m_roots.empty())
        emit dataChanged(index(0, 0), index(static_cast<int>(m_roots.size()) - 1, 0));
}

// A suspended loadChildren holds its own reference to this flag, so it can still read it after the
// model is gone and return without touching a member.
FolderTreeModel::~FolderTreeModel()
{
    *m_alive = false;
}

FolderTreeModel::Node* FolderTreeModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

const std::vector<std::unique_ptr<FolderTreeModel::Node>>& FolderTreeModel::siblings(const Node* node) const
{
    return node->parent ? node->parent->children : m_roots;
}

int FolderTreeModel::rowOf(const Node* node) const
{
    // The row is searched each time instead of stored, so inserting, removing or sorting siblings
    // leaves no number to correct.
    const auto& list = siblings(node);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == node)
            return static_cast<int>(i);
    return -1;
}

QModelIndex FolderTreeModel::indexOf(const Node* node) const
{
    if (!node)
        return {};
    const int row = rowOf(node);
    return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<Node*>(node));
}

FolderTreeModel::Node* FolderTreeModel::findNode(const QString& path,
                                                 const std::optional<QString>& remote) const
{
    std::deque<Node*> queue;
    for (const auto& root : m_roots)
        queue.push_back(root.get());
    while (!queue.empty()) {
        Node* node = queue.front();
        queue.pop_front();
        if (node->item->Path == path && (!remote || node->item->Remote == remote))
            return node;
        for (const auto& child : node->children)
            queue.push_back(child.get());
    }
    return nullptr;
}

bool FolderTreeModel::contains(const Node* node) const
{
    // Compares addresses from the roots down and never reads through `node`, so the pointer may
    // belong to a node that no longer exists.
    if (!node)
        return false;
    std::deque<const Node*> queue;
    for (const auto& root : m_roots)
        queue.push_back(root.get());
    while (!queue.empty()) {
        const Node* n = queue.front();
        queue.pop_front();
        if (n == node)
            return true;
        for (const auto& child : n->children)
            queue.push_back(child.get());
    }
    return false;
}

void FolderTreeModel::touch(Node* node)
{
    const QModelIndex index = indexOf(node);
    if (index.isValid()) {
        emit dataChanged(index, index);
        emit nodeStateChanged(index);
    }
}

QCoro::Task<bool> FolderTreeModel::loadChildren(Node* node, bool force)
{
    if (!node)
        co_return false;
    if (node->listed && !force)
        co_return true;
    // The flag and the item are copied before the wait. After it neither the model nor `node` may
    // be used until the checks below have passed.
    const std::shared_ptr<bool> alive = m_alive;
    const FileItemPtr item = node->item;
    node->loading = true;
    // Every start takes the next number, which later tells which of several overlapping listings
    // an answer belongs to.
    const quint64 started = ++node->listings;
    touch(node);
    Listing listing = co_await m_lister(item);
    if (!*alive)
        co_return false;
    // The node may have vanished from a newer listing of its parent while this one ran: find
    // it again by its record.
    Node* target = nullptr;
    {
        std::deque<Node*> queue;
        for (const auto& root : m_roots)
            queue.push_back(root.get());
        while (!queue.empty() && !target) {
            Node* n = queue.front();
            queue.pop_front();
            // Matches the item pointer, not the path. applyListing keeps the item of a folder that
            // stays, so this finds it, while a folder that was removed and added again has another
            // item.
            if (n->item == item)
                target = n;
            for (const auto& child : n->children)
                queue.push_back(child.get());
        }
    }
    if (!target)
        co_return false;
    // A listing started later that answered first holds what the folder is now: this older
    // answer is not taken in its place.
    if (started < target->shown)
        co_return true;
    target->shown = started;
    // Still loading while a later listing is under way. With listings 1 and 2 started, answer 1
    // gives 2 != 1 and the arc stays; answer 2 then ends it.
    target->loading = target->listings != started;
    if (listing.failed) {
        target->failed = true;
        target->error = listing.error;
        touch(target);
        // A failed refresh of a listed folder still returns true, as its former children remain; a
        // failed first listing returns false.
        co_return target->listed;
    }
    target->failed = false;
    target->error.clear();
    applyListing(target, std::move(listing.items));
    touch(target);
    co_return true;
}

void FolderTreeModel::applyListing(Node* node, QList<FileItemPtr> items)
{
    // Works in three steps: drop what vanished, sort what stays into the new order, then insert
    // what is new. The steps depend on this order, because the last one counts rows and needs the
    // kept children to follow the sequence of `items`.
    const QModelIndex parentIndex = indexOf(node);
    node->listed = true;
    QHash<QString, qsizetype> newPaths;
    for (qsizetype i = 0; i < items.size(); ++i)
        newPaths.insert(items[i]->Path, i);

    // Folders that vanished go with everything below them.
    for (int row = static_cast<int>(node->children.size()) - 1; row >= 0; --row) {
        // Rows are visited from last to first, so erasing one does not shift those still to be
        // checked.
        if (!newPaths.contains(node->children[row]->item->Path)) {
            beginRemoveRows(parentIndex, row, row);
            node->children.erase(node->children.begin() + row);
            endRemoveRows();
        }
    }
    // The kept folders keep their nodes; their records take the new listing's values.
    QHash<QString, Node*> kept;
    for (const auto& child : node->children)
        kept.insert(child->item->Path, child.get());
    bool sameOrder = true;
    {
        // Looks for a kept child whose new position lies before its predecessor's. Children a, b,
        // c listed anew as c, a, b have positions 1, 2, 0, and 0 < 2 asks for a sort.
        qsizetype last = -1;
        for (const auto& child : node->children) {
            const qsizetype at = newPaths.value(child->item->Path);
            if (at < last)
                sameOrder = false;
            last = at;
        }
    }
    if (!sameOrder) {
        emit layoutAboutToBeChanged({QPersistentModelIndex(parentIndex)});
        // Persistent indexes are collected before the sort, since Qt leaves it to the model to
        // move them between the two layout signals.
        const QModelIndexList before = persistentIndexList();
        // Only the owning pointers move; the nodes keep their addresses, so the pointers inside
        // old indexes still lead to the same folders.
        std::stable_sort(node->children.begin(), node->children.end(), [&](const auto& a, const auto& b) {
            return newPaths.value(a->item->Path) < newPaths.value(b->item->Path);
        });
        for (const QModelIndex& old : before) {
            Node* n = nodeOf(old);
            // The list covers the whole model. Indexes outside this folder map to themselves, and
            // indexOf finds the new row of those inside.
            changePersistentIndex(old, contains(n) ? indexOf(n) : QModelIndex());
        }
        emit layoutChanged({QPersistentModelIndex(parentIndex)});
    }
    int row = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        FileItemPtr& fresh = items[i];
        // `row` is the place in the child list that item i belongs to. With a and c kept and a, b,
        // c listed, a moves it to 1, b is inserted at 1, and c is passed at 2.
        if (Node* existing = kept.value(fresh->Path)) {
            // Keep the record that the views share; refresh what the engine may have changed.
            FileItem& record = *existing->item;
            record.ModTime = fresh->ModTime;
            record.Size = fresh->Size;
            record.MimeType = fresh->MimeType;
            record.ID = fresh->ID;
            ++row;
            continue;
        }
        auto child = std::make_unique<Node>();
        child->item = std::move(fresh);
        // Item and parent link are complete before the insertion, because views may query the new
        // row as soon as endInsertRows runs.
        child->item->Parent = node->item;
        child->parent = node;
        beginInsertRows(parentIndex, row, row);
        node->children.insert(node->children.begin() + row, std::move(child));
        endInsertRows();
        ++row;
    }
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return static_cast<int>(m_roots.size());
    return static_cast<int>(nodeOf(parent)->children.size());
}

int FolderTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const auto& list = parent.isValid() ? nodeOf(parent)->children : m_roots;
    if (row >= static_cast<int>(list.size()))
        return {};
    return createIndex(row, 0, list[row].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex& index) const
{
    const Node* node = nodeOf(index);
    return node && node->parent ? indexOf(node->parent) : QModelIndex();
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const
{
    const Node* node = nodeOf(index);
    if (!node)
        return {};
    if (role == Qt::DisplayRole)
        return node->item->DisplayName.value_or(node->item->Name);
    if (role == Qt::ToolTipRole && node->failed)
        return QStringLiteral("Failed to load data: ") + node->error;
    return {};
}

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return !m_roots.empty();
    const Node* node = nodeOf(parent);
    // A folder not yet listed claims to have children, so that a view lets it be expanded; after a
    // listing the real child list decides.
    return !node->listed || !node->children.empty();
}
