// Gives every widget test binary one QApplication, made before the first test.
#include "model/theme_color_scheme.h"
#include "model/theme_style.h"
#include "support/app_environment.h"

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QWindow>

namespace {

class WidgetAppEnvironment : public AppEnvironment<QApplication>
{
public:
    WidgetAppEnvironment() : AppEnvironment<QApplication>("velloram_tests") {}
    void TearDown() override
    {
        // The theme lives in a static that is destroyed after the process's font caches: fonts
        // that reached a font engine in the tests must be let go while the application runs.
        appThemeProvider().setState(createTheme(kBlueThemeColor, Brightness::light,
                                                QLocale(QLocale::English, QLocale::UnitedStates)));
        AppEnvironment<QApplication>::TearDown();
        // Qt's own font and style caches go with the application object, before the statics
        // of the process: the widgets first.
        qDeleteAll(QApplication::topLevelWidgets());
        delete QCoreApplication::instance();
    }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new WidgetAppEnvironment);

// Every widget test starts with the application's look and input as a new process has them,
// whatever an earlier test applied: no theme's palette, font or style sheet (a test that wants
// the program's theme applies it), no window on screen, the pointer where it starts and its
// buttons up (QTest of Qt 6.4 keeps the button of a double click on a widget held, so the next
// test's pointer moves would drag, not hover).
class FreshLookPerTest : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override
    {
        if (!m_recorded) {
            m_recorded = true;
            m_palette = QApplication::palette();
            m_font = QApplication::font();
            m_styleSheet = qApp->styleSheet();
            m_propagation = QCoreApplication::testAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
            m_cursor = QCursor::pos();
        }
        if (qApp->styleSheet() != m_styleSheet)
            qApp->setStyleSheet(m_styleSheet);
        QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles, m_propagation);
        if (QApplication::palette() != m_palette)
            QApplication::setPalette(m_palette);
        if (QApplication::font() != m_font)
            QApplication::setFont(m_font);
        // The application's own record of held buttons too: a pointer move of a later test (QTest
        // moves the cursor) would carry them and go to the widget pressed before, not hover.
        if (const Qt::MouseButtons held = QGuiApplication::mouseButtons(); held != Qt::NoButton) {
            QWindow releaser; // never shown: it only carries the releases
            Qt::MouseButtons down = held;
            for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
                if (down.testFlag(button)) {
                    QTestPrivate::qtestMouseButtons = down;
                    QTest::mouseRelease(&releaser, button, {}, QPoint(1, 1));
                    down.setFlag(button, false);
                }
        }
        QTestPrivate::qtestMouseButtons = Qt::NoButton;
        // No window of an earlier test stays on screen: one left there (a notice that hides by
        // itself later, a popup) would take this test's pointer and keys where it covers it.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                window->hide();
        // The pointer where a new process has it: where it was left decides which widget a shown
        // or hidden widget's synthetic enter and leave events go to.
        if (QCursor::pos() != m_cursor)
            QCursor::setPos(m_cursor);
    }

    bool m_recorded = false;
    QPalette m_palette;
    QFont m_font;
    QString m_styleSheet;
    bool m_propagation = false;
    QPoint m_cursor;
};

const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshLookPerTest);
    return true;
}();

} // namespace
