#pragma once

#include "model/connection_info.h"
#include "view/components/custom_dialog.h"

#include <QCoroTask>
#include <QPointer>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The form for a new external connection or an edit of one. It edits a copy of the record,
// tests it with the version probe, and saves only after a successful test of the texts now in
// the fields and with a display name that is present and not taken. It finishes accepted when
// it saved; a click outside does not close it.
class NewConnectionDialog : public CustomDialog
{
    Q_OBJECT
public:
    using AddAction = std::function<QCoro::Task<void>(std::shared_ptr<ConnectionInfo>)>;

    // `edit` null: a new connection, handed to `add` on Save.
    NewConnectionDialog(AddAction add, std::shared_ptr<ConnectionInfo> edit, QWidget* parent);
    static NewConnectionDialog* show(QWidget* context, AddAction add,
                                     std::shared_ptr<ConnectionInfo> edit = nullptr);

    bool isEditMode() const { return static_cast<bool>(m_original); }
    bool isTested() const { return m_tested; }
    std::shared_ptr<ConnectionInfo> connection() const { return m_connection; }

    QCoro::Task<void> testConnection();
    QCoro::Task<void> save();

signals:
    void saved();

private:
    QWidget* buildTitle();
    QWidget* buildForm();
    QLineEdit* addField(const QString& objectName, const QString& label, QString* text, bool hidden = false);
    void redraw();
    bool isNameTaken(const QString& name) const;
    void showMessage(const QString& title, const QString& message);

    AddAction m_add;
    std::shared_ptr<ConnectionInfo> m_original;
    std::shared_ptr<ConnectionInfo> m_connection;
    bool m_tested = false;
    bool m_busy = false;

    QWidget* m_form = nullptr;
    QCheckBox* m_useAccount = nullptr;
    QWidget* m_accountFields = nullptr;
    QLabel* m_plainHttpWarning = nullptr;
    QList<QPair<QLineEdit*, QLabel*>> m_required;
};
