#include "view/remote/remote_manager_dlg.h"

#include "controller/fetchremotelist.h"
#include "l10n/app_localizations.h"
#include "model/theme_style.h"
#include "view/components/component_support.h"
#include "view/dlg_util.h"
#include "view/remote/remote_config_dialog.h"
#include "view/remote/remote_panel.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <algorithm>

namespace {

constexpr int kContentSize = 800;
constexpr int kCardHeight = 280; // at least: a card with a taller usage area grows
constexpr int kMinContentSize = 300;
// What the dialog's frame takes around its content: margins, the title row and spacing.
constexpr QSize kFrameRoom(96, 160);
const QColor kBorderGrey(0xE0, 0xE0, 0xE0); // grey 300

// The tile that adds a remote: a rounded box with a large plus, tinted under the pointer.
class AddRemoteTile : public QWidget
{
public:
    AddRemoteTile(std::function<void()> onClick, QWidget* parent = nullptr)
        : QWidget(parent), m_onClick(std::move(onClick))
    {
        setObjectName(QStringLiteral("addRemoteTile"));
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setToolTip(AppLocalizations::current().newRemote());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kBorderGrey, 1));
        p.setBrush(underMouse() ? withAlpha(currentAppTheme().colors.primary, 100) : QColor(Qt::transparent));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        // The add mark, 70 px.
        const QPointF c = QRectF(rect()).center();
        p.setPen(QPen(kBorderGrey, 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(-26, 0), c + QPointF(26, 0));
        p.drawLine(c + QPointF(0, -26), c + QPointF(0, 26));
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

bool sameRemotes(const QList<RemoteItem>& a, const QList<RemoteItem>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]) || a[i].options != b[i].options)
            return false;
    return true;
}

QToolButton* makeCloseButton()
{
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("remoteManagerClose"));
    components::setCloseMark(close, 20);
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    return close;
}

QWidget* titleRow(QToolButton* close)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CustomDialogFrame::makeTitleLabel(AppLocalizations::current().remoteManager()), 1);
    layout->addWidget(close, 0, Qt::AlignRight | Qt::AlignTop);
    return row;
}

} // namespace

CustomDialog* RemoteManagerDialog::show(QWidget* context)
{
    QWidget* host = context ? context : scaffoldContext() ? scaffoldContext() : QApplication::activeWindow();
    auto* dialog = new RemoteManagerDialog(host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

RemoteManagerDialog::RemoteManagerDialog(QWidget* parent)
    : RemoteManagerDialog(makeCloseButton(), new QScrollArea, parent)
{}

RemoteManagerDialog::RemoteManagerDialog(QToolButton* close, QScrollArea* scroll, QWidget* parent)
    : CustomDialog(titleRow(close), scroll, {}, CustomDialogFrame::kDefaultContentSpacing, parent)
{
    setObjectName(QStringLiteral("remoteManagerDialog"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    // 800 by 800, or less where the window is smaller: the title and the frame's margins stay
    // inside it, and the grid scrolls.
    const QWidget* window = parent ? parent->window() : nullptr;
    const QSize room =
        window && !window->size().isEmpty() ? window->size() : QSize(kContentSize, kContentSize) + kFrameRoom;
    scroll->setFixedSize(std::clamp(room.width() - kFrameRoom.width(), kMinContentSize, kContentSize),
                         std::clamp(room.height() - kFrameRoom.height(), kMinContentSize, kContentSize));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid = new QWidget;
    m_grid->setObjectName(QStringLiteral("remoteGrid"));
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(4, 4, 4, 4);
    m_gridLayout->setSpacing(12);
    for (int column = 0; column < kColumns; ++column)
        m_gridLayout->setColumnStretch(column, 1);
    scroll->setWidget(m_grid);

    FetchRemoteList& list = fetchRemoteListProvider();
    connect(&list, &FetchRemoteList::changed, this, [this] { onListChanged(); });
    rebuild();
    // The engine's remotes as they are now: one may have been added or deleted outside the
    // program since the list was read.
    list.fetchCurrent();
}

QList<RemotePanel*> RemoteManagerDialog::cards() const
{
    QList<RemotePanel*> out;
    for (int i = 0; i < m_gridLayout->count(); ++i)
        if (auto* card = qobject_cast<RemotePanel*>(m_gridLayout->itemAt(i)->widget()))
            out.append(card);
    return out;
}

void RemoteManagerDialog::onListChanged()
{
    // A state change alone (loading, loaded) leaves the cards as they are.
    if (!sameRemotes(m_shown, fetchRemoteListProvider().remoteItems()))
        rebuild();
}

void RemoteManagerDialog::rebuild()
{
    while (QLayoutItem* item = m_gridLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    m_shown = fetchRemoteListProvider().remoteItems();
    QPointer<RemoteManagerDialog> self(this);
    const auto redraw = [self] {
        if (self)
            self->rebuild();
    };
    int index = 0;
    for (const RemoteItem& item : m_shown) {
        auto* card = new RemotePanel(item, redraw, false, 0);
        // The columns share the width; a row is as tall as its tallest card needs, so that no
        // card's buttons are cut off or drawn over the row below.
        card->setMinimumHeight(kCardHeight);
        card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
        connect(card, &RemotePanel::opened, this, &QDialog::accept);
        m_gridLayout->addWidget(card, index / kColumns, index % kColumns);
        ++index;
    }
    m_addTile = new AddRemoteTile([this, redraw] {
        RemoteConfigDialog::show(this, AppLocalizations::current().newRemote(), std::nullopt, redraw);
    });
    m_addTile->setFixedHeight(kCardHeight);
    m_addTile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_gridLayout->addWidget(m_addTile, index / kColumns, index % kColumns);
    m_gridLayout->setRowStretch(index / kColumns + 1, 1);
}
