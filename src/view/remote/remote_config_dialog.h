#pragma once

#include "model/provider_item.h"
#include "view/components/custom_dialog.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class ConnectionInfo;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class CustomFilledButton;

namespace remotewizard {
class StepHeader;
class ProviderListModel;
class BusyOverlay;
} // namespace remotewizard

// The create-or-edit-remote wizard: Provider, Options, Name and Save, over the engine's provider
// catalogue as it was when the wizard opened.
class RemoteConfigDialog : public CustomDialog
{
    Q_OBJECT
public:
    // What the wizard does outside itself, so that other ways can stand in.
    struct Services
    {
        // Releases an authorisation the engine on this machine waits for. Default: the GET to
        // the engine's authorisation listener.
        std::function<void()> cancelOAuth;
        // Opens a console on this machine running the engine's interactive configuration;
        // false when none could be opened. Default: the platform's console.
        std::function<bool(const QString& enginePath, const QString& configPath)> startConsole;
        // The engine's recent log text, where it names the address of a browser sign-in;
        // empty when it cannot be read. Default: the end of the program's own engine's log file.
        std::function<QString()> engineLog;
    };

    enum Step { providerStep = 1, optionsStep = 2, nameStep = 3, saveStep = 4 };

    // Opens the wizard over `context` (a click outside closes it) and returns at once.
    // `onNewRemoteAdded` runs after a successful save and after the console configuration.
    static CustomDialog* show(QWidget* context, const QString& title,
                              std::optional<QString> editRemoteName = std::nullopt,
                              std::function<void()> onNewRemoteAdded = {});

    RemoteConfigDialog(QWidget* parent, const QString& title, std::optional<QString> editRemoteName,
                       std::function<void()> onNewRemoteAdded, Services services = {});
    ~RemoteConfigDialog() override;

    int currentStep() const { return m_currentStep; }
    const ProviderItem& selectedProvider() const { return m_selectedProvider; }
    int selectedIndex() const { return m_selectedIndex; }
    QString subProvider() const;
    bool isShowAdvanced() const { return m_isShowAdvanced; }
    bool isSaveAllowed() const { return m_isSaveAllowed; }
    bool isLoading() const { return m_isLoading; }
    bool isSavePending() const { return m_savePending; }
    // What the busy overlay tells the user while the save waits; empty when nothing.
    QString busyMessage() const;
    bool isEditMode() const { return m_editRemoteName.has_value(); }
    QString remoteName() const { return m_remoteName; }
    // The backends listed, as names, in catalogue order.
    QStringList filteredProviderNames() const;
    // Whether the step's title carries the check mark.
    bool checkComplete(int step) const;
    // What the Save page asks for: the titles of its tiles; empty when ready.
    QStringList missingItems() const;

    void nextPage();
    void previousPage();
    void goToStep(int step);
    void setLoading(bool loading);
    void setSearchText(const QString& text);
    // Picks the backend shown in row `row` of the list.
    void onSelectedProvider(int row);
    void setShowAdvanced(bool show);

    // Whether an authorisation that the engine of `connection` waits for can be released from
    // here: the engine runs on this machine.
    static bool isEngineOnThisMachine(const ConnectionInfo* connection);
    // The engine executable and configuration file of the program's own engine.
    static QString localEnginePath();
    static QString localEngineConfigPath();

signals:
    // After the save request returned, whatever its outcome.
    void saveFinished(bool success);
    // After the stored configuration of the edited remote was filled in (or could not be).
    void prefillFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct OptionRow;
    struct Frame
    {
        QWidget* title;
        QWidget* content;
        CustomFilledButton* back;
        CustomFilledButton* next;
    };
    static Frame makeFrame();
    RemoteConfigDialog(Frame parts, QWidget* parent, const QString& title,
                       std::optional<QString> editRemoteName, std::function<void()> onNewRemoteAdded,
                       Services services);

    QWidget* buildProviderPage();
    QWidget* buildOptionsPage();
    QWidget* buildNamePage();
    QWidget* buildSavePage();
    void rebuildOptionRows();
    void updateOptionRows();
    void refresh();
    void refreshSavePage();
    void onOptionEdited(int optionIndex, const QString& text);
    void openChoices(int optionIndex);
    void pickChoice(int optionIndex, const QString& value);
    void validateForm();
    void onOverlayClose();
    // Tells, while a save waits, that it waits for the browser's sign-in and how to go on.
    void updateSignInMessage();
    void launchTerminalWithCommand();
    void finishConsoleConfiguration();
    bool isRequiredMissing(const Option& option) const;
    // Why the name cannot be saved (the field's mark); empty when it can.
    QString remoteNameProblem() const;
    bool optionApplies(const Option& option) const;
    // The option's examples that are meant for the sub-provider, in catalogue order.
    QList<Example> offeredExamples(const Option& option) const;
    QCoro::Task<void> prefill();
    QCoro::Task<void> save();

    Services m_services;
    std::optional<QString> m_editRemoteName;
    std::function<void()> m_onNewRemoteAdded;

    QList<ProviderItem> m_catalogue;    // the catalogue as it was when the wizard opened
    QList<ProviderItem> m_allProviders; // the wizard's own copies
    QList<int> m_filtered;              // indices into m_allProviders, in order
    ProviderItem m_selectedProvider;
    int m_selectedIndex = -1;
    int m_currentStep = providerStep;
    bool m_isShowAdvanced = false;
    bool m_isSaveAllowed = false;
    bool m_isLoading = false;
    bool m_savePending = false;
    bool m_signInCancelled = false; // the user cancelled the pending save's browser sign-in
    QString m_remoteName;
    QString m_searchText;
    QSet<QString> m_takenNames; // names the engine refused for a new remote at save time
    // Stored secrets filled in on edit, by option index: shown obscured, never sent unless
    // replaced.
    QMap<int, QString> m_storedSecrets;
    // A browser sign-in: whether the saved backend signs in that way, the sign-in address the
    // engine's log named before the save (an earlier one), and the poll of that log.
    bool m_signInExpected = false;
    QString m_signInAddressBefore;
    QTimer* m_signInPoll = nullptr;

    remotewizard::StepHeader* m_header = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLineEdit* m_search = nullptr;
    QListView* m_providerList = nullptr;
    remotewizard::ProviderListModel* m_providerModel = nullptr;
    QLabel* m_cliNotice = nullptr;
    QLabel* m_providerError = nullptr;
    QScrollArea* m_optionsScroll = nullptr;
    QWidget* m_optionsBody = nullptr;
    QList<OptionRow*> m_optionRows;
    QPushButton* m_advancedToggle = nullptr;
    QLineEdit* m_nameField = nullptr;
    QLabel* m_nameError = nullptr;
    QWidget* m_saveBody = nullptr;
    CustomFilledButton* m_backButton = nullptr;
    CustomFilledButton* m_nextButton = nullptr;
    remotewizard::BusyOverlay* m_overlay = nullptr;
};
