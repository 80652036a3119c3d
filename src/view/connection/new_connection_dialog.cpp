/*
 * Shows the form that creates or edits a connection, and lets it be saved only after a successful
 * test. Each field writes its text straight into a working record, m_connection, and every text
 * change clears the test result and redraws the hints. testConnection() probes that record and
 * sets m_tested; save() checks the flag and the name, then hands the record to the store's edit or
 * to the caller's add action. Both methods share m_busy, so one cannot start while the other is
 * waiting. Each also checks after its wait that the dialog still exists.
 */
#include "view/connection/new_connection_dialog.h"

#include "controller/connection_check.h"
#include "controller/connection_controller.h"
#include "l10n/app_localizations.h"
#include "util/dprint.h"
#include "util/usage_data_collector.h"
#include "view/components/component_support.h"
#include "view/components/custom_filled_button.h"
#include "view/components/snackbar.h"
#include "view/dlg_util.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 400;

// Made with its text and colour ready; whether it is seen is decided by redraw() alone.
QLabel* errorLabel(QWidget* parent)
{
    auto* label = new QLabel(AppLocalizations::current().thisFieldIsRequired(), parent);
    label->setObjectName(QStringLiteral("fieldError"));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, currentAppTheme().colors.error);
    label->setPalette(pal);
    return label;
}

} // namespace

// A null edit means a new connection, otherwise the form edits that one. add is used only for a
// new connection, so an edit can pass an empty action.
NewConnectionDialog::NewConnectionDialog(AddAction add, std::shared_ptr<ConnectionInfo> edit, QWidget* parent)
    : CustomDialog(new QWidget, new QWidget, {}, CustomDialogFrame::kDefaultContentSpacing, parent),
      m_add(std::move(add)), m_original(std::move(edit))
{
    setObjectName(QStringLiteral("newConnectionDialog"));
    // A click beside the dialog does not close it, so typed texts are not lost by accident.
    setBarrierDismissible(false);
    // An edit works on a copy. Cancelling leaves the stored record untouched, and the original
    // still has its old name for isNameTaken() and for the store, which gets both records when
    // saving.
    m_connection = m_original ? std::make_shared<ConnectionInfo>(ConnectionInfo::copy(*m_original))
                              : std::make_shared<ConnectionInfo>();

    // The frame holds the two places given to it; they are filled here.
    QWidget* titleHost = frame()->titleArea()->layout()->itemAt(0)->widget();
    QWidget* contentHost = frame()->contentArea()->layout()->itemAt(0)->widget();
    auto* titleLayout = new QHBoxLayout(titleHost);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->addWidget(buildTitle());
    auto* contentLayout = new QVBoxLayout(contentHost);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(contentHost);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // buildForm() sets m_form, so it must run before the height below is taken from it.
    scroll->setWidget(buildForm());
    scroll->setFixedWidth(kWidth);
    // The form gets its full height plus 8 up to a limit of 460, and scrolls beyond that: a hint
    // of 400 gives 408, a hint of 600 gives 460.
    scroll->setMinimumHeight(std::min(460, m_form->sizeHint().height() + 8));
    contentLayout->addWidget(scroll);
    // Comes last because it touches the account fields, the error labels and the warning, which
    // all exist only once the form is built.
    redraw();
}

// Returns at once; the result comes through saved(). The dialog deletes itself on closing, so the
// pointer must not be used after that.
NewConnectionDialog* NewConnectionDialog::show(QWidget* context, AddAction add,
                                               std::shared_ptr<ConnectionInfo> edit)
{
    auto* dialog =
        new NewConnectionDialog(std::move(add), std::move(edit), context ? context : scaffoldContext());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

QWidget* NewConnectionDialog::buildTitle()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title =
        CustomDialogFrame::makeTitleLabel(isEditMode() ? l10n.editConnection() : l10n.newConnection());
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(currentAppTheme().font(25));
    layout->addWidget(title, 1);
    auto* close = new QToolButton(row);
    close->setObjectName(QStringLiteral("closeIconButton"));
    components::setCloseMark(close, 20);
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    markCancelButton(close);
    layout->addWidget(close, 0, Qt::AlignTop);
    return row;
}

// Adds a caption, an input and its error label, and ties the input to *text. That pointer leads
// into m_connection, which is not replaced after the constructor, so it stays valid as long as the
// dialog. User name and password go into the account group, other fields into the form itself.
QLineEdit* NewConnectionDialog::addField(const QString& objectName, const QString& label, QString* text,
                                         bool hidden)
{
    QWidget* parent =
        hidden || objectName == QLatin1String("userNameField") || objectName == QLatin1String("passwordField")
            ? m_accountFields
            : m_form;
    auto* column = qobject_cast<QVBoxLayout*>(parent->layout());
    auto* caption = new QLabel(label, parent);
    auto* edit = new QLineEdit(*text, parent);
    edit->setObjectName(objectName);
    if (hidden)
        edit->setEchoMode(QLineEdit::Password);
    auto* error = errorLabel(parent);
    column->addWidget(caption);
    column->addWidget(edit);
    column->addWidget(error);
    // Listed so that redraw() can show the error whenever the input is empty.
    m_required.append({edit, error});
    connect(edit, &QLineEdit::textChanged, this, [this, text](const QString& value) {
        *text = value;
        m_tested = false; // the test belongs to the texts it was made with
        redraw();
    });
    return edit;
}

// The form and the account group need their layouts before the first addField(), which looks up
// the parent's layout and adds to it. The order of the calls is the order on screen.
QWidget* NewConnectionDialog::buildForm()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    m_form = new QWidget;
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 12, 0);
    column->setSpacing(4);
    m_accountFields = new QWidget(m_form);
    auto* accountColumn = new QVBoxLayout(m_accountFields);
    accountColumn->setContentsMargins(0, 0, 0, 0);
    accountColumn->setSpacing(4);

    addField(QStringLiteral("displayNameField"), l10n.displayName(),
             &m_connection->displayNameController.text);
    addField(QStringLiteral("remoteAddressField"), l10n.remoteAddress(),
             &m_connection->remoteAddressController.text);
    m_plainHttpWarning = new QLabel(l10n.plainHttpWarning(), m_form);
    m_plainHttpWarning->setObjectName(QStringLiteral("plainHttpWarning"));
    m_plainHttpWarning->setWordWrap(true);
    QPalette pal = m_plainHttpWarning->palette();
    pal.setColor(QPalette::WindowText, QColor(0xE6, 0x51, 0x00));
    m_plainHttpWarning->setPalette(pal);
    column->addWidget(m_plainHttpWarning);

    m_useAccount = new QCheckBox(l10n.thisConnectionUsesAnAccount(), m_form);
    m_useAccount->setObjectName(QStringLiteral("useAccountBox"));
    // Set before the signal is connected, so that loading the stored value does not cause a redraw
    // of a half-built form.
    m_useAccount->setChecked(m_connection->useAccount);
    connect(m_useAccount, &QCheckBox::toggled, this, [this](bool checked) {
        m_connection->useAccount = checked; // the tested flag stays
        redraw();
    });
    column->addSpacing(8);
    column->addWidget(m_useAccount);
    column->addWidget(m_accountFields);
    addField(QStringLiteral("userNameField"), l10n.userName(), &m_connection->userNameController.text);
    addField(QStringLiteral("passwordField"), l10n.password(), &m_connection->passwordController.text, true);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 16, 0, 0);
    auto* test = new CustomFilledButton(
        l10n.testConnection(), [this] { testConnection(); }, m_form);
    test->setObjectName(QStringLiteral("testConnectionButton"));
    auto* save = new CustomFilledButton(
        l10n.save(), [this] { this->save(); }, m_form);
    save->setObjectName(QStringLiteral("saveButton"));
    markDefaultButton(save);
    buttons->addWidget(test);
    buttons->addWidget(save);
    column->addLayout(buttons);
    column->addStretch(1);
    return m_form;
}

// Derives all visibility from the current texts and the account box, so it can be called after any
// change. Hiding the account group also hides the error labels inside it but keeps the typed
// texts.
void NewConnectionDialog::redraw()
{
    m_accountFields->setVisible(m_connection->useAccount);
    for (const auto& [edit, error] : m_required)
        error->setVisible(edit->text().isEmpty());
    m_plainHttpWarning->setVisible(sendsAccountUnencrypted(m_connection->remoteAddressController.text));
}

void NewConnectionDialog::showMessage(const QString& title, const QString& message)
{
    CustomDialog* dialog = showAlertDialog(AppLocalizations::current().ok(), message, this, title);
    dialog->setObjectName(QStringLiteral("messageDialog"));
}

// Probes the record as typed, without storing it.
QCoro::Task<void> NewConnectionDialog::testConnection()
{
    if (m_busy)
        co_return;
    m_busy = true;
    QPointer<NewConnectionDialog> self(this);
    UsageDataCollector::instance().logEvent(QStringLiteral("click_test_connection"));
    QPointer<CustomDialog> loading = showLoadingDialog(this);
    const ConnectionCheck check = co_await probeConnection(m_connection, ViewRef::global());
    if (loading)
        loading->accept();
    if (!self)
        co_return;
    m_busy = false;
    const AppLocalizations& l10n = AppLocalizations::current();
    // Assigned on every outcome, so a failed test also takes back an earlier success. Only ok
    // counts: an engine that answers but refuses the account leaves saving blocked.
    m_tested = check == ConnectionCheck::ok;
    if (m_tested)
        showSnackbar(this, l10n.connectionTest(), l10n.successfullyConnected());
    else if (check == ConnectionCheck::refusedAccount)
        showMessage(l10n.connectionTest(), l10n.engineRefusedAccount());
    else
        showMessage(l10n.connectionTest(), l10n.failedToConnect());
}

// Names must be unique because the connection manager finds the selected card by name. The
// comparison is exact, so "NAS" and "nas" are two names. Example: editing "nas" and keeping the
// name passes, while a new connection called "nas" is refused if one is stored.
bool NewConnectionDialog::isNameTaken(const QString& name) const
{
    if (m_original && name == m_original->displayName)
        return false; // its own name
    // Reserved for the program's own engine, even when the store has no such connection at the
    // moment.
    if (name == ConnectionInfo::kEmbeddedName)
        return true;
    for (const auto& other : connectionControllerProvider().connections()) {
        appLogDebug(QStringLiteral("isDuplicateDisplayName displayName = ") + name);
        appLogDebug(QStringLiteral("isDuplicateDisplayName connectionInfo.displayName = ") +
                    other->displayName);
        if (other->displayName == name)
            return true;
    }
    return false;
}

// The checks run from the test to the name, and the first that fails shows its message and ends
// the save with the form still open. After a change to any text the test has to be repeated first.
QCoro::Task<void> NewConnectionDialog::save()
{
    if (m_busy)
        co_return;
    const AppLocalizations& l10n = AppLocalizations::current();
    const QString name = m_connection->displayNameController.text;
    if (!m_tested) {
        showMessage(l10n.saveError(), l10n.testConnectionMustBeSuccessful());
        co_return;
    }
    if (name.isEmpty()) {
        showMessage(l10n.saveError(), l10n.displayNameRequired());
        co_return;
    }
    if (isNameTaken(name)) {
        showMessage(l10n.saveError(), l10n.displayNameExists());
        co_return;
    }
    m_busy = true;
    QPointer<NewConnectionDialog> self(this);
    m_connection->toJson(); // commits the four texts into the record
    // The store gets the original to find the entry and the copy with the new values. A new
    // connection goes to the action given by the opener.
    if (m_original)
        co_await connectionControllerProvider().editConnection(m_original, m_connection);
    else if (m_add)
        co_await m_add(m_connection);
    if (!self)
        co_return;
    m_busy = false;
    // Sent before accept(), while the dialog is certain to exist: closing leads to its deletion.
    // Listeners can already read the stored connection at this point.
    emit saved();
    accept();
}
