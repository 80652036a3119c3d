#pragma once

#include "model/file_item.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class DragFeedback;

// A widget that takes in-application drags of explorer items (the folder tree, the file list).
class ExplorerDropTarget
{
public:
    virtual ~ExplorerDropTarget() = default;
    // The drag is over the target at a screen position: whether a drop there would be taken.
    virtual bool dragOver(const QList<FileItemPtr>& items, QPoint globalPos) = 0;
    virtual void dragLeave() = 0;
    // Called only after dragOver said yes at the same position.
    virtual void drop(const QList<FileItemPtr>& items, QPoint globalPos) = 0;
};

// One drag of explorer items inside the program, driven by the mouse events of the view where
// it started (which keeps the pointer while the button is held): the feedback box follows the
// pointer, the drop target under it is asked, and the release drops. No event loop of its own.
class InAppDrag : public QObject
{
    Q_OBJECT
public:
    static InAppDrag* current();
    static InAppDrag* start(QList<FileItemPtr> items, FileItemPtr draggedItem, FileItemPtr firstTarget,
                            QPoint globalPos);

    void move(QPoint globalPos);
    // Drops on the target under the pointer when it takes the items; ends the drag either way.
    void finish(QPoint globalPos);
    void cancel();

    const QList<FileItemPtr>& items() const { return m_items; }
    DragFeedback* feedback() const { return m_feedback; }
    // The target a position falls in (also for tests, which have no real pointer).
    static ExplorerDropTarget* targetAt(QPoint globalPos, QWidget** widget = nullptr);

private:
    InAppDrag(QList<FileItemPtr> items, FileItemPtr draggedItem, FileItemPtr firstTarget);
    ~InAppDrag() override;
    void leaveCurrent();

    QList<FileItemPtr> m_items;
    DragFeedback* m_feedback = nullptr;
    QPointer<QWidget> m_overWidget;
    ExplorerDropTarget* m_over = nullptr;
    bool m_accepted = false;
};
