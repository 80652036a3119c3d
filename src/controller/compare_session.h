#pragma once

#include "controller/folder_comparator.h"
#include "controller/provider/compare_transferitem_provider.h"
#include "model/compare_result.h"
#include "model/compare_transfer_item.h"

#include <QObject>
#include <QPointer>
#include <functional>

// The stored names of the compare window's display flags.
namespace CompareDisplayKeys {
inline const QString showCopyToRight = QStringLiteral("isShowCopyToRight");
inline const QString showDelete = QStringLiteral("isShowDelete");
inline const QString showCopyToLeft = QStringLiteral("isShowCopyToLeft");
inline const QString showEqual = QStringLiteral("isShowEqual");
inline const QString showNotEqual = QStringLiteral("isShowNotEqual");
inline const QString showError = QStringLiteral("isShowError");
} // namespace CompareDisplayKeys

// The compare window's work without its widgets: the two sides, one comparison run at a time
// filling the result, the display flags and their stored values, the copy commands and the
// rows they change.
class CompareSession : public QObject
{
    Q_OBJECT
public:
    // Asks the engine for the number of files at an engine location, for a side whose files
    // its listing does not count; the default posts the folder size request, which feeds the
    // retrieving counter.
    using SizeRequest = std::function<void(const QString& location)>;

    CompareSession(QString leftRemote, QString leftPath, QString rightRemote, QString rightPath,
                   FolderComparator::Lister lister = {}, SizeRequest sizeRequest = {},
                   QObject* parent = nullptr);
    ~CompareSession() override;

    QString leftRemote, rightRemote;
    QString leftPath, rightPath;

    FolderComparator& comparator() { return m_comparator; }
    const FolderComparator& comparator() const { return m_comparator; }
    CompareResult& result() { return m_result; }
    const CompareResult& result() const { return m_result; }
    bool isComparing() const { return m_isComparing; }
    bool isStopped() const { return m_isStopped; }
    bool needsReload = false;
    // Folders of the last run that could not be listed.
    int failedFolderCount() const { return static_cast<int>(m_comparator.failedListings().size()); }

    // One run: false at once (and `refused` emitted) when both sides name the same folder.
    QCoro::Task<bool> startComparison();
    void stopComparison();
    // Ends a run without a usage event (the window goes).
    void stopComparisonQuietly();

    // ---- Display flags ----
    void loadDisplayFlags();
    void saveDisplayFlags() const;
    void setDisplayFlags(const CompareDisplayFlags& flags);

    // ---- Copies ----
    // The copies of the selected, shown rows in one direction, in selection order.
    QList<TransferItem> makeCopyItems(FileOperationType direction) const;
    // Turns the rows of finished copies into equal rows, or marks them failed (not after a
    // cancel). Returns true when a row changed.
    bool applyTransfers(const TransferItemsInfo& info, bool cancelled);

    // The engine location of a side: "remote:path", or a local root followed by the path.
    static QString engineLocation(const QString& remote, const QString& path);
    // The folder a copied file goes into on the other side: the source's place below the
    // source base, put below the destination base; the empty text for the remote's root.
    static QString copyDestinationFolder(const QString& sourcePath, const QString& sourceBase,
                                         const QString& destinationBase);

signals:
    void runStarted();
    void rowsAppended(int firstPosition, int count);
    void runEnded();
    void refused(); // both sides name the same folder
    void rowsChanged();

private:
    FolderComparator m_comparator;
    CompareResult m_result;
    SizeRequest m_sizeRequest;
    bool m_isComparing = false;
    bool m_isStopped = false;
    quint64 m_run = 0; // the run under way; an earlier one that ends late changes nothing
};
