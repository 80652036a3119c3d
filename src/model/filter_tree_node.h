#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// One node of the exclude-pattern tree: a group of patterns or one pattern.
struct FilterTreeNode
{
    QString name; // the pattern, or the group's title
    bool isChecked = false;
    bool isRemovable = false;     // a pattern the user added
    bool isIndeterminate = false; // some but not all children ticked
    QList<std::shared_ptr<FilterTreeNode>> children;

    bool isGroup() const { return !children.isEmpty(); }
};

using FilterTreeNodePtr = std::shared_ptr<FilterTreeNode>;

// A new node with the same name, tick and removable flag, not indeterminate, and deep copies
// of the children.
FilterTreeNodePtr deepCopy(const FilterTreeNode& node);

// The built-in groups, made once per process and never changed.
const QList<FilterTreeNodePtr>& defaultFilters();

// The one tree that every sync-job dialog of the process shows and changes: deep copies of
// the built-in groups, made on first use.
QList<FilterTreeNodePtr>& clonedFilters();
// Makes `clonedFilters` the built-in table again, as a new process finds it (tests).
void resetClonedFilters();

// The title of the group of the user's own patterns.
inline const QString kOthersGroupTitle = QStringLiteral("Others");

// The exclude rules as the engine must receive them, from a job's ticked names and its own
// patterns (the "Others" group's). Stored names stay as the tree shows them; a built-in
// pattern written as a bare extension (".pdf", which matches only a file named ".pdf") goes
// out as "*.pdf". A ticked group title, which older records hold for a ticked empty group, is
// no pattern and is left out, unless the user added a pattern of that very text.
QStringList engineExcludeRules(const QStringList& storedRules, const QStringList& ownPatterns);

// The user's own patterns that a stored option record lists ("excludeRules"); what is not a
// text in that list is passed over, so that no run fails on it.
QStringList storedOwnPatterns(const QJsonObject& record);
