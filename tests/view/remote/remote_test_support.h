#pragma once

#include "controller/settings_controller.h"
#include "support/async.h"
#include "support/engine_test_util.h"
#include "support/memory_secrets.h"
#include "support/temp_preferences.h"
#include "util/credential_store.h"
#include "util/preferences.h"
#include "util/resources.h"
#include "util/usage_data_collector.h"
#include "view/components/custom_dialog.h"
#include "view/components/view_resources.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

// Shared by the tests of the remote wizard, cards and manager.
namespace remotetest {

inline void saveShot(QWidget* widget, const QString& name)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("velloram-shots"));
    QDir().mkpath(folder);
    QCoreApplication::processEvents(); // widgets added to a shown page appear on the next pass
    widget->grab().save(QDir(folder).filePath(name));
}

// The engine's own obscuring and revealing of a secret.
inline QString engineTool(const QString& command, const QString& value)
{
    QProcess process;
    // "--": an obscured value may begin with "-", which would read as a flag.
    process.start(QStringLiteral("rclone"), {command, QStringLiteral("--"), value});
    const bool finished = process.waitForFinished(60000);
    QString out = QString::fromUtf8(process.readAllStandardOutput());
    if (!finished || process.exitCode() != 0)
        ADD_FAILURE() << "rclone " << command.toStdString() << " failed: "
                      << process.readAllStandardError().toStdString();
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1); // the line end only: blanks may belong to the value
    return out;
}

// The alert dialogs open over `parent` whose message reads `text` (all when empty).
inline QList<CustomDialog*> alertsWith(QWidget* parent, const QString& text = {})
{
    QList<CustomDialog*> out;
    for (CustomDialog* dialog : parent->findChildren<CustomDialog*>()) {
        if (!dialog->isVisible())
            continue;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (text.isEmpty() || label->text() == text) {
                out.append(dialog);
                break;
            }
    }
    return out;
}

inline void pressAlertButton(CustomDialog* dialog)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->objectName() == QLatin1String("dialogTextButton"))
            button->click();
}

inline bool anyLogContains(const QString& text)
{
    return enginetest::logContains(text);
}

// Fresh engine link, settings over a temporary preference store, and a window to open on.
class RemoteViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initCoreResources();
        initViewResources();
        CredentialStore::setBackend(std::make_shared<MemorySecrets>());
        enginetest::resetEngineLink();
        settingsControllerProvider();
        UsageDataCollector::instance().clear();
        prefs.recordUsageEvents();
        host.resize(1100, 960);
        host.show();
    }
    void TearDown() override
    {
        for (QWidget* child : host.findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        enginetest::resetEngineLink();
        CredentialStore::setBackend(nullptr);
    }

    bool usageLogged(const QString& name) const
    {
        for (const auto& event : UsageDataCollector::instance().events())
            if (event.name == name)
                return true;
        return false;
    }

    TempPreferences prefs;
    QWidget host;
};

} // namespace remotetest
