/*
 * Builds the dialog that mounts a remote, as a drive letter on a Windows host or as a folder on
 * any host, and starts the mount. The constructor copies the remotes and options, builds the
 * widgets and leaves the presetting to a zero timer, which runs once the dialog is open. Edits in
 * the advanced block go straight into `m_mountOptions`, while the chosen remote and target live in
 * `m_selectedRemote` and `m_selectedTarget`, from which the combo boxes are refilled with their
 * signals blocked. Mounting turns that state into a MountRequest, or into an alert if something is
 * missing, and awaits the controller. The dialog may be closed during a wait, so both coroutines
 * hold it through a QPointer.
 */
#include "view/mount_and_sync/mount_dialog.h"

#include "controller/connection_controller.h"
#include "controller/drive_list.h"
#include "controller/fetchremotelist.h"
#include "controller/jobs/job_run.h"
#include "controller/mount_controller.h"
#include "l10n/app_localizations.h"
#include "platform/mount_host.h"
#include "util/dprint.h"
#include "util/rclone_path.h"
#include "util/usage_data_collector.h"
#include "util/view_ref.h"
#include "view/components/component_support.h"
#include "view/components/custom_container_in_dlg.h"
#include "view/components/elided_label.h"
#include "view/dlg_util.h"
#include "view/mount_and_sync/browse_folder_select_dlg.h"
#include "view/mount_and_sync/mount_view_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kContentWidth = 800;
constexpr int kIconSize = 20;
// Bounds of the scroll area's minimum height: it starts at the lower one, and setShowAdvanced()
// moves it between the two to follow the content.
constexpr int kMinContentHeight = 260;
constexpr int kMaxContentHeight = 560;

// The labels in front of the rows share one width: 170, or as wide as the language's longest
// label needs, up to 270. A label longer than that ends in "…" and shows whole in its tooltip.
QLabel* rowLabel(const QString& text)
{
    auto* label = new ElidedLabel(text + QLatin1Char(':'));
    const AppLocalizations& l10n = AppLocalizations::current();
    // Every text passed to rowLabel() has to be in this list; one that is missing would not count
    // for the shared width and could be cut short although there is room.
    const QString labels[] = {l10n.mount(),           l10n.target(),          l10n.path(),
                              l10n.mountFolderName(), l10n.volumeName(),      l10n.mountType(),
                              l10n.cacheMode(),       l10n.cacheMaxSize(),    l10n.cacheMaxAge(),
                              l10n.dirCacheTime(),    l10n.filePermissions(), l10n.dirPermissions()};
    int widest = 0;
    // Measured with the colon, as the label shows it, and with the label's own font.
    for (const QString& each : labels)
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(each + QLatin1Char(':')));
    // Four pixels are spare: a widest text of 150 gives 154 and is raised to 170, one of 200 gives
    // 204, and one of 300 gives 304 and is cut to 270.
    label->setFixedWidth(std::clamp(widest + 4, 170, 270));
    return label;
}

// The object name is more than decoration: preset() finds the two permission fields by it.
QLineEdit* lineEdit(const QString& objectName, const QString& hint = {})
{
    auto* edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    return edit;
}

// The state is set before the caller connects `toggled`, so the initial value does not run the
// caller's handler.
QCheckBox* checkBox(const QString& objectName, const QString& text, bool checked)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(objectName);
    box->setChecked(checked);
    return box;
}

// The folder a mount below `home` is made in by default on a Linux host: one the user can
// write, so that the engine can make the mount folder there.
QString writableDefaultFolder(bool embedded)
{
    if (!embedded)
        return QStringLiteral("/tmp"); // the host's home is not known; this one is writable by all
    // Only asked for an embedded engine, which shares this program's home folder; a home that is
    // missing or not writable gives way to the temporary folder.
    const QFileInfo home(QDir::homePath());
    if (home.isDir() && home.isWritable())
        return home.absoluteFilePath();
    return QDir::tempPath();
}

} // namespace

// Gives the panel's entry with the same two conversions that preset() applies to the fields: the
// colon handling for a name that is not empty, and a leading slash for the path.
SyncInfo MountDialog::startFrom(int panelIndex)
{
    SyncInfo entry = SyncItemsInfo::instance().syncInfoAt(panelIndex);
    if (!entry.remoteName.isEmpty())
        entry.remoteName = deleteColonInString(entry.remoteName);
    entry.path = addLeadingSlash(entry.path);
    return entry;
}

// Returns at once, as open() does not wait for the result. The dialog deletes itself on closing,
// so a caller that keeps the pointer has to guard it, for example with a QPointer. Without a
// `context` the scaffold becomes the parent.
MountDialog* MountDialog::show(QWidget* context, int panelIndex)
{
    UsageDataCollector::instance().logEvent(QStringLiteral("show_mount_dialog"));
    auto* dialog = new MountDialog(panelIndex, engineMountHost(), context ? context : scaffoldContext());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// The order of the steps matters: the host flags and the options have to be set before
// buildScreen(), which chooses its widgets by the flags and fills them from the options.
MountDialog::MountDialog(int panelIndex, const platform::MountHost& host, QWidget* parent)
    : CustomDialog(mountview::titleRow(AppLocalizations::current().mount()), nullptr, {}, 15, parent),
      m_host(host), m_panelIndex(panelIndex)
{
    setObjectName(QStringLiteral("mountDialog"));
    const ConnectionController& connections = connectionControllerProvider();
    m_windowsHost = connections.isWindows();
    m_macHost = connections.isMacOS();
    m_linuxHost = connections.isLinux();
    const auto selected = connections.selectedConnection();
    // With no connection selected this is false, which later leads to the driver warning of
    // checkMountDriver() instead of a real check.
    m_embedded = selected && selected->isInternal;

    // Creation.
    for (const RemoteItem& item : fetchRemoteListProvider().remoteItems()) {
        // Both lists are filled together: the names fill the box and decide what is offered, the
        // items serve to find each remote's icon.
        m_remoteNames << item.currentRemoteName;
        m_remoteItems << item;
    }
    // A remote deleted meanwhile is no longer offered, one added is; the engine's list is read
    // again now, as it may have changed outside the program since it was read.
    connect(&fetchRemoteListProvider(), &FetchRemoteList::changed, this, [this] {
        // A change signalled in any other state, such as loading, leaves the choices as they are.
        if (fetchRemoteListProvider().remoteListState() == RemoteListState::success)
            refreshRemoteChoices();
    });
    // Has to be read before the fetch below, which may put the list back into loading; preset()
    // uses it to tell a list that is being read again from one that was not known yet.
    m_listKnownAtOpen = fetchRemoteListProvider().loadedOnce() &&
                        fetchRemoteListProvider().remoteListState() == RemoteListState::success;
    fetchRemoteListProvider().fetchCurrent();
    m_localSyncInfo = SyncItemsInfo::instance().localSyncInfo;
    m_mountOptions = MountController::instance().optionsForSelectedConnection();

    // initState.
    m_localDriveRoots = SyncItemsInfo::instance().localPaths;
    // Windows starts with the full set of letters, which searchLocalDrives() narrows later. Other
    // hosts have no drive search, so their drives count as loaded from the start.
    if (m_windowsHost) {
        m_driveLetters = mountform::allDriveLetters();
    } else {
        m_drivesLoaded = true;
    }
    if (!m_mountOptions.mountTypes.isEmpty())
        m_mountOptions.selectedMountType = m_mountOptions.mountTypes.first();
    // Relies on the order of `cacheModes` and on at least three entries, since at() does not
    // accept an index outside the list.
    m_mountOptions.selectedCacheMode = m_mountOptions.cacheModes.at(2); // "writes"

    buildScreen();
    // Runs up to its first wait and then returns here. It has to follow buildScreen(), because a
    // result that is there at once would go straight on to refill the target box.
    if (m_windowsHost)
        searchLocalDrives(); // the dialog is usable meanwhile
    // Runs when control is back in the event loop, so after show() has opened the dialog;
    // checkMountDriver() at the end of preset() needs it visible. With `this` as context the call
    // is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] { preset(); });
}

// ---- Screen -------------------------------------------------------------------------------------

void MountDialog::buildScreen()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    // The button belongs to the base dialog's title area and is found by object name, so a rename
    // there has to be followed here.
    QToolButton* close = frame()->titleArea()->findChild<QToolButton*>(QStringLiteral("dialogCloseButton"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    markCancelButton(close);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // Mount row.
    auto* mountRow = new QHBoxLayout;
    mountRow->addWidget(rowLabel(l10n.mount()));
    m_remoteBox = new QComboBox;
    m_remoteBox->setObjectName(QStringLiteral("remoteBox"));
    m_remoteBox->setIconSize(QSize(kIconSize, kIconSize));
    m_remoteBox->setMinimumWidth(200);
    const QColor mark = currentAppTheme().inputHintColor;
    for (const QString& name : std::as_const(m_remoteNames))
        m_remoteBox->addItem(QIcon(mountview::remoteIcon(name, m_remoteItems, kIconSize, mark)), name);
    // A combo box makes its first item current when it is filled; this undoes that, so that no
    // remote looks chosen before preset() or the user picks one.
    m_remoteBox->setCurrentIndex(-1);
    // `activated` comes from the user's choice and not from setCurrentIndex(). That keeps preset()
    // and refreshRemoteChoices() from reaching selectRemote(), which would reset the path to "/".
    connect(m_remoteBox, &QComboBox::activated, this,
            [this](int index) { selectRemote(m_remoteBox->itemText(index)); });
    mountRow->addWidget(m_remoteBox);
    m_remotePathEdit = lineEdit(QStringLiteral("remotePathEdit"), l10n.path());
    mountRow->addWidget(m_remotePathEdit, 1);
    auto* remoteBrowse = mountview::textButton(l10n.browse(), QStringLiteral("remoteBrowseButton"));
    // showBrowseFolderDialog() compares this text with "Mount"; any other text means the target
    // field.
    connect(remoteBrowse, &QPushButton::clicked, this,
            [this] { showBrowseFolderDialog(QStringLiteral("Mount")); });
    mountRow->addWidget(remoteBrowse);
    column->addLayout(mountRow);

    // Target row.
    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(rowLabel(l10n.target()));
    m_targetPathEdit = lineEdit(QStringLiteral("targetPathEdit"), l10n.path());
    m_targetBrowse = mountview::textButton(l10n.browse(), QStringLiteral("targetBrowseButton"));
    connect(m_targetBrowse, &QPushButton::clicked, this,
            [this] { showBrowseFolderDialog(QStringLiteral("Target")); });
    m_folderNameEdit = lineEdit(QStringLiteral("folderNameEdit"), l10n.mountFolderName());
    m_folderNameEdit->setMinimumWidth(wholeHintWidth(m_folderNameEdit)); // the whole hint shows
    m_folderNameMark = new QLabel;
    m_folderNameMark->setObjectName(QStringLiteral("folderNameMark"));
    m_folderNameMark->setWordWrap(true);
    connect(m_folderNameEdit, &QLineEdit::textChanged, this, [this] { refreshFolderNameMark(); });

    auto* nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(2);
    // The target box, the local-path check and the local-path row are created in this branch alone
    // and stay null on other hosts, which is why refreshTarget() and setMountToLocalPath() return
    // early there.
    if (m_windowsHost) {
        m_targetBox = new QComboBox;
        m_targetBox->setObjectName(QStringLiteral("targetBox"));
        m_targetBox->setMinimumWidth(120);
        connect(m_targetBox, &QComboBox::activated, this,
                [this](int index) { m_selectedTarget = m_targetBox->itemText(index); });
        targetRow->addWidget(m_targetBox);
        targetRow->addStretch(1);
        m_localPathCheck = checkBox(QStringLiteral("localPathCheck"), l10n.mountLocalPath(), false);
        m_localPathCheck->setToolTip(l10n.mountLocalPath());
        connect(m_localPathCheck, &QCheckBox::toggled, this, [this](bool on) { setMountToLocalPath(on); });
        targetRow->addWidget(m_localPathCheck);
        column->addLayout(targetRow);
        // Local-path mode: the folder below the drive root and the new folder's name.
        m_localPathRow = new QWidget;
        auto* localRow = new QHBoxLayout(m_localPathRow);
        localRow->setContentsMargins(0, 0, 0, 0);
        localRow->addWidget(rowLabel(l10n.path()), 0, Qt::AlignTop);
        localRow->addWidget(m_targetPathEdit, 1, Qt::AlignTop);
        localRow->addWidget(m_targetBrowse, 0, Qt::AlignTop);
        nameColumn->addWidget(m_folderNameEdit);
        nameColumn->addWidget(m_folderNameMark);
        localRow->addLayout(nameColumn, 1);
        column->addWidget(m_localPathRow);
    } else {
        // The path comes from preset() or the folder picker here; the user types the folder name
        // alone.
        m_targetPathEdit->setReadOnly(true);
        targetRow->addWidget(m_targetPathEdit, 1);
        targetRow->addWidget(m_targetBrowse);
        column->addLayout(targetRow);
        auto* nameRow = new QHBoxLayout;
        auto* nameLabel = rowLabel(l10n.mountFolderName());
        // Gives the label the height of the field beside it, so that it stays level with the field
        // when the mark below makes the row taller.
        nameLabel->setFixedHeight(m_folderNameEdit->sizeHint().height());
        nameRow->addWidget(nameLabel, 0, Qt::AlignTop);
        nameColumn->addWidget(m_folderNameEdit);
        nameColumn->addWidget(m_folderNameMark);
        nameRow->addLayout(nameColumn, 1);
        column->addLayout(nameRow);
    }

    // Advanced options.
    m_advancedToggle = mountview::textButton(l10n.showAdvancedOptions(), QStringLiteral("advancedToggle"));
    connect(m_advancedToggle, &QPushButton::clicked, this, [this] { setShowAdvanced(!m_showAdvanced); });
    column->addWidget(m_advancedToggle, 0, Qt::AlignLeft);
    m_advancedBlock = new QWidget;
    m_advancedBlock->setObjectName(QStringLiteral("advancedBlock"));
    // The block is built in full even while hidden: preset() looks up its permission fields, and
    // refreshTarget() switches its check box.
    buildAdvanced(m_advancedBlock);
    m_advancedBlock->setVisible(false);
    column->addWidget(m_advancedBlock);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    scroll->setFixedWidth(kContentWidth);
    scroll->setMinimumHeight(kMinContentHeight);
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget() turns the body's background filling on, so this has to come after it for the
    // dialog's panel to show through.
    body->setAutoFillBackground(false);
    frame()->contentArea()->layout()->addWidget(new CustomContainerInDlg(scroll, kContentWidth));

    auto* cancel = mountview::textButton(l10n.cancel(), QStringLiteral("cancelButton"));
    m_mountButton = mountview::textButton(l10n.mount(), QStringLiteral("mountButton"));
    markDefaultButton(m_mountButton);
    markCancelButton(cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_mountButton, &QPushButton::clicked, this, [this] { mountRemote(); });
    auto* actions = new QWidget;
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 8, 0, 0);
    actionRow->addStretch(1);
    actionRow->addWidget(cancel);
    actionRow->addWidget(m_mountButton);
    frame()->contentArea()->layout()->addWidget(actions);

    // Comes after the whole screen is built, because it touches the target widgets and also the
    // check box in the advanced block.
    refreshTarget();
    refreshFolderNameMark();
    applyTheme();
    // The colours are written into the labels' palettes and do not follow the theme by themselves,
    // so they are worked out again when it changes.
    components::watchTheme(this, [this] { applyTheme(); });
}

void MountDialog::applyTheme()
{
    const AppTheme& theme = currentAppTheme();
    // Changes the text colour alone and keeps the rest of the label's palette; a label that was
    // not created is skipped.
    auto paint = [](QLabel* label, const QColor& color) {
        if (!label)
            return;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    };
    // Texts on the dialog's panel: the theme's colours, or the nearest shade that can be read there.
    const QColor panel = components::panelColor();
    paint(m_folderNameMark, legibleOn(theme.colors.error, panel, 4.5));
    QColor hint = theme.inputHintColor;
    // The hint colour may be translucent, so it is first mixed with the panel into the opaque
    // colour the eye would see, and legibility is judged on that. With an alpha of 0.5, a red of
    // 0.2 over a panel red of 0.8 gives 0.1 + 0.4 = 0.5. setRgbF() without a fourth value also
    // makes the result opaque.
    hint.setRgbF(hint.redF() * hint.alphaF() + panel.redF() * (1 - hint.alphaF()),
                 hint.greenF() * hint.alphaF() + panel.greenF() * (1 - hint.alphaF()),
                 hint.blueF() * hint.alphaF() + panel.blueF() * (1 - hint.alphaF()));
    for (QLabel* hintLabel : {m_sizeHint, m_ageHint, m_dirCacheHint})
        paint(hintLabel, legibleOn(hint, panel, 4.5));
}

// Each field writes into `m_mountOptions` or `m_allowNonEmpty` as it changes, so buildRequest()
// needs no access to these widgets. The handlers keep pointers to text controllers inside
// `m_mountOptions`, a member that lives as long as the dialog.
void MountDialog::buildAdvanced(QWidget* block)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    MountOption& mount = m_mountOptions.mount;
    VFSOption& vfs = m_mountOptions.vfs;
    auto* grid = new QGridLayout(block);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setColumnStretch(1, 1);
    int row = 0;
    auto bindText = [this](QLineEdit* edit, TextEditingController* controller) {
        // Filled before connecting, so the first text neither writes back nor calls refreshHints()
        // while the hint labels do not exist yet.
        edit->setText(controller->text);
        connect(edit, &QLineEdit::textChanged, this, [this, controller](const QString& text) {
            controller->text = text;
            refreshHints();
        });
    };

    auto* volume = lineEdit(QStringLiteral("volumeNameEdit"));
    bindText(volume, &mount.volumeNameController);
    grid->addWidget(rowLabel(l10n.volumeName()), row, 0);
    // The label takes `row` and the field takes `row++`, so both land in the same grid row; the
    // field has to be added second. The rows below follow the same pattern.
    grid->addWidget(volume, row++, 1);

    // An engine that names no mount types gets no row for them, and the selected type stays as the
    // options gave it.
    if (!m_mountOptions.mountTypes.isEmpty()) {
        auto* types = new QComboBox;
        types->setObjectName(QStringLiteral("mountTypeBox"));
        types->addItems(m_mountOptions.mountTypes);
        types->setCurrentText(m_mountOptions.selectedMountType);
        connect(types, &QComboBox::currentTextChanged, this,
                [this](const QString& text) { m_mountOptions.selectedMountType = text; });
        grid->addWidget(rowLabel(l10n.mountType()), row, 0);
        grid->addWidget(types, row++, 1, Qt::AlignLeft);
    }

    auto* checks = new QHBoxLayout;
    // A network drive is a Windows notion: other hosts mount a folder.
    if (m_windowsHost) {
        auto* network = checkBox(QStringLiteral("networkModeCheck"), l10n.networkDrive(), mount.networkMode);
        connect(network, &QCheckBox::toggled, this,
                [this](bool on) { m_mountOptions.mount.networkMode = on; });
        checks->addWidget(network);
    }
    auto* readOnly = checkBox(QStringLiteral("readOnlyCheck"), l10n.readOnly(), vfs.readOnly);
    connect(readOnly, &QCheckBox::toggled, this, [this](bool on) { m_mountOptions.vfs.readOnly = on; });
    checks->addWidget(readOnly);
    checks->addStretch(1);
    grid->addLayout(checks, row++, 1);

    auto* allowOther = checkBox(QStringLiteral("allowOtherCheck"), l10n.allowOther(), mount.allowOther);
    connect(allowOther, &QCheckBox::toggled, this, [this](bool on) { m_mountOptions.mount.allowOther = on; });
    grid->addWidget(allowOther, row++, 1);

    // Starts unticked and is kept apart from `m_mountOptions`, in `m_allowNonEmpty`;
    // refreshTarget() greys the box out when the target is a drive letter.
    m_allowNonEmptyCheck = checkBox(QStringLiteral("allowNonEmptyCheck"), l10n.allowNonEmptyMount(), false);
    connect(m_allowNonEmptyCheck, &QCheckBox::toggled, this, [this](bool on) { m_allowNonEmpty = on; });
    grid->addWidget(m_allowNonEmptyCheck, row++, 1);

    auto* cacheMode = new QComboBox;
    cacheMode->setObjectName(QStringLiteral("cacheModeBox"));
    cacheMode->addItems(m_mountOptions.cacheModes);
    cacheMode->setCurrentText(m_mountOptions.selectedCacheMode);
    connect(cacheMode, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { m_mountOptions.selectedCacheMode = text; });
    grid->addWidget(rowLabel(l10n.cacheMode()), row, 0);
    grid->addWidget(cacheMode, row++, 1, Qt::AlignLeft);

    // The duration fields show and take durations ("1h", "5m30s"); the options keep the
    // nanoseconds the engine counts in, or the typed text when it is no duration.
    auto bindDuration = [this](QLineEdit* edit, TextEditingController* controller) {
        // A stored text that is no whole number is shown as it is, instead of being turned into a
        // duration.
        const std::optional<qint64> stored = mountform::parseWholeNumber(controller->text);
        edit->setText(stored ? mountform::formatDuration(*stored) : controller->text);
        connect(edit, &QLineEdit::textChanged, this, [this, controller](const QString& text) {
            // Typing "5m30s" shows that text in the field but stores 330000000000, which is 330
            // seconds in nanoseconds.
            const std::optional<qint64> nanoseconds = mountform::parseDuration(text);
            // Text that cannot be read as a duration is kept rather than replaced by the last good
            // value, so that buildRequest() judges what the user really sees in the field.
            controller->text = nanoseconds ? QString::number(*nanoseconds) : text;
            refreshHints();
        });
    };
    // Adds a label, a field and a hint line below the field as one grid row. `hint` points at the
    // member that receives the new label, so refreshHints() can fill it later; `duration` chooses
    // which binding the field gets.
    auto numberRow = [&](const QString& label, const QString& name, TextEditingController* controller,
                         QLabel** hint, bool duration = false) {
        auto* edit = lineEdit(name);
        if (duration)
            bindDuration(edit, controller);
        else
            bindText(edit, controller);
        *hint = new QLabel;
        (*hint)->setObjectName(name + QStringLiteral("Hint"));
        (*hint)->setWordWrap(true);
        auto* cell = new QVBoxLayout;
        cell->setSpacing(2);
        cell->addWidget(edit);
        cell->addWidget(*hint);
        grid->addWidget(rowLabel(label), row, 0, Qt::AlignTop);
        grid->addLayout(cell, row++, 1);
    };
    numberRow(l10n.cacheMaxSize(), QStringLiteral("cacheMaxSizeEdit"), &vfs.cacheMaxSizeController,
              &m_sizeHint);
    numberRow(l10n.cacheMaxAge(), QStringLiteral("cacheMaxAgeEdit"), &vfs.cacheMaxAgeController, &m_ageHint,
              true);
    numberRow(l10n.dirCacheTime(), QStringLiteral("dirCacheTimeEdit"), &vfs.dirCacheTimeController,
              &m_dirCacheHint, true);

    // Permission fields exist on hosts that are not Windows; directory and file permissions share
    // one row, the second label standing between the two fields.
    if (!m_windowsHost) {
        auto* perms = new QHBoxLayout;
        auto* dirPerms = lineEdit(QStringLiteral("dirPermsEdit"));
        auto* filePerms = lineEdit(QStringLiteral("filePermsEdit"));
        bindText(dirPerms, &vfs.dirPermsController);
        bindText(filePerms, &vfs.filePermsController);
        perms->addWidget(dirPerms);
        perms->addWidget(rowLabel(l10n.filePermissions()));
        perms->addWidget(filePerms);
        grid->addWidget(rowLabel(l10n.dirPermissions()), row, 0);
        grid->addLayout(perms, row++, 1);
    }
    // The first moment at which all three hint labels exist, so the hints get their initial text
    // here.
    refreshHints();
}

QString MountDialog::remotePath() const
{
    return m_remotePathEdit->text();
}
QString MountDialog::targetPath() const
{
    return m_targetPathEdit->text();
}
QString MountDialog::folderName() const
{
    return m_folderNameEdit->text();
}

// Describes the size the options hold, with its figure in megabytes in brackets. A text of exactly
// "-1" gets the description without a figure.
QString MountDialog::sizeHintText() const
{
    const QString text = m_mountOptions.vfs.cacheMaxSizeController.text;
    QString hint =
        QStringLiteral("*") + AppLocalizations::current().cacheMaxSizeDescription() + QLatin1Char(' ');
    if (text != QLatin1String("-1"))
        hint += QLatin1Char('(') + mountform::formatBytesToMegabytes(text) + QLatin1Char(')');
    return hint;
}

// Expects the text the options keep, which is nanoseconds, and not the duration shown in the
// field: 3600000000000 stands for 60 minutes.
QString MountDialog::timeHintText(const QString& text) const
{
    const AppLocalizations& l10n = AppLocalizations::current();
    return QStringLiteral("*") + l10n.durationFieldDescription() + QStringLiteral(" (") +
           mountform::formatNanosecondsToMinutes(text) + QLatin1Char(' ') + l10n.minutes() + QLatin1Char(')');
}

void MountDialog::refreshHints()
{
    // Tests the first of the three labels for all of them. This holds because buildAdvanced()
    // creates them in one go, and no bound field changes its text in between.
    if (!m_sizeHint)
        return;
    m_sizeHint->setText(sizeHintText());
    m_ageHint->setText(timeHintText(m_mountOptions.vfs.cacheMaxAgeController.text));
    m_dirCacheHint->setText(timeHintText(m_mountOptions.vfs.dirCacheTimeController.text));
}

// Shows under the field what buildRequest() would refuse on pressing the mount button: an empty
// name and an invalid one get different texts, as they do there.
void MountDialog::refreshFolderNameMark()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    const QString name = m_folderNameEdit->text();
    if (name.isEmpty())
        m_folderNameMark->setText(l10n.thisFieldIsRequired());
    else if (!mountform::isValidMountFolderName(name))
        m_folderNameMark->setText(l10n.invalidMountFolderName());
    else
        m_folderNameMark->clear();
    // Hidden when there is nothing to say, so that an empty line takes no room below the field.
    m_folderNameMark->setVisible(!m_folderNameMark->text().isEmpty());
}

// Brings the target widgets in line with `m_mountToLocalPath`, `m_selectedTarget` and the two
// lists. It has to be called after a change to any of them.
void MountDialog::refreshTarget()
{
    const bool folderMount = !m_windowsHost || m_mountToLocalPath;
    if (m_allowNonEmptyCheck)
        m_allowNonEmptyCheck->setEnabled(folderMount);
    if (!m_windowsHost)
        return;
    // The box shows drive roots such as "C:/" in local-path mode and drive letters otherwise, so a
    // choice made in one mode is as a rule no entry of the other.
    const QStringList& entries = m_mountToLocalPath ? m_localDriveRoots : m_driveLetters;
    // A choice that is no longer listed, after a mode change or a drive search, moves to the first
    // entry, or to none if the list is empty. No choice stays no choice: nothing is picked for the
    // user here.
    if (m_selectedTarget && !entries.contains(*m_selectedTarget))
        m_selectedTarget = entries.isEmpty() ? std::nullopt : std::optional<QString>(entries.first());
    {
        const QSignalBlocker blocker(m_targetBox);
        m_targetBox->clear();
        m_targetBox->addItems(entries);
        // The box was emptied above, so the choice is put back by its position; -1 leaves the box
        // blank.
        m_targetBox->setCurrentIndex(m_selectedTarget ? entries.indexOf(*m_selectedTarget) : -1);
    }
    m_localPathRow->setVisible(m_mountToLocalPath);
}

// Accepts three forms: a name that starts with "/", a single letter with a colon and perhaps a
// slash, and an entry of the known local paths. "C:" and "c:/" match the expression, "C:/data"
// does not.
bool MountDialog::isLocalRoot(const QString& name)
{
    static const QRegularExpression driveRoot(QStringLiteral("^[A-Za-z]:/?$"));
    return name.startsWith(QLatin1Char('/')) || driveRoot.match(name).hasMatch() ||
           SyncItemsInfo::instance().localPaths.contains(name);
}

// Reads the remotes again and refills the box around the current choice. A chosen remote that has
// gone is dropped, which makes buildRequest() ask for a new one; the path field is not touched.
void MountDialog::refreshRemoteChoices()
{
    m_remoteNames.clear();
    m_remoteItems.clear();
    for (const RemoteItem& item : fetchRemoteListProvider().remoteItems()) {
        m_remoteNames << item.currentRemoteName;
        m_remoteItems << item;
    }
    // A local root chosen from the panel is no remote and stays.
    if (m_selectedRemote && !m_remoteNames.contains(*m_selectedRemote) && !isLocalRoot(*m_selectedRemote))
        m_selectedRemote.reset();
    const QSignalBlocker blocker(m_remoteBox);
    m_remoteBox->clear();
    const QColor mark = currentAppTheme().inputHintColor;
    // A chosen local root is not among the remotes, so it is added for display alone and
    // `m_remoteNames` stays a list of remotes.
    QStringList shown = m_remoteNames;
    if (m_selectedRemote && !shown.contains(*m_selectedRemote))
        shown << *m_selectedRemote;
    for (const QString& name : std::as_const(shown))
        m_remoteBox->addItem(QIcon(mountview::remoteIcon(name, m_remoteItems, kIconSize, mark)), name);
    m_remoteBox->setCurrentIndex(m_selectedRemote ? m_remoteBox->findText(*m_selectedRemote) : -1);
}

void MountDialog::selectRemote(const QString& name)
{
    // The remote and its root; the folder name is the user's to type.
    m_selectedRemote = name;
    {
        const QSignalBlocker blocker(m_remoteBox);
        m_remoteBox->setCurrentIndex(m_remoteBox->findText(name));
    }
    // The old path belonged to the remote chosen before and may not exist on this one.
    m_remotePathEdit->setText(QStringLiteral("/"));
}

// Reached from the check box and open to other callers too, so it sets the check box itself.
void MountDialog::setMountToLocalPath(bool on)
{
    if (!m_windowsHost)
        return;
    m_mountToLocalPath = on;
    {
        // Without the blocker, setChecked() would emit `toggled` and call this method again from
        // within.
        const QSignalBlocker blocker(m_localPathCheck);
        m_localPathCheck->setChecked(on);
    }
    if (on) {
        // Starts from the local panel's place as it was when the dialog opened. If that name is no
        // known drive root, refreshTarget() replaces it by the first root; if it is empty, no
        // target is chosen and buildRequest() asks for one.
        m_selectedTarget = m_localSyncInfo.remoteName.isEmpty()
                               ? std::nullopt
                               : std::optional<QString>(m_localSyncInfo.remoteName);
        m_targetPathEdit->setText(QStringLiteral("/") + m_localSyncInfo.path);
    }
    // On switching off, this also turns the drive root left in `m_selectedTarget` into the first
    // drive letter.
    refreshTarget();
}

void MountDialog::setShowAdvanced(bool shown)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    m_showAdvanced = shown;
    // Comes before the height is taken below, since a hidden widget does not count in the layout's
    // size hint. Content of 420 then gives a minimum of 420, and content of 900 gives 560.
    m_advancedBlock->setVisible(shown);
    m_advancedToggle->setText(shown ? l10n.hideAdvancedOptions() : l10n.showAdvancedOptions());
    // As tall as the content, within what a window leaves; it scrolls beyond that.
    m_scroll->setMinimumHeight(
        qBound(kMinContentHeight, m_scroll->widget()->sizeHint().height(), kMaxContentHeight));
}

// ---- Opening --------------------------------------------------------------------------------------

QCoro::Task<void> MountDialog::searchLocalDrives()
{
    // The dialog can be closed and deleted while the drives are being read. After the wait no
    // member may be touched until this pointer has been tested.
    QPointer<MountDialog> self(this);
    const QList<WindowsDrive> drives = co_await m_host.drives(m_embedded);
    if (!self)
        co_return;
    m_localDriveRoots.clear();
    for (const WindowsDrive& drive : drives) {
        QString letter = drive.driveLetter;
        // The host may name a drive with or without the colon: "C" and "C:" both end up as the
        // root "C:/".
        if (!letter.endsWith(QLatin1Char(':')))
            letter += QLatin1Char(':');
        m_localDriveRoots << letter + QLatin1Char('/');
    }
    // Takes the letters of the drives found out of the choice, so that a new mount is not offered
    // a letter in use.
    m_driveLetters = mountform::withoutUsedLetters(m_driveLetters, drives);
    m_drivesLoaded = true;
    // May come before or after preset(). If preset() already chose a letter that has now been
    // removed, the choice moves to the first one left.
    refreshTarget();
}

// Fills the fields from the panel the dialog was opened for. A panel index outside the list gives
// an empty entry, so no remote is chosen. It runs once the dialog is open, and ends with the
// driver check so that its alert appears over filled fields.
void MountDialog::preset()
{
    const SyncInfo info = (m_panelIndex >= 0 && m_panelIndex < SyncItemsInfo::instance().syncInfos.size())
                              ? SyncItemsInfo::instance().syncInfos.at(m_panelIndex)
                              : SyncInfo{};
    const QString remote = deleteColonInString(info.remoteName);
    // A panel may still show a remote that was deleted since: once the list is known, only
    // its remotes and local roots are offered.
    // (The list read again at the opening may still be on its way: the one read before holds.)
    const RemoteListState listState = fetchRemoteListProvider().remoteListState();
    // The list counts as known after a successful read, and also while it is being read again if
    // it was known at the opening.
    const bool listKnown = fetchRemoteListProvider().loadedOnce() &&
                           (listState == RemoteListState::success ||
                            (listState == RemoteListState::loading && m_listKnownAtOpen));
    // Before the list is known, a remote cannot be called deleted, so it is offered as the panel
    // shows it.
    const bool offered = m_remoteNames.contains(remote) || isLocalRoot(remote) || !listKnown;
    if (!info.remoteName.isEmpty() && offered) {
        m_selectedRemote = remote;
        const QSignalBlocker blocker(m_remoteBox);
        m_remoteBox->setCurrentIndex(m_remoteBox->findText(remote));
        // A local root, or a remote taken over before the list was known, has no entry yet. It is
        // appended, so the last index is the one to select.
        if (m_remoteBox->currentIndex() < 0) {
            m_remoteBox->addItem(QIcon(mountview::remoteIcon(remote, m_remoteItems, kIconSize,
                                                             currentAppTheme().inputHintColor)),
                                 remote);
            m_remoteBox->setCurrentIndex(m_remoteBox->count() - 1);
        }
    }
    m_remotePathEdit->setText(addLeadingSlash(info.path));
    if (m_windowsHost) {
        // With no letter available the target stays empty, which buildRequest() treats as "Auto:".
        m_selectedTarget =
            m_driveLetters.isEmpty() ? std::nullopt : std::optional<QString>(m_driveLetters.first());
        refreshTarget();
    } else {
        if (m_macHost) {
            // A folder below the user's folder is made for the mount; the remote's name is a
            // fitting one (a local root such as "/" is not a folder name).
            if (offered && mountform::isValidMountFolderName(remote))
                m_folderNameEdit->setText(remote);
            // Has no leading slash, unlike the Linux default; buildRequest() adds it to the joined
            // path. For an engine that is not embedded the user's folder is not known and the
            // field stays empty.
            m_targetPathEdit->setText(m_embedded ? QStringLiteral("Users/") + mountform::currentUsername()
                                                 : QString());
            // The literals are octal but are written out in decimal: 0777 becomes "511" and 0666
            // becomes "438".
            m_mountOptions.vfs.dirPermsController.text = QString::number(0777);
            m_mountOptions.vfs.filePermsController.text = QString::number(0666);
            // The fields were filled when the screen was built, before these values were set, so
            // they are updated here; their handlers write the same text back into the options.
            if (auto* dirPerms = findChild<QLineEdit*>(QStringLiteral("dirPermsEdit")))
                dirPerms->setText(m_mountOptions.vfs.dirPermsController.text);
            if (auto* filePerms = findChild<QLineEdit*>(QStringLiteral("filePermsEdit")))
                filePerms->setText(m_mountOptions.vfs.filePermsController.text);
        } else if (m_linuxHost) {
            m_targetPathEdit->setText(writableDefaultFolder(m_embedded));
        }
    }
    checkMountDriver();
    m_presetDone = true;
}

// Warns when the driver a mount needs is missing, or when that cannot be found out. It informs and
// blocks nothing: the dialog stays usable after the alert.
void MountDialog::checkMountDriver()
{
    // Stays false for an engine that is not embedded, since this program cannot look at that host;
    // the user then gets the milder warning instead of an error.
    bool present = false;
    if (m_embedded) {
        QString error;
        if (m_windowsHost) {
            present = m_host.isWinFspInstalled(&error);
            // A check that failed counts as "not installed" for the user; its reason goes to the
            // log alone.
            if (!present && !error.isEmpty())
                appLogDebug(QStringLiteral("Error checking WinFSP installation: ") + error);
        } else if (m_macHost) {
            present = m_host.isMacFuseInstalled(&error);
            if (!present && !error.isEmpty())
                appLogDebug(QStringLiteral("Error checking macfuse installation: ") + error);
        } else {
            present = m_linuxHost;
        }
    }
    // If the dialog was closed before the timer ran, no alert is opened for it.
    if (present || !isVisible())
        return;
    UsageDataCollector::instance().logEvent(QStringLiteral("show_mount_driver_not_installed"));
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* message = new QLabel;
    message->setWordWrap(true);
    message->setMaximumWidth(560);
    QList<QWidget*> buttons;
    QString title;
    if (m_embedded) {
        title = l10n.error();
        message->setText(m_windowsHost ? l10n.winFSPNotInstalled() : l10n.macFUSENotInstalled());
        auto* download =
            mountview::textButton(l10n.goToDownloadPage(), QStringLiteral("downloadDriverButton"));
        const bool windows = m_windowsHost;
        connect(download, &QPushButton::clicked, this, [this, windows] {
            UsageDataCollector::instance().logEvent(QStringLiteral("click_download_mount_driver"));
            m_host.openInBrowser(
                QString::fromLatin1(windows ? platform::kWinFspDownloadUrl : platform::kFuseTDownloadUrl));
        });
        buttons << download;
    } else {
        title = l10n.warning();
        message->setText(l10n.cannotCheckIfSoftwareForMountingIsInstalled());
    }
    auto* ok = mountview::textButton(l10n.ok(), QStringLiteral("driverOkButton"));
    markDefaultButton(ok);
    buttons << ok;
    auto* dialog = new CustomDialog(title, message, buttons, CustomDialogFrame::kDefaultContentSpacing, this);
    dialog->setObjectName(QStringLiteral("mountDriverAlert"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    m_driverAlert = dialog;
    dialog->open();
}

// ---- Browse and mount -----------------------------------------------------------------------------

void MountDialog::showBrowseFolderDialog(const QString& field)
{
    const bool mountField = field == QLatin1String("Mount");
    // The picker needs a place to start listing from: the chosen remote for the mount field, the
    // chosen drive on Windows, and the root folder on other hosts.
    std::optional<QString> root;
    if (mountField)
        root = m_selectedRemote;
    else if (m_windowsHost)
        root = m_selectedTarget;
    else
        root = QStringLiteral("/");
    // With no remote or target chosen there is nothing to list, and the button has no effect.
    if (!root || root->isEmpty())
        return;
    QString start = mountField ? remotePath() : targetPath();
    auto* picker = new BrowseFolderSelectDialog(*root, start, this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // The picker gives a path without a leading slash, while the fields hold one: "docs/2024" is
    // shown as "/docs/2024".
    connect(picker, &BrowseFolderSelectDialog::folderChosen, this, [this, mountField](const QString& path) {
        (mountField ? m_remotePathEdit : m_targetPathEdit)->setText(addLeadingSlash(path));
    });
    picker->open();
    // Emitted after open(), so a listener receives a picker that is already on screen.
    emit browseDialogOpened(picker);
}

// Uses the same texts as the row labels, so that an alert names a field as the user sees it.
QString MountDialog::fieldLabel(MountNumberField field) const
{
    const AppLocalizations& l10n = AppLocalizations::current();
    switch (field) {
    case MountNumberField::cacheMaxSize:
        return l10n.cacheMaxSize();
    case MountNumberField::cacheMaxAge:
        return l10n.cacheMaxAge();
    case MountNumberField::dirCacheTime:
        return l10n.dirCacheTime();
    case MountNumberField::dirPerms:
        return l10n.dirPermissions();
    case MountNumberField::filePerms:
        return l10n.filePermissions();
    }
    // Reached for a value outside the enumeration. There is no default branch above, which lets a
    // compiler warn when a new field is not handled.
    return {};
}

// Opens over this dialog and remembers the alert in `m_mountAlert`, where the latest one replaces
// the one before.
CustomDialog* MountDialog::alert(const QString& title, const QString& text)
{
    m_mountAlert = showAlertDialog(AppLocalizations::current().ok(), text, this, title);
    return m_mountAlert;
}

// Checks the input in the order remote, folder name, options, target, and stops at the first
// problem, so one press of the button shows one alert at most. An empty result means the user has
// already been answered and the caller has nothing to add.
std::optional<MountRequest> MountDialog::buildRequest()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    if (!m_selectedRemote) {
        alert(l10n.remoteSelRequired(), l10n.remoteSelRequiredDescription());
        return std::nullopt;
    }
    // The same condition as in refreshTarget(): a drive letter needs no folder name, so the hidden
    // name field is not checked then.
    const bool folderMount = !m_windowsHost || m_mountToLocalPath;
    const QString name = folderName();
    if (folderMount && !mountform::isValidMountFolderName(name)) {
        alert(l10n.mount(), name.isEmpty() ? l10n.thisFieldIsRequired() : l10n.invalidMountFolderName());
        return std::nullopt;
    }
    // Receives the field that could not be read; it has a meaning only if no options come back.
    MountNumberField bad{};
    auto options = mountform::buildMountOptions(m_mountOptions, m_windowsHost, m_allowNonEmpty, &bad);
    if (!options) {
        // The two time fields are typed as durations and the others as whole numbers, so the alert
        // asks for the matching form.
        const bool duration = bad == MountNumberField::cacheMaxAge || bad == MountNumberField::dirCacheTime;
        alert(l10n.mount(),
              duration ? l10n.durationRequired(fieldLabel(bad)) : l10n.wholeNumberRequired(fieldLabel(bad)));
        return std::nullopt;
    }

    MountRequest request;
    // The folder the explorer and the picker show under that path, as a job names it: on a remote
    // the path is below the remote's root, not the server's absolute path.
    request.fs = jobFsString(*m_selectedRemote, remotePath());
    request.mountType = m_mountOptions.selectedMountType;
    request.mountOpt = options->first;
    request.vfsOpt = options->second;
    request.allowNonEmpty = m_allowNonEmpty;
    if (m_windowsHost && m_mountToLocalPath) {
        if (!m_selectedTarget) {
            alert(l10n.mount(), l10n.thisFieldIsRequired());
            return std::nullopt;
        }
        request.mountPoint = mountform::joinDrivePath(*m_selectedTarget, targetPath(), name);
        request.onFolder = true;
        request.folderRoot = *m_selectedTarget;
        // Cuts the drive root off the front: with "D:/" chosen, a mount point of "D:/media/music"
        // leaves "media/music". This counts on the mount point starting with the target exactly as
        // chosen.
        request.folderPath = request.mountPoint.mid(m_selectedTarget->size());
    } else if (m_windowsHost) {
        QString letter = m_selectedTarget.value_or(QStringLiteral("Auto:"));
        if (letter == QLatin1String("Auto:")) {
            // Chooses from the letters still offered, which lack the used ones once
            // searchLocalDrives() has finished.
            const std::optional<QString> free = mountform::autoDriveLetter(m_driveLetters);
            if (!free) {
                reject(); // no letter is free
                return std::nullopt;
            }
            letter = *free;
        }
        request.mountPoint = letter;
    } else {
        // Preset and picked paths differ in their leading slash, so it is settled once, on the
        // joined path.
        const QString joined = mountform::joinPathParts(targetPath(), name);
        request.mountPoint = addLeadingSlash(joined);
        request.onFolder = true;
        request.createFolder = true;
        request.folderRoot = QStringLiteral("/");
        // The root is "/" here, so the folder path is the mount point without its first character:
        // "/tmp/music" gives "tmp/music".
        request.folderPath = request.mountPoint.mid(1);
    }
    return request;
}

// Runs one mount from the button press to the message about its outcome. The mount goes on if the
// dialog is closed meanwhile, so each use of a member after the wait is tied to `self`.
QCoro::Task<void> MountDialog::mountRemote()
{
    // Turns away a second call during the wait, also one that does not come through the disabled
    // button.
    if (m_mounting)
        co_return;
    std::optional<MountRequest> request = buildRequest();
    if (!request)
        co_return;
    QPointer<MountDialog> self(this);
    // Set after the request was built, so that a refused input leaves the dialog ready for another
    // try.
    m_mounting = true;
    m_mountButton->setEnabled(false);
    const QString mountPoint = request->mountPoint;
    // Passes the global view reference rather than one to this dialog, which may be gone before
    // the mount has finished.
    const MountOutcome outcome = co_await MountController::instance().mount(*request, ViewRef::global());
    // Fetched after the wait, so the message is in the language that is current by then.
    const AppLocalizations& l10n = AppLocalizations::current();
    if (self) {
        m_mounting = false;
        m_mountButton->setEnabled(true);
    }
    switch (outcome) {
    case MountOutcome::mounted:
        // Closing deletes the dialog later, from the event loop, and not within this call. The
        // success message needs another parent all the same, as this dialog is going away.
        if (self)
            done(QDialog::Accepted);
        showAlertDialog(l10n.ok(), l10n.mountSuccess(), scaffoldContext(), l10n.mount());
        break;
    case MountOutcome::targetNotEmpty:
        // The dialog stays open so that the user can choose another folder or allow one that is
        // not empty. Once it is closed, this outcome is not reported.
        if (self)
            alert(l10n.mount(), l10n.mountTargetNotEmpty(mountPoint));
        break;
    case MountOutcome::failed:
        // A failure is reported even if the dialog is gone; the alert is remembered in the member
        // when the dialog still exists.
        if (self)
            m_mountAlert = showAlertDialog(l10n.ok(), l10n.failedMount(), scaffoldContext(), l10n.mount());
        else
            showAlertDialog(l10n.ok(), l10n.failedMount(), scaffoldContext(), l10n.mount());
        break;
    }
    // Comes last, after the closing or the alert, and is left out if the dialog no longer exists.
    if (self)
        emit mountFinished(outcome == MountOutcome::mounted);
}
