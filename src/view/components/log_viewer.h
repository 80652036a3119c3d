#pragma once

#include <QWidget>

class QPlainTextEdit;
class QComboBox;
struct LogEntry;

// The application log on screen: every kept entry with its level, time and message, newest
// at the bottom, following new entries as they come. Dark console look. A new entry is laid out
// on its own: what the viewer already shows is not laid out again, so a busy log stays cheap.
class LogViewer : public QWidget
{
    Q_OBJECT
public:
    explicit LogViewer(QWidget* parent = nullptr);
    int entryCount() const;

private:
    void append(const LogEntry& entry);
    void reload();
    QPlainTextEdit* m_text = nullptr;
    QComboBox* m_levelFilter = nullptr;
};
