// Gives the core test binary one QGuiApplication (fonts and images need the GUI layer, no
// widgets), made before the first test.
#include "support/app_environment.h"

#include <QGuiApplication>

namespace {

const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment<QGuiApplication>("velloram_core_tests"));

} // namespace
