#pragma once

#include <QObject>
#include <functional>

// The window's keyboard handler: sees every key event of the process, whichever control has
// the focus, without consuming any. Drives the explorer's clipboard commands, the Ctrl and
// Shift state, and Ctrl+W.
class MainKeyHandler : public QObject
{
    Q_OBJECT
public:
    explicit MainKeyHandler(std::function<void()> onCloseWindow, QObject* parent = nullptr);
    ~MainKeyHandler() override;

    // Handles one key event; always false (the event goes on to its receiver).
    bool onKeyEvent(int key, bool down, bool autoRepeat);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_onCloseWindow;
    // One keyboard event reaches the filter once per widget it passes through: each is taken once.
    quint64 m_lastEventStamp = 0;
    int m_lastKey = 0;
    int m_lastType = 0;
};
