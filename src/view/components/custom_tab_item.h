#pragma once

#include "view/components/component_support.h"

#include <QImage>
#include <QWidget>
#include <optional>

// One tab of a tab strip. The selected tab seems to flow into its neighbours: the tab just
// right of it rounds its bottom-left corner and the tab just left of it its bottom-right corner,
// showing the selected colour beneath. A tab with a negative width is not shown and takes no space.
class CustomTabItem : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString label;
        int index = 0;
        int selectedIndex = 0;
        bool selected = false;
        bool closable = false;
        Action onTap;
        Action onClose;
        double width = 0;
        std::optional<QImage> leadingImage;
    };

    static constexpr int kDefaultHeight = 32;
    static constexpr int kCloseButtonSize = 12;

    explicit CustomTabItem(Options options, QWidget* parent = nullptr);

    // The width at which the tab shows its image, whole label and close button.
    static int contentWidth(const Options& options);

    void setOptions(Options options);
    const Options& options() const { return m_options; }

    // How the tab is drawn from its place in the strip.
    bool roundsBottomLeft() const { return m_options.index == m_options.selectedIndex + 1; }
    bool roundsBottomRight() const { return m_options.selectedIndex == m_options.index + 1; }
    bool drawsSeparator() const
    {
        return m_options.index != 0 && m_options.index != m_options.selectedIndex &&
               m_options.index != m_options.selectedIndex + 1;
    }
    QColor tabColor() const;
    QColor labelColor() const;
    QRect closeButtonRect() const; // empty when the tab is not closable

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyWidth();
    QColor selectedColor() const;

    Options m_options;
    bool m_pressed = false;
    bool m_pressedOnClose = false;
};
