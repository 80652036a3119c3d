/*
 * Runs the wizard that creates or edits a remote in four steps: provider, options, name and save.
 * Input changes m_selectedProvider, m_remoteName or m_currentStep, and refresh then brings header,
 * buttons, errors and save page in line with them. save hands copies of that state to
 * RemoteController and waits as a coroutine, while the overlay covers the dialog and a timer looks
 * for a sign-in address. In edit mode prefill first loads the stored values, and provider and name
 * stay fixed. The dialog can be destroyed during a wait, so coroutines test a guarded pointer
 * afterwards.
 */
#include "view/remote/remote_config_dialog.h"

#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/fetchremotelist.h"
#include "controller/remote_controller.h"
#include "controller/settings_controller.h"
#include "l10n/app_localizations.h"
#include "model/remote_item.h"
#include "model/theme_style.h"
#include "platform/engine_console.h"
#include "util/dprint.h"
#include "util/usage_data_collector.h"
#include "view/components/component_support.h"
#include "view/components/custom_container_in_dlg.h"
#include "view/components/custom_filled_button.h"
#include "view/dlg_util.h"
#include "view/remote/busy_overlay.h"
#include "view/remote/choice_delegate.h"
#include "view/remote/choice_sheet.h"
#include "view/remote/progress_spinner.h"
#include "view/remote/provider_delegate.h"
#include "view/remote/provider_list_model.h"
#include "view/remote/step_header.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <array>

namespace remotewizard {

constexpr int kContentWidth = 620;
constexpr int kContentHeight = 600;

} // namespace remotewizard

using namespace remotewizard;

// The widgets of one option, stored in m_optionRows at the option's own index. The struct does not
// own them: they belong to the body in the scroll area, so deleting a row frees only the struct.
struct RemoteConfigDialog::OptionRow
{
    int index = -1; // into m_selectedProvider.options
    QWidget* widget = nullptr;
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    QToolButton* drop = nullptr;
    QLabel* error = nullptr;
};

namespace {

QWidget* hostWindow(QWidget* context)
{
    if (context)
        return context;
    if (scaffoldContext())
        return scaffoldContext();
    // May be null when no window of the program is active; the dialog then has no parent.
    return QApplication::activeWindow();
}

QLabel* redLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentAppTheme().colors.error);
    label->setPalette(palette);
    return label;
}

// Stands for no choice. The name is left unset, and the wizard takes an empty
// m_selectedProvider.name to mean that nothing has been picked.
ProviderItem placeholderProvider()
{
    ProviderItem item;
    item.description = QStringLiteral("null");
    return item;
}

} // namespace

CustomDialog* RemoteConfigDialog::show(QWidget* context, const QString& title,
                                       std::optional<QString> editRemoteName,
                                       std::function<void()> onNewRemoteAdded)
{
    auto* dialog = new RemoteConfigDialog(hostWindow(context), title, std::move(editRemoteName),
                                          std::move(onNewRemoteAdded));
    // The dialog deletes itself on closing, so the returned pointer is good only while it is open.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// The base class wants its title, content and buttons in its constructor, before this class can
// build anything. These empty parts are made first and passed through the delegating constructor,
// which keeps the pointers and fills them afterwards.
RemoteConfigDialog::Frame RemoteConfigDialog::makeFrame()
{
    return {new QWidget, new QWidget, new CustomFilledButton(QString(), {}),
            new CustomFilledButton(QString(), {})};
}

RemoteConfigDialog::RemoteConfigDialog(QWidget* parent, const QString& title,
                                       std::optional<QString> editRemoteName,
                                       std::function<void()> onNewRemoteAdded, Services services)
    : RemoteConfigDialog(makeFrame(), parent, title, std::move(editRemoteName), std::move(onNewRemoteAdded),
                         std::move(services))
{}

RemoteConfigDialog::RemoteConfigDialog(Frame parts, QWidget* parent, const QString& title,
                                       std::optional<QString> editRemoteName,
                                       std::function<void()> onNewRemoteAdded, Services services)
    : CustomDialog(parts.title, parts.content, {parts.back, parts.next},
                   CustomDialogFrame::kDefaultContentSpacing, parent),
      m_services(std::move(services)), m_editRemoteName(std::move(editRemoteName)),
      m_onNewRemoteAdded(std::move(onNewRemoteAdded)), m_selectedProvider(placeholderProvider())
{
    setObjectName(QStringLiteral("remoteConfigDialog"));
    markDefaultButton(parts.next);
    // Services passed by the caller are kept, and only empty ones get a default. The three are
    // called later without a test, so none may stay empty.
    if (!m_services.cancelOAuth)
        m_services.cancelOAuth = [] { API::getRequestOnAuthWebServer(); };
    if (!m_services.engineLog)
        m_services.engineLog = [] {
            // The end of each file is enough: the engine names the address as it starts to wait.
            // Without its log file it writes its notices to its standard error, read last.
            const EmbeddedRcloneManager& engine = EmbeddedRcloneManager::instance();
            QString text;
            for (const QString& path : {engine.logFilePath(), engine.engineOutputPath()}) {
                QFile file(path);
                if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
                    continue;
                // A file of 100000 bytes is read from 34464, one of 1000 bytes from its start. The
                // cut may fall inside a line.
                file.seek(qMax<qint64>(0, file.size() - 65536));
                text += QString::fromUtf8(file.readAll()) + QLatin1Char('\n');
            }
            return text;
        };
    if (!m_services.startConsole)
        m_services.startConsole = [](const QString& enginePath, const QString& configPath) {
            return platform::startEngineConfigConsole(enginePath, configPath);
        };
    const AppLocalizations& l10n = AppLocalizations::current();

    // Two lists in the same order, so an index fits both. m_allProviders feeds the list view and
    // the prefill, while m_catalogue keeps the untouched defaults for a new choice.
    for (const ProviderItem& item : RemoteController::instance().providers()) {
        m_catalogue.append(ProviderItem::copy(item));
        m_allProviders.append(ProviderItem::copy(item));
    }
    for (int i = 0; i < m_allProviders.size(); ++i)
        m_filtered.append(i);
    // Must come before buildNamePage, which puts m_remoteName into its field.
    if (m_editRemoteName)
        m_remoteName = *m_editRemoteName;

    // Title row: the title and a close icon that leaves without saving.
    QWidget* titleRow = parts.title;
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->addWidget(CustomDialogFrame::makeTitleLabel(title), 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("remoteConfigClose"));
    components::setCloseMark(close, 20);
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    titleLayout->addWidget(close, 0, Qt::AlignRight | Qt::AlignTop);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    // Content: the notice line and the container with the stacked pages.
    QWidget* content = parts.content;
    content->setFixedSize(kContentWidth, kContentHeight);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(6);
    // A language whose note is longer than a line takes two.
    auto* notice = new QLabel(QStringLiteral("* ") + l10n.changeConfirmedFields());
    notice->setObjectName(QStringLiteral("changeConfirmedFields"));
    notice->setWordWrap(true);
    contentLayout->addWidget(notice);
    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    m_header = new StepHeader([this](int step) { goToStep(step); });
    m_header->setObjectName(QStringLiteral("stepHeader"));
    innerLayout->addWidget(m_header);
    m_pages = new QStackedWidget;
    // The order is that of the steps: refresh shows page m_currentStep - 1, so step 1 is the page
    // at index 0. A page moved here would appear under the wrong header.
    m_pages->addWidget(buildProviderPage());
    m_pages->addWidget(buildOptionsPage());
    m_pages->addWidget(buildNamePage());
    m_pages->addWidget(buildSavePage());
    innerLayout->addWidget(m_pages, 1);
    // The pages take what the note leaves of the content's height.
    contentLayout->addWidget(
        new CustomContainerInDlg(inner, kContentWidth, std::nullopt, QMargins(10, 10, 10, 10)), 1);

    // Actions: Back and Next / Save.
    m_backButton = parts.back;
    m_nextButton = parts.next;
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_nextButton->setObjectName(QStringLiteral("nextButton"));
    m_backButton->setText(l10n.back());
    m_backButton->setAction([this] { previousPage(); });
    m_nextButton->setAction([this] { nextPage(); });

    // A child of the dialog outside the layouts, so that it can cover everything. setLoading and
    // resizeEvent give it its size.
    m_overlay = new BusyOverlay(this, [this] { onOverlayClose(); });
    // The title and content were filled after the frame took them: measure them again.
    for (QWidget* area : {parts.title, parts.content, frame()->titleArea(), frame()->contentArea()})
        area->updateGeometry();
    frame()->layout()->invalidate();

    // The first refresh has to wait until pages, header, buttons and error labels exist, as it
    // uses them without a test.
    refresh();
    if (!m_editRemoteName) {
        // The names taken are the engine's own as they are now, not as the list last read them.
        connect(&fetchRemoteListProvider(), &FetchRemoteList::changed, this, [this] {
            // During a save the name being created may itself turn up in the list, and a refresh
            // would then report the user's own new remote as a name already taken.
            if (!m_savePending)
                refresh();
        });
        // Asked for after the connection above, so the answer cannot be missed.
        fetchRemoteListProvider().fetchAllRemoteDetails();
    }
    if (m_editRemoteName) {
        // The provider of an existing remote stays what it is.
        m_search->setEnabled(false);
        m_providerList->setEnabled(false);
        // Runs from the event loop once the constructor has returned, which gives the creator time
        // to connect to prefillFinished. With the dialog as context, the call is dropped if it is
        // destroyed first.
        QTimer::singleShot(0, this, [this] { prefill(); });
    }
}

RemoteConfigDialog::~RemoteConfigDialog()
{
    qDeleteAll(m_optionRows);
}

// ---- Pages -----------------------------------------------------------------------------------

QWidget* RemoteConfigDialog::buildProviderPage()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 6, 0, 0);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("providerSearch"));
    m_search->setPlaceholderText(l10n.searchByNameOrDescription());
    m_search->setToolTip(l10n.search());
    m_search->setClearButtonEnabled(true);
    // The program's own magnifier: a desktop's icon theme may have none.
    m_search->addAction(
        QIcon(components::tintedIcon(QIcon(QStringLiteral(":/assets/images/icons/search.svg")), 16,
                                     currentAppTheme().textColor, devicePixelRatioF())),
        QLineEdit::LeadingPosition);
    // textChanged also fires for text set by code, and setSearchText relies on that: it writes a
    // differing text into the field and does its work on the second entry, when both are equal.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { setSearchText(text); });
    column->addWidget(m_search);

    m_providerList = new QListView;
    m_providerList->setObjectName(QStringLiteral("providerList"));
    // The model holds the addresses of these two members. Changes to m_filtered are therefore
    // visible to it at once, but the view learns of them only through reset.
    m_providerModel = new ProviderListModel(&m_allProviders, &m_filtered, this);
    m_providerList->setModel(m_providerModel);
    m_providerList->setItemDelegate(new ProviderDelegate(m_providerList));
    m_providerList->setMouseTracking(true);
    m_providerList->viewport()->setAttribute(Qt::WA_Hover);
    // Lets the view measure one row instead of the whole list.
    m_providerList->setUniformItemSizes(true);
    m_providerList->setFrameShape(QFrame::NoFrame);
    m_providerList->setSelectionMode(QAbstractItemView::NoSelection);
    connect(m_providerList, &QListView::clicked, this,
            [this](const QModelIndex& index) { onSelectedProvider(index.row()); });
    // Enter on a row picks it too, for the keyboard.
    connect(m_providerList, &QListView::activated, this,
            [this](const QModelIndex& index) { onSelectedProvider(index.row()); });
    column->addWidget(m_providerList, 1);

    m_cliNotice = redLabel(l10n.noticeRcloneConfigCLI());
    m_cliNotice->setObjectName(QStringLiteral("cliNotice"));
    m_cliNotice->hide();
    column->addWidget(m_cliNotice);
    m_providerError = redLabel(l10n.chooseAProvider());
    m_providerError->setObjectName(QStringLiteral("providerError"));
    m_providerError->hide();
    column->addWidget(m_providerError);
    return page;
}

QWidget* RemoteConfigDialog::buildOptionsPage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 6, 0, 0);
    m_optionsScroll = new QScrollArea;
    m_optionsScroll->setObjectName(QStringLiteral("optionsScroll"));
    m_optionsScroll->setWidgetResizable(true);
    m_optionsScroll->setFrameShape(QFrame::NoFrame);
    m_optionsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_optionsScroll, 1);
    m_advancedToggle = new QPushButton;
    m_advancedToggle->setObjectName(QStringLiteral("advancedToggle"));
    m_advancedToggle->setFlat(true);
    m_advancedToggle->setCursor(Qt::PointingHandCursor);
    connect(m_advancedToggle, &QPushButton::clicked, this, [this] { setShowAdvanced(!m_isShowAdvanced); });
    column->addWidget(m_advancedToggle, 0, Qt::AlignLeft);
    // Needs the scroll area and the toggle made above. It runs here even without a provider, so
    // that the scroll area has a body from the start.
    rebuildOptionRows();
    return page;
}

QWidget* RemoteConfigDialog::buildNamePage()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 16, 0, 0);
    auto* label = new QLabel(isEditMode() ? l10n.remoteName() + QStringLiteral("* (") + l10n.readOnly() +
                                                QStringLiteral(")")
                                          : l10n.remoteName() + QStringLiteral("*"));
    label->setObjectName(QStringLiteral("remoteNameLabel"));
    column->addWidget(label);
    // The name goes in through the constructor, before the signal is connected. Otherwise the
    // handler would call refresh while the error label and the save page do not exist yet.
    m_nameField = new QLineEdit(m_remoteName);
    m_nameField->setObjectName(QStringLiteral("remoteNameField"));
    m_nameField->setFixedWidth(400);
    m_nameField->setReadOnly(isEditMode());
    connect(m_nameField, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_remoteName = text;
        refresh();
    });
    column->addWidget(m_nameField);
    m_nameError = redLabel(l10n.thisFieldIsRequired());
    m_nameError->setObjectName(QStringLiteral("remoteNameError"));
    column->addWidget(m_nameError);
    column->addStretch(1);
    return page;
}

QWidget* RemoteConfigDialog::buildSavePage()
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_saveBody = new QWidget;
    m_saveBody->setObjectName(QStringLiteral("savePage"));
    // The layout installs itself on m_saveBody, which owns it. refreshSavePage casts it back to
    // QVBoxLayout, so the type must stay the same.
    new QVBoxLayout(m_saveBody);
    scroll->setWidget(m_saveBody);
    return scroll;
}

// Builds a fresh body from m_selectedProvider and has to run whenever that provider is replaced,
// because the rows and their handlers refer to its options by index. Options that are hidden at
// the moment get a row too, which keeps row number and option index equal.
void RemoteConfigDialog::rebuildOptionRows()
{
    qDeleteAll(m_optionRows);
    m_optionRows.clear();
    m_optionsBody = new QWidget;
    m_optionsBody->setObjectName(QStringLiteral("optionsBody"));
    auto* column = new QVBoxLayout(m_optionsBody);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(10);
    const AppTheme& theme = currentAppTheme();
    for (int i = 0; i < m_selectedProvider.options.size(); ++i) {
        const Option& option = m_selectedProvider.options[i];
        auto* row = new OptionRow;
        row->index = i;
        row->widget = new QWidget;
        row->widget->setObjectName(QStringLiteral("optionRow:") + option.name);
        auto* line = new QHBoxLayout(row->widget);
        line->setContentsMargins(0, 0, 0, 0);
        auto* left = new QVBoxLayout;
        left->setSpacing(2);
        row->label = new QLabel(option.name + (option.required ? QStringLiteral("*") : QString()));
        row->label->setFont(theme.font(12, 700));
        left->addWidget(row->label);
        auto* fieldRow = new QHBoxLayout;
        fieldRow->setSpacing(2);
        row->edit = new QLineEdit(option.controller.text);
        row->edit->setObjectName(QStringLiteral("optionField:") + option.name);
        if (option.isSecret())
            row->edit->setEchoMode(QLineEdit::Password);
        fieldRow->addWidget(row->edit, 1);
        // Examples are counted here regardless of the sub-provider. The button thus exists for
        // later, and updateOptionRows shows or hides it as the sub-provider changes.
        const bool hasChoices =
            (option.examples && !option.examples->isEmpty()) || option.type == QLatin1String("bool");
        if (hasChoices) {
            row->drop = new QToolButton;
            row->drop->setObjectName(QStringLiteral("optionChoices:") + option.name);
            row->drop->setArrowType(Qt::DownArrow);
            row->drop->setAutoRaise(true);
            row->drop->setCursor(Qt::PointingHandCursor);
            connect(row->drop, &QToolButton::clicked, this, [this, i] { openChoices(i); });
            fieldRow->addWidget(row->drop);
        }
        left->addLayout(fieldRow);
        row->error = redLabel(QStringLiteral("This field is required"));
        row->error->setFont(theme.font(11));
        left->addWidget(row->error);
        left->addStretch(1);
        line->addLayout(left, 1);
        auto* help = new QLabel(option.help);
        help->setWordWrap(true);
        help->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        help->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->addWidget(help, 2);
        // textEdited fires for the user's typing but not for setText, so writing into the field
        // from code does not come back here as an edit.
        connect(row->edit, &QLineEdit::textEdited, this,
                [this, i](const QString& text) { onOptionEdited(i, text); });
        column->addWidget(row->widget);
        m_optionRows.append(row);
    }
    column->addStretch(1);
    m_optionsScroll->setWidget(m_optionsBody); // deletes the previous body and its rows' widgets
    updateOptionRows();
}

// Changes visibility only and keeps the widgets, so typed text and focus survive. Called after a
// rebuild, when the advanced options are switched, and when the option named provider changes,
// since other options and examples may depend on it.
void RemoteConfigDialog::updateOptionRows()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    m_advancedToggle->setText(m_isShowAdvanced ? l10n.hideAdvancedOptions() : l10n.showAdvancedOptions());
    for (OptionRow* row : m_optionRows) {
        const Option& option = m_selectedProvider.options[row->index];
        row->widget->setVisible((!option.advanced || m_isShowAdvanced) && optionApplies(option));
        // Only the choices meant for the sub-provider are offered; without any, no drop-down.
        if (row->drop)
            row->drop->setVisible(option.type == QLatin1String("bool") || !offeredExamples(option).isEmpty());
        row->error->setVisible(option.required && option.controller.text.isEmpty());
    }
}

void RemoteConfigDialog::refreshSavePage()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* column = static_cast<QVBoxLayout*>(m_saveBody->layout());
    // Stretches have no widget, and deleting a null pointer does nothing, so they need no special
    // case.
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Saving is off until the checks below have found nothing missing.
    m_isSaveAllowed = false;
    const auto tile = [&](const QString& title, const QString& subtitle, bool bold) {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("missingTile"));
        auto* lines = new QVBoxLayout(box);
        lines->setContentsMargins(12, 6, 12, 6);
        lines->setSpacing(2);
        auto* name = new QLabel(title);
        name->setFont(currentAppTheme().font(14, bold ? 700 : 400));
        lines->addWidget(name);
        lines->addWidget(redLabel(subtitle));
        column->addWidget(box);
    };
    const bool picked = !m_selectedProvider.name.isEmpty();
    const QString nameProblem = remoteNameProblem();
    if (!picked) {
        tile(l10n.selectProvider(), l10n.chooseAProvider(), false);
        if (!nameProblem.isEmpty())
            tile(l10n.remoteName(), nameProblem, false);
    } else {
        if (!nameProblem.isEmpty())
            tile(l10n.remoteName(), nameProblem, false);
        for (const Option& option : m_selectedProvider.options)
            if (isRequiredMissing(option))
                tile(option.name, l10n.thisFieldIsRequired(), true);
    }
    // The empty layout is itself the test: a tile was added for each problem found. Anything
    // placed in the column before this point would block saving for good.
    if (column->count() == 0) {
        m_isSaveAllowed = true;
        column->addStretch(1);
        auto* ready = new QLabel(l10n.readyToSave());
        ready->setObjectName(QStringLiteral("readyToSave"));
        ready->setFont(currentAppTheme().font(18, 700));
        ready->setAlignment(Qt::AlignCenter);
        column->addWidget(ready);
        const auto selected = connectionControllerProvider().selectedConnection();
        // The note about signing in appears unless the selected connection is the program's own
        // engine; having no connection at all counts as not its own.
        if (!selected || !selected->isInternal) {
            auto* oauth = redLabel(l10n.addRemoteExtOAuthDescription());
            oauth->setObjectName(QStringLiteral("oauthNote"));
            oauth->setAlignment(Qt::AlignCenter);
            column->addWidget(oauth);
        }
    }
    column->addStretch(1);
}

// Derives the visible state from the members and changes no input, so it can be called after any
// change and as often as needed. It also rebuilds the save page, which sets m_isSaveAllowed.
void RemoteConfigDialog::refresh()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    m_pages->setCurrentIndex(m_currentStep - 1);
    m_header->setState(m_currentStep,
                       {checkComplete(1), checkComplete(2), checkComplete(3), checkComplete(4)},
                       {l10n.provider(), l10n.options(), l10n.name(), l10n.save()});
    m_backButton->setVisible(m_currentStep > 1);
    m_nextButton->setText(m_currentStep == saveStep ? l10n.save() : l10n.next());
    // A second save may not start while the first one is still on its way, even once the
    // user stopped waiting for it.
    m_nextButton->setEnabled(!(m_currentStep == saveStep && m_savePending));
    const QString nameProblem = remoteNameProblem();
    m_nameError->setText(nameProblem);
    m_nameError->setVisible(!nameProblem.isEmpty());
    if (!m_selectedProvider.name.isEmpty())
        m_providerError->hide();
    m_cliNotice->setVisible(m_filtered.size() == 1 && m_selectedIndex == 0 &&
                            m_selectedProvider.name == QLatin1String("iclouddrive"));
    refreshSavePage();
}

// ---- State -----------------------------------------------------------------------------------

QString RemoteConfigDialog::subProvider() const
{
    return RemoteController::getSelectedProvider(m_selectedProvider);
}

QStringList RemoteConfigDialog::filteredProviderNames() const
{
    QStringList names;
    for (int index : m_filtered)
        names << m_allProviders[index].name;
    return names;
}

bool RemoteConfigDialog::optionApplies(const Option& option) const
{
    return shouldShowOption(option.provider, subProvider());
}

QList<Example> RemoteConfigDialog::offeredExamples(const Option& option) const
{
    QList<Example> offered;
    if (!option.examples)
        return offered;
    // Read once, as it is the same for all examples. The result may be empty even though the
    // option has examples.
    const QString vendor = subProvider();
    for (const Example& example : *option.examples)
        if (shouldShowOption(example.provider, vendor))
            offered.append(example);
    return offered;
}

bool RemoteConfigDialog::isRequiredMissing(const Option& option) const
{
    // An option hidden because it belongs to another sub-provider does not count, but a hidden
    // advanced one does: the save page names it even while its row is out of sight.
    return option.required && optionApplies(option) && option.controller.text.isEmpty();
}

// Tells which steps the header marks as done. The options need a provider first, as an empty
// option list would otherwise pass. The save step falls to the default and is never marked.
bool RemoteConfigDialog::checkComplete(int step) const
{
    const bool picked = !m_selectedProvider.name.isEmpty();
    switch (step) {
    case providerStep:
        return picked;
    case optionsStep:
        if (!picked)
            return false;
        for (const Option& option : m_selectedProvider.options)
            if (isRequiredMissing(option))
                return false;
        return true;
    case nameStep:
        return remoteNameProblem().isEmpty();
    default:
        return false;
    }
}

QStringList RemoteConfigDialog::missingItems() const
{
    QStringList titles;
    // The title is the first label of a tile because refreshSavePage adds it before the red text;
    // swapping the two there would change the result here.
    for (QWidget* tile : m_saveBody->findChildren<QWidget*>(QStringLiteral("missingTile")))
        titles << tile->findChildren<QLabel*>().value(0)->text();
    return titles;
}

// Returns the reason the name cannot be used, or an empty string when it can. The name's own form
// is checked first, then whether it is taken, both by names a save was refused for and by the list
// of remotes.
QString RemoteConfigDialog::remoteNameProblem() const
{
    // An existing remote's name is the engine's own; only an empty one is missing.
    if (isEditMode())
        return m_remoteName.isEmpty() ? AppLocalizations::current().thisFieldIsRequired() : QString();
    const QString problem = RemoteController::remoteNameProblem(m_remoteName);
    if (!problem.isEmpty())
        return problem;
    // A new remote never takes the name of one the engine has: that one is changed by editing it.
    if (m_takenNames.contains(m_remoteName) || fetchRemoteListProvider().getRemoteItem(m_remoteName))
        return AppLocalizations::current().remoteNameTaken(m_remoteName);
    return {};
}

void RemoteConfigDialog::goToStep(int step)
{
    if (step < providerStep || step > saveStep)
        return;
    // The later steps are about a backend: without one there is nothing to fill in.
    if (step > providerStep && m_selectedProvider.name.isEmpty()) {
        // Sends the user back to the first step and says why. The error stays until a provider is
        // picked, when refresh hides it.
        m_currentStep = providerStep;
        refresh();
        m_providerError->show();
        return;
    }
    m_currentStep = step;
    refresh();
}

// Moves one step on, or starts the save on the last one. An empty name may pass the name step,
// because the save page then lists it as missing, while a name that is filled in but unusable
// holds the user there.
void RemoteConfigDialog::nextPage()
{
    // This backend is set up in a console, so the remaining steps are skipped.
    if (m_currentStep == providerStep && m_selectedProvider.name == QLatin1String("iclouddrive")) {
        launchTerminalWithCommand();
        return;
    }
    // A name the engine would refuse is refused here, with the reason under the field.
    if (m_currentStep == nameStep && !m_remoteName.isEmpty() && !remoteNameProblem().isEmpty()) {
        refresh();
        return;
    }
    if (m_currentStep < saveStep) {
        goToStep(m_currentStep + 1);
        return;
    }
    // Checks again right before saving, as m_isSaveAllowed may date from before the list of
    // remotes changed.
    refresh();
    if (m_isSaveAllowed && !m_savePending)
        save();
    else
        appLogDebug(QStringLiteral("save not okay"));
}

void RemoteConfigDialog::previousPage()
{
    if (m_currentStep > providerStep)
        goToStep(m_currentStep - 1);
}

void RemoteConfigDialog::setLoading(bool loading)
{
    m_isLoading = loading;
    // While it waits, neither Escape nor a click beside the wizard closes it.
    setBarrierDismissible(!loading);
    // The size is set on each call because the dialog may have grown while the overlay was hidden.
    m_overlay->setGeometry(rect());
    m_overlay->setVisible(loading);
    if (loading)
        m_overlay->raise();
}

void RemoteConfigDialog::resizeEvent(QResizeEvent* event)
{
    // A resize may arrive before the constructor has made the overlay, hence the test below.
    CustomDialog::resizeEvent(event);
    if (m_overlay)
        m_overlay->setGeometry(rect());
}

void RemoteConfigDialog::setSearchText(const QString& text)
{
    if (isEditMode())
        return; // the backend of an existing remote is not chosen again
    if (m_search->text() != text) {
        m_search->setText(text); // comes back here through textChanged
        return;
    }
    m_searchText = text;
    // The picked row is a position in m_filtered and loses its meaning when the filter changes, so
    // the choice is dropped along with the option values entered for it.
    m_selectedIndex = -1;
    m_selectedProvider = placeholderProvider();
    m_storedSecrets.clear();
    m_filtered.clear();
    // Matches regardless of case in name or description: "DRI" finds an entry named "drive". An
    // empty search keeps the whole list.
    const QString needle = text.toLower();
    for (int i = 0; i < m_allProviders.size(); ++i) {
        const ProviderItem& item = m_allProviders[i];
        if (needle.isEmpty() || item.name.toLower().contains(needle) ||
            item.description.toLower().contains(needle))
            m_filtered.append(i);
    }
    m_providerModel->reset();
    m_providerModel->setPicked(-1);
    rebuildOptionRows();
    refresh();
}

void RemoteConfigDialog::onSelectedProvider(int row)
{
    if (isEditMode() || row < 0 || row >= m_filtered.size())
        return;
    m_selectedIndex = row;
    // Always from the catalogue's defaults, whatever was entered for it before.
    m_selectedProvider = ProviderItem::copy(m_catalogue[m_filtered[row]]);
    // The keys are option indices of the previous provider and would point to the wrong options
    // here.
    m_storedSecrets.clear();
    m_providerModel->setPicked(row);
    rebuildOptionRows();
    refresh();
}

void RemoteConfigDialog::setShowAdvanced(bool show)
{
    m_isShowAdvanced = show;
    updateOptionRows();
    refresh();
}

void RemoteConfigDialog::onOptionEdited(int optionIndex, const QString& typed)
{
    Option& option = m_selectedProvider.options[optionIndex];
    QString text = typed;
    // An entry lasts until the first edit of its field. With abc stored, typing x at the end gives
    // abcx and leaves x, deleting the last character gives ab and leaves nothing, and pasting xyz
    // over it leaves xyz.
    const auto stored = m_storedSecrets.constFind(optionIndex);
    if (stored != m_storedSecrets.constEnd()) {
        // The first keystroke in a stored secret starts a new value: the stored one (which the
        // field only shows as dots) is never edited in place nor sent back.
        if (typed.startsWith(*stored))
            text = typed.mid(stored->size()); // typed after the dots
        else if (stored->startsWith(typed))
            text.clear(); // erased from the end
        else
            text = typed; // replaced as a whole
        // Comes after the comparisons, as removing the entry invalidates the iterator they read
        // from. From now on the field is an ordinary one, and the next keystroke is taken as
        // typed.
        m_storedSecrets.remove(optionIndex);
        OptionRow* row = m_optionRows.value(optionIndex);
        if (row && row->edit->text() != text)
            row->edit->setText(text);
    }
    option.controller.text = text;
    option.isChanged = true;
    if (option.name == QLatin1String("provider"))
        updateOptionRows(); // the sub-provider decides which options apply
    validateForm();
    refresh();
}

void RemoteConfigDialog::validateForm()
{
    for (OptionRow* row : m_optionRows) {
        const Option& option = m_selectedProvider.options[row->index];
        const bool missing = option.required && option.controller.text.isEmpty();
        row->error->setVisible(missing);
        if (missing && row->widget->isVisibleTo(m_optionsBody))
            appLogDebug(option.name + QStringLiteral(" required true"));
    }
}

void RemoteConfigDialog::openChoices(int optionIndex)
{
    const Option& option = m_selectedProvider.options[optionIndex];
    QList<QPair<QString, QString>> choices;
    QString header;
    QString headerHelp;
    // Offered examples come first, even for a bool option. A bool without any gets true and false
    // with the option's own name and help as header, and the rest opens nothing.
    const QList<Example> examples = offeredExamples(option);
    if (!examples.isEmpty()) {
        for (const Example& example : examples)
            choices.append({example.value, example.help});
    } else if (option.type != QLatin1String("bool")) {
        return; // none meant for this sub-provider
    } else {
        header = option.name;
        headerHelp = option.help;
        choices = {{QStringLiteral("true"), QString()}, {QStringLiteral("false"), QString()}};
    }
    // The sheet's callback checks this pointer, so a pick does nothing once the wizard is gone.
    QPointer<RemoteConfigDialog> self(this);
    auto* sheet =
        new ChoiceSheet(this, header, headerHelp, choices, [self, optionIndex](const QString& value) {
            if (self)
                self->pickChoice(optionIndex, value);
        });
    // A sheet over the lower part of the wizard's frame.
    const QRect area = frame()->geometry();
    // 46 pixels for each choice plus 80 for header and margins, but at most half the frame. In a
    // frame 800 high, 2 choices give 172, while 10 would need 540 and get 400, with the list
    // scrolling.
    const int height = qMin(area.height() / 2, 80 + int(choices.size()) * 46);
    sheet->setGeometry(
        QRect(mapToGlobal(QPoint(area.left() + 1, area.bottom() - height)), QSize(area.width() - 2, height)));
    sheet->show();
}

void RemoteConfigDialog::pickChoice(int optionIndex, const QString& value)
{
    Option& option = m_selectedProvider.options[optionIndex];
    option.controller.text = value;
    option.isChanged = true;
    // The picked value replaces the stored one as a whole. Left in place, the entry would make the
    // next keystroke in this field be compared with the old secret.
    m_storedSecrets.remove(optionIndex);
    // setText does not emit textEdited, so onOptionEdited is not run for this value; the option is
    // updated here instead.
    if (OptionRow* row = m_optionRows.value(optionIndex))
        row->edit->setText(value);
    if (option.name == QLatin1String("provider"))
        updateOptionRows();
    validateForm();
    refresh();
}

// ---- Edit prefill, save, console -------------------------------------------------------------

QCoro::Task<void> RemoteConfigDialog::prefill()
{
    // Taken before the first suspension, since afterwards this may no longer be touched without
    // the test.
    QPointer<RemoteConfigDialog> self(this);
    const QString name = *m_editRemoteName;
    const QJsonObject details = co_await API::fetchRemoteDetails(name);
    if (!self)
        co_return; // the wizard was closed meanwhile
    const QString type = details.value(QStringLiteral("type")).toString();
    int index = -1;
    // Without this test a missing type would be searched as an empty string and could match an
    // entry with an empty name.
    if (details.contains(QStringLiteral("type")))
        for (int i = 0; i < m_allProviders.size() && index < 0; ++i)
            if (m_allProviders[i].name == type)
                index = i;
    if (index >= 0) {
        m_selectedProvider = m_allProviders[index];
        // Emptied before the loop fills it, so that it holds secrets of this remote only.
        m_storedSecrets.clear();
        for (int i = 0; i < m_selectedProvider.options.size(); ++i) {
            Option& option = m_selectedProvider.options[i];
            if (!details.contains(option.name))
                continue;
            const QJsonValue value = details.value(option.name);
            // Values that are not strings are turned into text for the field: true becomes "true"
            // and 4 becomes "4".
            option.controller.text = value.isString() ? value.toString() : value.toVariant().toString();
            if (option.isSecret()) {
                // Kept as stored: a secret goes back only when the user replaces it.
                m_storedSecrets.insert(i, option.controller.text);
            } else {
                option.isChanged = true;
            }
        }
        // Translates the index in the full list into a row of the view. It would be -1 if the
        // filter left the provider out.
        m_selectedIndex = m_filtered.indexOf(index);
        m_providerModel->setPicked(m_selectedIndex);
        rebuildOptionRows();
        refresh();
        // Scrolls on a later turn of the event loop, after the changes above; the timer is dropped
        // if the dialog is destroyed first.
        QTimer::singleShot(1, this, [this] {
            m_providerList->scrollTo(m_providerModel->index(m_selectedIndex),
                                     QAbstractItemView::PositionAtCenter);
        });
    }
    // Also sent when no provider matched the stored type, so a listener learns that the loading is
    // over, not that it succeeded.
    emit prefillFinished();
}

// Saves the remote and ends with the dialog accepted, or still open with a reason shown. Name and
// provider are copied first because the user can close the overlay and go on editing while the
// request is running.
QCoro::Task<void> RemoteConfigDialog::save()
{
    QPointer<RemoteConfigDialog> self(this);
    const bool editing = isEditMode();
    const QString name = m_remoteName;
    const ProviderItem provider = m_selectedProvider;
    m_signInExpected = RemoteController::signsInWithBrowser(provider);
    // Read before the request starts: the log may still hold the address of an earlier sign-in,
    // and updateSignInMessage can tell a new one only by comparing it with this.
    m_signInAddressBefore = RemoteController::signInAddress(m_services.engineLog());
    setLoading(true);
    // Has to be set before updateSignInMessage, which returns at once when no save is pending.
    m_savePending = true;
    m_signInCancelled = false;
    updateSignInMessage();
    // The timer is made on the first save and used again for later attempts, so the handler is
    // connected only once.
    if (!m_signInPoll) {
        m_signInPoll = new QTimer(this);
        m_signInPoll->setInterval(500);
        connect(m_signInPoll, &QTimer::timeout, this, &RemoteConfigDialog::updateSignInMessage);
    }
    m_signInPoll->start();
    refresh();
    RemoteSaveResult result;
    // An exception becomes an ordinary failed result. Otherwise it would leave the coroutine here,
    // with the overlay up, the timer running and m_savePending set, which blocks any further save.
    try {
        result = editing ? co_await RemoteController::instance().updateRemoteWithReason(name, provider)
                         : co_await RemoteController::instance().createRemoteWithReason(name, provider);
    } catch (const std::exception& error) {
        appLogDebug(QStringLiteral("Save remote - An error occurred: ") + QString::fromUtf8(error.what()));
        result = RemoteSaveResult{false, QString::fromUtf8(error.what())};
    }
    const bool ok = result.saved;
    // Uses nothing but local copies, so it may stand before the test for a destroyed dialog, and a
    // save is logged even if the wizard was closed meanwhile.
    UsageDataCollector::instance().logEvent(editing ? QStringLiteral("on_update_remote")
                                                    : QStringLiteral("on_new_remote"),
                                            QJsonObject{{QStringLiteral("remote"), provider.name}});
    if (!self)
        co_return;
    // Cleared before refresh, which would otherwise keep the Save button disabled.
    m_savePending = false;
    m_signInPoll->stop();
    m_overlay->setMessage(QString());
    setLoading(false);
    refresh();
    // Sent before accept and before the failure messages, while the dialog still exists.
    emit saveFinished(ok);
    if (ok) {
        fetchRemoteListProvider().fetchAllRemoteDetails();
        // Called after a successful edit as well, whatever the name says.
        if (m_onNewRemoteAdded)
            m_onNewRemoteAdded();
        accept();
        co_return;
    }
    const AppLocalizations& l10n = AppLocalizations::current();
    if (m_signInCancelled) {
        // The engine reports the sign-in the user cancelled as a failed one: it is no error.
        showAlertDialog(l10n.ok(), l10n.signInCancelled(), this, l10n.notice());
        co_return;
    }
    if (result.nameTaken) {
        // The engine has a remote of that name by now: the name page says so.
        m_takenNames.insert(name);
        goToStep(nameStep);
        co_return;
    }
    QString text = l10n.failedToSaveRemoteConfig();
    if (!result.error.isEmpty())
        text += QStringLiteral("\n\n") + result.error; // the engine's own reason
    showAlertDialog(l10n.ok(), text, this, l10n.error());
}

QString RemoteConfigDialog::busyMessage() const
{
    // The overlay keeps its text while hidden, so its visibility is checked first: once the user
    // has stopped waiting, nothing counts as shown.
    return m_overlay->isVisible() ? m_overlay->message() : QString();
}

// Runs once at the start of a save and then every half second. A provider that signs in with a
// browser gets a message at once, first pointing to the engine's log and then giving the address
// when it appears. For the others the overlay stays a bare spinner unless a new address turns up.
void RemoteConfigDialog::updateSignInMessage()
{
    if (!m_savePending)
        return;
    const AppLocalizations& l10n = AppLocalizations::current();
    QString address = RemoteController::signInAddress(m_services.engineLog());
    if (address == m_signInAddressBefore)
        address.clear(); // an earlier sign-in's
    if (!m_signInExpected && address.isEmpty())
        return;
    const QString message =
        l10n.oauthWaitingForBrowser() + QStringLiteral("\n\n") +
        (address.isEmpty() ? l10n.oauthAddressInEngineLog() : l10n.oauthOpenAddress(address));
    // Skipping an unchanged message spares a new layout on each tick.
    if (m_overlay->message() != message || m_overlay->address() != address)
        m_overlay->setMessage(message, address);
}

void RemoteConfigDialog::onOverlayClose()
{
    // Only the waiting ends here. The save coroutine goes on until the engine answers, and
    // m_savePending keeps the Save button disabled until then.
    setLoading(false);
    const auto selected = connectionControllerProvider().selectedConnection();
    if (isEngineOnThisMachine(selected.get())) {
        // Set before the request goes out, so that the failure it brings about is read as a
        // cancelled sign-in. With no save pending there is nothing to mark.
        m_signInCancelled = m_savePending;
        m_services.cancelOAuth();
        return;
    }
    // The authorisation listener belongs to the engine's host: a request from here would reach
    // whatever listens on this machine's port, not the engine.
    const AppLocalizations& l10n = AppLocalizations::current();
    showAlertDialog(l10n.ok(), l10n.oauthCancelOnEngineHost(), this, l10n.notice());
}

bool RemoteConfigDialog::isEngineOnThisMachine(const ConnectionInfo* connection)
{
    if (!connection)
        return false;
    if (connection->isInternal)
        return true;
    const QString host = QUrl(connection->remoteAddress).host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}

// Prefers the path the manager already has. Otherwise the manager looks for the executable from
// the saved location, which stays empty when the settings cannot be read.
QString RemoteConfigDialog::localEnginePath()
{
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    if (!manager.rclonePath().isEmpty())
        return manager.rclonePath();
    QString saved;
    try {
        saved = settingsControllerProvider().state().localRcloneLocation;
    } catch (const PreferencesUnavailableError&) {
    }
    return manager.getRcloneExecutablePath(saved);
}

QString RemoteConfigDialog::localEngineConfigPath()
{
    return EmbeddedRcloneManager::instance().ownEngineConfigPath();
}

void RemoteConfigDialog::launchTerminalWithCommand()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    QPointer<RemoteConfigDialog> self(this);
    // Runs when the user confirms the message, perhaps long after this method has returned, so it
    // goes through the guarded pointer.
    const auto finish = [self] {
        if (self)
            self->finishConsoleConfiguration();
    };
    const auto selected = connectionControllerProvider().selectedConnection();
    if (!selected || !selected->isInternal) {
        // Only the program's own engine can be reached with a console here.
        showAlertDialog(l10n.ok(), l10n.runRcloneConfigInTerminal(QStringLiteral("rclone config")), this,
                        l10n.configNewRemote(), finish);
        return;
    }
    const QString enginePath = localEnginePath();
    const QString configPath = localEngineConfigPath();
    // Falls through to the instructions below when there is no engine path or the console does not
    // start.
    if (!enginePath.isEmpty() && m_services.startConsole(enginePath, configPath)) {
        showAlertDialog(l10n.ok(), l10n.clickOkWhenYouHaveCompletedTheConfiguration(), this,
                        l10n.configNewRemote(), finish);
        return;
    }
    // Builds a command line to be typed by hand, with quotes around paths so that spaces survive.
    // The path /opt/rclone with the arguments config, --config and /tmp/a b.conf becomes
    // "/opt/rclone" config --config "/tmp/a b.conf".
    QStringList command{QLatin1Char('"') + enginePath + QLatin1Char('"')};
    for (const QString& argument : platform::engineConfigArguments(configPath))
        command << (argument.startsWith(QLatin1String("--")) || argument == QLatin1String("config")
                        ? argument
                        : QLatin1Char('"') + argument + QLatin1Char('"'));
    showAlertDialog(l10n.ok(), l10n.runRcloneConfigInTerminal(command.join(QLatin1Char(' '))), this,
                    l10n.configNewRemote(), finish);
}

// The console made its changes outside the wizard, so nothing here knows whether a remote was
// added. The list is read again and the callback runs in either case, and the dialog closes
// without a save of its own.
void RemoteConfigDialog::finishConsoleConfiguration()
{
    fetchRemoteListProvider().fetchAllRemoteDetails();
    if (m_onNewRemoteAdded)
        m_onNewRemoteAdded();
    accept();
}
