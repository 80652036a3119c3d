/*
 * Gives each connection view test a shown host window, a controller initialised from temporary
 * preferences, its own job database and passwords kept in memory. SetUp installs these before the
 * test body runs; TearDown closes the open dialogs, lets background loads end and only then takes
 * the shared backends away. The static helpers read dialogs and labels beneath a given widget.
 */
#pragma once

#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/fetchremotelist.h"
#include "controller/settings_controller.h"
#include "db/job.h"
#include "support/async.h"
#include "support/memory_secrets.h"
#include "support/temp_database.h"
#include "support/temp_preferences.h"
#include "util/credential_store.h"
#include "util/preferences.h"
#include "util/usage_data_collector.h"
#include "view/components/custom_dialog.h"
#include "view/components/view_resources.h"
#include "view/dlg_util.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

// A host window with fresh connection, settings and usage state, and memory secrets.
class ConnectionViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initViewResources();
        // Must come before init(), so that the controller does not reach for the system's
        // credential store.
        CredentialStore::setBackend(secrets);
        settingsControllerProvider();
        prefs.recordUsageEvents();
        UsageDataCollector::instance().clear();
        runTask(connectionControllerProvider().init());
        host.resize(1100, 800);
        host.show();
        setScaffoldContext(&host);
    }
    void TearDown() override
    {
        for (QDialog* dialog : host.findChildren<QDialog*>())
            dialog->done(QDialog::Rejected);
        // Reloads started by a selection end within the test.
        waitUntil([] { return fetchRemoteListProvider().remoteListState() != RemoteListState::loading; });
        QTest::qWait(20);
        // The host is destroyed after this, so the global pointer to it is cleared first.
        setScaffoldContext(nullptr);
        CredentialStore::setBackend(nullptr);
    }

    // The visible dialog of this name under `root`, the last one opened.
    static QDialog* visibleDialog(QObject* root, const QString& name)
    {
        QDialog* found = nullptr;
        for (QDialog* dialog : root->findChildren<QDialog*>(name))
            if (dialog->isVisible())
                found = dialog;
        return found;
    }
    // Counts only labels that are really on screen; a null widget shows nothing.
    static bool showsText(QWidget* widget, const QString& text)
    {
        if (!widget)
            return false;
        for (QLabel* label : widget->findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(text))
                return true;
        return false;
    }
    static void saveShot(QWidget* widget, const QString& name)
    {
        const QString folder = QDir::temp().filePath(QStringLiteral("velloram-shots"));
        QDir().mkpath(folder);
        widget->grab().save(QDir(folder).filePath(name));
    }

    // Members are destroyed in reverse order, so the host and its children go before the stores.
    TempPreferences prefs;
    TempDatabase database; // each test's own job store
    std::shared_ptr<MemorySecrets> secrets = std::make_shared<MemorySecrets>();
    QWidget host;
};
