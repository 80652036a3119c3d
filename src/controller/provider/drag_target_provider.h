#pragma once

#include "model/file_item.h"
#include "util/notifier.h"

// The folder under an in-application drag that would accept the dragged items; null when no
// such folder is under the pointer.
class DragTargetNotifier : public Notifier<FileItemPtr>
{
    Q_OBJECT
public:
    using Notifier::Notifier;
};

DragTargetNotifier& dragTargetProvider();
