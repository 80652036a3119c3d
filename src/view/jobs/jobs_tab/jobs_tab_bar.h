#pragma once

#include "view/jobs/jobs_tab/jobs_tab_content.h"

#include <QList>
#include <QWidget>

class CustomTabItem;
class QStackedWidget;
class QToolButton;

// The jobs pane under the explorer panels: a strip of tabs (Transfer, Completed and, while the
// setting asks for it, Log) with a clear button for the completed jobs and the log, and the
// three pages under it, of which the selected one shows.
class JobsTabBarView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTabWidth = 150;
    static constexpr int kStripHeight = 32;

    explicit JobsTabBarView(OpenRemotesCallback onOpenRemotes, QWidget* parent = nullptr);

    // Records the tab's usage event, then shows it.
    void selectTab(int index);
    void clearCompleted();
    void clearJobStateLogs();

    int selectedIndex() const { return m_selectedIndex; }
    int visibleTabCount() const;
    int tabWidth() const;
    QToolButton* clearButton() const { return m_clearButton; }
    const QList<JobsTabViewContent*>& pages() const { return m_pages; }
    const QList<CustomTabItem*>& tabs() const { return m_tabs; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool showsLog() const;
    void rebuildStrip();
    void applyTheme();

    int m_selectedIndex = 0;
    QList<JobsTabViewContent*> m_pages;
    QList<CustomTabItem*> m_tabs;
    QWidget* m_strip = nullptr;
    QToolButton* m_clearButton = nullptr;
    QStackedWidget* m_stack = nullptr;
};
