/*
 * Shows the user what an unmount is still waiting for and carries the answers back to the unmount.
 * The waiting side gets a ManagerUnmountWait from unmountWaitIn, asks its yes-or-no questions
 * through it, and reports progress with showLeft, which opens an UnsentWritesDlg on the first call
 * and updates it on later ones. The dialog's buttons only set flags in the wait, which the waiting
 * side reads through cancelled and unmountAnyway. Closing from the waiting side accepts the
 * dialog, while the user's way out rejects it, and that difference is what keeps a finished wait
 * from looking cancelled.
 */
#include "view/mount_and_sync/unsent_writes_dlg.h"

#include "l10n/app_localizations.h"
#include "view/dlg_util.h"
#include "view/mount_and_sync/mount_view_parts.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* wrappedLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setMaximumWidth(560);
    return label;
}

// The message, the locations waited for, a busy bar and the counts of files left.
QWidget* unsentWritesContent()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // The labels start empty and carry object names because the base class takes this widget
    // before the dialog's members exist. The dialog's constructor finds them again by these names,
    // so a name changed here must change there too.
    auto* message = wrappedLabel(QString());
    message->setObjectName(QStringLiteral("unsentWritesMessage"));
    column->addWidget(message);
    auto* locationsLabel = wrappedLabel(QString());
    locationsLabel->setObjectName(QStringLiteral("unsentWritesLocations"));
    locationsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(locationsLabel);
    auto* busy = new QProgressBar;
    // An empty range makes the bar run without a percentage, as there is no known total.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(160);
    column->addWidget(busy);
    auto* open = wrappedLabel(QString());
    open->setObjectName(QStringLiteral("filesStillOpen"));
    column->addWidget(open);
    auto* left = wrappedLabel(QString());
    left->setObjectName(QStringLiteral("unsentWritesLeft"));
    column->addWidget(left);
    auto* error = wrappedLabel(QString());
    error->setObjectName(QStringLiteral("unsentWritesError"));
    // Plain text keeps a "<" in the reported error from being read as markup.
    error->setTextFormat(Qt::PlainText);
    error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(error);
    auto* lost = wrappedLabel(QString());
    lost->setObjectName(QStringLiteral("unsentWillNotArrive"));
    lost->setTextFormat(Qt::PlainText);
    column->addWidget(lost);
    return content;
}

// Asks over the manager; its view going away answers no.
class ManagerUnmountWait final : public UnmountWait
{
public:
    ManagerUnmountWait(QWidget* parent, QString title) : m_parent(parent), m_title(std::move(title)) {}
    // Closing here leaves no open dialog behind whose handlers point to a destroyed wait.
    ~ManagerUnmountWait() override { close(); }

    QCoro::Task<bool> confirmUnmountAll(QStringList unknown) override
    {
        const AppLocalizations& l10n = AppLocalizations::current();
        QString question = l10n.confirmUnmountAll();
        // Locations whose state is unknown add a second paragraph to the same question, so the
        // user answers once for both.
        if (!unknown.isEmpty())
            question +=
                QStringLiteral("\n\n") + l10n.unsentWritesMayBeLost(unknown.join(QStringLiteral(", ")));
        // Every mount goes at once, with whatever programs still use them: ask first.
        const bool proceed = co_await showConfirmDialog(question, m_title, m_title);
        // The view may be destroyed while the question is open. m_parent is then null, and a yes
        // counts as no.
        co_return proceed&& m_parent;
    }
    QCoro::Task<bool> proceedWithoutKnowing(QStringList unknown) override
    {
        const bool proceed = co_await showConfirmDialog(
            AppLocalizations::current().unsentWritesMayBeLost(unknown.join(QStringLiteral(", "))), m_title,
            m_title);
        co_return proceed&& m_parent;
    }
    void showLeft(MountActivity left) override
    {
        // After a cancel the dialog deletes itself and m_dialog becomes null. Without the
        // m_cancelled test, the next progress report would open a new dialog for a wait the user
        // has given up.
        if (!m_parent || m_cancelled)
            return;
        if (m_dialog) {
            m_dialog->showLeft(left);
            return;
        }
        m_dialog = new UnsentWritesDlg(m_title, left, m_parent);
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Cancel or Escape gives the wait up; `close` accepts it.
        QObject::connect(m_dialog, &QDialog::rejected, m_dialog, [this] { m_cancelled = true; });
        QObject::connect(m_dialog, &UnsentWritesDlg::unmountAnywayPressed, m_dialog,
                         [this] { m_anyway = true; });
        m_dialog->open();
    }
    bool cancelled() const override { return m_cancelled || !m_parent; }
    bool unmountAnyway() const override { return m_anyway; }
    void close() override
    {
        if (!m_dialog)
            return;
        // Accepting emits no rejected signal, so the handler that sets m_cancelled does not run.
        m_dialog->accept(); // not a rejection: the wait is not cancelled
        m_dialog = nullptr;
    }

private:
    QPointer<QWidget> m_parent;
    QString m_title;
    QPointer<UnsentWritesDlg> m_dialog;
    bool m_cancelled = false;
    bool m_anyway = false;
};

} // namespace

UnsentWritesDlg::UnsentWritesDlg(const QString& title, MountActivity left, QWidget* parent)
    : CustomDialog(title, unsentWritesContent(),
                   {mountview::textButton(AppLocalizations::current().unmountAnyway(),
                                          QStringLiteral("unmountAnywayButton")),
                    mountview::textButton(AppLocalizations::current().cancelUnmount(),
                                          QStringLiteral("cancelUnmountButton"))},
                   CustomDialogFrame::kDefaultContentSpacing, parent)
{
    setObjectName(QStringLiteral("unsentWritesDialog"));
    // Only the button cancels: a stray click beside the panel must not drop the wait.
    setBarrierDismissible(false);
    // The lookups run before showLeft at the end of the constructor, which uses these pointers
    // without testing them.
    m_messageLabel = findChild<QLabel*>(QStringLiteral("unsentWritesMessage"));
    m_locationsLabel = findChild<QLabel*>(QStringLiteral("unsentWritesLocations"));
    m_openLabel = findChild<QLabel*>(QStringLiteral("filesStillOpen"));
    m_leftLabel = findChild<QLabel*>(QStringLiteral("unsentWritesLeft"));
    m_errorLabel = findChild<QLabel*>(QStringLiteral("unsentWritesError"));
    m_lostLabel = findChild<QLabel*>(QStringLiteral("unsentWillNotArrive"));
    m_anywayButton = findChild<QPushButton*>(QStringLiteral("unmountAnywayButton"));
    connect(m_anywayButton, &QPushButton::clicked, this, [this] {
        // showLeft changes the button's visibility but never enables it again, so one press is
        // final for this dialog.
        m_anywayButton->setEnabled(false); // the unmount follows at the wait's next look
        emit unmountAnywayPressed();
    });
    auto* cancel = findChild<QPushButton*>(QStringLiteral("cancelUnmountButton"));
    markDefaultButton(cancel);
    // Escape gives the wait up as the button does.
    markCancelButton(cancel);
    // Rejecting is what the wait listens to: its handler for the rejected signal turns this click
    // into a cancelled wait.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    showLeft(left);
}

void UnsentWritesDlg::showLeft(MountActivity left)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    m_messageLabel->setText(left.open > 0 ? l10n.filesOpenWaiting() : l10n.unsentWritesWaiting());
    m_locationsLabel->setText(left.busy.join(QLatin1Char('\n')));
    m_openLabel->setText(l10n.filesStillOpen(left.open));
    m_openLabel->setVisible(left.open > 0);
    m_leftLabel->setText(l10n.uploadsLeftToSend(left.unsent));
    // With nothing open the count stays visible even at zero, so one of the two counts is always
    // shown. For example, 2 open and 0 unsent shows the first line only, while 0 and 0 shows the
    // second.
    m_leftLabel->setVisible(left.unsent > 0 || left.open == 0);
    // Only a failing upload is worth giving up: a file still open or on its way arrives by itself.
    const bool failing = left.unsent > 0 && !left.uploadError.isEmpty();
    m_errorLabel->setText(failing ? l10n.uploadFailing(left.uploadError) : QString());
    m_errorLabel->setVisible(failing);
    // The names are listed when they are known, otherwise the number stands in for them: 3 unsent
    // files without names give the text for 3 files.
    const QString lost =
        left.unsentNames.isEmpty() ? l10n.nFiles(left.unsent) : left.unsentNames.join(QStringLiteral(", "));
    m_lostLabel->setText(failing ? l10n.unsentFilesWillNotArrive(lost) : QString());
    m_lostLabel->setVisible(failing);
    m_anywayButton->setVisible(failing);
}

std::shared_ptr<UnmountWait> unmountWaitIn(QWidget* parent, QString title)
{
    return std::make_shared<ManagerUnmountWait>(parent, std::move(title));
}
