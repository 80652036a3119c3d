#pragma once

#include "model/file_item.h"

#include <QAbstractItemModel>
#include <QCoroTask>
#include <QList>
#include <memory>
#include <vector>

// True when `path` is `folder` itself or lies below it, with a "/" boundary (a/b is below a and
// below the root "", a/bc is not below a/b).
bool isSameOrBelow(const QString& path, const QString& folder);
// True when `path` lies strictly below `folder`.
bool isBelow(const QString& path, const QString& folder);

// A lazily listed tree of folders over shared items. Each node keeps the last listing of its
// folder; a new listing keeps the nodes (and what is listed below them) of the folders that are
// still there and drops those of folders that vanished, with everything under them.
class FolderTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    struct Node
    {
        FileItemPtr item;
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
        bool listed = false;  // a listing arrived (it may be empty)
        bool loading = false; // a listing runs now
        quint64 listings = 0; // listings started, numbered from 1
        quint64 shown = 0;    // the number of the listing the children come from
        bool failed = false;  // the last listing failed; the former children stay
        QString error;
    };

    // `dirsOnly` listings of folders; the lister is the folder listing unless a test gives one.
    struct Listing
    {
        QList<FileItemPtr> items;
        bool failed = false;
        QString error;
    };
    using Lister = std::function<QCoro::Task<Listing>(FileItemPtr folder)>;

    explicit FolderTreeModel(QList<FileItemPtr> roots, QObject* parent = nullptr);
    ~FolderTreeModel() override;

    void setLister(Lister lister) { m_lister = std::move(lister); }

    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;
    const std::vector<std::unique_ptr<Node>>& roots() const { return m_roots; }
    // Breadth-first over every known node: the first whose item has this path (and remote, when
    // given).
    Node* findNode(const QString& path, const std::optional<QString>& remote = std::nullopt) const;
    bool contains(const Node* node) const;
    // The roots' items were given other display names (a new language): their rows redraw.
    void rootsRetitled();

    // Lists a node's folder unless it is listed and `force` is false. True when the node has a
    // listing afterwards. A node that is gone when the listing arrives takes nothing.
    QCoro::Task<bool> loadChildren(Node* node, bool force);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;

signals:
    // A node's listing state changed (loading, listed, failed): its leading button redraws.
    void nodeStateChanged(const QModelIndex& index);

private:
    void applyListing(Node* node, QList<FileItemPtr> items);
    int rowOf(const Node* node) const;
    const std::vector<std::unique_ptr<Node>>& siblings(const Node* node) const;
    void touch(Node* node);

    std::vector<std::unique_ptr<Node>> m_roots;
    Lister m_lister;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
