#pragma once

#include <QProxyStyle>

// The application's widget style: Fusion, with the shared components' keyboard focus ring on
// every push and tool button (Fusion's own is too faint on the themes' greys, and flat buttons
// have none) and a default button that shows it is the default, flat ones included.
class AppStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit AppStyle(QStyle* base = nullptr);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

// Marks the control the keyboard moves to and brings it into view: a control with no focus look
// of its own (a label's links, a list, a custom view) gets the focus ring around it, and one in a
// scroll area is scrolled to. Installed once on the application.
void followKeyboardFocus();
