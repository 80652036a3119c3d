/*
 * Checks that a row's label goes from a faded, normal-weight text to full colour and medium weight
 * while the pointer is over it, and that the weight drops back once it leaves.
 */
#include "theme_fixture.h"
#include "view/components/hover_item_content.h"

#include <QLabel>

namespace {

class HoverableItemContentTest : public ComponentTest
{
};

} // namespace

TEST_F(HoverableItemContentTest, LabelIsStrongerWhileThePointerIsOver)
{
    auto* icon = new QLabel;
    icon->setFixedSize(25, 25);
    auto* item = new HoverableItemContent(icon, QStringLiteral("gdrive"));
    HoverableItemContent& row = *item;
    place(item, QSize(200, 48));
    // The row is 200 wide, yet the icon's parent must stay at the icon's own 25 and not stretch.
    EXPECT_EQ(icon->parentWidget()->width(), 25);
    QLabel* label = row.labelWidget();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), withAlpha(colors().onSurface, 150));
    EXPECT_EQ(label->font().weight(), 400);

    enter(&row);
    EXPECT_TRUE(row.hovered());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), colors().onSurface);
    EXPECT_EQ(label->font().weight(), 500);

    leave(&row);
    EXPECT_FALSE(row.hovered());
    EXPECT_EQ(label->font().weight(), 400);
}
