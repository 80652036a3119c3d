#include "util/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initCoreAssets()
{
    Q_INIT_RESOURCE(core_assets);
}

void initCoreResources()
{
    static const bool done = (initCoreAssets(), true);
    Q_UNUSED(done);
}
