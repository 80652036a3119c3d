/*
 * Turns window geometry into preference text and back, and picks where a window opens. Reading
 * goes from storedWindowInfo to chooseWindowPlacement, which parses the text with parseWindowInfo
 * and falls back on defaultWindowSize; writing goes through storeWindowInfo. Both sides build
 * their key with displayConfigurationId, so a placement is found again only while the displays
 * report the same areas in the same order.
 */
#include "util/window_placement.h"

#include "util/preferences.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

QRect WindowPositionAndSize::toRect() const
{
    return QRect(qRound(x), qRound(y), qRound(width), qRound(height));
}

QString placementNumberText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // A whole number comes out without a point, so 1920 becomes "1920.0"; exponent forms,
    // infinities and NaN stay as they are.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString displayConfigurationId(const QList<QRect>& availableGeometries)
{
    QString key = QStringLiteral("display-config");
    for (const QRect& area : availableGeometries) {
        if (area.isEmpty())
            continue;
        key += QLatin1Char('-') + windowInfoText(area);
    }
    return key;
}

QString windowInfoText(const QRect& geometry)
{
    return QStringList{placementNumberText(geometry.x()), placementNumberText(geometry.y()),
                       placementNumberText(geometry.width()), placementNumberText(geometry.height())}
        .join(QLatin1Char('-'));
}

std::optional<WindowPositionAndSize> parseWindowInfo(const QString& text)
{
    // The "-" after a number is the separator and a second one is the next number's sign:
    // "10.0--5.0-800.0-600.0" reads as 10, -5, 800, 600.
    static const QRegularExpression pattern(QStringLiteral(R"(^(-?\d+(?:\.\d+)?)-(-?\d+(?:\.\d+)?)-)"
                                                           R"((-?\d+(?:\.\d+)?)-(-?\d+(?:\.\d+)?)$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    double numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = match.captured(i + 1).toDouble(&ok);
        if (!ok || !std::isfinite(numbers[i]))
            return std::nullopt;
    }
    return WindowPositionAndSize{numbers[0], numbers[1], numbers[2], numbers[3]};
}

QSize defaultWindowSize(const QRect& screenArea)
{
    QSize size = kDefaultWindowSize;
    if (!screenArea.isEmpty())
        size = size.boundedTo(screenArea.size());
    // The minimum is applied last and so wins over a small screen: 1366x728 stays as it is, while
    // 700x500 gives 800x600.
    return size.expandedTo(kMinimumWindowSize);
}

WindowPlacement chooseWindowPlacement(const QString& storedText, const QList<QRect>& availableGeometries,
                                      const QRect& primaryArea, bool isMainWindow)
{
    if (const auto saved = parseWindowInfo(storedText)) {
        const QRect geometry = saved->toRect();
        // A window wholly outside every display could not be reached: it opens at the default.
        for (const QRect& area : availableGeometries) {
            // One shared pixel is enough, so a mostly hidden window is still restored.
            if (area.intersects(geometry))
                return WindowPlacement{true, true, geometry, kMinimumWindowSize};
        }
    }
    const QSize size = defaultWindowSize(primaryArea);
    QRect geometry(QPoint(0, 0), size);
    // Other windows keep the origin (0, 0), which is no real position: `positioned` is false for
    // them.
    if (isMainWindow)
        geometry.moveCenter(primaryArea.center());
    return WindowPlacement{false, isMainWindow, geometry, size};
}

QString storedWindowInfo(const QList<QRect>& availableGeometries)
{
    return Preferences::store().value(displayConfigurationId(availableGeometries)).toString();
}

void storeWindowInfo(const QList<QRect>& availableGeometries, const QRect& geometry)
{
    Preferences::store().setValue(displayConfigurationId(availableGeometries), windowInfoText(geometry));
}
