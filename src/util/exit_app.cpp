#include "util/exit_app.h"

#include "util/preferences.h"

#include <QCoreApplication>
#include <cstdlib>

void exitApp(int code)
{
    // The process ends without running destructors: whatever the preference store still
    // holds in memory is written first.
    Preferences::store().sync();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}
