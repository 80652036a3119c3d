#pragma once

#include <QWidget>

class QListWidget;
class QComboBox;
struct LogEntry;

// The application log on screen: every kept entry with its level, time and message, newest
// at the bottom, following new entries as they come. Dark console look.
class LogViewer : public QWidget
{
    Q_OBJECT
public:
    explicit LogViewer(QWidget* parent = nullptr);
    int entryCount() const;

private:
    void append(const LogEntry& entry);
    void reload();
    QListWidget* m_list = nullptr;
    QComboBox* m_levelFilter = nullptr;
};
