/*
 * Checks that applying a theme reaches the application's palette, font and style sheet as well as
 * components already on screen, that a new language changes the font used for CJK text, and that
 * drop-down lists open without cutting entries off. The theme is application-wide state, so each
 * test applies the one it needs and the fixture puts the style sheet and palette back afterwards.
 */
#include "theme_fixture.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_menu_item.h"
#include "view/components/theme_apply.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QRawFont>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>

namespace {

// Global because a Qt message handler is a plain function and can't capture a local list.
QStringList g_warnings;

// Keeps warnings and critical messages for the test to check; nothing is passed on to the previous
// handler, so other messages are dropped while this one is installed.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_warnings << message;
}

class ThemeApplyTest : public ComponentTest
{
protected:
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QApplication::style()->standardPalette());
        ComponentTest::TearDown();
    }
};

} // namespace

TEST_F(ThemeApplyTest, CarriesTheThemeToTheApplicationAndTheComponents)
{
    // Placed before the theme changes, so that the last check shows an existing widget repainting,
    // not a new one picking up the colour.
    auto* item = new CustomMenuItem(
        QStringLiteral("Home"), false, [] {}, 90);
    place(item);
    EXPECT_EQ(pixel(item, QPoint(2, 2)).rgb(), QColor::fromRgba(0xFF42A5F5).rgb());

    g_warnings.clear();
    // Installed before the theme is applied and removed only after events are processed, so
    // complaints raised while parsing the style sheet or polishing the new widgets are both
    // caught.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    const AppTheme dark = createTheme(kOrangeThemeColor, Brightness::dark, QLocale(QLocale::English));
    applyAppTheme(dark);
    // Widgets that the style sheet styles, polished now.
    auto* field = new QLineEdit;
    auto* bar = new QScrollBar(Qt::Vertical);
    place(field);
    place(bar);
    field->setFocus();
    QApplication::processEvents();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join('\n').toStdString();

    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor::fromRgba(0xFF424242));
    // Orange's dark primary, shaded under its text.
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), dark.colors.primary);
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("Poppins"));
    EXPECT_EQ(currentAppTheme().colors, dark.colors);
    // Fonts and colours set on a dialog's title area still reach the caller's label.
    auto* title = new QLabel(QStringLiteral("Title"));
    CustomDialogFrame frame(title, new QLabel(QStringLiteral("Content")));
    EXPECT_EQ(QFontInfo(title->font()).pixelSize(), 25);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), dark.colors.onSecondary);
    // The component redraws in the new primary.
    EXPECT_EQ(pixel(item, QPoint(2, 2)).rgb(), dark.colors.primary.rgb());
}

TEST_F(ThemeApplyTest, ALanguageChangeSwitchesTheCjkFallback)
{
    // Without this font neither family name could come back, so the test is skipped, not failed.
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK JP")))
        GTEST_SKIP() << "fonts-noto-cjk is not installed";
    const auto drawnWith = [] {
        // U+76F4 is one code point that Japanese and Chinese fonts draw differently, so the family
        // picked for it shows which language the fallback follows. The text must be laid out
        // before it has glyph runs; with none, value(0) gives an empty run and the comparison
        // fails without a crash.
        QTextLayout layout(QString(QChar(0x76F4)), QApplication::font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        return layout.glyphRuns().value(0).rawFont().familyName();
    };
    applyAppTheme(createTheme(kBlueThemeColor, Brightness::light, QLocale(QLocale::Japanese)));
    EXPECT_EQ(drawnWith(), QStringLiteral("Noto Sans CJK JP"));
    applyAppTheme(createTheme(kBlueThemeColor, Brightness::light, QLocale(QLocale::Chinese, QLocale::China)));
    EXPECT_EQ(drawnWith(), QStringLiteral("Noto Sans CJK SC"));
    // Going back to Japanese shows that the fallback follows every change, not just the first.
    applyAppTheme(createTheme(kBlueThemeColor, Brightness::light, QLocale(QLocale::Japanese)));
    EXPECT_EQ(drawnWith(), QStringLiteral("Noto Sans CJK JP"));
}

TEST_F(ThemeApplyTest, ADropDownListOpensWithEveryEntryInView)
{
    // Eight languages and two remotes: short lists open whole, without scroll arrows.
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        applyAppTheme(createTheme(kBlueThemeColor, brightness, QLocale(QLocale::English)));
        for (int count : {2, 8}) {
            auto* list = new QComboBox;
            for (int i = 0; i < count; ++i)
                list->addItem(QStringLiteral("Entry %1").arg(i + 1));
            place(list);
            // With the last entry current, a list that is too short would scroll down to it and
            // push row 0 out of view, so the loop below checks every row, not only the last.
            list->setCurrentIndex(count - 1);
            list->showPopup();
            QAbstractItemView* view = list->view();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
            QApplication::processEvents();
            for (int row = 0; row < count; ++row) {
                const QRect shown = view->visualRect(list->model()->index(row, 0));
                EXPECT_TRUE(view->viewport()->rect().contains(shown))
                    << count << " entries, row " << row << ": " << shown.y() << "+" << shown.height()
                    << " in " << view->viewport()->height();
            }
            list->hidePopup();
            delete list;
        }
    }
}
