/*
 * Runs a drag inside the application without Qt's own drag and drop. One static slot holds the
 * running drag: start fills it, finish and cancel empty it and delete the object later. Each move
 * shifts the feedback widget, finds the drop target under the pointer and asks whether it accepts
 * the items; finish drops there or leaves the target.
 */
#include "view/explorer/in_app_drag.h"

#include "controller/provider/drag_target_provider.h"
#include "controller/provider/key_state_provider.h"
#include "view/explorer/item_display.h"

#include <QApplication>

namespace {
InAppDrag*& currentSlot()
{
    static InAppDrag* drag = nullptr;
    return drag;
}
constexpr QPoint kFeedbackOffset(14, 14);
} // namespace

InAppDrag* InAppDrag::current()
{
    return currentSlot();
}

InAppDrag* InAppDrag::start(QList<FileItemPtr> items, FileItemPtr draggedItem, FileItemPtr firstTarget,
                            QPoint globalPos)
{
    if (currentSlot())
        currentSlot()->cancel();
    auto* drag = new InAppDrag(std::move(items), std::move(draggedItem), std::move(firstTarget));
    currentSlot() = drag;
    drag->move(globalPos);
    return drag;
}

InAppDrag::InAppDrag(QList<FileItemPtr> items, FileItemPtr draggedItem, FileItemPtr firstTarget)
    : m_items(std::move(items))
{
    m_feedback = new DragFeedback(std::move(draggedItem), std::move(firstTarget), isCtrlKeyDown);
    // The feedback must take neither mouse input nor focus while the button is held.
    m_feedback->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    m_feedback->setAttribute(Qt::WA_ShowWithoutActivating);
    m_feedback->setObjectName(QStringLiteral("dragFeedback"));
    m_feedback->adjustSize();
}

InAppDrag::~InAppDrag()
{
    delete m_feedback;
    // Deletion is deferred, so a newer drag may hold the slot by now and must not be cleared from
    // it.
    if (currentSlot() == this)
        currentSlot() = nullptr;
}

ExplorerDropTarget* InAppDrag::targetAt(QPoint globalPos, QWidget** widget)
{
    // Climbs from the innermost widget, so a plain child resolves to the nearest enclosing target.
    for (QWidget* w = QApplication::widgetAt(globalPos); w; w = w->parentWidget()) {
        if (auto* target = dynamic_cast<ExplorerDropTarget*>(w)) {
            if (widget)
                *widget = w;
            return target;
        }
    }
    return nullptr;
}

void InAppDrag::leaveCurrent()
{
    if (m_over && m_overWidget)
        m_over->dragLeave();
    m_over = nullptr;
    m_overWidget = nullptr;
    m_accepted = false;
}

void InAppDrag::move(QPoint globalPos)
{
    m_feedback->move(globalPos + kFeedbackOffset);
    if (!m_feedback->isVisible())
        m_feedback->show();
    QWidget* widget = nullptr;
    ExplorerDropTarget* target = targetAt(globalPos, &widget);
    // The old target hears dragLeave before the new one hears dragOver.
    if (target != m_over || widget != m_overWidget)
        leaveCurrent();
    if (!target) {
        dragTargetProvider().setState(nullptr);
        return;
    }
    m_over = target;
    m_overWidget = widget;
    // Asked again on every move, since the answer may depend on the position within the target.
    m_accepted = target->dragOver(m_items, globalPos);
}

void InAppDrag::finish(QPoint globalPos)
{
    // A last move makes the acceptance belong to the release point.
    move(globalPos);
    if (m_over && m_overWidget && m_accepted) {
        ExplorerDropTarget* target = m_over;
        // Cleared before the drop, so that a cancel during it sends no dragLeave to the target
        // that received the items.
        m_over = nullptr;
        target->drop(m_items, globalPos);
    } else {
        leaveCurrent();
    }
    dragTargetProvider().setState(nullptr);
    deleteLater();
    if (currentSlot() == this)
        currentSlot() = nullptr;
}

void InAppDrag::cancel()
{
    leaveCurrent();
    dragTargetProvider().setState(nullptr);
    deleteLater();
    if (currentSlot() == this)
        currentSlot() = nullptr;
}
