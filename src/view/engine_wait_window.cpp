/*
 * Shows one wrapped message that follows the state of the silent engine: the constructor
 * subscribes to its changes and draws once itself, because the state may have been set before the
 * window existed.
 */
#include "view/engine_wait_window.h"

#include "controller/embedded_rclone_manager.h"
#include "l10n/app_localizations.h"

#include <QLabel>
#include <QVBoxLayout>

EngineWaitWindow::EngineWaitWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("engineWaitWindow"));
    setWindowTitle(QStringLiteral("Velloram"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("engineWaitMessage"));
    m_message->setWordWrap(true);
    m_message->setMinimumWidth(360);
    m_message->setMaximumWidth(480);
    layout->addWidget(m_message);
    connect(&EmbeddedRcloneManager::instance().silentEngine(), &NotifierBase::changed, this,
            &EngineWaitWindow::redraw);
    redraw();
}

void EngineWaitWindow::redraw()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    const SilentEngine silent = EmbeddedRcloneManager::instance().silentEngine().state();
    // A negative port means that no silent engine is known, which gives the general waiting text;
    // port 0 or above is named.
    m_message->setText(silent.port < 0 ? l10n.waitingForRclone() : l10n.rcloneNotAnswering(silent.port));
    adjustSize();
}
