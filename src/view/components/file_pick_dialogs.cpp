/*
 * Each pick sets up a QFileDialog and suspends its coroutine in run() until the dialog closes; an
 * empty result stands for a pick that was not accepted.
 */
#include "view/components/file_pick_dialogs.h"

#include "view/dlg_util.h"

#include <QFileDialog>

namespace {

// Opens the dialog and waits for it to close; the selection when it was accepted.
QCoro::Task<QStringList> run(QPointer<QFileDialog> dialog)
{
    const int result = co_await openAndAwait(dialog);
    QStringList selected;
    // The dialog can be destroyed during the wait, for instance along with its parent window; the
    // QPointer is then null and the list stays empty.
    if (dialog && result == QDialog::Accepted)
        selected = dialog->selectedFiles();
    co_return selected;
}

} // namespace

QCoro::Task<QStringList> FileDialogPickers::pickFiles(QString title, QString startFolder)
{
    auto* dialog = new QFileDialog(m_parent ? m_parent() : nullptr, title, startFolder);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    co_return co_await run(dialog);
}

QCoro::Task<QString> FileDialogPickers::pickFolder(QString startFolder)
{
    auto* dialog = new QFileDialog(m_parent ? m_parent() : nullptr, QString(), startFolder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    const QStringList selected = co_await run(dialog);
    co_return selected.isEmpty() ? QString() : selected.first();
}
