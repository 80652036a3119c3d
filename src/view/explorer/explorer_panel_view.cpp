#include "view/explorer/explorer_panel_view.h"

#include "controller/fetchremotelist.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

ExplorerPanelView::ExplorerPanelView(bool isFirst, int panelIndex, QWidget* parent)
    : QWidget(parent), m_panelIndex(panelIndex)
{
    Q_UNUSED(isFirst);
    setObjectName(QStringLiteral("ExplorerPanelView%1").arg(panelIndex));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("panelHeader"));
    layout->addWidget(m_header);
    m_remotes = new QListWidget(this);
    m_remotes->setFrameShape(QFrame::NoFrame);
    m_remotes->setIconSize(QSize(24, 24));
    layout->addWidget(m_remotes, 1);
    connect(&fetchRemoteListProvider(), &FetchRemoteList::changed, this, &ExplorerPanelView::reload);
    connect(&LocaleNotifier::instance(), &LocaleNotifier::languageChanged, this,
            &ExplorerPanelView::retranslate);
    connect(m_remotes, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { m_selectedRemote = item->data(Qt::UserRole).toString(); });
    retranslate();
    reload();
}

void ExplorerPanelView::retranslate() { m_header->setText(AppLocalizations::current().localDisk()); }

void ExplorerPanelView::reload()
{
    m_remotes->clear();
    for (const RemoteItem& remote : fetchRemoteListProvider().remoteItems()) {
        auto* item = new QListWidgetItem(remote.currentRemoteName + QStringLiteral("  (") + remote.type +
                                         QStringLiteral(")"));
        item->setData(Qt::UserRole, remote.currentRemoteName);
        if (!remote.iconImage.isNull())
            item->setIcon(QIcon(QPixmap::fromImage(remote.iconImage)));
        m_remotes->addItem(item);
        if (remote.currentRemoteName == m_selectedRemote)
            item->setSelected(true);
    }
}

void ExplorerPanelView::selectJobTab(const QString& remoteName)
{
    m_selectedRemote = remoteName;
    reload();
}

void ExplorerPanelView::resetTabs()
{
    m_selectedRemote.clear();
    reload();
}
