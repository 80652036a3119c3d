#pragma once

#include <QCalendarWidget>
#include <QDate>
#include <QDateTime>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <set>

class QCheckBox;
class QPushButton;
class QTableWidget;
class QHBoxLayout;
class CustomDialog;

// A right-pointing arrow in one colour: a line of the box's height and a notched head that
// reaches 5 beyond the box above and below.
class ArrowPainter : public QWidget
{
    Q_OBJECT
public:
    explicit ArrowPainter(QColor colour, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {120, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};

// One schedule field: "<label>:" in a 100-wide box, a 70-wide field that takes the field
// syntax only, and "( min to max )".
QWidget* buildNumberInputField(const QString& label, QLineEdit* field, int min, int max,
                               bool readonly = false, bool showRange = true);

// The month calendar of the preview: the week starts on Sunday, the days with a run get a
// light-blue circle.
class ScheduleCalendar : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit ScheduleCalendar(QWidget* parent = nullptr);
    void setRunTimes(const QList<QDateTime>& runTimes);
    void setFocusedDay(const QDate& day);
    bool isMarked(const QDate& day) const { return m_marked.count(day) > 0; }

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

private:
    std::set<QDate> m_marked;
};

// What the preview shows; computed by the host.
struct SchedulePreview
{
    QList<QDateTime> years;  // 1 January of each year of the run times
    QList<QDateTime> months; // first days of the months of the run times, in order
    int selectedMonth = 0;
    QDate focusedDay = QDate::currentDate();
    QList<QDateTime> runTimes;

    // Takes the run times and the years and months they fall in.
    void setRunTimes(QList<QDateTime> times);
};

// The month tabs: "MM" (40 wide) within one year, else "yyyy-MM" (80 wide).
QWidget* buildMonthTabs(const SchedulePreview& preview, std::function<void(int)> onChosen);
// The ten-row table of the first run times ("yyyy-MM-dd HH:mm").
QTableWidget* buildRunTable(const QList<QDateTime>& runTimes, bool paddingRows = false);
// "Simulated", an arrow and "Schedule".
QWidget* buildSimulatedScheduleWidget();

// The schedule step of the sync-job dialog. It holds no values of its own: the host owns the
// fields and the preview and rebuilds the widget's preview part through update().
class SchedulingWidget : public QWidget
{
    Q_OBJECT
public:
    struct Fields
    {
        QLineEdit* minutes;
        QLineEdit* hours;
        QLineEdit* daysOfWeek;
        QLineEdit* daysOfMonth;
        QLineEdit* months;
    };
    SchedulingWidget(Fields fields, std::function<void(bool)> onEnabledChanged,
                     std::function<void(int)> onMonthChosen, std::function<void()> onSimulate,
                     QWidget* parent = nullptr);
    void update(bool enabled, const SchedulePreview& preview);

    QCheckBox* enabledBox() const { return m_enabled; }
    QPushButton* simulateButton() const { return m_simulate; }
    ScheduleCalendar* calendar() const { return m_calendar; }
    QTableWidget* runTable() const { return m_table; }
    QWidget* monthTabs() const { return m_tabs; }

private:
    std::function<void(int)> m_onMonthChosen;
    QCheckBox* m_enabled = nullptr;
    QPushButton* m_simulate = nullptr;
    QHBoxLayout* m_tabRow = nullptr;
    QWidget* m_tabs = nullptr;
    ScheduleCalendar* m_calendar = nullptr;
    QTableWidget* m_table = nullptr;
    QHBoxLayout* m_tableRow = nullptr;
};

// The read-only schedule information of a stored job (opened from the job manager). The field
// texts are shown as they are; choosing a month turns the calendar and calls `onMonthChosen`.
class SchedulingDialog
{
public:
    struct Texts
    {
        QString minutes, hours, daysOfWeek, daysOfMonth, months;
    };
    static CustomDialog* show(QWidget* context, Texts texts, SchedulePreview preview,
                              std::function<void(int)> onMonthChosen = {});
};
