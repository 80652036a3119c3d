/*
 * Keeps one list of items together with a flag that tells a cut from a copy, and names menu
 * commands as text. Each cut or copy replaces the whole list instead of adding to it and sets the
 * flag in the same call, so a paste can read both as one state.
 */
#include "model/cut_copy_paste.h"

#include "util/dprint.h"
#include "util/service_slot.h"

CutCopyPaste& CutCopyPaste::instance()
{
    return ServiceSlot<CutCopyPaste>::get();
}

void CutCopyPaste::copyItem(FileItemPtr item)
{
    isCutMode = false;
    m_items = QList<FileItemPtr>{std::move(item)};
}

void CutCopyPaste::cutItem(FileItemPtr item)
{
    isCutMode = true;
    m_items = QList<FileItemPtr>{std::move(item)};
}

// An empty list is accepted: `hasItems` then answers false, although the mode has still been
// overwritten.
void CutCopyPaste::putItems(QList<FileItemPtr> items, bool cutMode)
{
    isCutMode = cutMode;
    m_items = std::move(items);
}

void CutCopyPaste::toStringItems() const
{
    // The list must hold no null pointer, since each item is dereferenced here.
    for (const FileItemPtr& item : m_items)
        appLogDebug(item->Path);
}

QString menuActionText(MenuAction action)
{
    switch (action) {
    case MenuAction::info:
        return QStringLiteral("MenuAction.info");
    case MenuAction::sync:
        return QStringLiteral("MenuAction.sync");
    case MenuAction::mount:
        return QStringLiteral("MenuAction.mount");
    case MenuAction::download:
        return QStringLiteral("MenuAction.download");
    case MenuAction::upload:
        return QStringLiteral("MenuAction.upload");
    case MenuAction::cut:
        return QStringLiteral("MenuAction.cut");
    case MenuAction::copy:
        return QStringLiteral("MenuAction.copy");
    case MenuAction::paste:
        return QStringLiteral("MenuAction.paste");
    // `delete` is a C++ keyword, hence the underscore in the enumerator; the text goes without it.
    case MenuAction::delete_:
        return QStringLiteral("MenuAction.delete");
    case MenuAction::rename:
        return QStringLiteral("MenuAction.rename");
    case MenuAction::newFolder:
        return QStringLiteral("MenuAction.newFolder");
    case MenuAction::openInExplorer:
        return QStringLiteral("MenuAction.openInExplorer");
    case MenuAction::reload:
        return QStringLiteral("MenuAction.reload");
    }
    // Reached only by a value without a case of its own, which gets an empty text.
    return {};
}
