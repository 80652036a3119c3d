// Gives every widget test binary one QApplication, made before the first test.
#include "model/theme_color_scheme.h"
#include "support/app_environment.h"
#include "util/theme_style.h"

#include <QApplication>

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

} // namespace
