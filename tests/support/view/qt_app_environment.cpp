// Gives every widget test binary one QApplication, made before the first test.
#include "support/app_environment.h"

#include <QApplication>

namespace {

const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment<QApplication>("velloram_tests"));

} // namespace
