#include "support/test_services.h"

#include "l10n/locale_notifier.h"
#include "model/filter_tree_node.h"
#include "model/theme_color_scheme.h"
#include "model/theme_style.h"
#include "util/global.h"
#include "util/preferences.h"
#include "util/talker.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<Services>& running()
{
    static std::unique_ptr<Services> set;
    return set;
}

// Retired sets stay alive for the rest of the process.
std::vector<std::unique_ptr<Services>>& retired()
{
    static std::vector<std::unique_ptr<Services>> sets;
    return sets;
}

// Every test starts from the state a new process has, whatever the tests before it left (a
// test binary run whole, in any order, behaves as one test per process): fresh services, and
// the program's process-wide state outside them as the program starts with it.
class FreshServicesPerTest : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override
    {
        testservices::fresh();
        resetClonedFilters();
        LocaleNotifier::reset();
        Global::talker().clear();
        appThemeProvider().setState(createTheme(kBlueThemeColor, Brightness::light,
                                                QLocale(QLocale::English, QLocale::UnitedStates)));
    }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshServicesPerTest);
    return true;
}();

} // namespace

namespace testservices {

ServiceSeams defaults()
{
    ServiceSeams seams;
    seams.preferences = &Preferences::store();
    return seams;
}

Services& fresh(ServiceSeams seams)
{
    if (running()) {
        running()->retire();
        retired().push_back(std::move(running()));
    }
    running() = std::make_unique<Services>(std::move(seams));
    return *running();
}

} // namespace testservices
