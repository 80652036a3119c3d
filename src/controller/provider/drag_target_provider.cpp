/*
 * Creates the shared notifier on first use and never deletes it.
 */
#include "controller/provider/drag_target_provider.h"

DragTargetNotifier& dragTargetProvider()
{
    static auto* instance = new DragTargetNotifier;
    return *instance;
}
