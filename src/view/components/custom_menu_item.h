#pragma once

#include "view/components/component_support.h"

#include <QWidget>

// A tab label of the ribbon's tab strip: surface when selected, else primary (surface at 20 %
// while the pointer is over it), with a bold label.
class CustomMenuItem : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDefaultHeight = 30;

    CustomMenuItem(const QString& label, bool selected, Action onTap, double width,
                   QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool hovered() const { return m_hovered; }
    QString label() const { return m_label; }
    QColor backgroundColor() const;
    QColor labelColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_label;
    bool m_selected = false;
    Action m_onTap;
    int m_width = 0;
    bool m_hovered = false;
    bool m_pressed = false;
};
