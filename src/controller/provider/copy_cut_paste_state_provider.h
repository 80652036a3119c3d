/*
 * Holds the clipboard keys and the waiting flag as one value that is replaced whole: each setter
 * copies the current state, turns one flag on and passes the copy to setState. No setter turns a
 * flag off, so a pressed key stays set until resetState clears all four flags at once.
 */
#pragma once

#include "util/notifier.h"

#include <optional>

// Which clipboard key the user just pressed, for the explorer view under the pointer to take,
// and whether copied items wait for a paste.
struct CopyCutPasteState
{
    bool isCopyPressed = false;
    bool isCutPressed = false;
    bool isPastePressed = false;
    bool isCopyWaiting = false;

    // An empty optional keeps the current flag, so copyWith({}, true) changes isCutPressed alone,
    // while an explicit false clears a flag.
    CopyCutPasteState copyWith(std::optional<bool> copyPressed = {}, std::optional<bool> cutPressed = {},
                               std::optional<bool> pastePressed = {},
                               std::optional<bool> copyWaiting = {}) const
    {
        CopyCutPasteState next = *this;
        next.isCopyPressed = copyPressed.value_or(isCopyPressed);
        next.isCutPressed = cutPressed.value_or(isCutPressed);
        next.isPastePressed = pastePressed.value_or(isPastePressed);
        next.isCopyWaiting = copyWaiting.value_or(isCopyWaiting);
        return next;
    }
    bool operator==(const CopyCutPasteState&) const = default;
};

class CopyCutPasteStateNotifier : public Notifier<CopyCutPasteState>
{
    Q_OBJECT
public:
    using Notifier::Notifier;
    void setCopyPressed() { setState(state().copyWith(true)); }
    void setCutPressed() { setState(state().copyWith({}, true)); }
    void setPastePressed() { setState(state().copyWith({}, {}, true)); }
    void setCopyWaiting() { setState(state().copyWith({}, {}, {}, true)); }
    void resetState() { setState(CopyCutPasteState{}); }
};

CopyCutPasteStateNotifier& copyCutPasteStateProvider();
