#pragma once

#include "controller/fetchremotelist.h"
#include "controller/file_operation.h"
#include "controller/settings_controller.h"
#include "model/cut_copy_paste.h"
#include "model/sync_items_info.h"
#include "support/engine_test_util.h"
#include "support/memory_secrets.h"
#include "support/rclone_engine.h"
#include "support/temp_preferences.h"
#include "util/credential_store.h"
#include "util/preferences.h"
#include "util/resources.h"
#include "view/components/view_resources.h"
#include "view/explorer/explorer_operations.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A real engine with the alias remotes "work" over a scratch folder and "mirror" over its folder
// "mirror", and a local remote "disk",
// selected as the program's own engine, with a fresh preference store.
class ExplorerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initCoreResources();
        initViewResources();
        CredentialStore::setBackend(std::make_shared<MemorySecrets>());
        enginetest::resetEngineLink();
        ASSERT_TRUE(scratch.isValid());
        RcloneEngine::Options options;
        options.configText =
            QStringLiteral(
                "[work]\ntype = alias\nremote = %1\n\n[mirror]\ntype = alias\nremote = %1/mirror\n\n"
                "[disk]\ntype = local\n")
                .arg(scratch.path());
        engine = std::make_unique<RcloneEngine>(options);
        ASSERT_TRUE(engine->start());
        connection = std::make_shared<ConnectionInfo>(true, ConnectionInfo::kEmbeddedName, engine->address(),
                                                      engine->options().user, engine->options().password);
        enginetest::select(connection);
        // Upload and download ask the explorer's question before they replace anything.
        FileOperation::setWriteQuestion(
            std::make_shared<ExplorerWriteQuestion>([] { return QApplication::activeWindow(); }));
    }
    // Reopens the preference store as a new start does: fresh services, the engine selected again.
    void reopenPreferences()
    {
        prefs.reopen();
        enginetest::select(connection);
    }
    void TearDown() override
    {
        enginetest::settle();
        FileOperation::setWriteQuestion(nullptr);
        enginetest::resetEngineLink();
        CredentialStore::setBackend(nullptr);
    }

    // Creates a file (with `size` bytes) or, for a path ending in "/", a folder in the scratch folder.
    void make(const QString& relative, int size = 1)
    {
        const QString path = scratch.filePath(relative);
        if (relative.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(path);
            return;
        }
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }

    static FileItemPtr folder(const QString& remote, const QString& path)
    {
        auto item = std::make_shared<FileItem>();
        item->IsDir = true;
        item->Size = -1;
        item->Remote = remote;
        item->Path = path;
        item->Name = path.section(QLatin1Char('/'), -1);
        return item;
    }

    TempPreferences prefs;
    QTemporaryDir scratch;
    std::shared_ptr<ConnectionInfo> connection;
    std::unique_ptr<RcloneEngine> engine;
};
