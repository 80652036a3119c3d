// Texts whose colours the widgets set themselves read 4.5 : 1 on what they are drawn on in the
// dark theme, whatever the theme colour: measured on the drawn widget.
#include "model/theme_color_scheme.h"
#include "theme_fixture.h"
#include "view/components/custom_menu_item.h"
#include "view/components/custom_tab_item.h"
#include "view/components/theme_apply.h"
#include "view/jobs/job_manager/job_history_dlg.h"

#include <QLineEdit>
#include <functional>

namespace {

struct DrawnText
{
    const char* what;
    std::function<QWidget*()> make;
    // The part of the widget that holds the text and its ground alone (no frame).
    std::function<QWidget*(QWidget*)> part;
};

class DarkThemeTexts : public ComponentTest
{
protected:
    void TearDown() override
    {
        ComponentTest::TearDown();
        applyAppTheme(createTheme(kBlueThemeColor, Brightness::light, QLocale(QLocale::English)));
    }
};

QWidget* itself(QWidget* w)
{
    return w;
}

} // namespace

TEST_F(DarkThemeTexts, TextsStandOnTheirGround)
{
    const DrawnText cases[] = {
        {"selected tab",
         [] {
             CustomTabItem::Options o;
             o.label = QStringLiteral("photos");
             o.selected = true;
             o.width = 140;
             return static_cast<QWidget*>(new CustomTabItem(o));
         },
         itself},
        {"ribbon tab",
         [] {
             return static_cast<QWidget*>(new CustomMenuItem(
                 QStringLiteral("Remote"), false, [] {}, 90));
         },
         itself},
        {"history date hint",
         [] {
             return static_cast<QWidget*>(
                 new DatePickerField(QStringLiteral("From"), QStringLiteral("Select Date"), {}));
         },
         [](QWidget* w) { return static_cast<QWidget*>(w->findChild<QLineEdit*>()); }},
    };
    for (const NamedThemeColor& named : namedThemeColors()) {
        SCOPED_TRACE(named.label.toStdString());
        applyAppTheme(createTheme(named.color, Brightness::dark, QLocale(QLocale::English)));
        for (const DrawnText& c : cases) {
            SCOPED_TRACE(c.what);
            QWidget* widget = c.make();
            place(widget);
            QWidget* part = c.part(widget);
            ASSERT_TRUE(part);
            // Inside a field's frame, which is no text.
            const QRect inner =
                qobject_cast<QLineEdit*>(part) ? part->rect().adjusted(4, 4, -4, -4) : part->rect();
            EXPECT_GE(pixels::strongest(pixels::inWindow(part, inner)), 4.5);
            delete widget;
        }
    }
}
