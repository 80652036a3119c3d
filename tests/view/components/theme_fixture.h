#pragma once

#include "model/theme_color_scheme.h"
#include "model/theme_style.h"
#include "support/view/pixel_contrast.h"
#include "view/components/view_resources.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

// Puts a known theme in place for each test and the light Blue theme back afterwards.
class ComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initViewResources();
        useTheme(kBlueThemeColor, Brightness::light);
    }
    void TearDown() override
    {
        m_host.reset();
        useTheme(kBlueThemeColor, Brightness::light);
    }

    static void useTheme(QRgb color, Brightness brightness)
    {
        appThemeProvider().setState(
            createTheme(color, brightness, QLocale(QLocale::English, QLocale::UnitedStates)));
    }
    static const ColorScheme& colors() { return currentAppTheme().colors; }

    std::unique_ptr<QWidget> m_host;

    // Puts `widget` into a shown window at (50, 50), with room around it for the pointer, and
    // parks the pointer in the window's corner.
    void place(QWidget* widget, QSize size = {})
    {
        if (!m_host) {
            m_host = std::make_unique<QWidget>();
            m_host->resize(700, 300);
        }
        widget->setParent(m_host.get());
        widget->move(50, 50);
        widget->resize(size.isValid() ? size : widget->sizeHint());
        widget->show();
        m_host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
        leave(widget);
    }
    // The pointer moving onto a placed widget, and off it into the window's corner.
    // (Moves go to the window, so that Qt tells the widgets under the pointer as it would.)
    static void enter(QWidget* widget)
    {
        QTest::mouseMove(widget->window()->windowHandle(),
                         widget->mapTo(widget->window(), widget->rect().center()));
    }
    static void leave(QWidget* widget) { QTest::mouseMove(widget->window()->windowHandle(), QPoint(2, 2)); }

    static QColor pixel(QWidget* widget, QPoint at) { return widget->grab().toImage().pixelColor(at); }

    // The contrast of two opaque colours as accessibility guidelines reckon it (1 to 21).
    static double contrastRatio(const QColor& a, const QColor& b) { return pixels::contrast(a, b); }

    // `button` drawn without the focus and after Tab brought the focus to it from a field
    // before it, in each theme brightness; fails the test when Tab does not reach it.
    struct FocusGrabs
    {
        Brightness brightness;
        QImage without;
        QImage with;
    };
    QList<FocusGrabs> grabsAroundTab(QWidget* button)
    {
        QList<FocusGrabs> grabs;
        for (Brightness brightness : {Brightness::light, Brightness::dark}) {
            useTheme(kBlueThemeColor, brightness);
            QWidget window;
            window.resize(400, 120);
            auto* field = new QLineEdit(&window);
            field->setGeometry(10, 10, 100, 30);
            button->setParent(&window);
            button->setGeometry(10, 60, 160, 40);
            window.show();
            window.activateWindow();
            if (!QTest::qWaitForWindowActive(&window))
                ADD_FAILURE() << "the window did not become active";
            field->setFocus(Qt::OtherFocusReason);
            QTest::mouseMove(window.windowHandle(), QPoint(390, 110));
            const QImage without = button->grab().toImage();
            QTest::keyClick(field, Qt::Key_Tab);
            EXPECT_TRUE(button->hasFocus());
            grabs.append({brightness, without, button->grab().toImage()});
            button->setParent(nullptr);
        }
        return grabs;
    }
};
