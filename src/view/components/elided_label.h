#pragma once

#include <QHeaderView>
#include <QLabel>

class QLineEdit;

// A one-line label that shows as much of its text as its width allows, cut with "…", and the
// whole text in its tooltip while it is cut. It asks for the room of the whole text and may be
// made narrower, down to a few characters.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    // The text to show; `text()` is the part of it that is shown.
    void setFullText(const QString& text);
    QString fullText() const { return m_full; }
    bool isElided() const { return text() != m_full; }
    // Whether the tooltip shows the whole text also while it fits (by default only while cut).
    void setAlwaysShowToolTip(bool on)
    {
        m_alwaysToolTip = on;
        refit();
    }

    // Where the text is cut: at its end (by default), or in its middle to keep what ends it.
    void setElideMode(Qt::TextElideMode mode)
    {
        m_mode = mode;
        refit();
    }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refit();

    QString m_full;
    bool m_alwaysToolTip = false;
    Qt::TextElideMode m_mode = Qt::ElideRight;
};

// A horizontal table header whose titles that do not fit their section end in "…" instead of
// being cut where the section ends, and show whole in a tooltip.
class ElidingHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    // `padding`: the room the header's style keeps at each side of a title.
    explicit ElidingHeaderView(int padding, QWidget* parent = nullptr);

    // The room the sort mark takes beside the title of the marked section.
    static constexpr int kSortMarkWidth = 20;
    // How many of a title's first letters a cut title keeps at the least.
    static constexpr int kLeastLetters = 3;

    // The title of a section as it is drawn: whole, or cut with "…" to the section's room.
    QString shownTitle(int logicalIndex) const;
    // The narrowest section that still shows the first letters of `title` (or all of a shorter
    // one), without the sort mark.
    int leastSectionSize(const QString& title) const;
    int padding() const { return m_padding; }

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
    bool viewportEvent(QEvent* event) override;

private:
    QString title(int logicalIndex) const;
    int titleMargin() const;

    int m_padding;
};

// The width at which `edit` shows its whole hint (its placeholder text) instead of cutting it
// with "…", with the frame, padding and margins its style gives it.
int wholeHintWidth(const QLineEdit* edit);
