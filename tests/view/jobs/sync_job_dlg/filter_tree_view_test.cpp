#include "view/jobs/sync_job_dlg/filter_tree_view.h"

#include <gtest/gtest.h>

namespace {

FilterTreeNodePtr node(const QString& name, QList<FilterTreeNodePtr> children = {})
{
    auto n = std::make_shared<FilterTreeNode>();
    n->name = name;
    n->children = std::move(children);
    return n;
}

} // namespace

TEST(FilterTree, TicksSpreadToPatternsAndGroupsFollowThem)
{
    QList<FilterTreeNodePtr> roots{node("Docs", {node("*.doc"), node("*.pdf")}),
                                   node("Video", {node("*.mp4")})};
    FilterTreeNode& docs = *roots[0];
    toggleFilterNode(roots, *docs.children[0]); // one pattern of an unticked group
    EXPECT_TRUE(docs.isIndeterminate);
    EXPECT_FALSE(docs.isChecked);
    toggleFilterNode(roots, docs); // ticking a partly ticked group ticks all
    EXPECT_TRUE(docs.children[0]->isChecked && docs.children[1]->isChecked);
    EXPECT_TRUE(docs.isChecked);
    EXPECT_FALSE(docs.isIndeterminate);
    EXPECT_EQ(getEnabledFilterRules(roots), (QStringList{"*.doc", "*.pdf"}));
    toggleFilterNode(roots, docs); // unticking a fully ticked group unticks all
    EXPECT_TRUE(getEnabledFilterRules(roots).isEmpty());

    checkEnabledExcludeRules(roots, {"*.mp4", "Docs"});
    EXPECT_EQ(getEnabledFilterRules(roots), QStringList{"*.mp4"});
    EXPECT_TRUE(roots[1]->isChecked);
    EXPECT_FALSE(roots[0]->isChecked); // a group's name is no rule
}

TEST(FilterTree, OthersGroupTakesTrimmedPatternsOnceAndIsNeverARule)
{
    QList<FilterTreeNodePtr> roots{node("Docs", {node("*.doc")})};
    const FilterTreeNodePtr others = attachOthersNode(roots);
    EXPECT_EQ(roots.size(), 2);
    EXPECT_EQ(attachOthersNode(roots), others); // found again, not added twice
    // Ticking the empty group gives no rule named after it.
    toggleFilterNode(roots, *others);
    EXPECT_TRUE(getEnabledFilterRules(roots).isEmpty());
    toggleFilterNode(roots, *others);

    EXPECT_TRUE(addCustomPattern(*others, "  *.tmp "));
    EXPECT_FALSE(addCustomPattern(*others, "*.tmp"));
    EXPECT_FALSE(addCustomPattern(*others, "   "));
    EXPECT_EQ(customRules(*others), QStringList{"*.tmp"});
    EXPECT_TRUE(others->children[0]->isRemovable);
    EXPECT_FALSE(others->children[0]->isChecked);

    FilterTreeView view(&roots, others);
    QTreeWidgetItem* item = view.itemFor(others->children[0].get());
    ASSERT_TRUE(item);
    item->setCheckState(0, Qt::Checked); // a click on the tick
    EXPECT_EQ(getEnabledFilterRules(roots), QStringList{"*.tmp"});
    EXPECT_TRUE(others->isChecked);
}
