/*
 * Draws one remote as a card with a header, a usage area and buttons, and carries out its open,
 * edit and delete actions. The constructor builds the widgets around a spinner, then makeChart()
 * asks the engine for the usage once, stores the figures or the error text, and lets showUsage()
 * replace the spinner. build() empties and refills the card when the theme or the size band
 * changes, and redraws the stored result without asking again. Deletion passes from remove()
 * through askToDelete() to deleteConfirmed(), with the user's answer in between. The coroutines
 * may outlive the card, so what they need after a wait is either copied beforehand or reached
 * through a checked QPointer.
 */
#include "view/remote/remote_panel.h"

#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/fetchremotelist.h"
#include "controller/mount_controller.h"
#include "controller/remote_controller.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "model/theme_style.h"
#include "util/dprint.h"
#include "util/file_size_formatter.h"
#include "util/usage_data_collector.h"
#include "view/components/component_support.h"
#include "view/components/custom_dialog.h"
#include "view/components/elided_label.h"
#include "view/dlg_util.h"
#include "view/explorer/explorer_panel_tabs.h"
#include "view/remote/progress_spinner.h"
#include "view/remote/remote_config_dialog.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QFrame>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The first three colours tie a ring slice to the dot and size text of its row, so the rows serve
// as the legend; the chart's own legend is hidden.
const QColor kUsedColor(0x80, 0xB9, 0xE2);
const QColor kFreeColor(0xAC, 0xAC, 0xAC);
const QColor kOtherColor(0xAF, 0xCF, 0x3C);
const QColor kBorderGrey(0xE0, 0xE0, 0xE0); // grey 300

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A short message at the bottom of the main window that goes by itself.
void showSnackBar(const QString& text)
{
    // Without a scaffold the active window is the host; with neither, the message is dropped.
    QWidget* host = scaffoldContext() ? scaffoldContext() : QApplication::activeWindow();
    if (!host)
        return;
    auto* bar = new QLabel(text, host);
    bar->setObjectName(QStringLiteral("snackBar"));
    bar->setStyleSheet(QStringLiteral("QLabel { background: #323232; color: white; padding: 12px 20px;"
                                      " border-radius: 4px; }"));
    bar->adjustSize();
    // The position is worked out once from the adjusted size, so adjustSize() has to come first. A
    // 200 by 40 bar in a 1000 by 700 host lands at x = 400, y = 636. It does not follow a later
    // resize of the host.
    bar->move((host->width() - bar->width()) / 2, host->height() - bar->height() - 24);
    bar->show();
    bar->raise();
    // The bar is the timer's context: if the host is destroyed sooner, the bar goes with it as its
    // child and the timer never fires on a dead object.
    QTimer::singleShot(4000, bar, &QObject::deleteLater);
}

} // namespace

// Maps a width to a size band. The font has more steps than the scale and spacing, which change
// together at 160: a width of 150 gives font 11, scale 0.8, spacing 1, while 165 keeps font 11 but
// gives scale 1.0, spacing 4.
RemotePanel::Metrics RemotePanel::metricsFor(int width)
{
    Metrics metrics;
    metrics.fontSize = width < 100 ? 7 : width < 170 ? 11 : width < 200 ? 13 : 14;
    metrics.scale = width < 160 ? 0.8 : 1.0;
    metrics.spacing = width < 160 ? 1 : 4;
    return metrics;
}

// A figure of -1 means the engine did not report it, and it gets no row; a reported 0 does get
// one. The order used, free, other is also the order of the ring's slices.
QList<RemotePanel::UsageRow> RemotePanel::usageRows(const RemoteAbout& about)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    QList<UsageRow> rows;
    if (about.used != -1)
        rows.append({l10n.used(), about.used, kUsedColor});
    if (about.free != -1)
        rows.append({l10n.free(), about.free, kFreeColor});
    if (about.other != -1)
        rows.append({l10n.other(), about.other, kOtherColor});
    return rows;
}

// Gives one percentage per row of usageRows(), at the same index, or an empty list when the total
// is not positive. With used 50, free 150 and other -1, there are two rows, the total is 200 and
// the result is 25 and 75.
QList<double> RemotePanel::ringPercentages(const RemoteAbout& about)
{
    // Shares of what the engine reported, so that the sections add up to the whole ring; a
    // figure it did not report counts as nothing.
    const QList<UsageRow> rows = usageRows(about);
    double total = 0;
    for (const UsageRow& row : rows)
        total += std::max<qint64>(0, row.bytes);
    QList<double> out;
    // All figures zero means there is nothing to divide by. showUsage() then leaves the ring out
    // but still lists the rows.
    if (total <= 0)
        return out;
    for (const UsageRow& row : rows)
        out.append(std::max<qint64>(0, row.bytes) * 100.0 / total);
    return out;
}

// Finds the remotes of type alias whose target lies directly on `remoteName`; an alias of an alias
// is not followed further.
QStringList RemotePanel::aliasesOf(const QString& remoteName, const QList<RemoteItem>& remotes)
{
    QStringList names;
    // The colon ends the name, so that looking for "work" matches "work:docs" but not
    // "work2:docs".
    const QString prefix = remoteName + QLatin1Char(':');
    for (const RemoteItem& item : remotes) {
        if (item.type != QLatin1String("alias"))
            continue;
        const std::optional<QJsonValue> target = item.getOption(QStringLiteral("remote"));
        if (target && target->isString() && target->toString().startsWith(prefix))
            names << item.currentRemoteName;
    }
    return names;
}

// The default for opening a remote, used when the constructor is given no OpenInPanel. It does
// nothing when no panel exists at that index.
void RemotePanel::openInExplorerPanel(int panelIndex, const RemoteItem& remote)
{
    if (ExplorerPanelTabs* panel = explorerPanelTabsAt(panelIndex))
        panel->addTab(remote.currentRemoteName);
}

RemotePanel::RemotePanel(RemoteItem remoteItem, std::function<void()> onChanged, bool isCompact,
                         int panelIndex, QWidget* parent, OpenInPanel openInPanel)
    : QWidget(parent), m_remoteItem(std::move(remoteItem)), m_onChanged(std::move(onChanged)),
      m_isCompact(isCompact), m_panelIndex(panelIndex),
      m_openInPanel(openInPanel ? std::move(openInPanel) : OpenInPanel(&RemotePanel::openInExplorerPanel))
{
    setObjectName(QStringLiteral("remotePanel:") + m_remoteItem.currentRemoteName);
    setAttribute(Qt::WA_StyledBackground, false);
    // The layout is installed once and belongs to the card; build() empties and refills it and
    // relies on its being a QVBoxLayout.
    new QVBoxLayout(this);
    // A provisional choice, since the parent's layout has not yet sized the card; resizeEvent()
    // corrects it. The fallback of 250 gives font 14, scale 1.0 and spacing 4.
    m_metrics = metricsFor(width() > 0 ? width() : 250);
    build();
    components::watchTheme(this, [this] { build(); });
    // The task starts at once and is not awaited. It has to follow build(), which creates the
    // usage area that the result is shown in.
    makeChart();
}

void RemotePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const Metrics metrics = metricsFor(width());
    // Widgets are rebuilt only when the band changes: going from 180 to 195 keeps font 13 and the
    // widgets, going from 195 to 205 moves to font 14 and rebuilds. This spares the ring its
    // animation at each pixel of a drag.
    if (metrics != m_metrics) {
        m_metrics = metrics;
        build();
    }
    if (m_name) // the name is cut at two thirds of the width, whole in its tooltip
        m_name->setMaximumWidth(int(width() * 0.66));
}

void RemotePanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBorderGrey, 1));
    p.setBrush(currentAppTheme().colors.surface);
    // The half-pixel inset centres the 1 px pen inside the widget; on the bare rectangle half of
    // the line would fall outside and be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// Builds the whole card anew from m_metrics, the theme and the stored usage. It can run many times
// in a card's life, so widget pointers kept from before a call are stale after it; m_name,
// m_usageArea and m_usageLayout are set again here.
void RemotePanel::build()
{
    const AppTheme& theme = currentAppTheme();
    const AppLocalizations& l10n = AppLocalizations::current();
    const int a = m_metrics.fontSize;
    const qreal c = m_metrics.scale;
    const int b = m_metrics.spacing;
    auto* column = static_cast<QVBoxLayout*>(layout());
    // Taking an item out of a layout does not delete its widget, so both are released separately.
    // The widgets go by deleteLater(), which lets one that is still handling an event finish;
    // spacer items have no widget.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    // Header: icon, name and type.
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    // The products are cut to whole pixels. Spacing 4 at scale 1.0 gives margins 14, 4, 8, 4;
    // spacing 1 at scale 0.8 gives 8, 0, 4, 0.
    headerRow->setContentsMargins(int((10 + b) * c), int(b * c), int((4 + b) * c), int(b * c));
    headerRow->setSpacing(6 + b);
    auto* icon = new QLabel;
    const int iconSize = m_isCompact ? int(24 * c) : 32;
    const QImage image = m_remoteItem.getIconImage(iconSize);
    // A remote without an icon image keeps an empty 32 px square, so its name does not slide to
    // the left edge.
    icon->setFixedSize(image.isNull() ? QSize(32, 32) : image.size());
    if (!image.isNull())
        icon->setPixmap(QPixmap::fromImage(image));
    headerRow->addWidget(icon);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    m_name = new ElidedLabel(m_remoteItem.currentRemoteName);
    m_name->setFont(theme.font(int((a + 2) * c), 700));
    QPalette namePalette = m_name->palette();
    namePalette.setColor(QPalette::WindowText, theme.textColor);
    m_name->setPalette(namePalette);
    m_name->setObjectName(QStringLiteral("remoteName"));
    m_name->setAlwaysShowToolTip(true);
    m_name->setToolTipDuration(-1);
    // The limit is repeated here because a rebuild caused by a theme change comes without a resize
    // event.
    m_name->setMaximumWidth(int(width() * 0.66));
    names->addWidget(m_name);
    auto* type = textLabel(m_remoteItem.type, theme.font(int(a * c)), withAlpha(theme.textColor, 150));
    type->setObjectName(QStringLiteral("remoteType"));
    names->addWidget(type);
    headerRow->addLayout(names, 1);
    column->addWidget(header);

    const auto divider = [&] {
        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(theme.dividerColor.name()));
        return line;
    };
    column->addWidget(divider());

    // Usage.
    m_usageArea = new QWidget;
    m_usageArea->setObjectName(QStringLiteral("usageArea"));
    m_usageLayout = new QVBoxLayout(m_usageArea);
    m_usageLayout->setAlignment(Qt::AlignCenter);
    // The usage area has the only stretch in the column, so it takes the spare height and the
    // buttons stay at the bottom.
    column->addWidget(m_usageArea, 1);
    // Redraws what is already known: the spinner while the request is still running, otherwise the
    // stored figures or message.
    showUsage(m_about, m_usageError);

    column->addWidget(divider());

    // Buttons.
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(6, 4, 6, 0);
    const auto button = [&](const QString& text, const QString& name, bool withIcon) {
        auto* pushButton = new QPushButton(text);
        pushButton->setObjectName(name);
        pushButton->setFlat(true);
        pushButton->setCursor(Qt::PointingHandCursor);
        pushButton->setFont(theme.font(a));
        if (withIcon) {
            // The open-in-new mark: a box with an arrow leaving it.
            QPixmap mark(16, 16);
            // A new pixmap has undefined content until it is filled.
            mark.fill(Qt::transparent);
            QPainter p(&mark);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(theme.colors.secondary, 1.6));
            p.drawPolyline(
                QPolygonF({QPointF(7, 3), QPointF(3, 3), QPointF(3, 13), QPointF(13, 13), QPointF(13, 9)}));
            p.drawLine(QPointF(8, 8), QPointF(13.5, 2.5));
            p.drawPolyline(QPolygonF({QPointF(9.5, 2.5), QPointF(13.5, 2.5), QPointF(13.5, 6.5)}));
            // Painting must end before the pixmap is handed on to the icon.
            p.end();
            pushButton->setIcon(QIcon(mark));
        }
        return pushButton;
    };
    auto* open = button(l10n.open(), QStringLiteral("openButton"), true);
    // The local button `open` hides the method of the same name, hence `this->`; the same holds
    // for `edit` and `remove` below.
    connect(open, &QPushButton::clicked, this, [this] { this->open(); });
    // A compact card offers only Open; editing and deleting are left to the full card.
    if (m_isCompact) {
        open->setMinimumSize(50, 30);
        open->setStyleSheet(QStringLiteral("QPushButton { border-radius: 6px; }"));
        buttonRow->addStretch(1);
        buttonRow->addWidget(open);
        buttonRow->addStretch(1);
    } else {
        auto* edit = button(l10n.edit(), QStringLiteral("editButton"), false);
        auto* remove = button(l10n.delete_(), QStringLiteral("deleteButton"), false);
        connect(edit, &QPushButton::clicked, this, [this] { this->edit(); });
        connect(remove, &QPushButton::clicked, this, [this] { this->remove(); });
        buttonRow->addStretch(1);
        buttonRow->addWidget(edit);
        buttonRow->addStretch(1);
        buttonRow->addWidget(remove);
        // The fixed gap keeps Delete and Open apart even when the stretches shrink to nothing.
        buttonRow->addSpacing(20);
        buttonRow->addStretch(1);
        buttonRow->addWidget(open);
        buttonRow->addStretch(1);
    }
    column->addWidget(buttons);
    column->addSpacing(7);
}

// Refills the usage area with one of three contents: the spinner before the request has ended, a
// message when there are no figures, or the rows, with the ring above them on a full card. It
// reads m_usageReady, so the caller sets that first.
void RemotePanel::showUsage(const std::optional<RemoteAbout>& about, const QString& errorText)
{
    if (!m_usageLayout)
        return;
    while (QLayoutItem* item = m_usageLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const AppTheme& theme = currentAppTheme();
    const AppLocalizations& l10n = AppLocalizations::current();
    const int a = m_metrics.fontSize;
    const qreal c = m_metrics.scale;
    // Readiness is a flag of its own because an empty `about` is also what a failed request
    // leaves; without it a failure would spin for ever.
    if (!m_usageReady) {
        m_usageLayout->addWidget(new ProgressSpinner(28), 0, Qt::AlignCenter);
        return;
    }
    const QList<UsageRow> rows = about ? usageRows(*about) : QList<UsageRow>{};
    // An answer in which no figure was reported is treated like no answer. Its error text is
    // empty, so the "not measured" text appears.
    if (!about || rows.isEmpty()) {
        auto* label =
            textLabel(errorText.isEmpty() ? l10n.notMeasured() : errorText, theme.font(a), theme.textColor);
        label->setObjectName(QStringLiteral("usageMessage"));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        m_usageLayout->addWidget(label, 0, Qt::AlignCenter);
        return;
    }
    const QList<double> percentages = ringPercentages(*about);
    // The ring needs the room of a full card and a total above zero.
    if (!m_isCompact && !percentages.isEmpty()) {
        auto* series = new QPieSeries;
        series->setObjectName(QStringLiteral("usageRing"));
        series->setHoleSize(0.42);
        series->setPieSize(0.98);
        // Rows and percentages come from the same figures and have equal length here, so one index
        // serves both.
        for (int i = 0; i < rows.size(); ++i) {
            QPieSlice* slice =
                series->append(QString::number(percentages[i], 'f', 1) + QLatin1Char('%'), percentages[i]);
            slice->setColor(rows[i].color);
            slice->setBorderColor(theme.colors.surface);
            slice->setBorderWidth(rows.size() == 3 ? 3 : 2);
            // A slice under 8 percent is too narrow for its text; a share of 5 percent is drawn
            // without a label, and its size can still be read in the row below.
            slice->setLabelVisible(percentages[i] >= 8);
            slice->setLabelPosition(QPieSlice::LabelInsideHorizontal);
            slice->setLabelFont(theme.font(9, 700));
            slice->setLabelColor(legibleOn(Qt::white, rows[i].color, 4.5)); // dark on the light slices
        }
        auto* chart = new QChart;
        chart->addSeries(series);
        chart->legend()->hide();
        chart->setBackgroundVisible(false);
        chart->setMargins(QMargins(0, 0, 0, 0));
        chart->layout()->setContentsMargins(0, 0, 0, 0);
        chart->setAnimationOptions(QChart::SeriesAnimations);
        chart->setAnimationDuration(150);
        // The view takes ownership of the chart, and the chart already owns the series, so
        // deleting the view releases all three.
        auto* view = new QChartView(chart);
        view->setObjectName(QStringLiteral("usageChart"));
        view->setRenderHint(QPainter::Antialiasing);
        view->setFixedSize(104, 104);
        view->setStyleSheet(QStringLiteral("background: transparent;"));
        view->setFrameShape(QFrame::NoFrame);
        view->setFocusPolicy(Qt::NoFocus); // a picture: Tab passes it by
        view->viewport()->setFocusPolicy(Qt::NoFocus);
        m_usageLayout->addWidget(view, 0, Qt::AlignCenter);
    }
    for (const UsageRow& row : rows) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("usageRow"));
        // One width for all rows lines up the dots on the left and the sizes on the right: 130 px,
        // or 104 at scale 0.8.
        line->setFixedWidth(int(130 * c));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(5);
        auto* dot = new QLabel;
        // The dot follows the font size: font 14 gives 12 px, font 7 gives 5.
        const int diameter = std::max(2, a - 2);
        QPixmap pixmap(diameter, diameter);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(row.color);
        p.drawEllipse(0, 0, diameter, diameter);
        p.end();
        dot->setPixmap(pixmap);
        h->addWidget(dot);
        h->addWidget(textLabel(row.label, theme.font(int(a * c)), theme.textColor));
        h->addStretch(1);
        auto* size = textLabel(FileSizeFormatter::readableFileSize(static_cast<double>(row.bytes)),
                               theme.font(int(a * c)), row.color);
        size->setObjectName(QStringLiteral("usageSize"));
        h->addWidget(size);
        m_usageLayout->addWidget(line, 0, Qt::AlignCenter);
    }
}

// Runs once per card, from the constructor. A failure is turned into text for the usage area and
// does not leave the coroutine as an exception, since nobody awaits it.
QCoro::Task<void> RemotePanel::makeChart()
{
    QPointer<RemotePanel> self(this);
    std::optional<RemoteAbout> about;
    QString error;
    try {
        about = co_await API::fetchRemoteAbout(m_remoteItem.currentRemoteName);
    } catch (const ApiError&) {
        error = AppLocalizations::current().notMeasured(); // the engine took too long
    } catch (const std::exception& exception) {
        error = QString::fromUtf8(exception.what());
    }
    // The card may have been destroyed during the wait, for instance when the manager closed or
    // laid out its grid again. No member may be touched before this check.
    if (!self)
        co_return;
    // Has to precede showUsage(), which would otherwise put the spinner back.
    m_usageReady = true;
    m_about = about;
    m_usageError = error;
    showUsage(m_about, m_usageError);
    // Emitted after a failure too: it says that the area has its final content, not that figures
    // arrived.
    emit usageShown();
}

void RemotePanel::open()
{
    UsageDataCollector::instance().logEvent(QStringLiteral("click_open_remote"));
    // The panel, the remote and the function are copied before the signal, because no member is to
    // be read once `opened` has been handled.
    const int panelIndex = m_panelIndex;
    const RemoteItem remote = m_remoteItem;
    const OpenInPanel openInPanel = m_openInPanel;
    emit opened(); // a full card's manager closes here, and this card with it
    openInPanel(panelIndex, remote);
}

// Passing the remote's name puts the wizard in edit mode. m_onChanged goes along as its callback,
// which the wizard runs after a successful save.
void RemotePanel::edit()
{
    UsageDataCollector::instance().logEvent(QStringLiteral("click_edit_remote"));
    RemoteConfigDialog::show(window(), AppLocalizations::current().editRemote(),
                             m_remoteItem.currentRemoteName, m_onChanged);
}

// The first stage of deletion. A remote that an alias points to is not deleted: the user gets a
// warning naming the aliases and has to deal with them first. The check uses the remote list as
// last read.
void RemotePanel::remove()
{
    UsageDataCollector::instance().logEvent(QStringLiteral("click_delete_remote"));
    const AppLocalizations& l10n = AppLocalizations::current();
    const QStringList aliases =
        aliasesOf(m_remoteItem.currentRemoteName, fetchRemoteListProvider().remoteItems());
    if (!aliases.isEmpty()) {
        CustomDialog* warning =
            showAlertDialog(l10n.ok(), l10n.remoteDeleteAliasWarning(aliases.join(QStringLiteral(", "))),
                            window(), l10n.warning());
        warning->setObjectName(QStringLiteral("aliasWarning"));
        return;
    }
    askToDelete();
}

// Collects what would be affected by deleting the remote: open tabs, stored jobs and mounts. The
// name is taken by value so that the coroutine keeps its own copy across the waits.
QCoro::Task<RemotePanel::RemoteUses> RemotePanel::usesOf(QString remoteName)
{
    RemoteUses uses;
    // Panels that do not exist are passed over. The local test stands before rootItems.first(), so
    // that the root item is read only for a remote tab.
    for (int index = 0; index < 3; ++index)
        if (ExplorerPanelTabs* panel = explorerPanelTabsAt(index))
            for (const ExplorerTabViewContent& tab : panel->tabs())
                if (!tab.isLocal() && tab.rootItems.first().currentRemoteName == remoteName)
                    ++uses.openTabs;
    // The stored jobs of the selected connection that read or write the remote.
    const std::shared_ptr<ConnectionInfo> selected = connectionControllerProvider().selectedConnection();
    // A database error is logged and leaves the job list as far as it got; the mounts are still
    // gathered and the user is still asked.
    try {
        for (const Job& job : co_await Job::getAll()) {
            // Jobs of other connections are left out, because the same remote name there means a
            // different remote. With no connection selected, jobs of every connection count.
            if (selected && job.connectionName.value != selected->displayName)
                continue;
            if (job.srcRemote.valueOr(QString()) != remoteName &&
                job.dstRemote.valueOr(QString()) != remoteName)
                continue;
            const QString title = job.title.valueOr(QString());
            // Titles need not be unique: two matching jobs called "Backup" are named once.
            if (!uses.jobs.contains(title))
                uses.jobs << title;
        }
    } catch (const DbError& error) {
        appLogError(QStringLiteral("The jobs that use a remote could not be read: ") + error.message());
    }
    for (const MountPoint& mount : co_await API::fetchMountList())
        if (MountController::instance().mounts(mount, remoteName))
            uses.mounts << mount.mountPoint;
    co_return uses;
}

QCoro::Task<void> RemotePanel::askToDelete()
{
    QPointer<RemotePanel> self(this);
    // Copied before the wait, so the text below does not depend on the card for it.
    const QString name = m_remoteItem.currentRemoteName;
    const RemoteUses uses = co_await usesOf(name);
    // The uses are gathered before anything is shown; if the card vanished meanwhile, no question
    // appears.
    if (!self)
        co_return;
    const AppLocalizations& l10n = AppLocalizations::current();
    // The confirmation names what uses the remote; Cancel, and Delete in red.
    QString question = l10n.sureToDelete(name);
    if (uses.openTabs > 0)
        question += QStringLiteral("\n\n") + l10n.remoteOpenInTabs(uses.openTabs);
    if (!uses.jobs.isEmpty())
        question += QStringLiteral("\n\n") + l10n.remoteUsedByJobs(uses.jobs.join(QStringLiteral(", ")));
    if (!uses.mounts.isEmpty())
        question += QStringLiteral("\n\n") + l10n.remoteMountedAt(uses.mounts.join(QStringLiteral(", ")));
    auto* message = new QLabel(question);
    message->setObjectName(QStringLiteral("deleteQuestion"));
    // Remote names, job titles and mount points go into the text as they are; plain text keeps a
    // "<" in one of them from being read as markup.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    auto* cancel = new QPushButton(l10n.cancel());
    cancel->setObjectName(QStringLiteral("cancelDeleteButton"));
    cancel->setFlat(true);
    auto* confirm = new QPushButton(l10n.delete_());
    confirm->setObjectName(QStringLiteral("confirmDeleteButton"));
    confirm->setFlat(true);
    confirm->setStyleSheet(QStringLiteral("QPushButton { color: red; }"));
    // What is deleted cannot come back: Return keeps it.
    ModalBarrierDialog::markDefaultButton(cancel);
    // The window is the parent, not the card, so the question stays open when the grid is laid out
    // again and this card is replaced.
    auto* dialog = new CustomDialog(l10n.confirmDelete(), message, {cancel, confirm},
                                    CustomDialogFrame::kDefaultContentSpacing, window());
    dialog->setObjectName(QStringLiteral("deleteConfirmation"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The dialog can outlast the card, hence the guarded pointer: when the card is gone,
    // confirming just closes the dialog and nothing is deleted.
    connect(confirm, &QPushButton::clicked, dialog, [self, dialog] {
        UsageDataCollector::instance().logEvent(QStringLiteral("click_delete_remote"));
        dialog->accept();
        if (self)
            self->deleteConfirmed();
    });
    dialog->open();
}

QCoro::Task<void> RemotePanel::deleteConfirmed()
{
    QPointer<RemotePanel> self(this);
    // The callback is copied because the card may be gone when the engine answers, and the list on
    // screen still has to be refreshed then.
    const std::function<void()> onChanged = m_onChanged;
    const bool deleted = co_await RemoteController::instance().deleteRemote(m_remoteItem.currentRemoteName);
    // On failure the callback is not run and the cards stay as they are. The message is shown on
    // the main window, so it needs nothing from this card.
    if (!deleted) {
        showSnackBar(AppLocalizations::current().failedToDeleteRemote());
        co_return;
    }
    // The callback may be empty. In the Remote Manager it lays out the grid again, which schedules
    // this very card for deletion, so nothing follows it.
    if (onChanged)
        onChanged();
}
