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
