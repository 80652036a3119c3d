#pragma once

#include "view/components/component_support.h"

#include <QIcon>
#include <QWidget>

class QVariantAnimation;

// A 35 px high button that shows its icon and, while the pointer is over it, a small outlined
// text button with its label instead; the change fades over 200 ms. A tap on either form calls
// the action once.
class CustomIconTextButton : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 35;
    static constexpr int kIconSize = 22;
    static constexpr int kFadeMs = 200;

    CustomIconTextButton(const QIcon& icon, const QString& label, Action action, QWidget* parent = nullptr);

    bool hovered() const { return m_hovered; }
    // 0 while the icon shows, 1 while the label shows, in between during the fade.
    qreal labelOpacity() const { return m_progress; }
    QString label() const { return m_label; }
    QColor labelColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);
    int textButtonWidth() const;

    QIcon m_icon;
    QString m_label;
    Action m_action;
    bool m_hovered = false;
    bool m_pressed = false;
    qreal m_progress = 0;
    QVariantAnimation* m_fade = nullptr;
};
