#pragma once

#include "model/file_item.h"

#include <QList>
#include <QString>

// The explorer's clipboard: the items last cut or copied. It owns its list, so the items stay
// the same until the next cut, copy or clear, whatever happens to the selection they came
// from. Not observable.
class CutCopyPaste
{
public:
    static CutCopyPaste& instance();

    // A paste moves the items when true, copies them when false; it matters only while the
    // clipboard holds items.
    bool isCutMode = false;

    const QList<FileItemPtr>& items() const { return m_items; }
    bool hasItems() const { return !m_items.isEmpty(); }

    // Empties the list; leaves `isCutMode` as it was.
    void clearItems() { m_items = {}; }
    void copyItem(FileItemPtr item);
    void cutItem(FileItemPtr item);
    // A selection, in selection order: the views call `clearItems` first and this only for a
    // selection that is not empty.
    void putItems(QList<FileItemPtr> items, bool cutMode);
    // Logs the path of each item, one debug line each.
    void toStringItems() const;

private:
    QList<FileItemPtr> m_items;
};

// The commands of the explorer's context menus.
enum class MenuAction {
    info,
    sync,
    mount,
    download,
    upload,
    cut,
    copy,
    paste,
    delete_,
    rename,
    newFolder,
    openInExplorer,
    reload
};

QString menuActionText(MenuAction action); // "MenuAction.copy", ...
