#pragma once

#include "model/theme_style.h"

// Makes `theme` the one in use: the application's style, palette, style sheet and font, and the
// theme holder that the components watch. Registers the bundled fonts the first time (and again
// when the theme's font families change).
void applyAppTheme(const AppTheme& theme);
