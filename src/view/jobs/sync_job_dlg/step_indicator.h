#pragma once

#include <QWidget>
#include <functional>

class QLabel;

// One entry of the sync-job dialog's step list: "Step n" and the step's title, drawn as the
// current step (bold, 15), a visited one (primary colour) or one not yet seen (muted).
class StepIndicator : public QWidget
{
    Q_OBJECT
public:
    StepIndicator(int step, const QString& title, std::function<void()> onTap, QWidget* parent = nullptr);
    void setState(bool current, bool visited);
    bool isCurrent() const { return m_current; }
    bool isVisited() const { return m_visited; }
    QLabel* titleLabel() const { return m_title; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
    QLabel* m_title = nullptr;
    bool m_current = false;
    bool m_visited = false;
};
