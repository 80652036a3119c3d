#pragma once

#include "view/components/component_support.h"

#include <QWidget>

class QLabel;

// One entry of a popup menu: the leading view in a 25 px wide box, a gap and the label, which is
// drawn stronger while the pointer is over the row.
class HoverableItemContent : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLeadingWidth = 25;

    HoverableItemContent(QWidget* leading, const QString& label, QWidget* parent = nullptr);

    bool hovered() const { return m_hovered; }
    QLabel* labelWidget() const { return m_label; }
    QColor labelColor() const;
    int labelWeight() const { return m_hovered ? 500 : 400; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyLook();

    QLabel* m_label = nullptr;
    bool m_hovered = false;
};
