/*
 * Checks the built-in filter groups, the editable copy of them, and the step that turns ticked
 * filters into exclude rules for the engine. defaultFilters() is the template that must stay
 * unchanged; clonedFilters() hands out one shared tree that callers may tick. The rules are built
 * from plain texts, so a group title, a built-in pattern and a user's pattern are told apart by
 * their text and by the list of the user's own.
 */
#include "model/filter_tree_node.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

TEST(FilterTree, BuiltInGroupsHoldTheirPatternsExactly)
{
    const QList<FilterTreeNodePtr>& groups = defaultFilters();
    ASSERT_EQ(groups.size(), 6);
    // Title, number of patterns and initial tick of each group, in order. Adding or removing a
    // built-in pattern means changing its count here.
    const QList<std::tuple<QString, int, bool>> expected{{"Music", 33, false},     {"Video", 52, false},
                                                         {"Image", 72, false},     {"Document", 20, false},
                                                         {"Google Docs", 8, true}, {"Box Docs", 2, true}};
    for (int i = 0; i < groups.size(); ++i) {
        const auto& [title, count, ticked] = expected[i];
        EXPECT_EQ(groups[i]->name, title);
        EXPECT_EQ(groups[i]->children.size(), count) << title.toStdString();
        EXPECT_EQ(groups[i]->isChecked, ticked);
        for (const auto& child : groups[i]->children) {
            EXPECT_EQ(child->isChecked, ticked);
            EXPECT_FALSE(child->isRemovable);
            EXPECT_FALSE(child->isGroup());
        }
    }
    // Where the image patterns turn from "*.x" to ".x".
    EXPECT_EQ(groups[2]->children[31]->name, QStringLiteral("*.mos"));
    EXPECT_EQ(groups[2]->children[32]->name, QStringLiteral(".mrw"));
    EXPECT_EQ(groups[2]->children.last()->name, QStringLiteral(".xwd"));
    EXPECT_EQ(groups[1]->children[12]->name, QStringLiteral("*.dvr-ms"));
    EXPECT_EQ(groups[5]->children[1]->name, QStringLiteral(".webdoc"));
}

TEST(FilterTree, TheSharedTreeIsADeepCopy)
{
    QList<FilterTreeNodePtr>& tree = clonedFilters();
    ASSERT_EQ(tree.size(), defaultFilters().size());
    // The same list object comes back on each call, so a tick set through one reference is seen
    // through the others.
    EXPECT_EQ(&clonedFilters(), &tree);
    tree[0]->isChecked = true;
    tree[0]->children[0]->isChecked = true;
    EXPECT_FALSE(defaultFilters()[0]->isChecked);
    EXPECT_FALSE(defaultFilters()[0]->children[0]->isChecked);
    EXPECT_NE(tree[0]->children[0], defaultFilters()[0]->children[0]);
    // The shared tree outlives this test, so its ticks are taken back.
    tree[0]->isChecked = false;
    tree[0]->children[0]->isChecked = false;

    FilterTreeNode node;
    node.name = QStringLiteral("x");
    node.isIndeterminate = true;
    node.isRemovable = true;
    // A copy keeps the removable flag but starts without the half-ticked state.
    EXPECT_FALSE(deepCopy(node)->isIndeterminate);
    EXPECT_TRUE(deepCopy(node)->isRemovable);
}

TEST(FilterTree, RulesGoToTheEngineInAFormThatMatches)
{
    // ".gdoc" is built in and gains a star, "Others" and "Music" are titles and drop out, and
    // ".mine" stays as typed because it is the user's own. ".pdf" becomes "*.pdf", which makes the
    // last entry a duplicate.
    const QStringList stored{".gdoc", "*.mp3", "Others", "Music", "my.pattern", ".mine", ".pdf", "*.pdf"};
    const QStringList own{"my.pattern", ".mine"};
    // A pattern ticked twice (".pdf" and "*.pdf" read the same) is sent once.
    EXPECT_EQ(engineExcludeRules(stored, own), (QStringList{"*.gdoc", "*.mp3", "my.pattern", ".mine", "*.pdf"}));
    EXPECT_TRUE(engineExcludeRules({}, own).isEmpty());
    // A pattern the user added is sent whatever its text, a group's title included.
    EXPECT_EQ(engineExcludeRules({"Music", "Others", "Box Docs", "Video"}, {"Music", "Others", "Box Docs"}),
              (QStringList{"Music", "Others", "Box Docs"}));
    // The record's own list is read as far as it holds texts.
    const QJsonObject record{{"excludeRules", QJsonArray{"Music", 3, "a"}}};
    // The number is skipped and the text after it is still read; a bare text in place of the list
    // gives no patterns.
    EXPECT_EQ(storedOwnPatterns(record), (QStringList{"Music", "a"}));
    EXPECT_TRUE(storedOwnPatterns(QJsonObject{{"excludeRules", "Music"}}).isEmpty());
    EXPECT_TRUE(storedOwnPatterns(QJsonObject{}).isEmpty());
}
