#pragma once

#include "util/talker.h"

#include <QTimer>
#include <QWidget>
#include <deque>

class QPlainTextEdit;
class QComboBox;

// The application log on screen: every kept entry with its level, time and message, newest
// at the bottom, following new entries as they come. Dark console look. New entries are
// gathered and shown together a moment later, and only while the viewer is on screen: a burst
// of thousands of lines costs one short update, not one layout per line. What the viewer already
// shows is not laid out again.
class LogViewer : public QWidget
{
    Q_OBJECT
public:
    explicit LogViewer(QWidget* parent = nullptr);
    // The entries the viewer holds, those still waiting to be shown included (they are shown
    // first).
    int entryCount();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void queue(const LogEntry& entry);
    void showPending();
    void reload();
    QPlainTextEdit* m_text = nullptr;
    QComboBox* m_levelFilter = nullptr;
    std::deque<LogEntry> m_pending;
    // More entries came than the log keeps: what is shown goes before the pending ones.
    bool m_replaceShown = false;
    QTimer m_showTimer;
};
