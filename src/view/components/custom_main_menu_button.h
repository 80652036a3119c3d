#pragma once

#include "view/components/component_support.h"

#include <QAbstractButton>
#include <QIcon>
#include <optional>

// A ribbon button: the icon (20 px, turned a quarter clockwise when rotated) and the label in on
// secondary on a rounded background without a visible outline.
class CustomMainMenuButton : public QAbstractButton
{
    Q_OBJECT
public:
    CustomMainMenuButton(const QIcon& icon, const QString& label, Action action, bool rotated = false,
                         std::optional<QColor> backgroundColor = std::nullopt,
                         std::optional<QColor> highlightColor = std::nullopt, QWidget* parent = nullptr);

    void setAction(Action action) { m_action = std::move(action); }
    bool rotated() const { return m_rotated; }
    QColor backgroundColor() const;
    QColor highlightColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The label as drawn at the button's width: one line, cut with "…" where it has no room (the
    // whole text is then the tooltip).
    QString shownLabel() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString oneLineText() const;
    void updateToolTip();

    Action m_action;
    bool m_rotated = false;
    std::optional<QColor> m_backgroundColor;
    std::optional<QColor> m_highlightColor;
};
