#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

// Where a window opens and what the main window remembers of its place: one saved placement
// per arrangement of displays, under a key that names every display's visible area.

// A saved placement as read back: position and size.
struct WindowPositionAndSize
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    QRect toRect() const;
    bool operator==(const WindowPositionAndSize&) const = default;
};

// The size a window opens at when nothing is saved, before it is fitted to the screen.
inline constexpr QSize kDefaultWindowSize{1920, 1080};
// The smallest a window can be made.
inline constexpr QSize kMinimumWindowSize{800, 600};

// A number as the placement texts write it: always with a fractional part ("0.0", "1920.0",
// "-1280.0", "1040.5").
QString placementNumberText(double value);
// "display-config" followed by "-" x "-" y "-" width "-" height of each display's visible
// area, in the order given; displays without a visible area are left out.
QString displayConfigurationId(const QList<QRect>& availableGeometries);
// x "-" y "-" width "-" height of a window.
QString windowInfoText(const QRect& geometry);
// Reads a placement text: exactly four numbers separated by single "-", each of which may
// itself begin with "-". Anything else gives none.
std::optional<WindowPositionAndSize> parseWindowInfo(const QString& text);
// The default size fitted to a screen's visible area, never below the minimum window size.
// The same size is the window's minimum while it runs from the default placement.
QSize defaultWindowSize(const QRect& screenArea);

struct WindowPlacement
{
    bool restored = false;   // a saved placement is used
    bool positioned = false; // move the window to geometry's position; else the window system places it
    QRect geometry;
    QSize minimumSize;
};

// Chooses the placement of a window from the text saved for the current displays (empty when
// none): the saved placement when it reads and lies at least partly on a display, otherwise
// the default size, centred on the primary screen's visible area in the main window.
WindowPlacement chooseWindowPlacement(const QString& storedText, const QList<QRect>& availableGeometries,
                                      const QRect& primaryArea, bool isMainWindow);

// The preference store's saved placement for these displays (empty when none).
QString storedWindowInfo(const QList<QRect>& availableGeometries);
// Stores the window's real position and size under the key of these displays.
void storeWindowInfo(const QList<QRect>& availableGeometries, const QRect& geometry);
