#pragma once

#include <QWidget>

class QListWidget;
class QLabel;

// One explorer panel. Until the explorer's tabs, tree and list arrive, it lists the selected
// engine's remotes under the Local Disk heading.
class ExplorerPanelView : public QWidget
{
    Q_OBJECT
public:
    ExplorerPanelView(bool isFirst, int panelIndex, QWidget* parent = nullptr);
    int panelIndex() const { return m_panelIndex; }
    // Selects or opens the tab of a remote (a job's source or destination).
    void selectJobTab(const QString& remoteName);
    void resetTabs();
    QString selectedRemote() const { return m_selectedRemote; }

private:
    void reload();
    void retranslate();
    int m_panelIndex = 0;
    QString m_selectedRemote;
    QLabel* m_header = nullptr;
    QListWidget* m_remotes = nullptr;
};
