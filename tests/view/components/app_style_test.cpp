// The program's widget style on the standard buttons: where the keyboard focus is and which
// button is the default can be seen in both themes, flat buttons included.
#include "model/theme_color_scheme.h"
#include "model/theme_style.h"
#include "support/view/pixel_contrast.h"
#include "view/components/theme_apply.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// How many pixels of `a` stand at least 3 : 1 against the same pixel of `b`.
int markPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (pixels::contrast(a.pixelColor(x, y), b.pixelColor(x, y)) >= 3.0)
                ++count;
    return count;
}

struct Looks
{
    QImage plain;     // neither focused nor the default
    QImage byDefault; // the default, the focus elsewhere
    QImage focused;   // the focus brought by Tab
};

// A field and the button in a window of the theme's colours; the button seen three ways.
Looks looksOf(QAbstractButton* button)
{
    QWidget window;
    window.resize(300, 120);
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    layout->addWidget(field);
    layout->addWidget(button);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseMove(window.windowHandle(), QPoint(295, 115));
    field->setFocus(Qt::OtherFocusReason);
    Looks looks;
    looks.plain = pixels::inWindow(button);
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        push->setDefault(true);
        looks.byDefault = pixels::inWindow(button);
        push->setDefault(false);
    }
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(button->hasFocus());
    looks.focused = pixels::inWindow(button);
    button->setParent(nullptr);
    return looks;
}

} // namespace

TEST(AppStyle, ButtonsShowTheKeyboardFocusAndTheDefaultInBothThemes)
{
    struct Case
    {
        const char* name;
        std::function<QAbstractButton*()> make;
    };
    const Case cases[] = {
        {"flat push button",
         [] {
             auto* b = new QPushButton(QStringLiteral("Replace"));
             b->setFlat(true);
             return b;
         }},
        {"push button", [] { return new QPushButton(QStringLiteral("Select")); }},
        {"tool button",
         [] {
             auto* b = new QToolButton;
             b->setText(QStringLiteral("Close"));
             b->setAutoRaise(true);
             return b;
         }},
    };
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
        applyAppTheme(
            createTheme(kBlueThemeColor, brightness, QLocale(QLocale::English, QLocale::UnitedStates)));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::unique_ptr<QAbstractButton> button(c.make());
            const Looks looks = looksOf(button.get());
            const int around = button->width() + button->height();
            // The focus mark runs round the button and stands 3 : 1 against what it covers.
            EXPECT_GE(markPixels(looks.focused, looks.plain), around);
            if (!looks.byDefault.isNull()) {
                // The default shows it is, and its mark is not the focus mark.
                EXPECT_GE(markPixels(looks.byDefault, looks.plain), around);
                EXPECT_GE(markPixels(looks.focused, looks.byDefault), around / 2);
            }
        }
    }
    applyAppTheme(
        createTheme(kBlueThemeColor, Brightness::light, QLocale(QLocale::English, QLocale::UnitedStates)));
}
