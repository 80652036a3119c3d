/*
 * Keeps the exclude-pattern tree as shared nodes and mirrors it in a tree widget; the nodes hold
 * the truth and the items are thrown away and made again. The free functions walk the nodes
 * breadth-first to read, set or settle ticks. A click on a tick box changes the node behind the
 * item, settles the groups, emits `changed()` and rebuilds the items from the event loop. Whoever
 * changes the nodes from outside has to call `rebuild()` for the view to show it.
 */
#include "view/jobs/sync_job_dlg/filter_tree_view.h"

#include <QHeaderView>
#include <QPushButton>
#include <QQueue>
#include <QSet>
#include <QStyle>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <functional>

namespace {

// Breadth-first, with each node's depth and the title of the group at the root above it.
void forEachNode(const QList<FilterTreeNodePtr>& roots,
                 const std::function<void(FilterTreeNode&, int, const QString&)>& f)
{
    struct Visit
    {
        FilterTreeNodePtr node;
        int depth;
        QString group;
    };
    QQueue<Visit> queue;
    for (const FilterTreeNodePtr& r : roots)
        queue.enqueue({r, 0, QString()});
    while (!queue.isEmpty()) {
        const Visit v = queue.dequeue();
        f(*v.node, v.depth, v.group);
        // A root passes its own name down and deeper nodes pass on what they got: under root "A",
        // child "B" and grandchild "C" both get group "A", while "A" itself gets an empty one.
        for (const FilterTreeNodePtr& c : v.node->children)
            queue.enqueue({c, v.depth + 1, v.depth == 0 ? v.node->name : v.group});
    }
}

// The depth test keeps out a childless root, which would otherwise pass for a pattern; the
// children test keeps out nested groups.
bool isTickedRule(const FilterTreeNode& n, int depth)
{
    return depth > 0 && n.children.isEmpty() && n.isChecked;
}

} // namespace

void updateIndeterminateState(QList<FilterTreeNodePtr>& roots)
{
    // Deepest groups first, so that a group sees its children's final states.
    QList<FilterTreeNode*> groups;
    forEachNode(roots, [&](FilterTreeNode& n, int, const QString&) {
        // Childless nodes are left alone, so a pattern keeps the tick it was given.
        if (!n.children.isEmpty())
            groups << &n;
    });
    // Reversing the breadth-first order puts every group after the groups below it.
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        FilterTreeNode& g = **it;
        int ticked = 0;
        for (const FilterTreeNodePtr& c : g.children)
            ticked += c->isChecked ? 1 : 0;
        // With 2 of 3 children ticked the group becomes unticked and indeterminate; with 3 of 3
        // ticked and not indeterminate; with 0 of 3 neither.
        g.isChecked = ticked == g.children.size();
        g.isIndeterminate = ticked > 0 && ticked < g.children.size();
    }
}

void toggleFilterNode(QList<FilterTreeNodePtr>& roots, FilterTreeNode& node)
{
    // An indeterminate group has `isChecked` false, so toggling it ticks: with 1 of 3 patterns
    // ticked, all 3 end up ticked.
    node.isChecked = !node.isChecked;
    for (const FilterTreeNodePtr& c : node.children)
        c->isChecked = node.isChecked;
    updateIndeterminateState(roots);
}

QStringList getEnabledFilterRules(const QList<FilterTreeNodePtr>& roots)
{
    QStringList rules;
    forEachNode(roots, [&](FilterTreeNode& n, int depth, const QString&) {
        if (isTickedRule(n, depth))
            rules << n.name;
    });
    return rules;
}

// Uses the same walk and the same test as `getEnabledFilterRules`, which is what makes the two
// lists match by position. Change both together, or saved names would be paired with wrong groups.
QStringList getEnabledFilterRuleGroups(const QList<FilterTreeNodePtr>& roots)
{
    QStringList groups;
    forEachNode(roots, [&](FilterTreeNode& n, int depth, const QString& group) {
        if (isTickedRule(n, depth))
            groups << group;
    });
    return groups;
}

void checkEnabledExcludeRules(QList<FilterTreeNodePtr>& roots, const QStringList& ticked,
                              const QStringList& groups)
{
    // Without a group for every name (a record written before groups were kept), a name
    // ticks every pattern of that name.
    const bool byGroup = groups.size() == ticked.size();
    // Pairs keep equal names apart: "*.tmp" saved with group "A" does not tick the "*.tmp" under
    // group "B".
    QSet<std::pair<QString, QString>> pairs;
    if (byGroup)
        for (qsizetype i = 0; i < ticked.size(); ++i)
            pairs.insert({groups[i], ticked[i]});
    forEachNode(roots, [&](FilterTreeNode& n, int depth, const QString& group) {
        const bool named = byGroup ? pairs.contains({group, n.name}) : ticked.contains(n.name);
        // Groups are cleared here too and get their tick back from their children below. Names
        // that no node carries are ignored.
        n.isChecked = depth > 0 && n.children.isEmpty() && named;
        n.isIndeterminate = false;
    });
    updateIndeterminateState(roots);
}

// The returned pointer shares the node in `roots`, so patterns added through it appear in the
// tree. A second call finds the same node by its title.
FilterTreeNodePtr attachOthersNode(QList<FilterTreeNodePtr>& roots)
{
    for (const FilterTreeNodePtr& r : roots)
        if (r->name == kOthersGroupTitle)
            return r;
    auto others = std::make_shared<FilterTreeNode>();
    others->name = kOthersGroupTitle;
    roots << others;
    return others;
}

// Duplicates are sought among the children of `others` only, and case counts. The groups' states
// and the view are not refreshed here.
bool addCustomPattern(FilterTreeNode& others, const QString& pattern)
{
    const QString name = pattern.trimmed();
    if (name.isEmpty())
        return false;
    for (const FilterTreeNodePtr& c : others.children)
        if (c->name == name)
            return false;
    auto node = std::make_shared<FilterTreeNode>();
    node->name = name;
    node->isRemovable = true;
    others.children << node;
    return true;
}

QStringList customRules(const FilterTreeNode& others)
{
    QStringList names;
    for (const FilterTreeNodePtr& c : others.children)
        names << c->name;
    return names;
}

// Only the pointer to `roots` is kept, so the list must outlive the view.
FilterTreeView::FilterTreeView(QList<FilterTreeNodePtr>* roots, FilterTreeNodePtr others, QWidget* parent)
    : QTreeWidget(parent), m_roots(roots), m_others(std::move(others))
{
    setObjectName(QStringLiteral("filterTree"));
    setColumnCount(2);
    header()->hide();
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::Fixed);
    setColumnWidth(1, 28);
    setIndentation(22);
    setFixedSize(400, 260);
    setStyleSheet(QStringLiteral("QTreeWidget#filterTree { border: 1px solid grey; }"));
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // Filling the items also raises itemChanged; without the flag, each rebuild would toggle
        // the nodes it is showing.
        if (m_building || column != 0)
            return;
        auto* node = static_cast<FilterTreeNode*>(item->data(0, Qt::UserRole).value<void*>());
        if (!node)
            return;
        // The item's new check state is not read: the node is inverted and the item is redrawn
        // from it.
        toggleFilterNode(*m_roots, *node);
        // The item that changed is still in use by the view while this signal runs: rebuild
        // the items (which deletes them) once control is back in the event loop.
        QTimer::singleShot(0, this, &FilterTreeView::rebuild);
        // Listeners run before the deferred rebuild, so they find the nodes up to date but the
        // items still old.
        emit changed();
    });
    rebuild();
}

void FilterTreeView::addItems(QTreeWidgetItem* parentItem, const FilterTreeNodePtr& node)
{
    auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(this);
    item->setText(0, node->name);
    item->setToolTip(0, node->name);
    item->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogContentsView));
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(node.get())));
    // No tristate flag: the partial state comes from the node, not from the widget's own cycling.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    // Indeterminate is tested first, since such a node is also unticked.
    item->setCheckState(0, node->isIndeterminate ? Qt::PartiallyChecked
                           : node->isChecked     ? Qt::Checked
                                                 : Qt::Unchecked);
    if (node->isRemovable) {
        auto* remove = new QPushButton(QStringLiteral("\u2715"));
        remove->setObjectName(QStringLiteral("removePattern"));
        remove->setFlat(true);
        remove->setFixedSize(22, 20);
        remove->setStyleSheet(QStringLiteral("color: red;"));
        // Used only to compare addresses while searching, never dereferenced.
        FilterTreeNode* raw = node.get();
        connect(remove, &QPushButton::clicked, this, [this, raw] {
            // Depth-first search that calls itself, hence the std::function. It returns right
            // after the removal, so the shifted list is not walked further.
            std::function<bool(QList<FilterTreeNodePtr>&)> take = [&](QList<FilterTreeNodePtr>& list) {
                for (int i = 0; i < list.size(); ++i) {
                    if (list[i].get() == raw) {
                        list.removeAt(i);
                        return true;
                    }
                    if (take(list[i]->children))
                        return true;
                }
                return false;
            };
            take(*m_roots);
            // Removing the one unticked pattern of three leaves 2 of 2 ticked, so the group turns
            // fully ticked.
            updateIndeterminateState(*m_roots);
            // The rebuild deletes the very button whose click is being handled, so it waits for
            // the event loop.
            QTimer::singleShot(0, this, [this] {
                rebuild();
                emit changed();
            });
        });
        setItemWidget(item, 1, remove);
    }
    for (const FilterTreeNodePtr& c : node->children)
        addItems(item, c);
}

void FilterTreeView::rebuild()
{
    // Must be read before `clear()`. Expansion is remembered by title and for the roots only;
    // deeper items come back collapsed.
    QSet<QString> expanded;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isExpanded())
            expanded << topLevelItem(i)->text(0);
    m_building = true;
    clear();
    for (const FilterTreeNodePtr& r : *m_roots)
        addItems(nullptr, r);
    for (int i = 0; i < topLevelItemCount(); ++i)
        topLevelItem(i)->setExpanded(expanded.contains(topLevelItem(i)->text(0)));
    m_building = false;
}

void FilterTreeView::expandOthers()
{
    if (QTreeWidgetItem* item = itemFor(m_others.get()))
        item->setExpanded(true);
}

QTreeWidgetItem* FilterTreeView::itemFor(const FilterTreeNode* node) const
{
    // The iterator wants a non-const widget; nothing is changed through it. Collapsed items are
    // searched as well.
    for (QTreeWidgetItemIterator it(const_cast<FilterTreeView*>(this)); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).value<void*>() == node)
            return *it;
    return nullptr;
}
