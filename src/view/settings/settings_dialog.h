#pragma once

#include "view/components/custom_draggable_dlg.h"
#include "view/settings/embedded_rclone_section.h"

#include <functional>
#include <memory>
#include <vector>

class FilePickDialogs;
class LocationRow;
class QCheckBox;
class QComboBox;
class QLabel;
class QScrollArea;
class SettingsController;

// The user's settings on one scrolling page of seven sections: General, Locations, Interface,
// Embedded engine, Network, Etc, Restore. Every change is applied and stored at once; there is
// no OK or Apply. Movable; a click outside closes it.
class SettingsDialog : public DraggableDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 650;

    SettingsDialog(SettingsController& settings, std::shared_ptr<FilePickDialogs> pickers,
                   RestartEngine restart, QWidget* parent);
    // Opens the dialog over the current window and returns at once.
    static SettingsDialog* show(QWidget* context);

    EmbeddedRcloneSection* embeddedSection() const { return m_embedded; }
    QScrollArea* scrollArea() const { return m_scroll; }

    QCoro::Task<void> restoreSettings();

private:
    QWidget* buildGeneral();
    QWidget* buildLocations();
    QWidget* buildInterface();
    QWidget* buildNetwork();
    QWidget* buildEtc();
    QWidget* buildRestore();
    QLabel* sectionTitle(QWidget* parent, std::function<QString()> text);
    QCheckBox* checkBox(QWidget* parent, const QString& objectName, std::function<QString()> text,
                        std::function<bool(const SettingsState&)> read, std::function<void(bool)> write);
    void redraw();
    void retranslate();

    SettingsController& m_settings;
    std::shared_ptr<FilePickDialogs> m_pickers;
    RestartEngine m_restart;
    QScrollArea* m_scroll = nullptr;
    EmbeddedRcloneSection* m_embedded = nullptr;
    QComboBox* m_language = nullptr;
    QComboBox* m_themeColor = nullptr;
    std::vector<std::function<void()>> m_retranslate;
    std::vector<std::function<void()>> m_redraw;
};
