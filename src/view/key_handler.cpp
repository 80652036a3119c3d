/*
 * Watches key presses and releases through an event filter installed on the application object, so
 * they arrive here before the focused control gets them. The filter drops repeated deliveries of
 * one event, then passes key, direction and auto-repeat to onKeyEvent(). That keeps the shared
 * Ctrl and Shift state current first, because the shortcuts below it read the Ctrl flag to tell
 * Ctrl+C from a plain C.
 */
#include "view/key_handler.h"

#include "controller/provider/copy_cut_paste_state_provider.h"
#include "controller/provider/key_state_provider.h"
#include "model/cut_copy_paste.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

MainKeyHandler::MainKeyHandler(std::function<void()> onCloseWindow, QObject* parent)
    : QObject(parent), m_onCloseWindow(std::move(onCloseWindow))
{
    QCoreApplication::instance()->installEventFilter(this);
}

MainKeyHandler::~MainKeyHandler()
{
    // At shutdown the application object may already be gone, and instance() is then null.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool MainKeyHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The application sees the event once for the window and again for each widget it
        // is delivered to; take each keyboard event once.
        const quint64 stamp = key->timestamp();
        // A press stamped 5000 that comes again for a child widget matches in all three fields and
        // is skipped; its release differs in type and passes. A zero stamp identifies nothing, so
        // such events are always taken.
        if (!(stamp == m_lastEventStamp && key->key() == m_lastKey && int(event->type()) == m_lastType) ||
            stamp == 0) {
            m_lastEventStamp = stamp;
            m_lastKey = key->key();
            m_lastType = int(event->type());
            onKeyEvent(key->key(), event->type() == QEvent::KeyPress, key->isAutoRepeat());
        }
    }
    return QObject::eventFilter(watched, event);
}

bool MainKeyHandler::onKeyEvent(int key, bool down, bool autoRepeat)
{
    if (autoRepeat)
        return false;
    switch (key) {
    case Qt::Key_Control:
        setCtrlKeyDown(down);
        return false;
    case Qt::Key_Shift:
        setShiftKeyDown(down);
        return false;
    default:
        break;
    }
    if (!down)
        return false;
    auto& commands = copyCutPasteStateProvider();
    if (isCtrlKeyDown && (key == Qt::Key_C || key == Qt::Key_X || key == Qt::Key_V)) {
        // Cleared first, so that a copy followed by a cut leaves just the cut set.
        commands.resetState();
        if (key == Qt::Key_C)
            commands.setCopyPressed();
        else if (key == Qt::Key_X)
            commands.setCutPressed();
        else
            commands.setPastePressed();
    } else if (key == Qt::Key_Escape) {
        CutCopyPaste::instance().clearItems();
        commands.resetState();
    } else if (isCtrlKeyDown && key == Qt::Key_W) {
        // After the event has been delivered.
        QTimer::singleShot(0, this, [this] {
            if (m_onCloseWindow)
                m_onCloseWindow();
        });
    }
    return false;
}
