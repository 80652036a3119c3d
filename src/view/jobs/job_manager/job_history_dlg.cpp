/*
 * Builds the history dialog of a job: a strip of tabs over a stack of history tables, two date
 * fields, preset buttons and deletion with a question first. The tabs share one range notifier,
 * `m_range`, so the dialog does not hand them rows. A picked date or a pressed preset is stored in
 * `m_from` and `m_to`, `updateTabs` turns the pair into a range and publishes it, and the tabs
 * read their runs again. Deleting a job's history sends the request to the source first and
 * publishes an empty range afterwards, which starts the reread.
 */
#include "view/jobs/job_manager/job_history_dlg.h"

#include "view/components/elided_label.h"

#include "l10n/app_localizations.h"
#include "util/usage_data_collector.h"
#include "view/components/custom_container_in_dlg.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/components/custom_tab_item.h"
#include "view/components/elided_label.h"
#include "view/explorer/remote_icon.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kTabWidth = 150;
constexpr int kTabIconSize = 20;

QToolButton* closeButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("closeButton"));
    button->setAutoRaise(true);
    components::setCloseMark(button, 20);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
// Keeps a field's hint in its colour each time a style sheet has set the field's palette.
class HintColour : public QObject
{
public:
    // The filter is a child of the field it watches, so both go together and the raw `m_field`
    // pointer needs no check.
    HintColour(QLineEdit* field, const QColor& colour) : QObject(field), m_field(field), m_colour(colour) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The comparison with `m_colour` makes the filter settle: once the palette carries the
        // hint colour, later style events change nothing, so `setPalette` cannot keep triggering
        // it.
        if (watched == m_field && (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) &&
            m_field->palette().color(QPalette::PlaceholderText) != m_colour) {
            QPalette palette = m_field->palette();
            palette.setColor(QPalette::PlaceholderText, m_colour);
            m_field->setPalette(palette);
        }
        // False lets the field handle the event itself; true would swallow the polish or style
        // change.
        return false;
    }

private:
    QLineEdit* m_field;
    QColor m_colour;
};

} // namespace

DatePickerField::DatePickerField(const QString& label, const QString& hint, std::function<void(QDate)> onDate,
                                 QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_onDate(std::move(onDate))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* caption = new QLabel(label, this);
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(currentAppTheme().colors.onSurface.name()));
    layout->addWidget(caption);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    m_edit->setReadOnly(true);
    m_edit->setPlaceholderText(hint);
    // A theme may leave `surfaceBright` unset, in which case the plain surface colour stands in.
    // The style sheet and the contrast calculation must use the same `fill`, or the hint would be
    // matched to a ground that is not painted.
    const QColor fill = currentAppTheme().colors.surfaceBright.isValid()
                            ? currentAppTheme().colors.surfaceBright
                            : currentAppTheme().colors.surface;
    m_edit->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid black; border-radius: 4px; }"
                       "QLineEdit:focus { border: 2px solid %2; }")
            .arg(fill.name(), currentAppTheme().focusedOutlineColor.name()));
    // The hint reads 4.5 : 1 on the field's own ground (a style sheet would give it the text
    // colour at half strength).
    m_edit->installEventFilter(
        new HintColour(m_edit, legibleOn(currentAppTheme().inputHintColor, fill, 4.5)));
    row->addWidget(m_edit, 1);
    auto* calendar = new QToolButton(this);
    calendar->setObjectName(QStringLiteral("calendarButton"));
    calendar->setText(QStringLiteral("\u25A6"));
    calendar->setAutoRaise(true);
    connect(calendar, &QToolButton::clicked, this, &DatePickerField::openPicker);
    row->addWidget(calendar);
    layout->addLayout(row);
    // The field widens beyond its usual width where the hint of the language needs it.
    m_edit->setMinimumWidth(wholeHintWidth(m_edit));
    // The layout's size hint takes in the minimum width just given to the edit, so that has to be
    // set first. A needed width of 190 gives a field of 190, while 120 still gives 150.
    setFixedWidth(std::max(150, layout->sizeHint().width()));
}

// Both bounds are inclusive: 2000-01-01 is taken, 1999-12-31 is ignored. An ignored date leaves
// the old text and calls nothing. For an accepted one the text is written before the callback
// runs, so the callback may overwrite it, as `chooseFrom` and `chooseTo` do.
void DatePickerField::pick(const QDate& date)
{
    const QDate first(2000, 1, 1), last(2100, 1, 1);
    if (!date.isValid() || date < first || date > last)
        return;
    m_edit->setText(date.toString(QStringLiteral("MM/dd/yyyy")));
    if (m_onDate)
        m_onDate(date);
}

void DatePickerField::openPicker()
{
    // A calendar popup: picking a day closes it, a click elsewhere cancels.
    auto* popup = new QCalendarWidget(this);
    popup->setObjectName(QStringLiteral("datePicker"));
    popup->setWindowFlags(Qt::Popup);
    // A new calendar is made at each opening; without this attribute the closed ones would pile up
    // as children of the field.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setMinimumDate(QDate(2000, 1, 1));
    popup->setMaximumDate(QDate(2100, 1, 1));
    popup->setSelectedDate(QDate::currentDate());
    // Closing only schedules the deletion for the event loop, so the lambda and its captures are
    // still alive when `pick` runs.
    connect(popup, &QCalendarWidget::clicked, this, [this, popup](QDate date) {
        popup->close();
        pick(date);
    });
    // Below the field where the screen has room, else above it; always whole on the screen.
    const QSize size = popup->sizeHint();
    QPoint at = mapToGlobal(QPoint(0, height()));
    // `QRect::bottom()` is the last row inside the area, hence the + 1. On an area of rows 0 to
    // 1079, a calendar 200 high under a field ending at 950 would reach 1150, past 1080; with the
    // field's top at 900 it opens at 700 instead.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        if (at.y() + size.height() > area.bottom() + 1)
            at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        // The inner `max` keeps the upper bound from falling below the lower one when the calendar
        // is larger than the screen, since `std::clamp` is undefined for such bounds. The calendar
        // then starts at the left or top edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    }
    popup->resize(size);
    popup->move(at);
    popup->show();
}

JobHistoryDlg::JobHistoryDlg(QList<JobHistoryTarget> jobs, int initialTab, JobHistorySource source,
                             QWidget* parent)
    : QWidget(parent), m_jobs(std::move(jobs)), m_source(std::move(source)), m_stack(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("jobHistoryDlg"));
    const AppLocalizations& l10n = AppLocalizations::current();
    // An index outside the list falls back to the first tab, the job itself.
    m_selected = (initialTab >= 0 && initialTab < m_jobs.size()) ? initialTab : 0;

    // Tab strip and pages: every tab reads its runs at once and follows the range.
    auto* strip = new QWidget;
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(0);
    // The tab items, the pages of the stack and `m_tabs` grow in step with `m_jobs`, so one index
    // means the same destination in all four. `selectTab` and `deleteAll` rely on this.
    for (int i = 0; i < m_jobs.size(); ++i) {
        CustomTabItem::Options options;
        options.label = m_jobs[i].label();
        options.index = i;
        options.selectedIndex = m_selected;
        options.selected = i == m_selected;
        options.width = kTabWidth;
        if (const QImage icon = remoteIconImage(m_jobs[i].dstRemote, kTabIconSize); !icon.isNull())
            options.leadingImage = icon;
        options.onTap = [this, i] { selectTab(i); };
        auto* item = new CustomTabItem(options, strip);
        item->setToolTip(options.label);
        stripLayout->addWidget(item);
        m_tabItems.append(item);
        auto* tab = new JobHistoryTabContent(m_jobs[i], &m_range, m_source, m_stack);
        m_stack->addWidget(tab);
        m_tabs.append(tab);
    }
    stripLayout->addStretch(1);
    m_stack->setCurrentIndex(m_selected);
    // The strip gets its layout and tabs before it is handed to the scroll area. The tabs are
    // given a set width, so a job with many destinations can outgrow the dialog; the strip then
    // scrolls sideways.
    auto* stripScroll = new QScrollArea;
    stripScroll->setWidget(strip);
    stripScroll->setWidgetResizable(true);
    stripScroll->setFrameShape(QFrame::NoFrame);
    stripScroll->setFixedHeight(CustomTabItem::kDefaultHeight);
    stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* tabView = new QWidget;
    auto* tabLayout = new QVBoxLayout(tabView);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->setSpacing(0);
    tabLayout->addWidget(stripScroll);
    tabLayout->addWidget(m_stack, 1);

    // Title row.
    auto* titleRow = new QHBoxLayout;
    // The title comes from the first entry, whichever tab is opened first. `value(0)` yields a
    // default target for an empty list where indexing would fail.
    auto* title = CustomDialogFrame::makeTitleLabel(l10n.historyOfJobName(m_jobs.value(0).title));
    title->setObjectName(QStringLiteral("historyTitle"));
    titleRow->addWidget(title, 1);
    auto* close = closeButton(this);
    connect(close, &QToolButton::clicked, this, &JobHistoryDlg::closeRequested);
    titleRow->addWidget(close);

    // Action row.
    m_fromField = new DatePickerField(l10n.from(), l10n.selectDate(),
                                      [this](QDate d) { chooseFrom(QDateTime(d, QTime(0, 0))); });
    // Both fields pass midnight of the picked day, for the end of the range too; turning the two
    // ends into a range is left to `DateRange::wholeDays` in `updateTabs`.
    m_toField = new DatePickerField(l10n.to(), l10n.selectDate(),
                                    [this](QDate d) { chooseTo(QDateTime(d, QTime(0, 0))); });
    m_fromField->setObjectName(QStringLiteral("fromField"));
    m_toField->setObjectName(QStringLiteral("toField"));
    auto* actions = new QHBoxLayout;
    actions->addWidget(m_fromField);
    actions->addWidget(m_toField);
    // The stretch before each button spreads them over the free width of the row. The button is
    // returned so that the last call can mark it as the default.
    const auto addButton = [&](const QString& name, const QString& text, Action action) {
        auto* button = new CustomFilledButton(text, std::move(action), this);
        button->setObjectName(name);
        actions->addStretch(1);
        actions->addWidget(button);
        return button;
    };
    addButton(QStringLiteral("todayButton"), l10n.today(), [this] { press(Button::Today); });
    addButton(QStringLiteral("yesterdayButton"), l10n.yesterday(), [this] { press(Button::Yesterday); });
    addButton(QStringLiteral("lastWeekButton"), l10n.lastWeek(), [this] { press(Button::LastWeek); });
    addButton(QStringLiteral("lastMonthButton"), l10n.lastMonth(), [this] { press(Button::LastMonth); });
    actions->addSpacing(20);
    addButton(QStringLiteral("deleteAllButton"), l10n.deleteAll(), [this] { deleteAll(); });
    ModalBarrierDialog::markDefaultButton(
        addButton(QStringLiteral("closeDialogButton"), l10n.close(), [this] { emit closeRequested(); }));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 20, 28, 20);
    layout->addLayout(titleRow);
    layout->addWidget(new CustomContainerInDlg(tabView, 1100, 400));
    layout->addLayout(actions);
}

// An empty list opens nothing and gives null, so callers have to check the result. The dialog
// deletes itself when it closes; a caller that keeps the pointer longer needs a `QPointer`.
CustomDialog* JobHistoryDlg::show(QWidget* context, QList<JobHistoryTarget> jobs, int initialTab,
                                  JobHistorySource source)
{
    if (jobs.isEmpty())
        return nullptr;
    auto* content = new JobHistoryDlg(std::move(jobs), initialTab, std::move(source));
    auto* dialog = new CustomDialog(new QWidget, content, {}, 0, context);
    dialog->setObjectName(QStringLiteral("jobHistoryDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The content knows nothing of its dialog: the close mark and the Close button both emit
    // `closeRequested`, which becomes a rejection here.
    connect(content, &JobHistoryDlg::closeRequested, dialog, &QDialog::reject);
    dialog->open();
    return dialog;
}

void JobHistoryDlg::selectTab(int index)
{
    if (index < 0 || index >= m_tabs.size())
        return;
    m_selected = index;
    m_stack->setCurrentIndex(index);
    // Each item holds its own copy of the options, including the selected index, so all of them
    // are updated and not just the two that change.
    for (int i = 0; i < m_tabItems.size(); ++i) {
        CustomTabItem::Options options = m_tabItems[i]->options();
        options.selectedIndex = index;
        options.selected = i == index;
        m_tabItems[i]->setOptions(options);
    }
}

// Setting the text does not run the fields' date callbacks. Both ends are stored before the single
// `updateTabs`, so the tabs never read with one new and one old end.
void JobHistoryDlg::setBoth(const QDateTime& from, const QDateTime& to)
{
    m_fromField->edit()->setText(JobManagerTexts::dateFieldText(from.date()));
    m_toField->edit()->setText(JobManagerTexts::dateFieldText(to.date()));
    m_from = from;
    m_to = to;
    updateTabs();
}

void JobHistoryDlg::press(Button button)
{
    // The order must match the `Button` enum, whose value is the index: `Yesterday` is 1 and takes
    // the second preset.
    static const DateRange::Preset presets[] = {DateRange::Preset::Today, DateRange::Preset::Yesterday,
                                                DateRange::Preset::LastWeek, DateRange::Preset::LastMonth};
    const auto [from, to] = DateRange::presetDates(presets[int(button)], m_clock());
    setBoth(from, to);
}

void JobHistoryDlg::chooseFrom(const QDateTime& date)
{
    m_fromField->edit()->setText(JobManagerTexts::dateFieldText(date.date()));
    m_from = date;
    updateTabs();
}

void JobHistoryDlg::chooseTo(const QDateTime& date)
{
    m_toField->edit()->setText(JobManagerTexts::dateFieldText(date.date()));
    m_to = date;
    updateTabs();
}

void JobHistoryDlg::updateTabs()
{
    // Without a range from the two ends nothing is published and the tabs keep the rows they have.
    // The chosen end stays stored, so the next choice is combined with it.
    const std::optional<DateRange> range = DateRange::wholeDays(m_from, m_to);
    if (!range)
        return;
    // The ends are replaced by those of the published range, so a later change of one end starts
    // from what the tabs were given.
    m_from = range->from;
    m_to = range->to;
    m_range.setState(*range);
}

void JobHistoryDlg::deleteAll()
{
    UsageDataCollector::instance().logEvent(QStringLiteral("click_delete_all_history"));
    const AppLocalizations& l10n = AppLocalizations::current();
    // The job is copied when the question is asked. Its id goes into the delete action by value,
    // so the run of deletions hits the job named in the message even if the tab changes meanwhile.
    const JobHistoryTarget job = m_jobs.value(m_selected);
    auto* message = new QLabel(l10n.deleteAllHistory(job.label()));
    message->setObjectName(QStringLiteral("deleteAllMessage"));
    message->setWordWrap(true);
    message->setStyleSheet(QStringLiteral("color: %1;").arg(currentAppTheme().colors.onSecondary.name()));
    auto* cancel = new CustomFilledButton(l10n.cancel(), {});
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* remove = new CustomFilledButton(l10n.delete_(), {});
    remove->setObjectName(QStringLiteral("deleteButton"));
    // What is deleted cannot come back: Return keeps it.
    ModalBarrierDialog::markDefaultButton(cancel);
    auto* confirm = new CustomDialog(l10n.confirmDelete(), message, {cancel, remove},
                                     CustomDialogFrame::kDefaultContentSpacing, window());
    confirm->setObjectName(QStringLiteral("confirmDeleteAllDialog"));
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    // The actions are set only now because they need the dialog, which in turn needs the buttons
    // when it is built.
    cancel->setAction([confirm] { confirm->reject(); });
    // `open()` does not wait for the answer, so the history dialog may be gone when Delete is
    // pressed. The pointer is tested again after `accept()`, as closing can run other code.
    QPointer<JobHistoryDlg> self(this);
    remove->setAction([self, confirm, id = job.id] {
        // The deletion is queued before the reread, and the store serves requests in order.
        if (self && self->m_source.removeAll)
            self->m_source.removeAll(id);
        confirm->accept();
        if (self)
            self->m_range.setState(DateRange{});
    });
    confirm->open();
}
