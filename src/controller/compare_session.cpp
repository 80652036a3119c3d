/*
 * Runs one folder comparison at a time and carries its rows through copying and back.
 * startComparison clears the result, and the batches found by the comparator are then appended as
 * they arrive and announced with rowsAppended. makeCopyItems turns selected rows into transfers
 * that remember their row index, which applyTransfers later uses to write the outcome into the
 * same rows. The callbacks compare their own run number with m_run, so a walk that outlives its
 * run leaves the next one alone. The stop methods emit no runEnded; the suspended coroutine does
 * that once its walk returns.
 */
#include "controller/compare_session.h"

#include "controller/api.h"
#include "controller/provider/compare_retrieving_provider.h"
#include "util/preferences.h"
#include "util/rclone_path.h"
#include "util/usage_data_collector.h"

#include <QJsonObject>

// Members are initialised in declaration order, so the four side texts are filled before
// m_comparator is built from them. Declaring m_comparator above them in the header would hand it
// strings that do not exist yet.
CompareSession::CompareSession(QString leftRemoteName, QString leftPathText, QString rightRemoteName,
                               QString rightPathText, FolderComparator::Lister lister,
                               SizeRequest sizeRequest, QObject* parent)
    : QObject(parent), leftRemote(std::move(leftRemoteName)), rightRemote(std::move(rightRemoteName)),
      leftPath(std::move(leftPathText)), rightPath(std::move(rightPathText)),
      m_comparator(leftRemote, leftPath, rightRemote, rightPath, std::move(lister)),
      m_sizeRequest(std::move(sizeRequest))
{
    // Calling an empty std::function throws, so the default goes in here and the counting callback
    // can call m_sizeRequest without a test.
    if (!m_sizeRequest) {
        m_sizeRequest = [](const QString& location) { API::getTotalSize(location, ViewRef::global()); };
    }
}

CompareSession::~CompareSession()
{
    m_comparator.stop();
}

QString CompareSession::engineLocation(const QString& remote, const QString& path)
{
    if (isLocalFs(remote)) {
        // One leading slash is dropped because the local root brings its own: a root "/" with the
        // path "/home/u" gives "/home/u", not "//home/u".
        const QString inner = path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
        return remote + inner;
    }
    return remoteFsString(remote, path);
}

// Example: "docs/a/x.txt" below the base "docs" is "a/x.txt"; put below "bak" it becomes
// "bak/a/x.txt", and cutting at the last slash leaves "bak/a". With an empty destination base,
// "x.txt" has no slash and yields the empty text.
QString CompareSession::copyDestinationFolder(const QString& sourcePath, const QString& sourceBase,
                                              const QString& destinationBase)
{
    const QString relative = FolderComparator::relativeToBase(sourcePath, sourceBase);
    const QString base = FolderComparator::normalizeBase(destinationBase);
    const QString destination = base.isEmpty()       ? relative
                                : relative.isEmpty() ? base
                                                     : base + QLatin1Char('/') + relative;
    const qsizetype slash = destination.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : destination.left(slash);
}

QCoro::Task<bool> CompareSession::startComparison()
{
    // The session may be destroyed while the walk is awaited. The QPointer then turns null where a
    // plain this would dangle, so self is tested before a member is read after the await.
    QPointer<CompareSession> self(this);
    UsageDataCollector::instance().logEvent(
        QStringLiteral("on_start_comparison"),
        QJsonObject{{QStringLiteral("source"), leftRemote}, {QStringLiteral("target"), rightRemote}});
    // Raising the number matters because m_isStopped is cleared just below: without it, a stopped
    // walk that is still finishing would pass the stop test again and deliver into this run.
    const quint64 run = ++m_run;
    m_isComparing = true;
    m_isStopped = false;
    m_comparator.reset();
    m_result.clear();
    m_comparator.setRemote(leftRemote, rightRemote);
    m_comparator.setFolderPath(leftPath, rightPath);
    compareRetrievingProvider().clearValue();
    emit runStarted();

    // Both sides chosen and different, else the user is asked to choose them.
    if (leftRemote.isEmpty() || rightRemote.isEmpty() ||
        (leftRemote == rightRemote &&
         FolderComparator::normalizeBase(leftPath) == FolderComparator::normalizeBase(rightPath))) {
        // runStarted has already gone out, so a refusal is closed with runEnded too, and
        // isComparing() already answers false when listeners hear either signal.
        m_isComparing = false;
        emit refused();
        emit runEnded();
        co_return false;
    }

    // The number of files of each side, for the top bar: from the listing of a side's whole
    // tree when it came in one, else asked of the engine without waiting for the answer.
    const auto counted = [self, run, left = engineLocation(leftRemote, leftPath),
                          right = engineLocation(rightRemote, rightPath)](bool isLeft,
                                                                          std::optional<int> files) {
        // A late count is dropped, else it would be added to the counter that the newer run has
        // just cleared.
        if (!self || self->m_isStopped || run != self->m_run)
            return;
        if (files)
            compareRetrievingProvider().addFileCount(*files);
        else
            self->m_sizeRequest(isLeft ? left : right);
    };
    co_await m_comparator.compareFolders(
        leftPath, rightPath,
        [self, run](QList<CompareItem>&& batch) {
            // The test comes before m_result is touched; a late batch appended here would mix the
            // rows of two comparisons.
            if (!self || self->m_isStopped || run != self->m_run)
                return false;
            const auto [first, count] = self->m_result.append(std::move(batch));
            emit self->rowsAppended(first, count);
            return true;
        },
        counted);
    // A stopped run whose walk ended only after the next run started leaves that run alone.
    if (!self || run != m_run)
        co_return false;
    // A run that was stopped but not replaced also gets here: its partial rows are sorted,
    // runEnded goes out and the task returns true. Only isStopped() tells it from a complete run.
    m_result.sortFolderList();
    m_isComparing = false;
    emit runEnded();
    co_return true;
}

void CompareSession::stopComparison()
{
    UsageDataCollector::instance().logEvent(QStringLiteral("on_stop_comparison"));
    m_comparator.stop();
    m_isStopped = true;
    m_isComparing = false;
}

void CompareSession::stopComparisonQuietly()
{
    m_comparator.stop();
    // Set only during a run, so closing after a finished comparison does not mark its result as
    // stopped.
    if (m_isComparing)
        m_isStopped = true;
    m_isComparing = false;
}

void CompareSession::loadDisplayFlags()
{
    QSettings& store = Preferences::store();
    // A flag that was never stored reads as false.
    auto read = [&store](const QString& key) { return store.value(key, false).toBool(); };
    CompareDisplayFlags flags;
    flags.showCopyToRight = read(CompareDisplayKeys::showCopyToRight);
    flags.showDelete = read(CompareDisplayKeys::showDelete);
    flags.showCopyToLeft = read(CompareDisplayKeys::showCopyToLeft);
    flags.showEqual = read(CompareDisplayKeys::showEqual);
    flags.showNotEqual = read(CompareDisplayKeys::showNotEqual);
    flags.showError = read(CompareDisplayKeys::showError);
    m_result.setFlags(flags);
    emit rowsChanged();
}

void CompareSession::saveDisplayFlags() const
{
    QSettings& store = Preferences::store();
    const CompareDisplayFlags& flags = m_result.flags();
    store.setValue(CompareDisplayKeys::showCopyToRight, flags.showCopyToRight);
    store.setValue(CompareDisplayKeys::showDelete, flags.showDelete);
    store.setValue(CompareDisplayKeys::showCopyToLeft, flags.showCopyToLeft);
    store.setValue(CompareDisplayKeys::showEqual, flags.showEqual);
    store.setValue(CompareDisplayKeys::showNotEqual, flags.showNotEqual);
    store.setValue(CompareDisplayKeys::showError, flags.showError);
}

void CompareSession::setDisplayFlags(const CompareDisplayFlags& flags)
{
    // The result takes the flags first because saveDisplayFlags reads them back from it; the other
    // order would store the old ones.
    m_result.setFlags(flags);
    saveDisplayFlags();
    emit rowsChanged();
}

QList<TransferItem> CompareSession::makeCopyItems(FileOperationType direction) const
{
    const bool toRight = direction == FileOperationType::copyToRight;
    const FileComparisonType oneSided =
        toRight ? FileComparisonType::copyToRight : FileComparisonType::copyToLeft;
    // The sides of the comparison that made the rows, even when a path bar changed since.
    const QString srcRemote = toRight ? m_comparator.srcRemote() : m_comparator.dstRemote();
    const QString dstRemote = toRight ? m_comparator.dstRemote() : m_comparator.srcRemote();
    const QString srcBase = toRight ? m_comparator.srcPath() : m_comparator.dstPath();
    const QString dstBase = toRight ? m_comparator.dstPath() : m_comparator.srcPath();

    QList<TransferItem> items;
    for (int index : m_result.selectedRows()) {
        const CompareItem& row = m_result.rows()[static_cast<size_t>(index)];
        if (!row.isVisible || row.isDir || row.listError)
            continue;
        // A copy to the right takes rows of type copyToRight and notEqual; equal rows and those
        // meant for the other direction are passed over, even when selected.
        if (row.type != oneSided && row.type != FileComparisonType::notEqual)
            continue;
        const std::optional<CompactFileItem>& entry = toRight ? row.leftItem : row.rightItem;
        if (!entry || entry->IsDir)
            continue;

        auto parent = std::make_shared<FileItem>();
        parent->IsDir = true;
        parent->Size = -1;
        parent->Path = entry->parentPath;
        parent->Remote = srcRemote;

        auto source = std::make_shared<FileItem>();
        source->ID = entry->ID;
        source->IsDir = entry->IsDir;
        source->ModTime = entry->ModTime;
        source->Name = entry->Name;
        source->Path = entry->Path;
        source->Size = entry->Size;
        source->Remote = srcRemote;
        source->Parent = parent;

        auto destination = std::make_shared<FileItem>();
        destination->ID = QString();
        destination->IsDir = false;
        destination->ModTime = entry->ModTime;
        destination->Name = entry->Name;
        destination->Size = entry->Size;
        // Path differs in meaning between the two ends: the source holds the path of the file
        // itself, the destination the folder that receives it.
        destination->Path = copyDestinationFolder(entry->Path, srcBase, dstBase);
        destination->Remote = dstRemote;

        TransferItem item;
        // The items stay tied to the window's sides, not to source and destination, so in a copy
        // to the left the source is the right item.
        item.item.leftItem = toRight ? source : destination;
        item.item.rightItem = toRight ? destination : source;
        // An unequal row also gets the one-sided type here; replacesFile below keeps the knowledge
        // that the other side already has a file.
        item.item.type = oneSided;
        item.index = index;
        item.size = entry->Size;
        item.operationType = direction;
        item.replacesFile = row.type == FileComparisonType::notEqual;
        items.append(std::move(item));
    }
    return items;
}

bool CompareSession::applyTransfers(const TransferItemsInfo& info, bool cancelled)
{
    bool changed = false;
    for (const TransferItem& item : info.items) {
        // startComparison clears the rows, so an index recorded before a new run may lie past the
        // end by now.
        if (!item.isCompleted || item.index < 0 || item.index >= static_cast<int>(m_result.rows().size()))
            continue;
        CompareItem& row = m_result.row(item.index);
        if (!item.isSuccess) {
            // After a cancel the row gets no error mark, yet needsReload is still set. A row
            // already marked does not count as changed again.
            if (!cancelled && !row.hasError) {
                row.hasError = true;
                changed = true;
            }
            needsReload = true;
            continue;
        }
        const bool toRight = item.operationType == FileOperationType::copyToRight;
        const std::optional<CompactFileItem>& source = toRight ? row.leftItem : row.rightItem;
        // A file row that is already equal and has no error is skipped, so applying the same
        // transfers twice changes it once. An equal row with an error goes on, to have the mark
        // removed.
        if (!source || (row.type == FileComparisonType::equal && !row.hasError))
            continue;
        CompactFileItem copy;
        copy.Name = source->Name;
        copy.IsDir = source->IsDir;
        copy.Size = source->Size;
        copy.ModTime = source->ModTime;
        copy.Path = source->Path;
        (toRight ? row.rightItem : row.leftItem) = copy;
        // A folder row receives the copied entry but keeps its type.
        if (!row.isDir)
            row.type = FileComparisonType::equal;
        row.hasError = false;
        needsReload = true;
        changed = true;
    }
    // Rows keep their places until the display filter is applied again.
    if (changed)
        emit rowsChanged();
    return changed;
}
