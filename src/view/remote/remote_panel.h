#pragma once

#include "model/remote_about.h"
#include "model/remote_item.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class ElidedLabel;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class CustomDialog;

// One remote as a card: icon, name and type, the space it uses and has free as the engine
// reports it, and Open (full cards also Edit and Delete).
class RemotePanel : public QWidget
{
    Q_OBJECT
public:
    // Sizes that follow the width available to the card.
    struct Metrics
    {
        int fontSize = 14; // a
        qreal scale = 1.0; // c
        int spacing = 4;   // b
        bool operator==(const Metrics&) const = default;
    };
    static Metrics metricsFor(int width);

    // One legend row of the usage area.
    struct UsageRow
    {
        QString label;
        qint64 bytes = 0;
        QColor color;
    };
    // The reported figures in the order used, free, other; a figure of -1 is left out.
    static QList<UsageRow> usageRows(const RemoteAbout& about);
    // The ring's sections as percentages of the reported figures, in the order of usageRows;
    // empty when they add up to nothing.
    static QList<double> ringPercentages(const RemoteAbout& about);

    // The alias remotes among `remotes` whose "remote" option points into `remoteName`.
    static QStringList aliasesOf(const QString& remoteName, const QList<RemoteItem>& remotes);

    // Where Open adds the remote's tab; the default finds the explorer panel of that index
    // on the main page (nothing when that panel is not shown).
    using OpenInPanel = std::function<void(int panelIndex, const RemoteItem& remote)>;
    static void openInExplorerPanel(int panelIndex, const RemoteItem& remote);

    RemotePanel(RemoteItem remoteItem, std::function<void()> onChanged, bool isCompact, int panelIndex,
                QWidget* parent = nullptr, OpenInPanel openInPanel = {});

    const RemoteItem& remoteItem() const { return m_remoteItem; }
    bool isCompact() const { return m_isCompact; }
    int panelIndex() const { return m_panelIndex; }
    // Whether the usage request has returned.
    bool usageReady() const { return m_usageReady; }

    void open();
    void edit();
    void remove();

    // What uses a remote: its open explorer tabs, the stored jobs (by title) and the mount points.
    struct RemoteUses
    {
        int openTabs = 0;
        QStringList jobs;
        QStringList mounts;
    };
    static QCoro::Task<RemoteUses> usesOf(QString remoteName);

signals:
    // After Open, before the tab is added (the Remote Manager closes on it).
    void opened();
    void usageShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void showUsage(const std::optional<RemoteAbout>& about, const QString& errorText);
    QCoro::Task<void> makeChart();
    QCoro::Task<void> deleteConfirmed();
    QCoro::Task<void> askToDelete();

    RemoteItem m_remoteItem;
    std::function<void()> m_onChanged;
    bool m_isCompact = false;
    int m_panelIndex = 0;
    OpenInPanel m_openInPanel;
    Metrics m_metrics;
    bool m_usageReady = false;
    std::optional<RemoteAbout> m_about;
    QString m_usageError;
    QWidget* m_usageArea = nullptr;
    QVBoxLayout* m_usageLayout = nullptr;
    ElidedLabel* m_name = nullptr;
};
