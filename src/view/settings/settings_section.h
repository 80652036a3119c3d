#pragma once

#include "model/theme_style.h"

#include <QLabel>

// A section title of the settings dialog: large and underlined.
inline QLabel* makeSectionTitle(QWidget* parent)
{
    auto* title = new QLabel(parent);
    title->setObjectName(QStringLiteral("sectionTitle"));
    QFont font = currentAppTheme().font(22, 600);
    font.setUnderline(true);
    title->setFont(font);
    return title;
}
