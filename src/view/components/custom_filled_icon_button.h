#pragma once

#include "view/components/component_support.h"

#include <QIcon>
#include <QWidget>

// The pill button with a label and an icon, only as wide as its content. It is enabled exactly
// when it has a tap action; a disabled button shows greyed content and ignores the pointer.
class CustomContainerIconButton : public QWidget
{
    Q_OBJECT
public:
    using HoverAction = std::function<void(bool)>;

    static constexpr int kIconSize = 20;
    static constexpr int kLabelPixelSize = 13;

    CustomContainerIconButton(Action onTap, const QString& label, const QIcon& icon, HoverAction onHover = {},
                              bool iconFirst = false, QWidget* parent = nullptr);

    void setTapAction(Action onTap);
    bool hovered() const { return m_hovered; }
    bool iconFirst() const { return m_iconFirst; }
    QColor backgroundColor() const;
    QColor contentColor() const;
    // Where the icon and the label are drawn.
    QRect iconRect() const;
    QRect labelRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool enabled() const { return static_cast<bool>(m_onTap); }
    QFont labelFont() const;

    Action m_onTap;
    QString m_label;
    QIcon m_icon;
    HoverAction m_onHover;
    bool m_iconFirst = false;
    bool m_hovered = false;
    bool m_pressed = false;
};
