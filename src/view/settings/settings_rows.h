#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class FilePickDialogs;
class QLabel;
class QLineEdit;
class QPushButton;

// Texts typed into a settings field are handed on this long after the last keystroke.
inline constexpr int kSettingsSaveDelayMs = 500;

enum class PickKind { none, folder, file };

// A labelled path field with a Browse button. Typing hands the text to `onChange` 500 ms after
// the last keystroke; a path picked with Browse (backslashes turned into "/") is handed on at
// once. Only one picker is open in the whole program at a time.
class LocationRow : public QWidget
{
    Q_OBJECT
public:
    LocationRow(const QString& label, const QString& text, PickKind pickKind,
                std::function<void(const QString&)> onChange, std::shared_ptr<FilePickDialogs> pickers,
                QWidget* parent = nullptr);
    ~LocationRow() override;

    void setLabel(const QString& label);
    void setBrowseText(const QString& text);
    void setRowEnabled(bool enabled);
    bool isRowEnabled() const { return m_enabled; }
    QLineEdit* field() const { return m_field; }
    QPushButton* browseButton() const { return m_browse; }
    bool hasPendingChange() const { return m_timer.isActive(); }

    // Opens the picker (nothing while the row is disabled or a picker is open anywhere).
    void browse();
    static bool isPickerOpen();

private:
    void onTextChanged();

    QLabel* m_label = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_browse = nullptr;
    PickKind m_pickKind;
    std::function<void(const QString&)> m_onChange;
    std::shared_ptr<FilePickDialogs> m_pickers;
    QTimer m_timer;
    bool m_fromPicker = false;
    bool m_enabled = true;
};

// A labelled text field with an info icon that carries a tooltip; hands its text to `onChange`
// 500 ms after the last keystroke. Always enabled.
class TextInputRow : public QWidget
{
    Q_OBJECT
public:
    TextInputRow(const QString& label, const QString& tooltip, const QString& text, bool obscured,
                 std::function<void(const QString&)> onChange, QWidget* parent = nullptr);

    void setLabel(const QString& label, const QString& tooltip);
    QLineEdit* field() const { return m_field; }
    QWidget* infoIcon() const { return m_info; }
    bool hasPendingChange() const { return m_timer.isActive(); }
    // Shows `text` unless the user is typing (a change is still pending).
    void showStored(const QString& text);

private:
    QLabel* m_label = nullptr;
    QLabel* m_info = nullptr;
    QLineEdit* m_field = nullptr;
    std::function<void(const QString&)> m_onChange;
    QTimer m_timer;
};
