#pragma once

#include <QWidget>
#include <functional>

class QTabWidget;
class QListWidget;

// The jobs pane under the explorer panels: Transfer, Completed and Log. The Log tab shows the
// job state log while the setting asks for it.
class JobsTabBarView : public QWidget
{
    Q_OBJECT
public:
    using OpenRemotes = std::function<void(const QString& source, const QString& destination)>;
    explicit JobsTabBarView(OpenRemotes onOpenRemotes, QWidget* parent = nullptr);

private:
    void retranslate();
    void reloadLog();
    OpenRemotes m_onOpenRemotes;
    QTabWidget* m_tabs = nullptr;
    QListWidget* m_log = nullptr;
};
