/*
 * Implements two kinds of settings field that report their text through a callback once typing has
 * paused, using a single-shot timer that every edit restarts. The path field can also be filled
 * from a picker, which runs as a coroutine, skips the delay and is limited to one at a time by a
 * flag shared across all rows. The plain text field can be refreshed from stored settings without
 * disturbing unfinished typing.
 */
#include "view/settings/settings_rows.h"

#include "controller/file_operation.h"
#include "model/theme_style.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

bool& pickerOpen()
{
    static bool open = false;
    return open;
}

// Parameters are taken by value because the coroutine outlives the caller's stack frame. The
// shared pointer keeps the pickers alive while one is open, and the QPointer reveals whether the
// row was destroyed meanwhile.
QCoro::Task<void> runPicker(QPointer<LocationRow> row, std::shared_ptr<FilePickDialogs> pickers,
                            PickKind kind, QString start, std::function<void(QString)> chosen)
{
    pickerOpen() = true;
    QString path;
    if (kind == PickKind::folder) {
        path = co_await pickers->pickFolder(start);
    } else {
        const QStringList files = co_await pickers->pickFiles(QString(), start);
        if (!files.isEmpty())
            path = files.first();
    }
    // Cleared before the row is checked, so Browse works again even after a cancelled pick or a
    // closed dialog. An empty path means nothing was picked and leaves the field alone.
    pickerOpen() = false;
    if (row && !path.isEmpty())
        chosen(path);
}

} // namespace

LocationRow::LocationRow(const QString& label, const QString& text, PickKind pickKind,
                         std::function<void(const QString&)> onChange,
                         std::shared_ptr<FilePickDialogs> pickers, QWidget* parent)
    : QWidget(parent), m_pickKind(pickKind), m_onChange(std::move(onChange)), m_pickers(std::move(pickers))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    m_label = new QLabel(label, this);
    column->addWidget(m_label);
    auto* row = new QHBoxLayout;
    m_field = new QLineEdit(text, this);
    m_field->setObjectName(QStringLiteral("locationField"));
    row->addWidget(m_field, 1);
    m_browse = new QPushButton(this);
    m_browse->setObjectName(QStringLiteral("browseButton"));
    m_browse->setCursor(Qt::PointingHandCursor);
    m_browse->setMinimumWidth(90); // wider where the language's word needs it
    // Without a picker the place stays empty.
    QSizePolicy keep = m_browse->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_browse->setSizePolicy(keep);
    m_browse->setVisible(m_pickKind != PickKind::none);
    row->addWidget(m_browse);
    column->addLayout(row);

    m_timer.setSingleShot(true);
    m_timer.setInterval(kSettingsSaveDelayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_onChange)
            m_onChange(m_field->text());
    });
    // textChanged() also fires for setText(), so text set from code through field() is handed on
    // after the delay too.
    connect(m_field, &QLineEdit::textChanged, this, &LocationRow::onTextChanged);
    connect(m_browse, &QPushButton::clicked, this, &LocationRow::browse);
}

LocationRow::~LocationRow()
{
    m_timer.stop();
} // a pending change is dropped

void LocationRow::setLabel(const QString& label)
{
    m_label->setText(label);
}
void LocationRow::setBrowseText(const QString& text)
{
    m_browse->setText(text);
}

// A change already waiting on the timer is still handed on after the row is disabled.
void LocationRow::setRowEnabled(bool enabled)
{
    m_enabled = enabled;
    m_field->setEnabled(enabled);
    m_label->setEnabled(enabled);
    m_browse->setEnabled(enabled);
}

bool LocationRow::isPickerOpen()
{
    return pickerOpen();
}

void LocationRow::onTextChanged()
{
    if (m_fromPicker) {
        m_fromPicker = false;
        return;
    }
    // Restarts a running timer: edits at 0, 300 and 600 ms give one call at 1100 ms, with the
    // final text.
    m_timer.start();
}

void LocationRow::browse()
{
    if (!m_enabled || m_pickKind == PickKind::none || pickerOpen() || !m_pickers)
        return;
    QString start = m_field->text();
    // A file's picker starts in its folder: "/home/u/rclone.conf" gives "/home/u".
    if (m_pickKind == PickKind::file && !start.isEmpty())
        start = QFileInfo(start).absolutePath();
    QPointer<LocationRow> self(this);
    runPicker(self, m_pickers, m_pickKind, start, [self](QString path) {
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Otherwise a timer left from earlier typing would hand the same path on a second time.
        self->m_timer.stop();
        self->m_fromPicker = true;
        self->m_field->setText(path);
        // setText() emits nothing when the path equals the current text, so onTextChanged() would
        // not clear the flag and the next keystroke would be ignored.
        self->m_fromPicker = false;
        if (self->m_onChange)
            self->m_onChange(path);
    });
}

TextInputRow::TextInputRow(const QString& label, const QString& tooltip, const QString& text, bool obscured,
                           std::function<void(const QString&)> onChange, QWidget* parent)
    : QWidget(parent), m_onChange(std::move(onChange))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    auto* head = new QHBoxLayout;
    m_label = new QLabel(label, this);
    head->addWidget(m_label);
    m_info = new QLabel(QStringLiteral("ⓘ"), this);
    m_info->setObjectName(QStringLiteral("infoIcon"));
    m_info->setToolTip(tooltip);
    head->addWidget(m_info);
    head->addStretch(1);
    column->addLayout(head);
    m_field = new QLineEdit(text, this);
    m_field->setObjectName(QStringLiteral("textInputField"));
    if (obscured)
        m_field->setEchoMode(QLineEdit::Password);
    column->addWidget(m_field);

    m_timer.setSingleShot(true);
    m_timer.setInterval(kSettingsSaveDelayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_onChange)
            m_onChange(m_field->text());
    });
    // textEdited() fires only for the user's edits, so setText() in showStored() does not trigger
    // a save.
    connect(m_field, &QLineEdit::textEdited, this, [this] { m_timer.start(); });
}

void TextInputRow::setLabel(const QString& label, const QString& tooltip)
{
    m_label->setText(label);
    m_info->setToolTip(tooltip);
}

void TextInputRow::showStored(const QString& text)
{
    // Skipping equal text also keeps the cursor in place, which setText() would move to the end.
    if (m_timer.isActive() || m_field->text() == text)
        return;
    m_field->setText(text);
}
