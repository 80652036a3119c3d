#pragma once

#include "model/settings_state.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>

class CustomDialog;
class FilePickDialogs;
class LocationRow;
class QCheckBox;
class QComboBox;
class QLabel;
class SettingsController;
class TextInputRow;

// Ends the engine and starts it with these settings (log flag, log file, level label, global
// flags, configuration file, engine executable); true when it runs again.
using RestartEngine = std::function<QCoro::Task<bool>(bool, QString, QString, QString, QString, QString)>;
RestartEngine defaultRestartEngine();

// The engine's log file for the restart: the folder joined with the name by the platform's
// path rules; an empty folder gives the name alone, an empty name the default "rclone.log"
// (never the folder itself, which the engine cannot write to).
QString restartLogFilePath(const QString& folder, const QString& fileName);

// "Are you sure you want to restart rclone?" with Cancel and Proceed. Proceed restarts the
// engine with the settings read when the confirmation opened, without waiting; when the restart
// ends an alert over the main window tells "Rclone restarted" or "Failed to restart rclone".
CustomDialog* confirmRestartRcloneDialog(QWidget* context, SettingsController& settings,
                                         RestartEngine restart = defaultRestartEngine());

// The settings of the program's own engine: stop with the program, its log, global flags and
// configuration password, and the restart button.
class EmbeddedRcloneSection : public QWidget
{
    Q_OBJECT
public:
    EmbeddedRcloneSection(SettingsController& settings, std::shared_ptr<FilePickDialogs> pickers,
                          RestartEngine restart, QWidget* parent = nullptr);

    LocationRow* logFolderRow() const { return m_logFolder; }
    LocationRow* logFileNameRow() const { return m_logFileName; }
    TextInputRow* globalFlagsRow() const { return m_globalFlags; }
    QLabel* globalFlagsNote() const { return m_flagsNote; }
    TextInputRow* passwordRow() const { return m_password; }
    QCheckBox* killWithAppBox() const { return m_killWithApp; }
    QCheckBox* logEnabledBox() const { return m_logEnabled; }
    QComboBox* logLevelList() const { return m_logLevel; }

private:
    void redraw();
    void retranslate();
    void showFlagsNote();

    SettingsController& m_settings;
    RestartEngine m_restart;
    QLabel* m_title = nullptr;
    QCheckBox* m_killWithApp = nullptr;
    QCheckBox* m_logEnabled = nullptr;
    LocationRow* m_logFolder = nullptr;
    LocationRow* m_logFileName = nullptr;
    QLabel* m_logLevelLabel = nullptr;
    QComboBox* m_logLevel = nullptr;
    TextInputRow* m_globalFlags = nullptr;
    QLabel* m_flagsNote = nullptr;
    TextInputRow* m_password = nullptr;
    QString m_passwordCommand; // the field without a row on screen
    QWidget* m_restartButton = nullptr;
};
