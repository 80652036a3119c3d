#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QWidget;

// The visible area of every display, in the order the platform lists them.
QList<QRect> screenAvailableGeometries();

// Places `window` at start, at the placement saved for the current displays or at the
// default, then shows it and gives it the focus. True when a saved placement was used.
bool restoreWindowPositionAndSizeFromPrefs(QWidget* window);
// Stores the window's current position and size under the current displays' key.
void saveWindowPositionAndSizeToPrefs(QWidget* window);

// Saves the main window's placement once, two seconds after the last of a burst of moves,
// resizes, state changes and focus changes. It watches the window's events by itself; views
// may also call saveWindowPositionAndSize directly. Additional windows never save.
class WindowPlacementSaver : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 2000;

    explicit WindowPlacementSaver(QWidget* window);

    // Restarts the pending save.
    void saveWindowPositionAndSize();
    bool isPending() const { return m_timer.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QTimer m_timer;
};
