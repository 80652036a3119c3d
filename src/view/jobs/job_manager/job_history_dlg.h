#pragma once

#include "view/jobs/job_manager/job_history_tab_content.h"

#include <QDate>
#include <QList>
#include <QWidget>
#include <functional>

class CustomDialog;
class CustomTabItem;
class QLineEdit;
class QStackedWidget;

// A read-only date field with a calendar button; a picked date (2000-01-01 to 2100-01-01)
// is written as "MM/dd/yyyy" and handed to `onDate`.
class DatePickerField : public QWidget
{
    Q_OBJECT
public:
    DatePickerField(const QString& label, const QString& hint, std::function<void(QDate)> onDate,
                    QWidget* parent = nullptr);
    QLineEdit* edit() const { return m_edit; }
    // What picking `date` in the calendar does.
    void pick(const QDate& date);
    void openPicker();

private:
    QLineEdit* m_edit;
    std::function<void(QDate)> m_onDate;
};

// The runs of a stored job, one tab per destination, filtered by one date range for all tabs.
class JobHistoryDlg : public QWidget
{
    Q_OBJECT
public:
    // `jobs` is the job followed by its children; never empty.
    JobHistoryDlg(QList<JobHistoryTarget> jobs, int initialTab, JobHistorySource source,
                  QWidget* parent = nullptr);

    // Opens the dialog over `context`; a click outside closes it. Returns at once.
    static CustomDialog* show(QWidget* context, QList<JobHistoryTarget> jobs, int initialTab,
                              JobHistorySource source);

    enum class Button { Today, Yesterday, LastWeek, LastMonth };
    void press(Button button);
    void chooseFrom(const QDateTime& date);
    void chooseTo(const QDateTime& date);
    void selectTab(int index);
    // Asks, then deletes every run of the selected tab's job.
    void deleteAll();

    int selectedTab() const { return m_selected; }
    const QList<JobHistoryTabContent*>& tabs() const { return m_tabs; }
    DatePickerField* fromField() const { return m_fromField; }
    DatePickerField* toField() const { return m_toField; }
    DateRangeNotifier& range() { return m_range; }
    // The clock the preset buttons read; the local time now unless a test sets one.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

signals:
    void closeRequested();

private:
    void updateTabs();
    void setBoth(const QDateTime& from, const QDateTime& to);

    QList<JobHistoryTarget> m_jobs;
    JobHistorySource m_source;
    DateRangeNotifier m_range;
    QList<JobHistoryTabContent*> m_tabs;
    QList<CustomTabItem*> m_tabItems;
    QStackedWidget* m_stack;
    DatePickerField* m_fromField = nullptr;
    DatePickerField* m_toField = nullptr;
    std::optional<QDateTime> m_from;
    std::optional<QDateTime> m_to;
    int m_selected = 0;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
};
