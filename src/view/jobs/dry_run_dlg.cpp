/*
 * Builds the dialogs of a dry run and hands them out behind the presenter interface. A progress
 * dialog carries the cancel callback, a result dialog shows one block of figures for each result,
 * and the link in a block opens a table of that result's log lines. For the table, coloured log
 * text is parsed into spans, split at the first colon and written into two cells as HTML. The
 * progress, result and details dialogs are opened without waiting for an answer and delete
 * themselves on closing, so a plain pointer to one must not be used after that.
 */
#include "view/jobs/dry_run_dlg.h"

#include "l10n/app_localizations.h"
#include "model/theme_style.h"
#include "util/ansi_parser.h"
#include "util/file_size_formatter.h"
#include "util/usage_data_collector.h"
#include "view/components/custom_dialog.h"
#include "view/dlg_util.h"
#include "view/remote/progress_spinner.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Return, Enter or Space on a focused link label follows its link.
class LinkKeys : public QObject
{
public:
    // The label is the parent and so deletes the filter. Creating the object is not enough: the
    // caller still has to install it on the label.
    explicit LinkKeys(QLabel* link) : QObject(link), m_link(link) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_link && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                // Sends the same signal as a mouse click on the link, so one connected slot serves
                // both. Returning true then stops the key press from going on to the label and its
                // dialog.
                emit m_link->linkActivated(QStringLiteral("#"));
                return true;
            }
        }
        return false;
    }

private:
    QLabel* m_link;
};

} // namespace

namespace {

// Picks a parent for a dialog: the given widget, else the scaffold, else the active window. The
// result is null when the program has no active window either, and the dialog then has no parent.
QWidget* hostOf(QWidget* context)
{
    if (context)
        return context;
    if (scaffoldContext())
        return scaffoldContext();
    return QApplication::activeWindow();
}

QPushButton* dialogButton(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setObjectName(QStringLiteral("dialogTextButton"));
    return button;
}

// QLabel draws plain text in the WindowText role. The palette is a copy, so it has to be set back
// on the label to take effect.
QLabel* coloured(const QString& text, const QColor& colour, const QFont& font)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

// Holds the context and the progress dialog weakly, since either can be destroyed while a run is
// going on. A context that is gone reads as null, and hostOf then finds another parent.
class DialogPresenter : public DryRunPresenter
{
public:
    explicit DialogPresenter(QWidget* context) : m_context(context) {}

    void showProgress(bool twoWay, std::function<void()> cancel) override
    {
        const AppLocalizations& l10n = AppLocalizations::current();
        const AppTheme& theme = currentAppTheme();
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(20);
        auto* spinner = new ProgressSpinner(36);
        spinner->setColor(theme.colors.primary);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        column->addWidget(
            coloured(l10n.runningSyncJobPleaseWait(), theme.colors.onSecondary, theme.textTheme.bodyMedium),
            0, Qt::AlignHCenter);
        auto* cancelButton = dialogButton(l10n.cancel());
        ModalBarrierDialog::markDefaultButton(cancelButton);
        const QString title =
            l10n.dryRun() + QStringLiteral(" - ") + (twoWay ? l10n.bisyncJob() : l10n.syncJob());
        m_progress = new CustomDialog(title, content, {cancelButton},
                                      CustomDialogFrame::kDefaultContentSpacing, hostOf(m_context));
        m_progress->setObjectName(QStringLiteral("dryRunProgress"));
        m_progress->setAttribute(Qt::WA_DeleteOnClose);
        m_progress->setBarrierDismissible(false);
        // The slot captures the dialog and a copy of the callback but not the presenter, so it
        // does not depend on the presenter's lifetime. The callback runs before the dialog is
        // rejected.
        QObject::connect(cancelButton, &QPushButton::clicked, m_progress,
                         [dialog = m_progress.data(), cancel] {
                             cancel();
                             dialog->reject();
                         });
        m_progress->open();
    }
    void closeProgress() override
    {
        // Null if no progress was shown or if the dialog has already closed and deleted itself,
        // for instance after Cancel; the call then does nothing.
        if (m_progress)
            m_progress->accept();
    }
    void showResults(const QList<DryRunResult>& results, const QList<DryRunSetup>& setups) override
    {
        // The context goes on as it is because the called function looks for the host itself.
        showDryRunResultDialog(m_context, results, setups);
    }
    void showMessage(const QList<TextSpan>& spans) override
    {
        CustomDialog* dialog = showRichTextDialog(hostOf(m_context), spans);
        dialog->setObjectName(QStringLiteral("dryRunMessage"));
    }
    bool darkTheme() const override { return currentAppTheme().isDark(); }

private:
    QPointer<QWidget> m_context;
    QPointer<CustomDialog> m_progress;
};

} // namespace

std::shared_ptr<DryRunPresenter> makeDryRunPresenter(QWidget* context)
{
    return std::make_shared<DialogPresenter>(context);
}

QString dryRunFilesLine(qint64 transfers, qint64 totalFiles)
{
    // An empty source counts as 0%, which avoids a division by zero. With 3 transfers out of 8
    // files the line reads "3/8(37.5%) files will be transferred".
    const double percent = totalFiles == 0 ? 0.0 : double(transfers) / double(totalFiles) * 100.0;
    return QStringLiteral("%1/%2(%3%) files will be transferred")
        .arg(transfers)
        .arg(totalFiles)
        .arg(QString::number(percent, 'f', 1));
}

// Makes one block per result, in list order, inside a scroll area. The returned dialog is already
// open and deletes itself when it closes.
CustomDialog* showDryRunResultDialog(QWidget* context, const QList<DryRunResult>& results,
                                     const QList<DryRunSetup>& setups)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    const AppTheme& theme = currentAppTheme();
    const QColor text = theme.colors.onSecondary;
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QList<QLabel*> links;
    for (int i = 0; i < results.size(); ++i) {
        const DryRunResult& r = results[i];
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("dryRunBlock"));
        auto* lines = new QVBoxLayout(block);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(0);
        const QFont font = theme.textTheme.bodyMedium;
        // Results and setups belong together by position. A result past the end of the setups gets
        // an empty destination instead of an index out of range.
        const QString destination = i < setups.size() ? setups[i].dstFs : QString();
        for (const QString& line :
             {QStringLiteral("On the '") + destination,
              FileSizeFormatter::readableFileSize(r.bytes) + QStringLiteral(" will be transferred"),
              QStringLiteral("%1 files, %2 dirs will be deleted").arg(r.deletes).arg(r.deletedDirs),
              dryRunFilesLine(r.transfers, r.totalFiles),
              QStringLiteral("Elapsed Time: ") + QString::number(r.elapsedTime, 'f', 2)}) {
            auto* label = coloured(line, text, font);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            lines->addWidget(label);
        }
        lines->addSpacing(5);
        // The translated text is escaped because it is put into HTML; a "<" or "&" in it would
        // otherwise be read as markup.
        auto* link = new QLabel(QStringLiteral("<a href=\"#\" style=\"color:#2196F3;\">&gt; %1</a>")
                                    .arg(l10n.seeDetails().toHtmlEscaped()));
        link->setObjectName(QStringLiteral("seeDetails"));
        link->setFont(theme.textTheme.bodyMedium);
        link->setCursor(Qt::PointingHandCursor);
        // Tab reaches the link and outlines it; Return or Space there opens the details, not
        // the dialog's OK.
        link->setFocusPolicy(Qt::StrongFocus);
        link->setStyleSheet(QStringLiteral("QLabel { border: 2px solid transparent; border-radius: 3px; }"
                                           "QLabel:focus { border-color: %1; }")
                                .arg(theme.focusedOutlineColor.name()));
        ModalBarrierDialog::keepReturnKey(link);
        link->installEventFilter(new LinkKeys(link));
        // A copy of the lines, because the link can be followed long after this function has
        // returned and its `results` reference has ended.
        const QStringList details = r.logDetails;
        // The link's window is looked up when it is followed, by which time the label sits in the
        // result dialog, so the details open on top of that dialog.
        QObject::connect(link, &QLabel::linkActivated, link,
                         [link, details] { showDryRunDetails(link->window(), details); });
        lines->addWidget(link);
        lines->addSpacing(20);
        column->addWidget(block);
    }
    // Takes up spare height below the blocks, so that a short list stays at the top.
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Allows 150 pixels per result, kept between 160 and 480: one result gives 160, two give 300,
    // four or more give 480 and scroll.
    scroll->setMinimumSize(520, std::min(480, std::max(160, int(results.size()) * 150)));
    auto* title = CustomDialogFrame::makeTitleLabel(l10n.dryRun());
    title->setFont(theme.textTheme.headlineMedium);
    auto* ok = dialogButton(l10n.ok());
    ModalBarrierDialog::markDefaultButton(ok);
    auto* dialog =
        new CustomDialog(title, scroll, {ok}, CustomDialogFrame::kDefaultContentSpacing, hostOf(context));
    dialog->setObjectName(QStringLiteral("dryRunResult"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    return dialog;
}

namespace {

// The spans of one detail line split at the first ":" of its text: what comes before it and
// what follows it, each in its own colours.
std::pair<QList<TextSpan>, QList<TextSpan>> splitAtFirstColon(const QList<TextSpan>& spans)
{
    // Without a colon the whole line stays in the first part and the second is empty.
    std::pair<QList<TextSpan>, QList<TextSpan>> parts;
    bool found = false;
    for (const TextSpan& span : spans) {
        // Past the first colon everything goes to the second part unchanged, including further
        // colons.
        if (found) {
            parts.second << span;
            continue;
        }
        const qsizetype colon = span.text.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            parts.first << span;
            continue;
        }
        found = true;
        // Both halves start as copies of the span, so each keeps its colours when only the text is
        // replaced. The colon goes to neither: "a.txt: Skipped" becomes "a.txt" and " Skipped",
        // with the space kept.
        TextSpan before = span;
        before.text = span.text.left(colon);
        TextSpan after = span;
        after.text = span.text.mid(colon + 1);
        // Empty halves are dropped, so a colon at either end of a span leaves no blank span
        // behind.
        if (!before.text.isEmpty())
            parts.first << before;
        if (!after.text.isEmpty())
            parts.second << after;
    }
    return parts;
}

} // namespace

// Parses all lines first, then lays out one row per line with the text before the colon on the
// left and the rest on the right.
CustomDialog* showDryRunDetails(QWidget* context, const QStringList& logDetails)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    const AppTheme& theme = currentAppTheme();
    // One parser for all lines, so that a colour left open by one line goes on into the next,
    // as the engine wrote them; text without a colour of its own is in the cells' colour.
    AnsiParser parser(theme.isDark(), theme.colors.onSurface);
    QList<QList<TextSpan>> rows;
    for (const QString& line : logDetails) {
        // The parser collects the spans of all lines in one list, so the count before parsing
        // marks where this line's spans begin: with 5 before and 7 after, mid(5) returns the two
        // new ones. A line that adds none still gets a row, with empty cells.
        const qsizetype before = parser.spans().size();
        parser.parse(line);
        rows << parser.spans().mid(before);
    }
    UsageDataCollector::instance().logEvent(QStringLiteral("show_dry_run_details_dlg"), QJsonObject());

    auto* table = new QWidget;
    table->setObjectName(QStringLiteral("dryRunDetailsTable"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // The table is painted in the divider colour, which shows through the one pixel margins and
    // gaps as grid lines. This works only because the cells paint their own background over the
    // rest.
    table->setAutoFillBackground(true);
    QPalette lines = table->palette();
    lines.setColor(QPalette::Window, theme.dividerColor);
    table->setPalette(lines);
    int row = 0;
    for (const QList<TextSpan>& spans : rows) {
        const auto [left, right] = splitAtFirstColon(spans);
        for (int c = 0; c < 2; ++c) {
            const QList<TextSpan>& part = c == 0 ? left : right;
            auto* cell = coloured(QString(), theme.colors.onSurface, theme.textTheme.bodyMedium);
            // Set explicitly so that the label does not have to guess whether the text is HTML.
            cell->setTextFormat(Qt::RichText);
            cell->setText(textSpansToHtml(part, theme.colors.onSurface));
            cell->setObjectName(c == 0 ? QStringLiteral("detailObject") : QStringLiteral("detailMessage"));
            // The table's width is fixed and sideways scrolling is off, so long messages have to
            // wrap to stay readable.
            cell->setWordWrap(true);
            cell->setContentsMargins(8, 8, 8, 8);
            cell->setAutoFillBackground(true);
            QPalette p = cell->palette();
            p.setColor(QPalette::Window, theme.colors.surface);
            cell->setPalette(p);
            cell->setTextInteractionFlags(Qt::TextSelectableByMouse);
            grid->addWidget(cell, row, c);
        }
        ++row;
    }
    auto* scroll = new QScrollArea;
    scroll->setWidget(table);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedWidth(1024);
    // `row` now holds the number of lines. Each adds 36 pixels to a base of 40, up to 520: 3 lines
    // give 148, and from 14 on the limit applies.
    scroll->setMinimumHeight(std::min(520, 40 + row * 36));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* close = dialogButton(l10n.close());
    ModalBarrierDialog::markDefaultButton(close);
    auto* dialog = new CustomDialog(l10n.details(), scroll, {close},
                                    CustomDialogFrame::kDefaultContentSpacing, hostOf(context));
    dialog->setObjectName(QStringLiteral("dryRunDetails"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    return dialog;
}
