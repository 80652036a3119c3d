/*
 * Creates the shared notifier on first use and never deletes it.
 */
#include "controller/provider/copy_cut_paste_state_provider.h"

CopyCutPasteStateNotifier& copyCutPasteStateProvider()
{
    static auto* instance = new CopyCutPasteStateNotifier;
    return *instance;
}
