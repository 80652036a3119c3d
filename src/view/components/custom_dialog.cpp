/*
 * Builds the framed box that a modal dialog shows: title, content and an optional action row
 * stacked in one column. The frame's constructor lays out these areas once, then applyTheme gives
 * them colours and fonts, both at construction and again on each theme change. The background and
 * outline are painted from the theme in use, so a repaint is enough to refresh them. The dialog
 * class makes a frame and hands it to its modal base as the panel.
 */
#include "view/components/custom_dialog.h"

#include "view/components/component_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kTitlePixelSize = 25;
constexpr int kSideInset = 28;
constexpr int kTitleInset = 24;
constexpr int kActionsInset = 24;
constexpr int kActionSpacing = 8;
constexpr qreal kCornerRadius = 10;
constexpr int kMinimumWidth = 280;

} // namespace

CustomDialogFrame::CustomDialogFrame(QWidget* title, QWidget* content, const QList<QWidget*>& actions,
                                     int contentSpacing, QWidget* parent)
    : QWidget(parent), m_contentSpacing(contentSpacing)
{
    setMinimumWidth(kMinimumWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The area exists even when title is null, so applyTheme can use it unchecked and the 24 px
    // top inset stays.
    m_titleArea = new QWidget(this);
    auto* titleLayout = new QHBoxLayout(m_titleArea);
    titleLayout->setContentsMargins(kTitleInset, kTitleInset, kTitleInset, 0);
    if (title)
        titleLayout->addWidget(title);
    column->addWidget(m_titleArea);

    m_contentArea = new QWidget(this);
    auto* contentLayout = new QVBoxLayout(m_contentArea);
    // The lower spacing also separates the content from the action row, which has no top margin of
    // its own.
    contentLayout->setContentsMargins(kSideInset, contentSpacing, kSideInset, contentSpacing);
    if (content)
        contentLayout->addWidget(content);
    // Stretch 1 gives the content the spare height; the title and actions have none.
    column->addWidget(m_contentArea, 1);

    if (!actions.isEmpty()) {
        m_actionRow = new QWidget(this);
        auto* row = new QHBoxLayout(m_actionRow);
        row->setContentsMargins(kActionsInset, 0, kActionsInset, kActionsInset);
        row->setSpacing(kActionSpacing);
        // The leading stretch takes the spare width and pushes the actions to the row's far end.
        row->addStretch(1);
        for (QWidget* action : actions)
            row->addWidget(action);
        column->addWidget(m_actionRow);
    }

    // Must come after both areas are created, because applyTheme dereferences them.
    applyTheme();
    components::watchTheme(this, [this] { applyTheme(); });
}

QLabel* CustomDialogFrame::makeTitleLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// Sets palette and font on the areas rather than on each child; Qt passes them down to children
// that have not set their own.
void CustomDialogFrame::applyTheme()
{
    const AppTheme& theme = currentAppTheme();
    QPalette titlePalette = m_titleArea->palette();
    titlePalette.setColor(QPalette::WindowText, theme.colors.onSecondary);
    titlePalette.setColor(QPalette::Text, theme.colors.onSecondary);
    m_titleArea->setPalette(titlePalette);
    m_titleArea->setFont(theme.font(kTitlePixelSize));

    QPalette contentPalette = m_contentArea->palette();
    contentPalette.setColor(QPalette::WindowText, theme.colors.onSurface);
    contentPalette.setColor(QPalette::Text, theme.colors.onSurface);
    m_contentArea->setPalette(contentPalette);
    m_contentArea->setFont(theme.textTheme.bodyMedium);
    update();
}

void CustomDialogFrame::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = currentAppTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme.colors.primary, 1));
    p.setBrush(theme.colors.surface);
    // Half a pixel inwards, the 1 px pen covers whole pixels: at width 300 the box runs from 0.5
    // to 299.5, and the stroke fills the first and last columns.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

CustomDialog::CustomDialog(QWidget* title, QWidget* content, const QList<QWidget*>& actions,
                           int contentSpacing, QWidget* parent)
    : ModalBarrierDialog(parent), m_frame(new CustomDialogFrame(title, content, actions, contentSpacing))
{
    setPanel(m_frame);
}

CustomDialog::CustomDialog(const QString& title, QWidget* content, const QList<QWidget*>& actions,
                           int contentSpacing, QWidget* parent)
    : CustomDialog(CustomDialogFrame::makeTitleLabel(title), content, actions, contentSpacing, parent)
{}
