#pragma once

#include <QString>

// Whether the engine's duration options (a filter's maximum age, for one) take `text` as it
// stands: "off"; a duration of hours, minutes and seconds ("12h30m45s", "1.5h", "-90s", units
// ns, us, µs, ms, s, m, h); one number, in seconds or with one of the suffixes d, w, M, y ("30d",
// "1.5w", "2y"); or a point in time "2006-01-02", "2006-01-02 15:04:05", "2006-01-02T15:04:05" or
// with a zone ("2006-01-02T15:04:05Z", "...+02:00"). Blanks count: the engine refuses " 1h".
bool isEngineDuration(const QString& text);
