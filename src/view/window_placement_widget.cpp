/*
 * Restores a window's saved position and size at start and stores them again after changes. Both
 * directions pass the list of screen areas along with the placement, so a saved placement belongs
 * to a display arrangement. WindowPlacementSaver filters the window's events and delays the
 * writing with a timer.
 */
#include "view/window_placement_widget.h"

#include "util/global.h"
#include "util/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QList<QRect> screenAvailableGeometries()
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

bool restoreWindowPositionAndSizeFromPrefs(QWidget* window)
{
    const QList<QRect> areas = screenAvailableGeometries();
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Without a primary screen an empty rectangle is passed on.
    const QRect primaryArea = primary ? primary->availableGeometry() : QRect();
    const WindowPlacement placement =
        chooseWindowPlacement(storedWindowInfo(areas), areas, primaryArea, Global::isMainWindow());

    window->setWindowTitle(QStringLiteral("Velloram"));
    window->setMinimumSize(placement.minimumSize);
    window->resize(placement.geometry.size());
    // When no position was chosen, the window system places the window.
    if (placement.positioned)
        window->move(placement.geometry.topLeft());
    window->show();
    window->raise();
    window->activateWindow();
    return placement.restored;
}

void saveWindowPositionAndSizeToPrefs(QWidget* window)
{
    // The position of the frame and the size of the window, as a move and a resize set them.
    storeWindowInfo(screenAvailableGeometries(), QRect(window->pos(), window->size()));
}

WindowPlacementSaver::WindowPlacementSaver(QWidget* window) : QObject(window), m_window(window)
{
    // Starting a running single-shot timer begins its interval anew. Moves at 0, 500 and 1500 ms
    // therefore cause one save, at 3500 ms.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kSaveDelayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_window)
            saveWindowPositionAndSizeToPrefs(m_window);
    });
    window->installEventFilter(this);
}

void WindowPlacementSaver::saveWindowPositionAndSize()
{
    if (!Global::isMainWindow())
        return;
    m_timer.start();
}

bool WindowPlacementSaver::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            saveWindowPositionAndSize();
            break;
        default:
            break;
        }
    }
    // The filter only observes; the event still reaches the window.
    return QObject::eventFilter(watched, event);
}
