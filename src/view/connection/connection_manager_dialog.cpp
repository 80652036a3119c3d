/*
 * Builds the dialog for choosing an rclone engine and runs what its buttons start. rebuild()
 * throws away the title row and cards and makes them again from the connection store, so no card
 * has to be updated in place; it runs on store, language and theme changes and after the dialog's
 * own actions. The button handlers are mostly coroutines: they wait for a probe, an engine start,
 * a stored count or an answer, then check through a QPointer that the dialog still exists before
 * they touch it. A connection is handed to the store as the selected one only when its check
 * returns ok. m_busy is the one piece of state that changes what a card offers, and only
 * selfUpdate() sets it.
 */
#include "view/connection/connection_manager_dialog.h"

#include "controller/connection_check.h"
#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/settings_controller.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"
#include "util/usage_data_collector.h"
#include "view/components/component_support.h"
#include "view/components/custom_filled_button.h"
#include "view/components/snackbar.h"
#include "view/connection/new_connection_dialog.h"
#include "view/dlg_util.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The frame is fixed at this size, so a long list of connections scrolls inside it and does not
// make the dialog grow.
constexpr int kWidth = 500;
constexpr int kHeight = 650;

// Copies the label's own font and changes only the weight, so family and size still come from the
// theme.
QLabel* boldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setObjectName(QStringLiteral("divider"));
    return line;
}

// On the selected connection's card: why it is not connected, when the engine said so.
void addFailureLine(QVBoxLayout* column, QWidget* frame)
{
    // Takes the state of the selected connection, not of one passed in. Callers must therefore
    // call this for the highlighted card alone, or another card would show the selected one's
    // failure. An empty text adds no line.
    const QString failure = connectionFailureText(connectionControllerProvider().selectedState());
    if (failure.isEmpty())
        return;
    auto* line = new QLabel(failure, frame);
    line->setObjectName(QStringLiteral("connectionFailure"));
    line->setWordWrap(true);
    line->setStyleSheet(QStringLiteral("color: #e53935;"));
    column->addWidget(line);
}

// The frame is the root of one card. objectName also serves as the id in the style sheet's
// selector, which keeps the border and background off the labels and buttons inside; it must
// therefore be a plain identifier such as "internalCard".
QFrame* card(QWidget* parent, bool highlighted, const QString& objectName)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    // A dynamic property, so that the highlight can be read from the widget and not only seen in
    // its colour.
    frame->setProperty("highlighted", highlighted);
    const AppTheme& theme = currentAppTheme();
    const QColor background = highlighted ? withAlpha(theme.colors.primary, 60) : theme.colors.surfaceBright;
    // HexArgb writes the colour as #AARRGGBB. The plain form of name() would drop the alpha, and
    // the highlight, with alpha 60 of 255 (about 24 %), would become a solid block of the primary
    // colour.
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 10px; border: 1px solid %3; }")
                             .arg(objectName, background.name(QColor::HexArgb),
                                  withAlpha(theme.colors.onSurface, 40).name(QColor::HexArgb)));
    return frame;
}

// The internal engine's start settings as the program start passes them.
struct EngineStart
{
    QString configPath, globalFlags, logFilePath, rclonePath, logLevel;
    bool logEnabled = false;
};

// Log path and level are filled only when logging is on. With it off they stay empty strings and
// logEnabled is false, so a log file chosen earlier in the settings is not passed on.
EngineStart engineStartFromSettings(const SettingsState& s)
{
    EngineStart start;
    start.configPath = s.localRcloneConfigLocation;
    start.globalFlags = s.rcloneGlobalFlags;
    start.rclonePath = s.localRcloneLocation;
    start.logEnabled = s.rcloneLogEnabled;
    if (s.rcloneLogEnabled) {
        start.logFilePath = s.rcloneLogFilePath();
        start.logLevel = rcloneLogLevelLabel(s.rcloneLogLevel);
    }
    return start;
}

} // namespace

// The base class gets two empty widgets, one for the title and one for the content, and no action
// buttons; the Close button is part of the content that rebuild() makes. Both hosts and their
// layouts must exist before the first rebuild(), which fills them without a null check.
ConnectionManagerDialog::ConnectionManagerDialog(QWidget* parent)
    : CustomDialog(new QWidget, new QWidget, {}, CustomDialogFrame::kDefaultContentSpacing, parent)
{
    setObjectName(QStringLiteral("connectionManagerDialog"));
    frame()->setFixedSize(kWidth, kHeight);
    // The frame holds the two places given to it; they are filled here.
    m_titleHost = frame()->titleArea()->layout()->itemAt(0)->widget();
    m_contentHost = frame()->contentArea()->layout()->itemAt(0)->widget();
    auto* titleLayout = new QHBoxLayout(m_titleHost);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    m_body = new QVBoxLayout(m_contentHost);
    m_body->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // This object is the context of the connections, so they end with the dialog. They are made
    // before reload() starts, so a change announced during the reload is not missed.
    connect(&connectionControllerProvider(), &ConnectionController::changed, this,
            &ConnectionManagerDialog::rebuild);
    connect(&LocaleNotifier::instance(), &LocaleNotifier::languageChanged, this,
            &ConnectionManagerDialog::rebuild);
    components::watchTheme(this, [this] { rebuild(); });
    // The task is not awaited: a QCoro task starts at once and goes on after its handle is
    // dropped. The dialog can thus open with the cards drawn above while the store is still
    // reading.
    reload();
}

// Without a context the dialog is parented to scaffoldContext(). Because of WA_DeleteOnClose the
// returned pointer is good only until the dialog closes; a caller that keeps it longer needs a
// QPointer.
ConnectionManagerDialog* ConnectionManagerDialog::show(QWidget* context)
{
    UsageDataCollector::instance().logEvent(QStringLiteral("show_connection_manager_dlg"));
    auto* dialog = new ConnectionManagerDialog(context ? context : scaffoldContext());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

QCoro::Task<void> ConnectionManagerDialog::reload()
{
    // Closing the dialog deletes it, possibly while init() is still running. The QPointer turns
    // null then, and the coroutine ends before it uses a member.
    QPointer<ConnectionManagerDialog> self(this);
    // Reloads the stored connections and applies the stored selection again; until then the
    // dialog shows what the store held.
    co_await connectionControllerProvider().init();
    if (!self)
        co_return;
    // The cards are redrawn before the flag is set and the signal sent, so whoever reacts to
    // reloaded() finds the new cards in place.
    rebuild();
    m_reloaded = true;
    emit reloaded();
}

// Safe to call repeatedly: both hosts and their layouts stay, and only what they contain is
// replaced. Pointers to cards or buttons must not be kept across a call. The internal card comes
// first, then the external ones in the store's order, with New Connection after the last.
void ConnectionManagerDialog::rebuild()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    ConnectionController& store = connectionControllerProvider();

    // The title row.
    QWidget* titleArea = m_titleHost;
    // takeAt() only detaches an item from the layout; the widget remains a child of the host until
    // it is deleted here. The title's widgets can go at once because the close button triggers
    // reject() and not a rebuild.
    while (QLayoutItem* item = titleArea->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* title = CustomDialogFrame::makeTitleLabel(l10n.connectionManager());
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(currentAppTheme().font(25));
    auto* close = new QToolButton(titleArea);
    close->setObjectName(QStringLiteral("closeIconButton"));
    components::setCloseMark(close, 20);
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    auto* titleRow = qobject_cast<QHBoxLayout*>(titleArea->layout());
    titleRow->addWidget(title, 1);
    titleRow->addWidget(close, 0, Qt::AlignTop);

    // These widgets are deleted later, not at once: a rebuild can be started by a handler of a
    // button in this very area, and deleting that button while its click is still being delivered
    // would crash.
    while (QLayoutItem* item = m_body->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    QWidget* content = m_contentHost;
    const std::shared_ptr<ConnectionInfo> selected = store.selectedConnection();
    if (selected) {
        auto* line = new QLabel(content);
        line->setObjectName(QStringLiteral("selectedLine"));
        // Rich text is needed for the bold name, so the label and the name are escaped first. A
        // connection called "a<b" arrives as "a&lt;b" and is shown as typed, not read as the start
        // of a tag.
        line->setTextFormat(Qt::RichText);
        line->setText(l10n.selected().toHtmlEscaped() + QStringLiteral(": <b>") +
                      selected->displayName.toHtmlEscaped() + QStringLiteral("</b>"));
        m_body->addWidget(line);
        m_body->addWidget(divider(content));
    }
    // The program's own engine has its card also before it ever started: its Connect starts it.
    std::shared_ptr<ConnectionInfo> internal = store.internalConnection();
    // This stand-by record is used for drawing only and is not put into the store. Its address is
    // empty until an engine has started and the store has an internal connection of its own.
    if (!internal)
        internal = std::make_shared<ConnectionInfo>(true, ConnectionInfo::kEmbeddedName, QString());
    // Connections are matched by display name, not by pointer, so the highlight survives a reload
    // that creates new objects for the same connections. It relies on names being unique, which
    // NewConnectionDialog checks before it saves.
    const bool internalHighlighted = selected && selected->displayName == internal->displayName;
    m_body->addWidget(buildInternalCard(internal, internalHighlighted));
    m_body->addWidget(divider(content));
    m_body->addWidget(boldLabel(l10n.externalRcloneList(), content));

    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("externalList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("externalListContent"));
    list->setStyleSheet(QStringLiteral("#externalListContent { background: transparent; }"));
    auto* listColumn = new QVBoxLayout(list);
    // The right margin of 8 keeps the cards clear of the vertical scroll bar.
    listColumn->setContentsMargins(0, 0, 8, 0);
    for (const auto& connection : store.connections()) {
        const bool highlighted = selected && selected->displayName == connection->displayName;
        listColumn->addWidget(buildExternalCard(connection, highlighted));
    }
    auto* add = new CustomFilledButton(
        l10n.newConnection(), [this] { newConnection(); }, list);
    add->setObjectName(QStringLiteral("newConnectionButton"));
    listColumn->addWidget(add, 0, Qt::AlignHCenter);
    // The stretch takes up spare height when there are few connections; without it the cards would
    // be pulled apart to fill the view.
    listColumn->addStretch(1);
    scroll->setWidget(list);
    // The only body item with a stretch factor: it gets the height the fixed frame has left after
    // the rows above and the Close row below.
    m_body->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* closeButton = new QPushButton(l10n.close(), content);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    markDefaultButton(closeButton);
    closeButton->setFlat(true);
    closeButton->setCursor(Qt::PointingHandCursor);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(closeButton);
    // The row is wrapped in a widget because the clearing loop above deletes only the widgets of
    // the items it takes. Added as a bare layout, its Close button would outlive each rebuild and
    // pile up in the content host.
    auto* actionRow = new QWidget(content);
    actionRow->setLayout(actions);
    m_body->addWidget(actionRow);
}

QWidget* ConnectionManagerDialog::buildInternalCard(const std::shared_ptr<ConnectionInfo>& internal,
                                                    bool highlighted)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    QFrame* frame = card(nullptr, highlighted, QStringLiteral("internalCard"));
    auto* column = new QVBoxLayout(frame);
    column->addWidget(boldLabel(l10n.embeddedRclone(), frame));
    column->addWidget(new QLabel(l10n.address() + QStringLiteral(": ") + internal->remoteAddress, frame));
    // During a self update the card ends here, with an endless spinner (range 0 to 0) in place of
    // the version and both buttons. So neither Connect nor a second update can be started on the
    // engine that is being replaced.
    if (m_busy) {
        auto* spinner = new QProgressBar(frame);
        spinner->setObjectName(QStringLiteral("selfUpdateSpinner"));
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedWidth(120);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        return frame;
    }
    column->addWidget(new QLabel(
        QStringLiteral("Rclone ") + l10n.version() + QStringLiteral(": ") + internal->rcloneVersion, frame));
    const auto selected = connectionControllerProvider().selectedConnection();
    // Being selected is not enough here: the record must also be the internal one and be marked as
    // connected. The external cards judge by the store's state of the selected connection instead.
    const bool connected = selected && selected->isInternal && selected->isConnected;
    if (highlighted)
        addFailureLine(column, frame);
    auto* row = new QHBoxLayout;
    // The button stays active when it reads Connected; a click then simply runs the whole check
    // again.
    auto* connectButton = new CustomFilledButton(
        connected ? l10n.connected() : l10n.connect(), [this] { connectInternal(); }, frame);
    connectButton->setObjectName(QStringLiteral("connectButton"));
    auto* update = new CustomFilledButton(
        l10n.selfUpdate(), [this] { selfUpdate(); }, frame);
    update->setObjectName(QStringLiteral("selfUpdateButton"));
    row->addWidget(connectButton);
    row->addWidget(update);
    column->addLayout(row);
    return frame;
}

QWidget* ConnectionManagerDialog::buildExternalCard(const std::shared_ptr<ConnectionInfo>& connection,
                                                    bool highlighted)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    QFrame* frame = card(nullptr, highlighted, QStringLiteral("externalCard"));
    // All external cards share one object name, so the connection's name is what tells them apart
    // when a card is looked up.
    frame->setProperty("connectionName", connection->displayName);
    auto* column = new QVBoxLayout(frame);
    auto* name = boldLabel(connection->displayName, frame);
    name->setAlignment(Qt::AlignHCenter);
    name->setWordWrap(true);
    column->addWidget(name);
    column->addWidget(new QLabel(l10n.address() + QStringLiteral(" : ") + connection->remoteAddress, frame));
    column->addWidget(new QLabel(l10n.userNameLabel() + QStringLiteral(": ") + connection->userName, frame));
    column->addWidget(new QLabel(QStringLiteral("Rclone ") + l10n.version() + QStringLiteral(": ") +
                                     connection->rcloneVersion,
                                 frame));
    // The selected card says Connected unless its engine is known to refuse or not to answer.
    bool connected = highlighted;
    if (highlighted) {
        addFailureLine(column, frame);
        const ConnectionState state = connectionControllerProvider().selectedState();
        // A check still in progress counts as connected, so the button does not flip to Connect
        // and back while the engine is being asked. Example: a selected card in state checking
        // reads Connected; the same card, once refused, reads Connect with the reason above it.
        connected = state == ConnectionState::connected || state == ConnectionState::checking;
    }
    auto* row = new QHBoxLayout;
    // The lambdas hold the shared pointer by value, so the record stays alive for a click even
    // when the store has replaced its list since the card was built.
    auto* connectButton = new CustomFilledButton(
        connected ? l10n.connected() : l10n.connect(), [this, connection] { connectExternal(connection); },
        frame);
    connectButton->setObjectName(QStringLiteral("connectButton"));
    auto* edit = new CustomFilledButton(
        l10n.edit(), [this, connection] { editConnection(connection); }, frame);
    edit->setObjectName(QStringLiteral("editButton"));
    auto* remove = new CustomFilledButton(
        l10n.delete_(), [this, connection] { deleteConnection(connection); }, frame);
    remove->setObjectName(QStringLiteral("deleteButton"));
    row->addWidget(connectButton);
    row->addWidget(edit);
    row->addWidget(remove);
    column->addLayout(row);
    return frame;
}

// An empty message stands for "no particular reason known" and gives the general text that asks
// the user to check the connection. Callers may therefore pass a reason without testing whether
// there is one.
void ConnectionManagerDialog::showConnectionFailed(const QString& message)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    UsageDataCollector::instance().logEvent(QStringLiteral("show_connection_failed_dlg"));
    CustomDialog* dialog =
        showAlertDialog(l10n.close(), message.isEmpty() ? l10n.unableToConnectPleaseCheck() : message, this,
                        l10n.connectionFailed());
    dialog->setObjectName(QStringLiteral("connectionFailedDialog"));
}

// Works in a fixed order: make sure an engine runs, bring the internal connection up to date with
// it, check that connection, then select it or explain the failure. A failed start does not end
// the method early; its reason is kept and shown if the check finds the engine unreachable.
QCoro::Task<void> ConnectionManagerDialog::connectInternal()
{
    QPointer<ConnectionManagerDialog> self(this);
    ConnectionController& store = connectionControllerProvider();
    UsageDataCollector::instance().logEvent(QStringLiteral("click_connect_connection"));
    // Held by QPointer because the loading dialog may be gone by the time the checks return.
    QPointer<CustomDialog> loading = showLoadingDialog(this);

    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    QString startFailure;
    // An engine that already runs is left alone, with the settings it was started with; the
    // current settings are read only for a new start.
    if (!co_await manager.checkCurrentRcloneProcess()) {
        const EngineStart s = engineStartFromSettings(settingsControllerProvider().state());
        if (co_await manager.start(s.configPath, s.globalFlags, s.logFilePath, s.rclonePath, s.logEnabled,
                                   s.logLevel)) {
            // A new engine may listen on another port: the internal connection follows it, as at
            // program start.
            co_await setInternalConnectionForPort(manager.port());
        } else {
            // Why it did not start, with the password hint when it could not read its config.
            startFailure = engineStartFailureText(manager.startNotes().state(), false);
        }
    }
    // Read only after the start, so that it is the record for the new port. If there is none, for
    // instance because the first start failed, the result is unreachable without any probe.
    std::shared_ptr<ConnectionInfo> internal = store.internalConnection();
    const ConnectionCheck check =
        internal ? co_await checkConnection(internal, ViewRef::global()) : ConnectionCheck::unreachable;
    // Closed before the check of self and before any result is shown, so the messages below do not
    // open under it.
    if (loading)
        loading->accept();
    if (!self)
        co_return;
    // Fetched after the waits, so the texts are in the language in use now.
    const AppLocalizations& l10n = AppLocalizations::current();
    switch (check) {
    case ConnectionCheck::ok:
        showSnackbar(this, l10n.connectionTest(), l10n.successfullyConnected());
        // Only this case changes the selection; after a failure the earlier selection stays as it
        // was.
        store.setSelectedConnection(internal);
        rebuild();
        break;
    // The engine answered but its list of remotes could not be read, so the text adds the hint to
    // try a password. There is no "failed to connect" notice here, as the engine was reached.
    case ConnectionCheck::listFailed:
        showConnectionFailed(l10n.unableToConnectPleaseCheck() + QStringLiteral("\n\n") +
                             l10n.tryUsingPassword());
        break;
    case ConnectionCheck::refusedAccount:
        showSnackbar(this, l10n.connectionTest(), l10n.failedToConnect());
        showConnectionFailed(l10n.engineRefusedAccount());
        break;
    case ConnectionCheck::unreachable:
        showSnackbar(this, l10n.connectionTest(), l10n.failedToConnect());
        // startFailure is empty when the engine was already running or its start succeeded; the
        // dialog then falls back to the general text.
        showConnectionFailed(startFailure);
        break;
    }
}

// The connection is taken by value: the coroutine keeps its own reference across the wait,
// whatever happens to the card that was clicked. Unlike connectInternal(), this never starts an
// engine.
QCoro::Task<void> ConnectionManagerDialog::connectExternal(std::shared_ptr<ConnectionInfo> connection)
{
    QPointer<ConnectionManagerDialog> self(this);
    UsageDataCollector::instance().logEvent(QStringLiteral("click_connect_connection"));
    QPointer<CustomDialog> loading = showLoadingDialog(this);
    const ConnectionCheck check = co_await checkConnection(connection, nullptr);
    if (loading)
        loading->accept();
    if (!self)
        co_return;
    const AppLocalizations& l10n = AppLocalizations::current();
    if (check == ConnectionCheck::ok) {
        showSnackbar(this, l10n.connectionTest(), l10n.successfullyConnected());
        connectionControllerProvider().setSelectedConnection(connection);
        rebuild();
        co_return;
    }
    showSnackbar(this, l10n.connectionTest(), l10n.failedToConnect());
    // Only a refused account gets its own text. An unreachable engine and a failed list both pass
    // an empty string and so show the general message.
    showConnectionFailed(check == ConnectionCheck::refusedAccount ? l10n.engineRefusedAccount() : QString());
}

// Runs in three stages: a question, the update with the card in its busy form, and a result
// dialog. Nothing has changed if the user declines.
QCoro::Task<void> ConnectionManagerDialog::selfUpdate()
{
    QPointer<ConnectionManagerDialog> self(this);
    const AppLocalizations& l10n = AppLocalizations::current();
    UsageDataCollector::instance().logEvent(QStringLiteral("click_self_update"));
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    // The path is shown in the question, so the user sees which executable will be replaced.
    const QString path = manager.getRcloneExecutablePath();

    auto* text = new QLabel(l10n.areYouSureYouWantToUpdateRclone() + QStringLiteral("\n\n") + path +
                            QStringLiteral("\n\n") + l10n.thisWillStopAllActiveTransfers());
    text->setWordWrap(true);
    text->setMaximumWidth(520);
    auto* cancel = new QPushButton(l10n.cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* proceed = new QPushButton(l10n.proceed());
    proceed->setObjectName(QStringLiteral("proceedButton"));
    proceed->setStyleSheet(QStringLiteral("color: #e53935;"));
    // Return confirms here, whereas in deleteConnection() it cancels.
    markDefaultButton(proceed);
    for (QPushButton* b : {cancel, proceed}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
    }
    QPointer<CustomDialog> confirm = new CustomDialog(l10n.confirmSelfUpdate(), text, {cancel, proceed},
                                                      CustomDialogFrame::kDefaultContentSpacing, this);
    confirm->setObjectName(QStringLiteral("confirmSelfUpdateDialog"));
    connect(cancel, &QPushButton::clicked, confirm, &QDialog::reject);
    connect(proceed, &QPushButton::clicked, confirm, &QDialog::accept);
    const int answer = co_await openAndAwait(confirm);
    // self is tested first because the dialog can vanish while the question is open. Any answer
    // other than Accepted, including a closed question, means no.
    if (!self || answer != QDialog::Accepted)
        co_return;

    // Set only after the user agreed, and before the rebuild that draws the spinner from it.
    m_busy = true;
    rebuild();
    const int code = co_await manager.selfUpdate();
    if (!self)
        co_return;
    // Cleared before the rebuild, or the card would keep its spinner and never get its buttons
    // back. This happens for a failed update too.
    m_busy = false;
    rebuild();
    // Asked for again because the language can change during the long wait; the reference from the
    // start belongs to the time of the question.
    const AppLocalizations& now = AppLocalizations::current();
    // Exit code 0 is success. Any other value, say 1, goes into the failure text so the user can
    // see it.
    CustomDialog* result = showAlertDialog(
        now.ok(), code == 0 ? now.rcloneSelfUpdateSucceeded() : now.rcloneSelfUpdateFailed(code), this,
        now.selfUpdate());
    result->setObjectName(QStringLiteral("selfUpdateResultDialog"));
}

void ConnectionManagerDialog::newConnection()
{
    UsageDataCollector::instance().logEvent(QStringLiteral("click_new_connection"));
    // The dialog does not store a new connection itself; it awaits this action when the user
    // saves. The lambda captures nothing and takes its argument by value, so the coroutine depends
    // on nothing that could be gone when it resumes.
    auto* dialog =
        NewConnectionDialog::show(this, [](std::shared_ptr<ConnectionInfo> connection) -> QCoro::Task<void> {
            co_await connectionControllerProvider().addConnection(connection);
        });
    connect(dialog, &NewConnectionDialog::saved, this, &ConnectionManagerDialog::rebuild);
}

void ConnectionManagerDialog::editConnection(std::shared_ptr<ConnectionInfo> connection)
{
    UsageDataCollector::instance().logEvent(QStringLiteral("click_edit_connection"));
    // An edit saves through the store's own edit; no add action.
    auto* dialog = NewConnectionDialog::show(this, {}, connection);
    // saved() is sent before the edit dialog closes, so the cards behind it already show the new
    // values when it goes.
    connect(dialog, &NewConnectionDialog::saved, this, &ConnectionManagerDialog::rebuild);
}

QCoro::Task<void> ConnectionManagerDialog::deleteConnection(std::shared_ptr<ConnectionInfo> connection)
{
    QPointer<ConnectionManagerDialog> self(this);
    UsageDataCollector::instance().logEvent(QStringLiteral("click_delete_connection"));
    // Deleting also deletes the connection's stored jobs: ask first, naming both.
    const int jobs = co_await Job::countJobsByConnectionName(connection->displayName);
    const AppLocalizations& l10n = AppLocalizations::current();
    // The job count picks the question: with 3 jobs the text names the connection and the 3, with
    // none it asks about the connection alone.
    const QString message = jobs > 0 ? l10n.deleteConnectionWithJobs(connection->displayName, jobs)
                                     : l10n.sureToDelete(connection->displayName);
    // Needed before the question is built, since that dialog gets this one as its parent.
    if (!self)
        co_return;
    // Cancel, and Delete in red; what is deleted cannot come back: Return keeps it.
    auto* text = new QLabel(message);
    text->setWordWrap(true);
    auto* cancel = new QPushButton(l10n.cancel());
    cancel->setObjectName(QStringLiteral("cancelDeleteButton"));
    auto* remove = new QPushButton(l10n.delete_());
    remove->setObjectName(QStringLiteral("confirmDeleteButton"));
    remove->setStyleSheet(QStringLiteral("QPushButton { color: red; }"));
    for (QPushButton* button : {cancel, remove}) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
    }
    ModalBarrierDialog::markDefaultButton(cancel);
    auto* confirm = new CustomDialog(l10n.confirmDelete(), text, {cancel, remove},
                                     CustomDialogFrame::kDefaultContentSpacing, this);
    confirm->setObjectName(QStringLiteral("confirmDeleteConnectionDialog"));
    connect(cancel, &QPushButton::clicked, confirm, &QDialog::reject);
    connect(remove, &QPushButton::clicked, confirm, &QDialog::accept);
    const int answer = co_await openAndAwait(confirm);
    if (answer != QDialog::Accepted)
        co_return;
    // From here on the work belongs to the store and goes on even if this dialog has closed; only
    // the redraw needs the dialog. The by-value parameter keeps the record alive until the removal
    // is done.
    co_await connectionControllerProvider().removeConnection(connection);
    if (self)
        rebuild();
}
