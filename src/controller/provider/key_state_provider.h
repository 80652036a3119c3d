#pragma once

#include "util/notifier.h"

// Whether a Ctrl key (left or right) is held, for views that watch it.
class CtrlKeyDownNotifier : public Notifier<bool>
{
    Q_OBJECT
public:
    using Notifier::Notifier;
};

// Whether a Shift key is held, for views that watch it.
class ShiftKeyDownNotifier : public Notifier<bool>
{
    Q_OBJECT
public:
    using Notifier::Notifier;
};

CtrlKeyDownNotifier& ctrlKeyDownProvider();
ShiftKeyDownNotifier& shiftKeyDownProvider();

// The same two keys for code that reads them at once without watching (selection clicks,
// the copy-or-move choice of a drop).
extern bool isCtrlKeyDown;
extern bool isShiftKeyDown;

// The key handler's writers: the provider and the plain mirror together.
void setCtrlKeyDown(bool down);
void setShiftKeyDown(bool down);
