#pragma once

#include "model/filter_tree_node.h"

#include <QStringList>
#include <QTreeWidget>
#include <functional>

// ---- The exclude-pattern tree of the sync-job dialog ----------------------------------------
// The roots are groups; their children are patterns. Only patterns are rules: a group's own
// name never is, not even for a ticked group without patterns.

// Inverts the node's tick, gives its children the new tick and settles the groups' states.
void toggleFilterNode(QList<FilterTreeNodePtr>& roots, FilterTreeNode& node);
// Groups with children: ticked when all are, indeterminate when some are.
void updateIndeterminateState(QList<FilterTreeNodePtr>& roots);
// The ticked patterns, breadth-first (the roots' children in order, then deeper levels).
QStringList getEnabledFilterRules(const QList<FilterTreeNodePtr>& roots);
// For each ticked pattern of getEnabledFilterRules, the title of its group.
QStringList getEnabledFilterRuleGroups(const QList<FilterTreeNodePtr>& roots);
// Unticks every node, then ticks each pattern named in `ticked` under the group that `groups`
// gives at the same place (every pattern of that name when `groups` is not one per name), and
// settles the groups.
void checkEnabledExcludeRules(QList<FilterTreeNodePtr>& roots, const QStringList& ticked,
                              const QStringList& groups = {});
// The "Others" group of the shared tree, appended when missing.
FilterTreeNodePtr attachOthersNode(QList<FilterTreeNodePtr>& roots);
// Appends `pattern` (trimmed) to `others` unless it is empty or already there; true when added.
bool addCustomPattern(FilterTreeNode& others, const QString& pattern);
// The names of the user's own patterns.
QStringList customRules(const FilterTreeNode& others);

// The tree as the filter page shows it: a tick box, the name and, for the user's patterns, a
// remove button. It shows the shared nodes and changes them in place.
class FilterTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    FilterTreeView(QList<FilterTreeNodePtr>* roots, FilterTreeNodePtr others, QWidget* parent = nullptr);
    void rebuild();
    void expandOthers();
    QTreeWidgetItem* itemFor(const FilterTreeNode* node) const;

signals:
    void changed();

private:
    void addItems(QTreeWidgetItem* parentItem, const FilterTreeNodePtr& node);
    QList<FilterTreeNodePtr>* m_roots;
    FilterTreeNodePtr m_others;
    bool m_building = false;
};
