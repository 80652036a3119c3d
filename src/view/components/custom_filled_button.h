#pragma once

#include "view/components/component_support.h"

#include <QAbstractButton>

// The common filled button: surface bright with its child in on surface, primary under the
// pointer and while pressed, a half-opaque on-surface outline and round ends. The colours are the
// same in every state; without an action the button is disabled.
class CustomFilledButton : public QAbstractButton
{
    Q_OBJECT
public:
    CustomFilledButton(const QString& text, Action action, QWidget* parent = nullptr);
    // `child` is shown inside the button (made a child of it; it takes no clicks of its own).
    CustomFilledButton(QWidget* child, Action action, QWidget* parent = nullptr);

    void setAction(Action action);
    // A greyed label on a button that can still be pressed (an action that needs a selection).
    void setLabelMuted(bool muted);
    bool labelMuted() const { return m_labelMuted; }
    bool hasAction() const { return static_cast<bool>(m_action); }
    QWidget* child() const { return m_child; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void init();
    void applyTheme();

    Action m_action;
    QWidget* m_child = nullptr;
    bool m_labelMuted = false;
};
