/*
 * Holds the rows and the selection of the explorer's file list and turns item fields into cell
 * texts. Sorting is a separate step on a plain list: sortFileItems reorders the items, and setRows
 * then shows them in the order given. Replacing the rows leaves the selection as it was, so after
 * a new listing carrySelection finds the matching new items and setSelection stores them. Large
 * sorts spread over several threads, but these are joined before the sort returns, so callers see
 * an ordinary blocking call.
 */
#include "view/explorer/explorer_list_model.h"

#include "l10n/app_localizations.h"
#include "util/file_size_formatter.h"
#include "view/explorer/item_display.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QThread>
#include <QTime>
#include <QTimeZone>
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

QString columnIdText(ColumnId id)
{
    switch (id) {
    case ColumnId::icon:
        return QStringLiteral("ColumnId.icon");
    case ColumnId::name:
        return QStringLiteral("ColumnId.name");
    case ColumnId::dateModified:
        return QStringLiteral("ColumnId.dateModified");
    case ColumnId::type:
        return QStringLiteral("ColumnId.type");
    case ColumnId::size:
        return QStringLiteral("ColumnId.size");
    }
    return {};
}

// These rows stand for a folder itself or its parent. They are left out when a selection is
// carried over, and their check box acts for the whole list.
bool isPseudoRow(const FileItem& item)
{
    return item.Name == QLatin1String(".") || item.Name == QLatin1String("..");
}

namespace {

// Ranges shorter than this are sorted on the calling thread alone.
constexpr size_t kSortedPerThread = 16384;
constexpr int kMaxSortThreads = 8;

// Sorts `entries` stably; a long vector in parts on several threads at once, which are then
// merged pairwise, also in parallel. `Entry` is plain data that the threads only read and move.
template <typename Entry, typename Less> void parallelStableSort(std::vector<Entry>& entries, Less less)
{
    const size_t n = entries.size();
    // One part per full 16384 entries, limited by the processor's threads and by 8. For example,
    // 40000 entries give 2 parts, while anything below 32768 stays in one part and starts no
    // thread.
    const int parts = static_cast<int>(
        std::clamp<size_t>(n / kSortedPerThread, 1,
                           static_cast<size_t>(std::min(kMaxSortThreads, QThread::idealThreadCount()))));
    if (parts == 1) {
        std::stable_sort(entries.begin(), entries.end(), less);
        return;
    }
    std::vector<size_t> bounds(parts + 1);
    // Part k covers bounds[k] up to bounds[k + 1]. With 40000 entries in 2 parts the bounds are 0,
    // 20000 and 40000.
    for (int part = 0; part <= parts; ++part)
        bounds[part] = n * part / parts;
    // Runs work(0) on the calling thread and the rest on new ones. Joining them all before
    // returning keeps the locals that the work captures by reference alive long enough.
    const auto onThreads = [](int count, const auto& work) {
        std::vector<std::thread> workers;
        for (int k = 1; k < count; ++k)
            workers.emplace_back(work, k);
        work(0);
        for (std::thread& worker : workers)
            worker.join();
    };
    onThreads(parts, [&](int part) {
        std::stable_sort(entries.begin() + bounds[part], entries.begin() + bounds[part + 1], less);
    });
    std::vector<Entry> merged(n);
    for (int width = 1; width < parts; width *= 2) {
        // Rounds up so that a run without a partner gets a turn too. With 5 parts and width 1
        // there are (5 + 1) / 2 = 3 pairs; the third has an empty second range, so its merge just
        // copies part 4. That copy is needed because the vectors are swapped afterwards.
        const int pairs = (parts + 2 * width - 1) / (2 * width);
        onThreads(pairs, [&](int pair) {
            const size_t from = bounds[pair * 2 * width];
            const size_t middle = bounds[std::min(parts, pair * 2 * width + width)];
            const size_t to = bounds[std::min(parts, pair * 2 * width + 2 * width)];
            // std::merge takes equal entries from the first range first: the sort stays stable.
            std::merge(entries.begin() + from, entries.begin() + middle, entries.begin() + middle,
                       entries.begin() + to, merged.begin() + from, less);
        });
        entries.swap(merged);
    }
}

// Sorts the items stably by a compact key of each (a view on its name, its size), so that the
// comparisons read the keys side by side instead of reaching each item through its pointer.
template <typename Key, typename KeyOf, typename Less>
void sortByKeys(QList<FileItemPtr>::iterator begin, QList<FileItemPtr>::iterator end, KeyOf keyOf, Less less)
{
    struct Entry
    {
        Key key;
        quint32 index;
    };
    const size_t n = static_cast<size_t>(end - begin);
    std::vector<Entry> entries(n);
    for (size_t i = 0; i < n; ++i)
        entries[i] = Entry{keyOf(*begin[static_cast<qsizetype>(i)]), static_cast<quint32>(i)};
    parallelStableSort(entries, [&less](const Entry& a, const Entry& b) { return less(a.key, b.key); });
    // The pointers are moved into a second vector first, since writing them straight back would
    // overwrite ones not yet placed. Name keys stay valid meanwhile: they view the items' own
    // strings, and the items themselves do not move.
    std::vector<FileItemPtr> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = std::move(begin[static_cast<qsizetype>(entries[i].index)]);
    std::move(sorted.begin(), sorted.end(), begin);
}

// A stable sort that costs one pass when the items are already in order, as a listing from the
// engine usually is by name, and one more when they are in exactly the opposite order with no
// two equal (then reversing them is the stable result).
template <typename Key, typename KeyOf, typename Less>
void sortStable(QList<FileItemPtr>::iterator begin, QList<FileItemPtr>::iterator end, KeyOf keyOf, Less less)
{
    const auto itemLess = [&](const FileItemPtr& a, const FileItemPtr& b) {
        return less(keyOf(*a), keyOf(*b));
    };
    if (std::is_sorted(begin, end, itemLess))
        return;
    // True for a neighbouring pair that is not strictly descending under the wanted order. Finding
    // no such pair proves that the whole range is reversed without equal neighbours. For c, b, b,
    // a the equal pair is found and the full sort runs, because reversing would swap the two b's.
    const auto notStrictlyAfter = [&](const FileItemPtr& a, const FileItemPtr& b) { return !itemLess(b, a); };
    if (std::adjacent_find(begin, end, notStrictlyAfter) == end) {
        std::reverse(begin, end);
        return;
    }
    sortByKeys<Key>(begin, end, keyOf, less);
}

QStringView nameKey(const FileItem& item)
{
    return item.Name;
}

qint64 sizeKey(const FileItem& item)
{
    return item.Size;
}

// Descending order swaps the comparison's operands instead of reversing an ascending result, so
// items with equal names keep their relative order both ways.
void sortByName(QList<FileItemPtr>::iterator begin, QList<FileItemPtr>::iterator end, bool ascending)
{
    if (ascending)
        sortStable<QStringView>(begin, end, nameKey, [](QStringView a, QStringView b) { return a < b; });
    else
        sortStable<QStringView>(begin, end, nameKey, [](QStringView a, QStringView b) { return b < a; });
}

} // namespace

// Reorders the list in place and stably in every case, so equal items keep the order they came in.
// The pointers must not be null, as the comparisons read through them.
void sortFileItems(QList<FileItemPtr>& items, const std::optional<SortColumn>& sort)
{
    if (!sort) {
        // Folders first, each group by name: the same as one stable sort by both keys.
        const auto isDir = [](const FileItemPtr& item) { return item->IsDir; };
        if (!std::is_partitioned(items.begin(), items.end(), isDir))
            std::stable_partition(items.begin(), items.end(), isDir);
        // The binary search for the first file is valid only because the folders were just brought
        // to the front.
        const auto files = std::partition_point(items.begin(), items.end(), isDir);
        sortByName(items.begin(), files, true);
        sortByName(files, items.end(), true);
        return;
    }
    const bool asc = sort->ascending;
    switch (sort->column) {
    case ColumnId::icon:
    case ColumnId::name:
        sortByName(items.begin(), items.end(), asc);
        break;
    case ColumnId::dateModified: {
        // Engine times are short ASCII texts: each gets a fixed-size key compared byte by byte
        // (the same order as comparing the texts), made once instead of at every comparison.
        struct Key
        {
            char text[TimeText::kMaxPackedLength + 1];
        };
        const qsizetype n = items.size();
        std::vector<Key> keys(static_cast<size_t>(n));
        bool packed = true;
        // Stops at the first time that cannot be packed, reported by a negative result. The keys
        // are then incomplete, and the sort compares full strings instead.
        for (qsizetype i = 0; i < n && packed; ++i) {
            Key& key = keys[static_cast<size_t>(i)];
            // Zero filling lets memcmp compare whole keys without reading leftovers, and puts a
            // shorter text before a longer one that starts with it.
            std::memset(key.text, 0, sizeof(key.text));
            packed = items[i]->ModTime.copyPackedLatin1(key.text) >= 0;
        }
        // Only indices are sorted; the keys or texts stay where they are and are looked up by
        // index. Starting in list order is what makes the stable sort keep equal times in their
        // old order.
        std::vector<quint32> order(static_cast<size_t>(n));
        for (qsizetype i = 0; i < n; ++i)
            order[static_cast<size_t>(i)] = static_cast<quint32>(i);
        if (packed) {
            parallelStableSort(order, [&keys, asc](quint32 a, quint32 b) {
                const int c = std::memcmp(keys[a].text, keys[b].text, sizeof(Key::text));
                return asc ? c < 0 : c > 0;
            });
        } else {
            std::vector<QString> texts(static_cast<size_t>(n));
            for (qsizetype i = 0; i < n; ++i)
                texts[static_cast<size_t>(i)] = items[i]->ModTime.toString();
            parallelStableSort(order, [&texts, asc](quint32 a, quint32 b) {
                return asc ? texts[a] < texts[b] : texts[b] < texts[a];
            });
        }
        QList<FileItemPtr> sorted;
        sorted.reserve(n);
        // The order holds each index exactly once, so no item is moved from twice.
        for (const quint32 i : order)
            sorted.append(std::move(items[i]));
        items = std::move(sorted);
        break;
    }
    case ColumnId::type:
        std::stable_sort(items.begin(), items.end(), [asc](const FileItemPtr& a, const FileItemPtr& b) {
            // Folders stay ahead of files in both directions; only the type comparison follows the
            // chosen direction.
            if (a->IsDir != b->IsDir)
                return a->IsDir;
            return asc ? a->MimeType < b->MimeType : b->MimeType < a->MimeType;
        });
        break;
    case ColumnId::size:
        if (asc)
            sortStable<qint64>(items.begin(), items.end(), sizeKey, [](qint64 a, qint64 b) { return a < b; });
        else
            sortStable<qint64>(items.begin(), items.end(), sizeKey, [](qint64 a, qint64 b) { return b < a; });
        break;
    }
}

namespace {

// Reads a fixed-width number; the caller makes sure that the range lies within the text. The flag
// is only ever cleared, so several calls can share it and be checked once at the end.
int digits(const QString& text, qsizetype from, qsizetype count, bool* ok)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = text.at(i);
        if (!c.isDigit()) {
            *ok = false;
            return 0;
        }
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

// Gives the time in UTC, or an empty text if the input does not fit. For example,
// "2024-03-05T23:30:00+02:00" becomes "05/03/2024 21:30".
QString formatModTime(const QString& text)
{
    // "YYYY-MM-DDTHH:MM:SS", an optional fraction, then "Z", "+HH:MM", "-HH:MM" or nothing.
    if (text.size() < 19 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') ||
        (text.at(10) != QLatin1Char('T') && text.at(10) != QLatin1Char(' ')) ||
        text.at(13) != QLatin1Char(':'))
        return {};
    bool ok = true;
    const QDate date(digits(text, 0, 4, &ok), digits(text, 5, 2, &ok), digits(text, 8, 2, &ok));
    const QTime time(digits(text, 11, 2, &ok), digits(text, 14, 2, &ok), digits(text, 17, 2, &ok));
    if (!ok || !date.isValid() || !time.isValid())
        return {};
    qsizetype i = 19;
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        // Fraction digits are skipped, since the result shows whole minutes.
        ++i;
        while (i < text.size() && text.at(i).isDigit())
            ++i;
    }
    // A text that ends here has no zone and is taken as UTC.
    QDateTime when(date, time, Qt::UTC);
    if (i < text.size()) {
        const QChar zone = text.at(i);
        if (zone == QLatin1Char('Z')) {
            // already UTC
        } else if ((zone == QLatin1Char('+') || zone == QLatin1Char('-')) && text.size() >= i + 6) {
            const int hours = digits(text, i + 1, 2, &ok);
            const int minutes = digits(text, i + 4, 2, &ok);
            if (!ok)
                return {};
            // Seconds by which the written time is ahead of UTC, hence subtracted below. For
            // "-05:30" this is -19800, so 5.5 hours are added.
            const int offset = (hours * 60 + minutes) * 60 * (zone == QLatin1Char('+') ? 1 : -1);
            when = when.addSecs(-offset);
        } else {
            return {};
        }
    }
    return when.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString typeCellText(const FileItem& item)
{
    // Must come before the folder test, or the parent row would be labelled as a folder.
    if (item.Name == QLatin1String(".."))
        return {};
    if (item.IsDir)
        return QStringLiteral("Folder");
    return getDisplayFileType(fileExtension(item.Name), item.MimeType);
}

QString sizeCellText(const FileItem& item)
{
    // A negative size leaves the cell blank, while an empty file with size 0 still gets a text.
    if (item.IsDir || item.Size < 0)
        return {};
    return FileSizeFormatter::readableFileSize(static_cast<double>(item.Size));
}

ExplorerListModel::ExplorerListModel(QObject* parent) : QAbstractTableModel(parent) {}

ColumnId ExplorerListModel::columnAt(int column)
{
    static const ColumnId columns[kColumnCount] = {ColumnId::name, ColumnId::dateModified, ColumnId::type,
                                                   ColumnId::size};
    // Clamping maps an out-of-range column to the nearest real one, so the lookup cannot leave the
    // array.
    return columns[std::clamp(column, 0, kColumnCount - 1)];
}

int ExplorerListModel::columnOf(ColumnId id)
{
    for (int c = 0; c < kColumnCount; ++c)
        if (columnAt(c) == id)
            return c;
    // An id without a column of its own, such as icon, falls back to the name column.
    return 0;
}

void ExplorerListModel::setRows(QList<FileItemPtr> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ExplorerListModel::clearRows()
{
    // Skips the reset when there is nothing to clear, because a reset makes attached views drop
    // their state.
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows = {};
    endResetModel();
}

FileItemPtr ExplorerListModel::itemAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row] : nullptr;
}

// The list keeps the chosen items alive and in order, while the pointer set makes isSelected a
// quick lookup. Both must change together, or the set could hold pointers to freed items.
void ExplorerListModel::setSelection(QList<FileItemPtr> items)
{
    m_selection = std::move(items);
    m_selected.clear();
    m_selected.reserve(m_selection.size());
    for (const FileItemPtr& item : m_selection)
        m_selected.insert(item.get());
    // Covers every cell in one signal, naming only the selected role, since any row may have
    // changed. An empty list has no valid corner indexes to report.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows.size() - 1, kColumnCount - 1), {SelectedRole});
    emit selectionChanged();
}

bool ExplorerListModel::isSelected(const FileItem& item) const
{
    return m_selected.contains(&item);
}

Qt::CheckState ExplorerListModel::selectAllState() const
{
    if (m_selection.isEmpty())
        return Qt::Unchecked;
    // One row is taken off for the "." or ".." row, which does not count as selectable: with 11
    // rows, 10 selected items make the box checked. The state rests on counts alone, so the
    // selection must hold no duplicates or items from outside the rows.
    if (m_rows.size() > 1 && m_selection.size() == m_rows.size() - 1)
        return Qt::Checked;
    return Qt::PartiallyChecked;
}

// Matches by path because isSelected compares object addresses, and a new listing may bring new
// objects for the same files. Items whose path is gone are dropped, and the rest keep the
// selection's order.
QList<FileItemPtr> ExplorerListModel::carrySelection(const QList<FileItemPtr>& selection) const
{
    if (selection.isEmpty())
        return {};
    QHash<QString, FileItemPtr> byPath;
    byPath.reserve(m_rows.size());
    for (const FileItemPtr& row : m_rows)
        if (!isPseudoRow(*row))
            byPath.insert(row->Path, row);
    QList<FileItemPtr> carried;
    carried.reserve(selection.size());
    for (const FileItemPtr& item : selection)
        if (FileItemPtr row = byPath.value(item->Path))
            carried.append(std::move(row));
    return carried;
}

int ExplorerListModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so any valid parent reports zero; the column count does the same.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ExplorerListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ExplorerListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const FileItem& item = *m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        switch (columnAt(index.column())) {
        case ColumnId::icon:
        case ColumnId::name:
            return item.Name;
        case ColumnId::dateModified:
            return formatModTime(item.ModTime);
        case ColumnId::type:
            return typeCellText(item);
        case ColumnId::size:
            return sizeCellText(item);
        }
        return {};
    case Qt::TextAlignmentRole:
        switch (columnAt(index.column())) {
        case ColumnId::type:
            return int(Qt::AlignCenter);
        case ColumnId::size:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    case ItemRole:
        // Passes the address without ownership. It stays good only while the item is held
        // elsewhere, as by the row list until the next setRows or clearRows.
        return QVariant::fromValue(static_cast<void*>(m_rows[index.row()].get()));
    case SelectedRole:
        return isSelected(item);
    default:
        return {};
    }
}

QVariant ExplorerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    const AppLocalizations& l10n = AppLocalizations::current();
    switch (columnAt(section)) {
    case ColumnId::icon:
    case ColumnId::name:
        return l10n.name();
    case ColumnId::dateModified:
        return l10n.dateModified();
    case ColumnId::type:
        return l10n.type();
    case ColumnId::size:
        return l10n.size();
    }
    return {};
}
