#pragma once

#include "model/file_item.h"
#include "view/explorer/explorer_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <optional>

class CustomDialog;
class ExplorerListDelegate;
class ExplorerTable;
class FolderTreeModel;
class FolderTreeWidget;
class QLabel;
class QListWidget;
class QStackedWidget;
class QWidget;

// Picks a folder, or a file, on a remote or a local root: the remotes on the left, a lazily
// listed folder tree in the middle and, for a file, the chosen folder's files on the right.
// The result is the chosen item, or none when the user cancels or nothing was reached.
class BrowseRemoteFolderDialog : public QObject
{
    Q_OBJECT
public:
    struct Config
    {
        QString remoteName; // empty for none
        QString path;       // "/"-separated, with or without a leading "/"
        std::optional<QString> title;
        bool selectFile = false;
        bool closesOnOutsideClick = true;
    };

    // Opens the dialog over `context` (it is not waited for); the object lives as long as the
    // dialog.
    static BrowseRemoteFolderDialog* open(QWidget* context, Config config);
    // Opens and waits until it closes: the chosen item, or null.
    static QCoro::Task<FileItemPtr> show(QWidget* context, Config config);

    CustomDialog* dialog() const { return m_dialog; }
    const QStringList& remoteNames() const { return m_remoteNames; }
    QString selectedRemote() const { return m_selectedRemote; }
    FileItemPtr rootItem() const { return m_rootItem; }
    FileItemPtr currentFolder() const { return m_currentFolder; }
    FileItemPtr selectedFile() const { return m_selectedFile; }
    bool userSelected() const { return m_userSelected; }
    const QList<FileItemPtr>& fileList() const { return m_fileList; }
    FolderTreeModel* treeModel() const { return m_treeModel; }
    FolderTreeWidget* tree() const { return m_tree; }
    ExplorerTable* fileTable() const { return m_fileTable; }
    bool fileColumnShown() const;
    QString fileError() const { return m_fileError; }
    // What OK returns now.
    FileItemPtr outcome() const;
    bool startDone() const { return m_startDone; }

    void chooseRemote(const QString& name);
    QCoro::Task<void> loadPath(QString path);
    void onFolderSelected(FileItemPtr item, bool userSelected = false);
    QCoro::Task<void> loadListChildren(FileItemPtr folder, std::optional<SortColumn> sort = std::nullopt);
    void onFileClicked(int row);
    void onFileHeaderClicked(ColumnId column);
    void pressOk();
    void pressCancel();

signals:
    // The start (path walk) or a remote change has finished its walk.
    void pathLoaded();
    void fileListLoaded();
    void finished(FileItemPtr result);

private:
    BrowseRemoteFolderDialog(QWidget* context, Config config);
    QWidget* buildContent();
    void resetTree();
    // The local roots, then the remote list's names in its order.
    static QStringList currentRemoteNames();
    void fillRemoteList();
    void updateFileColumn();
    void updatePlaceholder();

    Config m_config;
    QStringList m_remoteNames;
    QString m_selectedRemote;
    FileItemPtr m_rootItem;
    FileItemPtr m_currentFolder;
    FileItemPtr m_selectedFile;
    bool m_userSelected = false;
    bool m_folderReached = false;
    bool m_startDone = false;
    bool m_fileLoading = false;
    QString m_fileError;
    QList<FileItemPtr> m_fileList;
    std::optional<SortColumn> m_fileSort = SortColumn{ColumnId::name, true};
    quint64 m_walkGeneration = 0;
    quint64 m_fileGeneration = 0;

    QPointer<CustomDialog> m_dialog;
    QListWidget* m_remoteList = nullptr;
    QStackedWidget* m_folderStack = nullptr;
    QLabel* m_pleaseSelect = nullptr;
    FolderTreeModel* m_treeModel = nullptr;
    FolderTreeWidget* m_tree = nullptr;
    QWidget* m_fileColumn = nullptr;
    QStackedWidget* m_fileStack = nullptr;
    ExplorerTable* m_fileTable = nullptr;
    ExplorerListDelegate* m_fileDelegate = nullptr;
    ExplorerListModel* m_fileModel = nullptr;
    QLabel* m_fileErrorLabel = nullptr;
};
