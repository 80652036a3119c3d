/*
 * Holds each key's state twice, in a plain bool and in a notifier, both starting false; the
 * setters write both.
 */
#include "controller/provider/key_state_provider.h"

bool isCtrlKeyDown = false;
bool isShiftKeyDown = false;

CtrlKeyDownNotifier& ctrlKeyDownProvider()
{
    // Created on first use and never deleted, so the reference stays valid even during static
    // destruction at exit.
    static auto* instance = new CtrlKeyDownNotifier(false);
    return *instance;
}

ShiftKeyDownNotifier& shiftKeyDownProvider()
{
    static auto* instance = new ShiftKeyDownNotifier(false);
    return *instance;
}

void setCtrlKeyDown(bool down)
{
    isCtrlKeyDown = down;
    ctrlKeyDownProvider().setState(down);
}

void setShiftKeyDown(bool down)
{
    // The bool is set first, so code run from within setState already reads the new value.
    isShiftKeyDown = down;
    shiftKeyDownProvider().setState(down);
}
