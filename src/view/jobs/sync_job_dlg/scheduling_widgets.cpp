/*
 * Builds the scheduling page of the sync-job dialog and the read-only schedule dialog from the
 * same parts: number fields, month tabs, a marked calendar and a table of ten runs. The data comes
 * as a `SchedulePreview`, whose years and months are derived from its run times. The page keeps no
 * preview: its owner reacts to the callbacks and hands new data to `update()`. The dialog keeps
 * its own copy and redraws its tabs itself.
 */
#include "view/jobs/sync_job_dlg/scheduling_widgets.h"

#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"
#include "model/theme_style.h"
#include "util/schedule_util.h"
#include "view/components/custom_dialog.h"
#include "view/dlg_util.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTableWidget>
#include <QTextCharFormat>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

// Each year and month is stored once, as midnight of its first day, in the order of first
// appearance. Runs at 2024-12-31 08:00 and 2025-01-01 08:00 give the months 2024-12-01 and
// 2025-01-01 and two years. `selectedMonth` and `focusedDay` are left as they are, so the caller
// sets them to fit the new months.
void SchedulePreview::setRunTimes(QList<QDateTime> times)
{
    runTimes = std::move(times);
    years.clear();
    months.clear();
    for (const QDateTime& t : std::as_const(runTimes)) {
        const QDateTime year(QDate(t.date().year(), 1, 1), QTime(0, 0));
        const QDateTime month(QDate(t.date().year(), t.date().month(), 1), QTime(0, 0));
        if (!years.contains(year))
            years << year;
        if (!months.contains(month))
            months << month;
    }
}

namespace {

QLabel* greyText(const QString& text)
{
    auto* label = new QLabel(text);
    QFont f = label->font();
    f.setPixelSize(11);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(Qt::gray));
    label->setPalette(p);
    return label;
}

QLabel* title(const QString& text, bool boldUnderlined = false)
{
    auto* label = new QLabel(text);
    QFont f = currentAppTheme().textTheme.bodyMedium;
    if (boldUnderlined) {
        f.setBold(true);
        f.setUnderline(true);
    }
    label->setFont(f);
    label->setWordWrap(true); // a language's longer title takes a second line, not more width
    return label;
}

// The style names the frame's object so that the border is not inherited by the widgets inside;
// the margin of 1 keeps the child from covering it. The box takes over the child.
QWidget* borderedBox(QWidget* child)
{
    auto* box = new QFrame;
    box->setFrameShape(QFrame::Box);
    box->setStyleSheet(QStringLiteral("QFrame#scheduleBox { border: 1px solid grey; }"));
    box->setObjectName(QStringLiteral("scheduleBox"));
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(1, 1, 1, 1);
    l->addWidget(child);
    return box;
}

} // namespace

ArrowPainter::ArrowPainter(QColor colour, QWidget* parent) : QWidget(parent), m_colour(std::move(colour))
{
    setFixedSize(120, 12);
}

void ArrowPainter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The arrow's box is 2 high in the middle of the widget; the head reaches 5 above and below.
    const qreal w = width(), h = 2;
    // After this shift the line's centre, y = 1, lies at widget y = 6, and the head from -5 to 7
    // fills 0 to 12, the whole fixed height.
    p.translate(0, 5);
    p.setPen(QPen(m_colour, h));
    // The line stops 10 short of the right edge, at 110 of 120, so that its square end stays
    // behind the tip.
    p.drawLine(QPointF(0, h / 2), QPointF(w - 10, h / 2));
    QPainterPath head;
    // Starts at the notch in the head's back edge, at 110; the back corners are at 100 and the tip
    // at 120.
    head.moveTo(w - 10, h / 2);
    head.lineTo(w - 20, -5);
    head.lineTo(w, h / 2);
    head.lineTo(w - 20, h + 5);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(m_colour);
    p.drawPath(head);
}

namespace {

// The editing check of one schedule field: an edit that the field's syntax or bounds refuse
// is not taken (the field keeps its text); a text that ends in "-", "," or "/" is still being
// typed.
class ScheduleFieldValidator : public QValidator
{
public:
    ScheduleFieldValidator(int min, int max, QObject* parent) : QValidator(parent), m_check(min, max) {}
    // The whole resulting text is checked, not just the typed character, so pasted text passes the
    // same test. Intermediate lets the text stay in the field while `hasAcceptableInput()` is
    // still false.
    State validate(QString& input, int&) const override
    {
        // The formatter is asked with an empty old text; an answer other than the input itself
        // counts as a refusal.
        if (m_check.formatEditUpdate(QString(), input) != input)
            return Invalid;
        return input.endsWith(QLatin1Char('-')) || input.endsWith(QLatin1Char(',')) ||
                       input.endsWith(QLatin1Char('/'))
                   ? Intermediate
                   : Acceptable;
    }

private:
    CustomRangeFormatter m_check;
};

} // namespace

namespace {
// A text that calls `onClick` when clicked.
class ClickableLabel : public QLabel
{
public:
    ClickableLabel(const QString& text, std::function<void()> onClick)
        : QLabel(text), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The release must fall inside the label, so dragging off it cancels the click. The callback
    // must not delete the label, as the base handler still runs after it.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
        QLabel::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onClick;
};

// The rows' field names take the width of the longest, so that the fields stand in one column.
void alignFieldNames(const QList<QWidget*>& rows)
{
    // Works before the first layout because `buildNumberInputField` has already fixed each name's
    // width. Widths of 100, 130 and 100 all become 130; rows without such a label are skipped.
    int width = 0;
    for (QWidget* row : rows)
        if (auto* name = row->findChild<QLabel*>(QStringLiteral("fieldName")))
            width = std::max(width, name->width());
    for (QWidget* row : rows)
        if (auto* name = row->findChild<QLabel*>(QStringLiteral("fieldName")))
            name->setFixedWidth(width);
}
} // namespace

// The caller makes the field; the row's layout takes it in, so it is then destroyed with the row.
// `alignFieldNames` finds the label by its object name.
QWidget* buildNumberInputField(const QString& label, QLineEdit* field, int min, int max, bool readonly,
                               bool showRange)
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    auto* name = new QLabel(label + QStringLiteral(":"));
    name->setObjectName(QStringLiteral("fieldName"));
    // At least 100 wide, but never cut off: a name that needs 130 gets 130.
    name->setFixedWidth(std::max(100, name->sizeHint().width()));
    h->addWidget(name);
    field->setFixedWidth(70);
    QFont f = field->font();
    f.setPixelSize(12);
    field->setFont(f);
    field->setReadOnly(readonly);
    // The field is the validator's parent, so the check lives as long as the field it guards.
    field->setValidator(new ScheduleFieldValidator(min, max, field));
    h->addWidget(field);
    if (showRange)
        h->addWidget(greyText(QStringLiteral("( %1 to %2 )").arg(min).arg(max)));
    h->addStretch(1);
    return row;
}

ScheduleCalendar::ScheduleCalendar(QWidget* parent) : QCalendarWidget(parent)
{
    // Month and day names in the interface language (the program's own formats stay English);
    // set first, as a locale brings its own first day of the week.
    setLocale(LocaleNotifier::instance().locale());
    setFirstDayOfWeek(Qt::Sunday);
    setGridVisible(false);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    setNavigationBarVisible(true);
    setSelectionMode(QCalendarWidget::NoSelection);
    const QDate today = QDate::currentDate();
    // Limits the pages too: in 2024 one can browse from January 2024 to December 2124.
    setDateRange(QDate(today.year(), 1, 1), QDate(today.year() + 100, 12, 31));
    // An empty format replaces the calendar's own weekend colour. The days are painted in
    // `paintCell`, so this shows in the row of day names.
    QTextCharFormat weekend;
    for (Qt::DayOfWeek d : {Qt::Saturday, Qt::Sunday})
        setWeekdayTextFormat(d, weekend);
    setMinimumHeight(16 + 6 * 32 + 32);
    // Days are not picked here: no selection colour.
    setStyleSheet(
        QStringLiteral("QCalendarWidget QAbstractItemView { selection-background-color: transparent; "
                       "selection-color: palette(text); }"));
}

// Only the dates count, so several runs on one day give one mark. The old marks are dropped first.
void ScheduleCalendar::setRunTimes(const QList<QDateTime>& runTimes)
{
    m_marked.clear();
    for (const QDateTime& t : runTimes)
        m_marked.insert(t.date());
    // The calendar does not know of the marks, so it has to be told to repaint its cells.
    updateCells();
}

// Moves the shown page only; no day gets selected. An invalid date leaves the page where it is.
void ScheduleCalendar::setFocusedDay(const QDate& day)
{
    if (day.isValid())
        setCurrentPage(day.year(), day.month());
}

// The base method is not called, so what shows in a cell is drawn here alone; selection or range
// styling of the cells would have to be added here.
void ScheduleCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const
{
    if (date.month() != monthShown() || date.year() != yearShown())
        return; // only the shown month's days
    // The painter is shared between the cells, so the pen, brush and font must be put back.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (isMarked(date)) {
        // The circle fits the shorter side with 2 to spare on each end: a cell of 40 x 28 gives a
        // diameter of 24.
        const int d = std::min(rect.width(), rect.height()) - 4;
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgba(0xFFB3E5FC));
        painter->drawEllipse(QRect(rect.center().x() - d / 2, rect.center().y() - d / 2, d, d));
        // The mark's fill is light in each theme, so its number is black instead of the theme's
        // text colour.
        painter->setPen(Qt::black);
    } else {
        painter->setPen(palette().color(QPalette::Text));
    }
    QFont f = painter->font();
    f.setPixelSize(11);
    painter->setFont(f);
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
    painter->restore();
}

// One tab per entry of `preview.months`, in that order; `onChosen` gets the index into that list.
// The tabs are not tied together, so a click does not untick the former choice: a new strip has to
// be built for that.
QWidget* buildMonthTabs(const SchedulePreview& preview, std::function<void(int)> onChosen)
{
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("monthTabs"));
    strip->setFixedHeight(24);
    auto* h = new QHBoxLayout(strip);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    // Runs in one year give tabs like "05"; as soon as they span two, "2024-12" and "2025-01", in
    // wider tabs, since a bare month would be ambiguous.
    const bool withYear = preview.years.size() >= 2;
    const AppTheme& theme = currentAppTheme();
    for (int i = 0; i < preview.months.size(); ++i) {
        auto* tab = new QPushButton(
            preview.months[i].toString(withYear ? QStringLiteral("yyyy-MM") : QStringLiteral("MM")));
        tab->setObjectName(QStringLiteral("monthTab"));
        tab->setFixedSize(withYear ? 80 : 40, 24);
        tab->setCheckable(true);
        // No tab is ticked when `selectedMonth` is outside the list.
        tab->setChecked(i == preview.selectedMonth);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setStyleSheet(
            QStringLiteral("QPushButton { border: none; border-top-left-radius: 6px; "
                           "border-top-right-radius: 6px; color: %1; background: transparent; }"
                           "QPushButton:checked { background: %2; color: %3; }")
                .arg(theme.textColor.name(), theme.colors.primary.name(), theme.colors.onPrimary.name()));
        // The callback and index are captured by value because the tab outlives this call.
        QObject::connect(tab, &QPushButton::clicked, tab, [onChosen, i] {
            if (onChosen)
                onChosen(i);
        });
        h->addWidget(tab);
    }
    h->addStretch(1);
    return strip;
}

// Shows ten ranks however many runs there are: with 3 run times, ranks 4 to 10 have an empty time,
// and runs after the tenth are left out. The padding adds an empty row above and below.
QTableWidget* buildRunTable(const QList<QDateTime>& runTimes, bool paddingRows)
{
    const int first = paddingRows ? 1 : 0;
    auto* table = new QTableWidget(10 + 2 * first, 2);
    table->setObjectName(QStringLiteral("runTable"));
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setShowGrid(false);
    table->setStyleSheet(QStringLiteral("QTableWidget#runTable { border: 1px solid grey; }"));
    // Applies to both columns, so it has to come before the first column is made fixed, or it
    // would undo that.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setDefaultSectionSize(22);
    for (int i = 0; i < 10; ++i) {
        auto* rank = new QTableWidgetItem(QString::number(i + 1));
        rank->setTextAlignment(Qt::AlignCenter);
        table->setItem(first + i, 0, rank);
        auto* when = new QTableWidgetItem(
            i < runTimes.size() ? runTimes[i].toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString());
        when->setTextAlignment(Qt::AlignCenter);
        table->setItem(first + i, 1, when);
    }
    // Widths 1 : 3.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    table->setColumnWidth(0, 40);
    // Tall enough for all rows without scrolling: 10 * 22 + 4 = 224, or 268 with the padding rows.
    table->setMinimumHeight((10 + 2 * first) * 22 + 4);
    return table;
}

QWidget* buildSimulatedScheduleWidget()
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setAlignment(Qt::AlignCenter);
    QFont f = currentAppTheme().font(16, 700);
    // Stacks three items, of which the middle one is the arrow between the two words.
    for (int i = 0; i < 3; ++i) {
        if (i == 1) {
            v->addWidget(new ArrowPainter(currentAppTheme().colors.onSurface), 0, Qt::AlignCenter);
            continue;
        }
        auto* label = new QLabel(i == 0 ? QStringLiteral("Simulated") : QStringLiteral("Schedule"));
        label->setFont(f);
        v->addWidget(label, 0, Qt::AlignCenter);
    }
    return box;
}

// The line edits come from the caller and are moved into this page. Any callback may be empty. The
// month callback is kept as a member because `update()` hands it to each new tab strip; the others
// live in their connections.
SchedulingWidget::SchedulingWidget(Fields fields, std::function<void(bool)> onEnabledChanged,
                                   std::function<void(int)> onMonthChosen, std::function<void()> onSimulate,
                                   QWidget* parent)
    : QWidget(parent), m_onMonthChosen(std::move(onMonthChosen))
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    // The box's text wraps where a language's sentence is longer than the page is wide; a click
    // on the text ticks the box as a click on a check box's own text does.
    m_enabled = new QCheckBox;
    m_enabled->setObjectName(QStringLiteral("schedulingEnabled"));
    // The box itself has no text, so a screen reader needs the name from here.
    m_enabled->setAccessibleName(l10n.schedulingToggleText());
    connect(m_enabled, &QCheckBox::toggled, this, [onEnabledChanged](bool on) {
        if (onEnabledChanged)
            onEnabledChanged(on);
    });
    // Goes through `toggle()`, so the same signal and callback follow as for a click on the box. A
    // disabled box is left alone, as its text would not react either.
    auto* enabledText = new ClickableLabel(l10n.schedulingToggleText(), [box = m_enabled] {
        if (box->isEnabled())
            box->toggle();
    });
    enabledText->setObjectName(QStringLiteral("schedulingEnabledText"));
    enabledText->setFont(currentAppTheme().textTheme.bodyMedium);
    enabledText->setWordWrap(true);
    auto* enabledRow = new QHBoxLayout;
    enabledRow->addWidget(m_enabled, 0, Qt::AlignTop);
    enabledRow->addWidget(enabledText, 1);
    column->addLayout(enabledRow);

    auto* fieldsRow = new QHBoxLayout;
    auto* fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(0);
    const QList<QWidget*> fieldRows{
        buildNumberInputField(l10n.schedulingMinute(), fields.minutes, 0, 59),
        buildNumberInputField(l10n.schedulingHour(), fields.hours, 0, 23),
        buildNumberInputField(l10n.schedulingDayOfWeek(), fields.daysOfWeek, 0, 6),
        buildNumberInputField(l10n.schedulingDayOfMonth(), fields.daysOfMonth, 1, 31),
        buildNumberInputField(l10n.schedulingMonth(), fields.months, 1, 12),
    };
    // Must follow the building of all rows, as it compares their finished name widths.
    alignFieldNames(fieldRows);
    for (QWidget* row : fieldRows)
        fieldColumn->addWidget(row);
    fieldsRow->addLayout(fieldColumn);
    // Up to 250 wide; narrower, with its lines wrapped, where longer field names need the room.
    auto* legend = greyText(l10n.schedulingLegends());
    legend->setWordWrap(true);
    legend->setMinimumWidth(150);
    legend->setMaximumWidth(250);
    fieldsRow->addWidget(legend, 1);
    column->addLayout(fieldsRow);

    m_simulate = new QPushButton(l10n.schedulingSimulate());
    m_simulate->setObjectName(QStringLiteral("simulate"));
    m_simulate->setCursor(Qt::PointingHandCursor);
    connect(m_simulate, &QPushButton::clicked, this, [onSimulate] {
        if (onSimulate)
            onSimulate();
    });
    column->addWidget(m_simulate, 0, Qt::AlignHCenter);

    auto* halves = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(title(l10n.schedulingTimeTable()));
    // An empty place for the month tabs: `update()` puts each new strip here, so it stays above
    // the calendar. `m_tableRow` does the same for the run table.
    m_tabRow = new QHBoxLayout;
    m_tabRow->setContentsMargins(0, 0, 0, 0);
    left->addLayout(m_tabRow);
    m_calendar = new ScheduleCalendar;
    left->addWidget(borderedBox(m_calendar));
    halves->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(title(l10n.schedulingList()));
    m_tableRow = new QHBoxLayout;
    m_tableRow->setContentsMargins(0, 0, 0, 0);
    right->addLayout(m_tableRow);
    right->addStretch(1);
    halves->addLayout(right, 1);
    column->addLayout(halves);
    column->addStretch(1);
    // Fills the two empty places, so the page has its tabs row and table before any data comes. It
    // has to be last, since it uses the check box, button, calendar and rows made above.
    update(false, {});
}

// Call this after each change of the schedule or the chosen month; the page does not refresh
// itself. The tabs and the table are replaced, as each is built for one preview, while the
// calendar stays and only gets new marks and a new page.
void SchedulingWidget::update(bool enabled, const SchedulePreview& preview)
{
    {
        // Setting the box from code must not call `onEnabledChanged`, which would report the
        // owner's own value back to it.
        const QSignalBlocker block(m_enabled);
        m_enabled->setChecked(enabled);
    }
    // Only the button follows the switch here; the number fields keep their state.
    m_simulate->setEnabled(enabled);
    // Deleting the old strip also takes it out of its layout, so that two never stand side by
    // side.
    delete m_tabs;
    m_tabs = buildMonthTabs(preview, m_onMonthChosen);
    m_tabRow->addWidget(m_tabs);
    // Shown explicitly because the page may already be on screen when the strip is replaced.
    m_tabs->show();
    m_calendar->setRunTimes(preview.runTimes);
    // With an invalid `focusedDay`, as in an empty preview, the calendar keeps its page.
    m_calendar->setFocusedDay(preview.focusedDay);
    delete m_table;
    m_table = buildRunTable(preview.runTimes);
    m_tableRow->addWidget(m_table);
    m_table->show();
}

// Returns at once without waiting for the user. The dialog deletes itself when closed, so the
// returned pointer must not be used after that.
CustomDialog* SchedulingDialog::show(QWidget* context, Texts texts, SchedulePreview preview,
                                     std::function<void(int)> onMonthChosen)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("scheduleInformation"));
    body->setFixedSize(950, 340);
    // A plain widget does not paint its background by itself; the palette colour set below needs
    // this to show.
    body->setAutoFillBackground(true);
    QPalette bp = body->palette();
    bp.setColor(QPalette::Window, currentAppTheme().colors.surfaceBright);
    body->setPalette(bp);
    auto* row = new QHBoxLayout(body);

    auto* settings = new QVBoxLayout;
    settings->addWidget(title(l10n.schedulingSettings(), true));
    const QList<std::tuple<QString, QString, int, int>> fields{
        {l10n.schedulingMinute(), texts.minutes, 0, 59},
        {l10n.schedulingHour(), texts.hours, 0, 23},
        {l10n.schedulingDayOfWeek(), texts.daysOfWeek, 0, 6},
        {l10n.schedulingDayOfMonth(), texts.daysOfMonth, 1, 31},
        {l10n.schedulingMonth(), texts.months, 1, 12}};
    QList<QWidget*> fieldRows;
    for (const auto& [label, text, min, max] : fields) {
        auto* field = new QLineEdit(text);
        field->setObjectName(QStringLiteral("scheduleField"));
        // Read-only and without the range hint, as the texts are only displayed; the bounds still
        // go to the validator.
        fieldRows << buildNumberInputField(label, field, min, max, true, false);
        settings->addWidget(fieldRows.last());
    }
    alignFieldNames(fieldRows);
    settings->addStretch(1);
    row->addLayout(settings);
    row->addWidget(buildSimulatedScheduleWidget());

    auto* calendarColumn = new QVBoxLayout;
    calendarColumn->addWidget(title(l10n.schedulingTimeTable(), true));
    auto* tabRow = new QHBoxLayout;
    calendarColumn->addLayout(tabRow);
    auto* calendar = new ScheduleCalendar;
    calendar->setRunTimes(preview.runTimes);
    calendar->setFocusedDay(preview.focusedDay);
    calendarColumn->addWidget(borderedBox(calendar));
    row->addLayout(calendarColumn, 1);

    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(title(l10n.schedulingList(), true));
    listColumn->addWidget(buildRunTable(preview.runTimes, true));
    listColumn->addStretch(1);
    row->addLayout(listColumn, 1);

    // The tab strip is rebuilt on each choice so that the chosen tab shows selected.
    auto state = std::make_shared<SchedulePreview>(preview);
    // Reads as null once the strip is gone, so the rebuild can delete its old value without
    // checking, even on the first run.
    auto tabs = std::make_shared<QPointer<QWidget>>();
    // Shared, because each strip's callback must be able to start the next rebuild long after this
    // method has returned.
    auto rebuild = std::make_shared<std::function<void()>>();
    *rebuild = [=] {
        delete tabs->data();
        *tabs = buildMonthTabs(*state, [=](int i) {
            // Stored before the rebuild is queued, as the new strip takes its ticked tab from
            // here.
            state->selectedMonth = i;
            if (i >= 0 && i < state->months.size())
                state->focusedDay = state->months[i].date();
            calendar->setFocusedDay(state->focusedDay);
            // The rebuild deletes the strip that holds the clicked tab, so it waits until the
            // click is over. With the calendar as context, it is dropped if the dialog goes first.
            QTimer::singleShot(0, calendar, [rebuild] { (*rebuild)(); });
            if (onMonthChosen)
                onMonthChosen(i);
        });
        tabRow->addWidget(tabs->data());
        tabs->data()->show();
    };
    (*rebuild)();

    auto* close = new QPushButton(l10n.close());
    close->setObjectName(QStringLiteral("scheduleClose"));
    ModalBarrierDialog::markDefaultButton(close);
    auto* titleLabel = CustomDialogFrame::makeTitleLabel(l10n.jobScheduleInformation());
    auto* dialog = new CustomDialog(titleLabel, body, {close}, CustomDialogFrame::kDefaultContentSpacing,
                                    context ? context : scaffoldContext());
    dialog->setObjectName(QStringLiteral("schedulingDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The function holds a pointer to itself through its captures; without this reset, it and the
    // copied preview would never be freed.
    QObject::connect(dialog, &QObject::destroyed, [rebuild] { *rebuild = nullptr; });
    // Accepting closes the dialog, which sets off the deletion asked for above.
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    return dialog;
}
