#pragma once

#include <QPushButton>
#include <algorithm>

// A push button at least `leastWidth` wide and never narrower than its text and icon need in the
// font and style it is shown with, whichever theme came after it was made.
class AtLeastWideButton : public QPushButton
{
public:
    AtLeastWideButton(const QString& text, int leastWidth) : QPushButton(text), m_leastWidth(leastWidth)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QSize hint = QPushButton::sizeHint();
        return QSize(std::max(m_leastWidth, hint.width()), hint.height());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int m_leastWidth;
};
