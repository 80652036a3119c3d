#pragma once

#include <QWidget>

class QLabel;

// Shown while the program's start waits for its engine, before the main window can be built:
// it says so at once, and names the port when an engine of ours runs there without answering.
class EngineWaitWindow : public QWidget
{
    Q_OBJECT
public:
    explicit EngineWaitWindow(QWidget* parent = nullptr);

    QLabel* message() const { return m_message; }

private:
    void redraw();

    QLabel* m_message = nullptr;
};
