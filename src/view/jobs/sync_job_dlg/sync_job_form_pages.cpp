// The pages of the sync-job form and their rows.
#include "view/jobs/sync_job_dlg/sync_job_dlg.h"

#include "l10n/app_localizations.h"
#include "model/theme_style.h"
#include "util/usage_data_collector.h"
#include "view/components/custom_dialog.h"
#include "view/components/elided_label.h"
#include "view/dlg_util.h"
#include "view/explorer/remote_icon.h"
#include "view/jobs/sync_job_dlg/at_least_wide_button.h"
#include "view/jobs/sync_job_dlg/filter_tree_view.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The font is a copy of the theme's body style, so making it bold here leaves the theme's own font
// unchanged.
QLabel* boldLabel(const QString& text)
{
    auto* label = new QLabel(text);
    QFont f = currentAppTheme().textTheme.bodyMedium;
    f.setBold(true);
    label->setFont(f);
    return label;
}

// A width of 0 leaves the size to the layout or to a later call, as when numberSetting() fixes it
// at 70. The field comes back without a parent, so the caller must put it in a layout or parent
// it, or nothing owns it.
QLineEdit* lineEdit(const QString& objectName, int width = 0)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(objectName);
    if (width > 0)
        edit->setFixedWidth(width);
    return edit;
}

} // namespace

QWidget* SyncJobState::buildTitle()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(10, 0, 0, 0);
    const QString text = m_type == SyncJobDlgType::add    ? l10n.addJob()
                         : m_type == SyncJobDlgType::edit ? l10n.editJob()
                                                          : l10n.sync();
    auto* title = CustomDialogFrame::makeTitleLabel(text);
    title->setObjectName(QStringLiteral("syncJobTitle"));
    h->addWidget(title);
    h->addStretch(1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("close"));
    close->setText(QStringLiteral("\u2715"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    // The form does not close itself. It passes the click on as closeRequested, the same signal
    // Cancel sends, and leaves the closing to whoever is connected to it.
    connect(close, &QToolButton::clicked, this, &SyncJobState::closeRequested);
    h->addWidget(close);
    return row;
}

// `which` is 0 for the source, 1 for the destination and 2 for an extra destination; `extraIndex`
// is read for 2 alone and must then be a valid index into extraDestinations. The row is a snapshot
// of m_values: later changes show after rebuildDestinations() has made new rows. A side not yet
// chosen has an empty remote, so with the default path it reads ":/".
QWidget* SyncJobState::buildSyncRow(const QString& label, int which, int extraIndex)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    QString remote, path;
    if (which == 0) {
        remote = m_values.srcRemote;
        path = m_values.srcPath;
    } else if (which == 1) {
        remote = m_values.dstRemote;
        path = m_values.dstPath;
    } else {
        remote = m_values.extraDestinations[extraIndex].remote;
        path = m_values.extraDestinations[extraIndex].path;
    }
    auto* row = new QWidget;
    // The names inside a row (remoteIcon, location, select) repeat from row to row, and extra
    // destinations share one row name, so a lookup by name has to start from the right row.
    row->setObjectName(which == 0   ? QStringLiteral("sourceRow")
                       : which == 1 ? QStringLiteral("destinationRow")
                                    : QStringLiteral("extraDestinationRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    auto* name = new QLabel(label);
    name->setFixedWidth(100);
    h->addWidget(name);
    auto* icon = new QLabel;
    icon->setFixedSize(25, 25);
    icon->setAlignment(Qt::AlignCenter);
    icon->setObjectName(QStringLiteral("remoteIcon"));
    icon->setPixmap(remoteIconPixmap(remote, 20));
    h->addWidget(icon);
    h->addSpacing(10);
    // 279 wide where the row has room; narrower where a language's button words need it.
    auto* location = new ElidedLabel(remote + QStringLiteral(":") + path);
    location->setAlwaysShowToolTip(true);
    location->setMinimumWidth(150);
    location->setMaximumWidth(279);
    location->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    location->setObjectName(QStringLiteral("location"));
    h->addWidget(location);
    // At least the row's usual width, and wider where a language's word (in the font of the
    // theme in use) needs it: the location before it gives up the room.
    auto* select = new AtLeastWideButton(l10n.select(), 80);
    select->setObjectName(QStringLiteral("select"));
    select->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    // The index is captured by value when the row is made, so it is right only while the list
    // keeps its order. Whatever adds or removes a destination has to rebuild the rows.
    connect(select, &QPushButton::clicked, this,
            [this, which, extraIndex] { selectFolder(which, extraIndex); });
    h->addWidget(select);
    if (which == 2) {
        auto* remove = new QPushButton(l10n.remove());
        remove->setObjectName(QStringLiteral("removeDestination"));
        remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
        connect(remove, &QPushButton::clicked, this, [this, extraIndex] {
            // The current field values are taken into m_values first, so the removal works on what
            // the form shows now and not on an older copy.
            m_values = values();
            if (extraIndex < m_values.extraDestinations.size())
                m_values.extraDestinations.removeAt(extraIndex);
            // Removing an entry shifts the later ones: with three extras, taking out index 1 turns
            // index 2 into 1. The remaining rows still hold their old numbers, so new rows are
            // made before the form is refreshed.
            rebuildDestinations();
            refresh();
        });
        h->addWidget(remove);
    }
    h->addStretch(1);
    return row;
}

// Builds the page without values: no direction is checked and the rows layout stays empty until
// rebuildDestinations() fills it. That method uses m_destinationRows, so this one has to run
// first.
QWidget* SyncJobState::buildStorage()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(16, 16, 16, 16);
    m_jobName = lineEdit(QStringLiteral("jobName"));
    m_jobName->setPlaceholderText(l10n.allowedCharacters());
    // textEdited fires for the user's typing and not for setText(), so writing the filtered name
    // back does not call this handler again.
    connect(m_jobName, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString kept = filteredJobName(text);
        if (kept != text) {
            // setText() moves the cursor to the end, so the old position is put back, held to the
            // new length. If five characters shrink to four with the cursor at 5, it lands at 4.
            const int cursor = std::min<int>(m_jobName->cursorPosition(), kept.size());
            m_jobName->setText(kept);
            m_jobName->setCursorPosition(cursor);
        }
    });
    if (m_type != SyncJobDlgType::standalone) {
        v->addWidget(boldLabel(QStringLiteral("* ") + l10n.jobName() + QStringLiteral(" :")));
        v->addWidget(m_jobName);
        v->addWidget(smallLabel(l10n.allowedCharacters(), true));
        v->addSpacing(8);
    } else {
        // A one-off sync shows no name, but the field still exists. As a hidden child of the page
        // it has an owner, and code that uses m_jobName needs no null check for this mode.
        m_jobName->setParent(page);
        m_jobName->hide();
    }
    auto* rowsHost = new QWidget;
    m_destinationRows = new QVBoxLayout(rowsHost);
    m_destinationRows->setContentsMargins(0, 0, 0, 0);
    m_destinationRows->setSpacing(0);
    v->addWidget(rowsHost);
    auto* addRow = new QHBoxLayout;
    addRow->addSpacing(100);
    m_addDestination = new QPushButton(l10n.add() + QLatin1Char(' ') + l10n.destination());
    m_addDestination->setObjectName(QStringLiteral("addDestination"));
    m_addDestination->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    connect(m_addDestination, &QPushButton::clicked, this, [this] { addDestination(); });
    addRow->addWidget(m_addDestination);
    addRow->addStretch(1);
    v->addLayout(addRow);
    v->addSpacing(8);
    v->addWidget(boldLabel(l10n.syncDirection() + QStringLiteral(":")));
    m_oneWay = new QRadioButton(l10n.modifyingDestinationOnly());
    m_oneWay->setObjectName(QStringLiteral("oneWay"));
    m_twoWay = new QRadioButton(l10n.bidirection());
    m_twoWay->setObjectName(QStringLiteral("twoWay"));
    auto* group = new QButtonGroup(page);
    // The button ids match the numbers of syncDirection, 0 for one-way and 1 for two-way, so the
    // two must be changed together.
    group->addButton(m_oneWay, 0);
    group->addButton(m_twoWay, 1);
    auto* dirRow = new QHBoxLayout;
    dirRow->addWidget(m_oneWay);
    dirRow->addWidget(m_twoWay);
    dirRow->addStretch(1);
    v->addLayout(dirRow);
    // A switch of direction sends two signals, one for the button going off and one for the button
    // going on. Acting on the second alone refreshes once, when the new choice is in place. It
    // also fires when code checks a button, not just on a click.
    connect(group, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            refresh();
    });
    m_createEmptyDir = new QCheckBox(l10n.createEmptyDir());
    m_createEmptyDir->setObjectName(QStringLiteral("createEmptyDir"));
    v->addWidget(m_createEmptyDir);
    m_notice = new QLabel;
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setWordWrap(true);
    QPalette p = m_notice->palette();
    p.setColor(QPalette::WindowText, currentAppTheme().colors.error);
    m_notice->setPalette(p);
    v->addWidget(m_notice);
    v->addStretch(1);
    return page;
}

// Makes the rows anew from m_values, in the order source, destination, extras; two extras give
// four rows. Callers must bring m_values up to date beforehand, since the fields are not read
// here.
void SyncJobState::rebuildDestinations()
{
    // takeAt() hands the item over to the caller, and a layout item does not own its widget, so
    // both are deleted. Deleting the item alone would leave the old row on the page.
    while (QLayoutItem* item = m_destinationRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const AppLocalizations& l10n = AppLocalizations::current();
    m_destinationRows->addWidget(buildSyncRow(l10n.source() + QStringLiteral(":"), 0, -1));
    m_destinationRows->addWidget(buildSyncRow(l10n.destination() + QStringLiteral(":"), 1, -1));
    // Extra rows get an empty label, which still takes its fixed width and so keeps their icons in
    // line with those above.
    for (int i = 0; i < m_values.extraDestinations.size(); ++i)
        m_destinationRows->addWidget(buildSyncRow(QString(), 2, i));
}

// The caller makes the field and keeps the pointer; this method sizes it and puts it in the row,
// which then owns it through the returned widget.
QWidget* SyncJobState::numberSetting(const QString& title, const QString& subtitle, QLineEdit* field)
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 4, 0, 4);
    v->setSpacing(2);
    auto* h = new QHBoxLayout;
    auto* name = new QLabel(title);
    name->setWordWrap(true);
    h->addWidget(name, 3);
    field->setFixedWidth(70);
    // This is a hint for on-screen keyboards and does not stop other text from being typed. The
    // text is checked when buildConfigJson() makes the option record.
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    h->addWidget(field);
    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    for (int step : {1, -1}) {
        auto* arrow = new QToolButton;
        arrow->setObjectName(step > 0 ? QStringLiteral("up") : QStringLiteral("down"));
        arrow->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
        arrow->setFixedSize(18, 12);
        arrow->setAutoRaise(true);
        // Each arrow works on the text as it stands: "4" becomes "5" with up and "3" with down.
        // Text that is not a whole number, an empty field included, is left alone. Bounds are not
        // applied here but when the record is built.
        connect(arrow, &QToolButton::clicked, field, [field, step] {
            bool ok = false;
            const int value = field->text().trimmed().toInt(&ok);
            if (ok)
                field->setText(QString::number(value + step));
        });
        arrows->addWidget(arrow);
    }
    h->addLayout(arrows);
    h->addStretch(1);
    v->addLayout(h);
    v->addWidget(smallLabel(subtitle));
    return box;
}

// The title is a separate label and the box carries no text, so boxes line up at the right edge.
// The returned widget holds title, box and subtitle, so the setting can be shown or hidden as one.
QWidget* SyncJobState::checkSetting(const QString& title, const QString& subtitle, QCheckBox* box)
{
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 4, 0, 4);
    v->setSpacing(2);
    auto* h = new QHBoxLayout;
    h->addWidget(new QLabel(title), 1);
    h->addWidget(box);
    v->addLayout(h);
    v->addWidget(smallLabel(subtitle));
    return w;
}

QWidget* SyncJobState::buildAdvanced()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(16, 16, 16, 16);
    m_transfers = lineEdit(QStringLiteral("transfers"));
    m_multiThreadStreams = lineEdit(QStringLiteral("multiThreadStreams"));
    m_checkers = lineEdit(QStringLiteral("numEqualityCheckers"));
    m_retries = lineEdit(QStringLiteral("retries"));
    m_checksum = new QCheckBox;
    m_checksum->setObjectName(QStringLiteral("checksum"));
    m_resync = new QCheckBox;
    m_resync->setObjectName(QStringLiteral("resync"));
    m_force = new QCheckBox;
    m_force->setObjectName(QStringLiteral("forceSync"));
    v->addWidget(boldLabel(l10n.performance() + QStringLiteral(":")));
    v->addWidget(numberSetting(l10n.advancedSettings1Title(), l10n.advancedSettings1Subtitle(), m_transfers));
    v->addWidget(
        numberSetting(l10n.advancedSettings2Title(), l10n.advancedSettings2Subtitle(), m_multiThreadStreams));
    v->addWidget(numberSetting(l10n.advancedSettings3Title(), l10n.advancedSettings3Subtitle(), m_checkers));
    v->addWidget(boldLabel(l10n.safetyAndIntegrity() + QStringLiteral(":")));
    // The resync and force rows are kept as members, unlike the checksum row, so that other
    // methods can reach the whole row and not just its box.
    m_resyncRow = checkSetting(l10n.resyncToVerifyPathsAreValid(), l10n.resyncSubTitle(), m_resync);
    v->addWidget(m_resyncRow);
    v->addWidget(checkSetting(l10n.enableChecksumToCompareFiles(),
                              l10n.checkForFileChangesWithSizeAndChecksumIfAvailable(), m_checksum));
    m_forceRow = checkSetting(l10n.forceSync(), l10n.forceSyncSubTitle(), m_force);
    v->addWidget(m_forceRow);
    v->addWidget(boldLabel(l10n.errorControl() + QStringLiteral(":")));
    v->addWidget(numberSetting(l10n.advancedSettings4Title(), l10n.advancedSettings4Subtitle(), m_retries));
    auto* restore = new QPushButton(l10n.restoreDefault());
    restore->setObjectName(QStringLiteral("restoreDefault"));
    connect(restore, &QPushButton::clicked, this, &SyncJobState::restoreDefaultSettings);
    v->addWidget(restore, 0, Qt::AlignLeft);
    v->addStretch(1);
    return page;
}

// These values repeat the initial ones in SyncJobValues (4, 4, 8, 3 and no checksum) and must be
// changed with them. Only the fields change, nothing is saved, and the resync and force boxes keep
// their state.
void SyncJobState::restoreDefaultSettings()
{
    m_transfers->setText(QStringLiteral("4"));
    m_multiThreadStreams->setText(QStringLiteral("4"));
    m_checkers->setText(QStringLiteral("8"));
    m_retries->setText(QStringLiteral("3"));
    m_checksum->setChecked(false);
}

QWidget* SyncJobState::buildFilters()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(16, 16, 16, 16);
    // The box and the field are references to the member pointers, so the call itself fills the
    // members. One name gives both object names: "maxSize" for the field and "maxSizeEnabled" for
    // its box.
    const auto checkboxRow = [&](QCheckBox*& box, QLineEdit*& field, const QString& name, const QString& text,
                                 const QString& unit) {
        auto* h = new QHBoxLayout;
        box = new QCheckBox(text);
        box->setObjectName(name + QStringLiteral("Enabled"));
        // The age takes a text ("12h30m45s"); the size and the depth a few digits.
        field = lineEdit(name, name == QStringLiteral("maxAge") ? 80 : 50);
        h->addWidget(box);
        h->addWidget(field);
        if (!unit.isEmpty())
            h->addWidget(new QLabel(unit));
        h->addStretch(1);
        v->addLayout(h);
    };
    checkboxRow(m_maxSizeOn, m_maxSize, QStringLiteral("maxSize"), l10n.dontSyncFilesOver(),
                QStringLiteral("MB"));
    checkboxRow(m_maxAgeOn, m_maxAge, QStringLiteral("maxAge"), l10n.dontSyncFilesOlderThanThis(), QString());
    auto* sample = smallLabel(l10n.dontSyncFilesOlderThanThisSample(), true);
    sample->setContentsMargins(24, 0, 0, 0);
    v->addWidget(sample);
    checkboxRow(m_maxDepthOn, m_maxDepth, QStringLiteral("maxDepth"), l10n.dontSyncFolderOverThisDepth(),
                QString());
    v->addSpacing(8);
    auto* excludeLabel = new QLabel(l10n.specifyWhichFilesOrFileTypesToExclude());
    excludeLabel->setWordWrap(true);
    v->addWidget(excludeLabel);
    // The view gets the address of the shared filter list, not a copy, and the node that takes the
    // user's own patterns. m_othersNode must therefore be set before this page is built.
    m_filterTree = new FilterTreeView(&clonedFilters(), m_othersNode);
    v->addWidget(m_filterTree);
    auto* h = new QHBoxLayout;
    m_customRule = lineEdit(QStringLiteral("customRule"), 320);
    m_customRule->setPlaceholderText(l10n.fileNameOrFileExtension());
    // This replaces the 320 set above when the hint needs more room, and has to follow
    // setPlaceholderText(), as the hint is measured from the field.
    m_customRule->setFixedWidth(std::max(320, wholeHintWidth(m_customRule))); // the whole hint shows
    m_customRule->setToolTip(l10n.fileNameOrFileExtensionTooltip());
    auto* add = new QPushButton(l10n.add());
    add->setObjectName(QStringLiteral("addRule"));
    connect(add, &QPushButton::clicked, this, &SyncJobState::addCustomRule);
    connect(m_customRule, &QLineEdit::returnPressed, this, &SyncJobState::addCustomRule);
    // Return adds the rule in this field, while elsewhere in the form it moves to the next step,
    // saves or runs. Without this call one key press could do both.
    ModalBarrierDialog::keepReturnKey(m_customRule);
    h->addWidget(m_customRule);
    h->addWidget(add);
    h->addStretch(1);
    v->addLayout(h);
    v->addStretch(1);
    return page;
}

void SyncJobState::addCustomRule()
{
    // An empty pattern would exclude nothing the user meant; it is not added.
    addCustomPattern(*m_othersNode, m_customRule->text());
    // The field is emptied whether or not the pattern was added. The tree is then rebuilt from the
    // changed node, and the group is opened last so that it applies to the new items.
    m_customRule->clear();
    m_filterTree->rebuild();
    m_filterTree->expandOthers();
}

QWidget* SyncJobState::buildScheduling()
{
    m_minutes = lineEdit(QStringLiteral("minutes"));
    m_hours = lineEdit(QStringLiteral("hours"));
    m_daysOfWeek = lineEdit(QStringLiteral("daysOfWeek"));
    m_daysOfMonth = lineEdit(QStringLiteral("daysOfMonth"));
    m_months = lineEdit(QStringLiteral("months"));
    // The five fields go in by position and have the same type, so a swap would compile unnoticed.
    // Days of the week come before days of the month here, unlike the order of a crontab line. The
    // callbacks use m_scheduling, which is set once the constructor has returned, so they must not
    // run during construction.
    m_scheduling = new SchedulingWidget(
        {m_minutes, m_hours, m_daysOfWeek, m_daysOfMonth, m_months},
        [this](bool on) {
            // No field of the form holds this switch, so it is written straight into m_values.
            m_values.enableScheduling = on;
            m_scheduling->update(on, m_preview);
        },
        [this](int index) {
            // The month is selected first because the update below passes m_preview on to the
            // widget.
            selectMonth(index);
            m_scheduling->update(m_values.enableScheduling, m_preview);
        },
        [this] {
            // With `true` the user gets an alert about a wrong or empty schedule, and no preview
            // is made from it.
            if (validateSchedulingInputValues(true))
                previewSchedule();
        });
    auto* scroll = new QScrollArea;
    scroll->setWidget(m_scheduling);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    return scroll;
}

QWidget* SyncJobState::buildActions()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(10, 0, 10, 0);
    // Each button is followed by a stretch, which spreads the row evenly, and the order of the
    // calls is the order on screen.
    const auto make = [&](const QString& name, const QString& text) {
        auto* b = new QPushButton(text);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        h->addWidget(b);
        h->addStretch(1);
        return b;
    };
    QPushButton* cancel = make(QStringLiteral("cancel"), l10n.cancel());
    // Escape closes the form as Cancel does, changes or not.
    ModalBarrierDialog::markCancelButton(cancel);
    connect(cancel, &QPushButton::clicked, this, &SyncJobState::closeRequested);
    if (m_type == SyncJobDlgType::standalone) {
        connect(make(QStringLiteral("saveToJobs"), l10n.saveToJobs()), &QPushButton::clicked, this, [this] {
            UsageDataCollector::instance().logEvent(QStringLiteral("click_save_to_job"));
            showSaveToJobDialog();
        });
    }
    m_dryRun = make(QStringLiteral("dryRun"), l10n.dryRun());
    connect(m_dryRun, &QPushButton::clicked, this, [this] { performDryRun(); });
    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::VLine);
    separator->setStyleSheet(QStringLiteral("color: grey;"));
    h->addWidget(separator);
    h->addStretch(1);
    m_previous = make(QStringLiteral("previous"), l10n.previous());
    connect(m_previous, &QPushButton::clicked, this, &SyncJobState::previous);
    m_next = make(QStringLiteral("next"), l10n.next());
    connect(m_next, &QPushButton::clicked, this, &SyncJobState::next);
    // Just one of m_run and m_save is made, and the other stays null. Code that uses either has to
    // allow for that.
    if (m_type == SyncJobDlgType::standalone) {
        m_run = make(QStringLiteral("run"), l10n.run());
        connect(m_run, &QPushButton::clicked, this, &SyncJobState::runJob);
    } else {
        m_save = make(QStringLiteral("save"), l10n.save());
        connect(m_save, &QPushButton::clicked, this, [this] { saveJob(); });
    }
    // Return goes on to the next step, and on the last one saves or runs (whichever is shown).
    ModalBarrierDialog::markDefaultButton(m_next);
    // This must come after the branch above, which sets one of the two pointers in each mode, so
    // the button passed here is not null.
    ModalBarrierDialog::markDefaultButton(m_run ? m_run : m_save);
    return row;
}
