/*
 * Builds the settings window as a scrolling page of sections and ties its controls to a
 * SettingsController. While the constructor assembles the page, the builders create widgets and
 * leave closures in two lists: one writes texts in the current language, the other copies settings
 * state into controls. Running a whole list is how the dialog fills itself at first and how it
 * later answers a language change or the controller's changed signal. User actions go the other
 * way, from a control straight to an update call on the controller. Restarting the engine and
 * restoring the settings pass through a confirmation first.
 */
#include "view/settings/settings_dialog.h"

#include "controller/settings_controller.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"
#include "model/theme_color_scheme.h"
#include "util/usage_data_collector.h"
#include "view/components/component_support.h"
#include "view/components/custom_container_in_dlg.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/components/file_pick_dialogs.h"
#include "view/connection/connection_manager_dialog.h"
#include "view/dlg_util.h"
#include "view/log_dlg.h"
#include "view/settings/settings_rows.h"
#include "view/settings/settings_section.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The side of 24 pixels matches the icon size that buildInterface() sets on the colour list, so
// change both together.
QIcon colorSquare(const QColor& color)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// A circular arrow: the restore icon.
QIcon restoreIcon(const QColor& color)
{
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. 90 * 16
    // therefore starts at the top of the circle, at (20, 8), and 290 * 16 = 4640 sweeps 290
    // degrees, which leaves a gap of 70 degrees at the upper right.
    p.drawArc(QRectF(8, 8, 24, 24), 90 * 16, 290 * 16);
    QPolygonF head;
    head << QPointF(20, 2) << QPointF(20, 14) << QPointF(12, 8);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    p.drawPolygon(head);
    return QIcon(pixmap);
}

} // namespace

// The base class receives an empty widget, which the end of the body fills through child().
// `pickers` and `restart` are moved into members before the body runs, so the body must use
// m_pickers and m_restart; the parameters no longer hold anything usable.
SettingsDialog::SettingsDialog(SettingsController& settings, std::shared_ptr<FilePickDialogs> pickers,
                               RestartEngine restart, QWidget* parent)
    : DraggableDialog(new QWidget, kWidth, kHeight, parent), m_settings(settings),
      m_pickers(std::move(pickers)), m_restart(std::move(restart))
{
    setObjectName(QStringLiteral("settingsDialog"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);

    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(body);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(currentAppTheme().font(25, 600));
    // The label has no text yet. The closure supplies it in the retranslate() call at the end of
    // the constructor and again after each language change.
    m_retranslate.push_back([title] { title->setText(AppLocalizations::current().settings()); });
    titleRow->addWidget(title, 1);
    auto* close = new QToolButton(body);
    close->setObjectName(QStringLiteral("closeIconButton"));
    components::setCloseMark(close, 20);
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(titleRow);

    m_scroll = new QScrollArea(body);
    m_scroll->setObjectName(QStringLiteral("settingsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The page takes the width of the viewport, so its layouts wrap the sections to the dialog and
    // no horizontal bar is needed. The vertical bar is permanently shown, which keeps that width
    // the same whatever the height of the page.
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("settingsPage"));
    auto* sections = new QVBoxLayout(page);
    sections->setContentsMargins(4, 0, 16, 8);
    sections->setSpacing(20);
    // The builders return widgets without a parent. The layout is already installed on `page`, so
    // adding them makes `page` their owner. The order of these calls is the order on screen and
    // also the order in which closures enter both lists.
    sections->addWidget(buildGeneral());
    sections->addWidget(buildLocations());
    sections->addWidget(buildInterface());
    m_embedded = new EmbeddedRcloneSection(m_settings, m_pickers, m_restart, page);
    sections->addWidget(m_embedded);
    sections->addWidget(buildNetwork());
    sections->addWidget(buildEtc());
    sections->addWidget(buildRestore());
    // Takes up spare height, so the sections stay packed at the top instead of being spread out.
    sections->addStretch(1);
    m_scroll->setWidget(page);
    column->addWidget(m_scroll, 1);

    auto* container = new CustomContainerInDlg(body, kWidth, kHeight, QMargins(20, 16, 12, 16), child());
    auto* outer = new QVBoxLayout(child());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(container);
    child()->setFixedSize(kWidth, kHeight);

    // Both lists are complete only after the last builder has run. These first runs fill in the
    // texts and states that the builders left out; the connections below repeat them on later
    // changes and end with the dialog, their receiver.
    retranslate();
    redraw();
    connect(&m_settings, &NotifierBase::changed, this, &SettingsDialog::redraw);
    connect(&LocaleNotifier::instance(), &LocaleNotifier::languageChanged, this,
            &SettingsDialog::retranslate);
}

// The dialog is shown with open(), which does not block, and deletes itself when closed. A caller
// that keeps the returned pointer beyond that moment needs a QPointer.
SettingsDialog* SettingsDialog::show(QWidget* context)
{
    QWidget* host = context ? context : scaffoldContext();
    // The pickers are shared and can outlive the host window, so the lambda holds a QPointer and
    // yields null once the host is gone. The window is looked up at each call, not fixed here.
    auto pickers = std::make_shared<FileDialogPickers>(
        [host = QPointer<QWidget>(host)] { return host ? host->window() : nullptr; });
    auto* dialog = new SettingsDialog(settingsControllerProvider(), pickers, defaultRestartEngine(), host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// Takes a function instead of a string, because the text has to be fetched anew from the current
// language every time retranslate() runs.
QLabel* SettingsDialog::sectionTitle(QWidget* parent, std::function<QString()> text)
{
    QLabel* title = makeSectionTitle(parent);
    m_retranslate.push_back([title, text] { title->setText(text()); });
    return title;
}

// Makes a box whose value lives in the settings, not in the widget: `write` sends a toggle to the
// controller and `read` brings the state back during redraw(). The box starts without text and
// unticked, so it must be created before the constructor's first retranslate() and redraw(). Both
// closures keep the raw `box` pointer, which means the box has to live as long as the dialog can
// run its lists.
QCheckBox* SettingsDialog::checkBox(QWidget* parent, const QString& objectName, std::function<QString()> text,
                                    std::function<bool(const SettingsState&)> read,
                                    std::function<void(bool)> write)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(objectName);
    connect(box, &QCheckBox::toggled, this, [write](bool on) { write(on); });
    m_retranslate.push_back([box, text] { box->setText(components::plainButtonText(text())); });
    m_redraw.push_back([this, box, read] {
        // setChecked() emits toggled() whenever the value differs. Without the blocker, showing a
        // stored value would call `write` and send it to the controller as if the user had
        // clicked.
        const QSignalBlocker blocker(box);
        box->setChecked(read(m_settings.state()));
    });
    return box;
}

QWidget* SettingsDialog::buildGeneral()
{
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("generalSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(sectionTitle(section, [] { return AppLocalizations::current().general(); }));
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(section);
    m_retranslate.push_back([label] { label->setText(AppLocalizations::current().language()); });
    m_language = new QComboBox(section);
    m_language->setObjectName(QStringLiteral("languageList"));
    for (UILanguage language : kUILanguages)
        m_language->addItem(uiLanguageLabel(language)); // the same English names in every language
    // activated() fires only for a choice made by the user, unlike currentIndexChanged(). The
    // index maps straight into kUILanguages because the items were added in that list's order;
    // keep the two in step.
    connect(m_language, &QComboBox::activated, this,
            [this](int index) { m_settings.updateUILanguage(kUILanguages.value(index)); });
    m_redraw.push_back([this] {
        const QSignalBlocker blocker(m_language);
        // indexOf() gives -1 for a language that is not in the list, and the box then shows no
        // selection.
        m_language->setCurrentIndex(static_cast<int>(kUILanguages.indexOf(m_settings.state().uiLanguage)));
    });
    row->addWidget(label);
    row->addWidget(m_language);
    row->addStretch(1);
    column->addLayout(row);
    return section;
}

QWidget* SettingsDialog::buildLocations()
{
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("locationsSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(sectionTitle(section, [] { return AppLocalizations::current().locations(); }));
    const SettingsState& s = m_settings.state();
    // One entry per path setting. The member pointers name the label getter and the controller's
    // update method, so one loop can build every row and a further path needs just one more entry
    // here.
    struct Row
    {
        const char* objectName;
        QString (AppLocalizations::*label)() const;
        QString text;
        PickKind kind;
        void (SettingsController::*update)(const QString&);
    };
    const Row rows[] = {
        {"localRcloneLocationRow", &AppLocalizations::localRcloneLocation, s.localRcloneLocation,
         PickKind::file, &SettingsController::updateLocalRcloneLocation},
        {"localRcloneConfigLocationRow", &AppLocalizations::localRcloneConfigLocation,
         s.localRcloneConfigLocation, PickKind::file, &SettingsController::updateLocalRcloneConfigLocation},
        {"defaultDownloadFolderRow", &AppLocalizations::defaultDownloadFolder, s.defaultDownloadFolder,
         PickKind::folder, &SettingsController::updateDefaultDownloadFolder},
        {"defaultUploadFolderRow", &AppLocalizations::defaultUploadFolder, s.defaultUploadFolder,
         PickKind::folder, &SettingsController::updateDefaultUploadFolder},
    };
    for (const Row& r : rows) {
        // `update` and `label` are copied out of the entry because the closures outlive `rows`,
        // which ends with this function. Capturing `r` by reference would leave them dangling.
        auto update = r.update;
        auto* row = new LocationRow(
            QString(), r.text, r.kind, [this, update](const QString& v) { (m_settings.*update)(v); },
            m_pickers, section);
        row->setObjectName(QLatin1String(r.objectName));
        auto label = r.label;
        m_retranslate.push_back([row, label] {
            row->setLabel((AppLocalizations::current().*label)());
            row->setBrowseText(AppLocalizations::current().browse());
        });
        column->addWidget(row);
    }
    auto* restartRow = new QHBoxLayout;
    restartRow->addStretch(1);
    auto* restart = new CustomFilledButton(
        QString(),
        [this] {
            // Logged before the confirmation opens, so the event counts clicks on the button,
            // including those the user then cancels.
            UsageDataCollector::instance().logEvent(QStringLiteral("click_restart_rclone"));
            confirmRestartRcloneDialog(this, m_settings, m_restart);
        },
        section);
    restart->setObjectName(QStringLiteral("restartRcloneButton"));
    m_retranslate.push_back([restart] { restart->setText(AppLocalizations::current().restartRclone()); });
    restartRow->addWidget(restart);
    column->addLayout(restartRow);
    return section;
}

QWidget* SettingsDialog::buildInterface()
{
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("interfaceSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(sectionTitle(section, [] { return AppLocalizations::current().interface_(); }));
    // The lambdas below capture `c` by reference and run long after this function has returned.
    // That works because `c` is itself a reference: the capture binds to the controller, not to a
    // local variable. A local copy or pointer captured this way would dangle.
    SettingsController& c = m_settings;

    // Any mode other than dark shows as unticked. Starting from a mode that follows the desktop,
    // ticking the box gives dark and unticking it again gives light.
    column->addWidget(checkBox(
        section, QStringLiteral("darkModeBox"), [] { return AppLocalizations::current().darkMode(); },
        [](const SettingsState& s) { return s.themeMode == ThemeMode::dark; },
        // The dialog sets light or dark, never back to following the desktop.
        [&c](bool on) { c.updateThemeMode(on ? ThemeMode::dark : ThemeMode::light); }));

    auto* colorRow = new QHBoxLayout;
    auto* colorLabel = new QLabel(section);
    m_retranslate.push_back([colorLabel] { colorLabel->setText(AppLocalizations::current().themeColor()); });
    m_themeColor = new QComboBox(section);
    m_themeColor->setObjectName(QStringLiteral("themeColorList"));
    m_themeColor->setIconSize(QSize(24, 24));
    for (const NamedThemeColor& named : namedThemeColors()) {
        // fromRgba() keeps the alpha byte, which the plain QColor(QRgb) constructor ignores. The
        // redraw closure looks the theme colour up by its full rgba() value.
        const QColor color = QColor::fromRgba(named.color);
        m_themeColor->addItem(colorSquare(color), named.label);
        // count() - 1 is the item just added: after the third addItem() the count is 3 and the
        // colour goes to index 2. The role colours the name in the open list and is read back for
        // the closed box.
        m_themeColor->setItemData(m_themeColor->count() - 1, color, Qt::ForegroundRole);
    }
    connect(m_themeColor, &QComboBox::activated, this, [this](int index) {
        m_settings.updateThemeColor(QColor::fromRgba(namedThemeColors().value(index).color));
    });
    // The chosen name is written in its colour in the closed box too, as in the list.
    const auto showChosenColour = [this] {
        // With no item selected, currentData() is an invalid variant and converts to an invalid
        // colour. The style sheet is then cleared, so the colour of an earlier choice does not
        // linger.
        const QColor colour = m_themeColor->currentData(Qt::ForegroundRole).value<QColor>();
        m_themeColor->setStyleSheet(
            colour.isValid() ? QStringLiteral("QComboBox { color: %1; }").arg(colour.name()) : QString());
    };
    connect(m_themeColor, &QComboBox::currentIndexChanged, this, showChosenColour);
    m_redraw.push_back([this] {
        const QSignalBlocker blocker(m_themeColor);
        m_themeColor->setCurrentIndex(namedThemeColorIndex(m_settings.state().themeColor.rgba()));
    });
    // The blocker in the closure before this one also silences currentIndexChanged(), so the
    // closed box would keep its old colour after a redraw. This entry must come after the one that
    // sets the index, since it reads the current item.
    m_redraw.push_back(showChosenColour);
    colorRow->addWidget(colorLabel);
    colorRow->addWidget(m_themeColor);
    colorRow->addStretch(1);
    column->addLayout(colorRow);

    column->addWidget(checkBox(
        section, QStringLiteral("confirmDragAndDropBox"),
        [] { return AppLocalizations::current().settingsConfirmDragAndDrop(); },
        [](const SettingsState& s) { return s.confirmDragAndDrop; },
        [&c](bool on) { c.updateConfirmDragAndDrop(on); }));

    auto* jobsRow = new QHBoxLayout;
    auto* jobsLabel = new QLabel(section);
    m_retranslate.push_back([jobsLabel] { jobsLabel->setText(AppLocalizations::current().jobsViewItems()); });
    jobsRow->addWidget(jobsLabel);
    jobsRow->addWidget(checkBox(
        section, QStringLiteral("showDownloadJobsBox"), [] { return AppLocalizations::current().download(); },
        [](const SettingsState& s) { return s.showDownloadJobs; },
        [&c](bool on) { c.updateShowDownloadJobs(on); }));
    jobsRow->addWidget(checkBox(
        section, QStringLiteral("showUploadJobsBox"), [] { return AppLocalizations::current().upload(); },
        [](const SettingsState& s) { return s.showUploadJobs; },
        [&c](bool on) { c.updateShowUploadJobs(on); }));
    jobsRow->addWidget(checkBox(
        section, QStringLiteral("showSyncJobsBox"), [] { return AppLocalizations::current().sync(); },
        [](const SettingsState& s) { return s.showSyncJobs; }, [&c](bool on) { c.updateShowSyncJobs(on); }));
    jobsRow->addStretch(1);
    column->addLayout(jobsRow);

    column->addWidget(checkBox(
        section, QStringLiteral("showJobStateLogBox"),
        [] { return AppLocalizations::current().showJobStateLog(); },
        [](const SettingsState& s) { return s.showJobStateLog; },
        [&c](bool on) { c.updateShowJobStateLog(on); }));
    column->addWidget(checkBox(
        section, QStringLiteral("showComparisonCompletedBox"),
        [] { return AppLocalizations::current().showComparisonCompleted(); },
        [](const SettingsState& s) { return s.showComparisonCompleted; },
        [&c](bool on) { c.updateShowComparisonCompleted(on); }));
    return section;
}

QWidget* SettingsDialog::buildNetwork()
{
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("networkSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(sectionTitle(section, [] { return AppLocalizations::current().network(); }));
    auto* proxy = new CustomFilledButton(
        QString(),
        [this] {
            UsageDataCollector::instance().logEvent(QStringLiteral("click_proxy_settings"));
            UsageDataCollector::instance().logEvent(QStringLiteral("show_proxy_settings_dlg"));
            // Fetched at the click, not when the button is built, so the alert uses the language
            // in force at that moment.
            const AppLocalizations& l10n = AppLocalizations::current();
            CustomDialog* dialog =
                showAlertDialog(l10n.ok(), l10n.featureComingDescription(), this, l10n.featureComing());
            dialog->setObjectName(QStringLiteral("featureComingDialog"));
        },
        section);
    proxy->setObjectName(QStringLiteral("proxySettingsButton"));
    m_retranslate.push_back([proxy] { proxy->setText(AppLocalizations::current().proxySettings()); });
    auto* manager = new CustomFilledButton(
        QString(),
        [this] {
            UsageDataCollector::instance().logEvent(QStringLiteral("click_rclone_connection_manager"));
            ConnectionManagerDialog::show(this);
        },
        section);
    manager->setObjectName(QStringLiteral("connectionManagerButton"));
    m_retranslate.push_back(
        [manager] { manager->setText(AppLocalizations::current().rcloneConnectionManager()); });
    column->addWidget(proxy, 0, Qt::AlignLeft);
    column->addWidget(manager, 0, Qt::AlignLeft);
    return section;
}

QWidget* SettingsDialog::buildEtc()
{
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("etcSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    // A fixed text: this title stays "Etc" in every language, although it passes through the same
    // retranslate list as the others.
    column->addWidget(sectionTitle(section, [] { return QStringLiteral("Etc"); }));
    auto* log = new CustomFilledButton(
        QString(),
        [this] {
            UsageDataCollector::instance().logEvent(QStringLiteral("click_application_log"));
            openLogView(this);
        },
        section);
    log->setObjectName(QStringLiteral("applicationLogButton"));
    m_retranslate.push_back([log] { log->setText(AppLocalizations::current().applicationLog()); });
    column->addWidget(log, 0, Qt::AlignLeft);
    return section;
}

QWidget* SettingsDialog::buildRestore()
{
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("restoreSettingsButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(44);
    button->setIconSize(QSize(22, 22));
    // The icon is a pixmap with its colour painted in, so a style sheet alone cannot recolour it.
    // Icon and sheet are therefore renewed together from the current theme. The closure captures
    // only `button`, by value, and so remains usable after this function returns.
    auto style = [button] {
        const AppTheme& theme = currentAppTheme();
        button->setIcon(restoreIcon(theme.colors.onPrimary));
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: "
                           "8px; font-weight: 600; padding: 6px 16px; }"
                           "QPushButton:hover:enabled { background: %3; }")
                .arg(theme.colors.primary.name(), theme.colors.onPrimary.name(),
                     theme.colors.primary.lighter(115).name()));
    };
    // The direct call gives the button its first look; the same closure is then handed to
    // watchTheme() for theme changes.
    style();
    components::watchTheme(button, style);
    m_retranslate.push_back([button] { button->setText(AppLocalizations::current().restoreSettings()); });
    // The returned task is dropped on purpose of the slot's void signature: a QCoro task starts at
    // once and runs on to its end without its handle.
    connect(button, &QPushButton::clicked, this, [this] { restoreSettings(); });
    return button;
}

// The dialog can be closed and deleted while the question is open, and a coroutine does not keep
// `this` alive. `self` is taken before the first suspension so that the code after it can tell.
QCoro::Task<void> SettingsDialog::restoreSettings()
{
    QPointer<SettingsDialog> self(this);
    UsageDataCollector::instance().logEvent(QStringLiteral("click_restore_all_settings"));
    // Restoring also deletes the stored engine configuration password: ask first.
    const AppLocalizations& l10n = AppLocalizations::current();
    const bool proceed = co_await showConfirmDialog(l10n.confirmRestoreSettings(), l10n.restoreSettings());
    // m_settings is reached through `this`, so `self` has to be tested before it is touched.
    // Cancelling leaves the settings as they are.
    if (!proceed || !self)
        co_return;
    m_settings.restoreAll();
}

// Closures run in the order they were added, which the theme colour pair relies on. A closure must
// not add to the list while it runs, because that could invalidate the loop's iterators.
void SettingsDialog::redraw()
{
    for (const auto& apply : m_redraw)
        apply();
}

// Changes texts only and leaves control states to redraw(). The same ban on adding closures during
// the loop applies.
void SettingsDialog::retranslate()
{
    for (const auto& apply : m_retranslate)
        apply();
}
