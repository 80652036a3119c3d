#include "view/components/view_resources.h"

#include "util/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initViewAssets()
{
    Q_INIT_RESOURCE(assets);
}

void initViewResources()
{
    initCoreResources();
    static const bool done = (initViewAssets(), true);
    Q_UNUSED(done);
}
