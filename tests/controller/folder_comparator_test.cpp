#include "controller/folder_comparator.h"

#include "support/async.h"
#include "support/engine_session.h"
#include "support/fake_http_server.h"
#include "support/qt_printers.h"
#include "support/selected_engine.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

struct Entry
{
    Entry(QString n, qint64 s, QString i = {}) : name(std::move(n)), size(s), id(std::move(i)) {}
    QString name;
    qint64 size = 0; // -1: a folder
    QString id;      // the path when empty
};

// A listing served from a table of folders ("remote:path" -> entries); a folder named in
// `failing` cannot be listed.
struct FakeTree
{
    QHash<QString, QList<Entry>> folders;
    QSet<QString> failing;
    QStringList listed;

    FolderComparator::Lister lister()
    {
        return [this](FileItemPtr folder) -> QCoro::Task<FileListing> {
            const QString key = *folder->Remote + ':' + folder->Path;
            listed << key;
            FileListing listing;
            if (failing.contains(key)) {
                listing.failed = true;
                co_return listing;
            }
            for (const Entry& e : folders.value(key)) {
                auto item = std::make_shared<FileItem>();
                item->Name = e.name;
                item->IsDir = e.size < 0;
                item->Size = e.size;
                item->Path = folder->Path.isEmpty() ? e.name : folder->Path + '/' + e.name;
                item->ID = e.id.isEmpty() ? item->Path : e.id;
                item->Remote = folder->Remote;
                listing.items << item;
            }
            co_return listing;
        };
    }
};

QString kindName(FileComparisonType type)
{
    switch (type) {
    case FileComparisonType::copyToRight:
        return "R";
    case FileComparisonType::copyToLeft:
        return "L";
    case FileComparisonType::equal:
        return "=";
    case FileComparisonType::notEqual:
        return "!";
    case FileComparisonType::none:
        return "D";
    }
    return "?";
}

// One line per row: kind, left name/size, right name/size, and "E" for a list error.
QString describe(const CompareItem& row)
{
    auto side = [](const std::optional<CompactFileItem>& e) {
        return e ? e->Name + (e->IsDir ? QString() : '/' + QString::number(e->Size)) : QString("-");
    };
    return kindName(row.type) + ' ' + side(row.leftItem) + ' ' + side(row.rightItem) +
           (row.listError ? " E" : "");
}

struct WalkResult
{
    QStringList rows;
    QList<int> batchSizes;
};

WalkResult compare(FolderComparator& comparator, std::optional<QString> left, std::optional<QString> right)
{
    WalkResult run;
    runTask(comparator.compareFolders(left, right, [&run](QList<CompareItem>&& batch) {
        run.batchSizes << int(batch.size());
        for (const CompareItem& row : batch)
            run.rows << describe(row);
        return true;
    }));
    return run;
}

} // namespace

TEST(CompareItem, ClassifiesBySidesAndSize)
{
    CompactFileItem file{"a", "a", "a", "", 5, {}, false};
    CompactFileItem bigger = file;
    bigger.Size = 7;
    CompactFileItem dir{"d", "d", "d", "", -1, {}, true};
    EXPECT_EQ(CompareItem(file, std::nullopt).type, FileComparisonType::copyToRight);
    EXPECT_EQ(CompareItem(std::nullopt, file).type, FileComparisonType::copyToLeft);
    EXPECT_EQ(CompareItem(file, file).type, FileComparisonType::equal);
    EXPECT_EQ(CompareItem(file, bigger).type, FileComparisonType::notEqual);
    EXPECT_EQ(CompareItem(dir, file, true).type, FileComparisonType::none);
    EXPECT_EQ(CompareItem(dir, std::nullopt, true).type, FileComparisonType::none);
}

TEST(FolderComparator, PairsByExactNameAndWalksDepthFirst)
{
    FakeTree tree;
    tree.folders["L:docs"] = {{"same", 5}, {"Case", 1},  {"diff", 3},  {"x", 2},
                              {"sub", -1}, {"clash", 4}, {"onlyL", -1}};
    tree.folders["R:backup"] = {{"same", 5}, {"case", 1}, {"diff", 4}, {"sub", -1}, {"clash", -1}, {"y", 9}};
    tree.folders["L:docs/sub"] = {{"deep", -1}, {"f", 1}};
    tree.folders["R:backup/sub"] = {{"f", 2}};
    tree.folders["L:docs/sub/deep"] = {{"g", 1}};
    tree.folders["L:docs/onlyL"] = {{"h", 0}};
    tree.folders["R:backup/clash"] = {{"k", 1}};

    FolderComparator comparator("L", "/docs/", "R", "backup", tree.lister());
    const WalkResult run = compare(comparator, QString("docs"), QString("backup"));
    EXPECT_EQ(run.rows, QStringList({
                            // files of the base, left order then the right-only ones
                            "= same/5 same/5",
                            "R Case/1 -",
                            "! diff/3 diff/4",
                            "R x/2 -",
                            "R clash/4 -",
                            "L - case/1",
                            "L - y/9",
                            // folders: left names, then right-only ones; header before files
                            "D sub sub",
                            "! f/1 f/2",
                            "D sub/deep -",
                            "R g/1 -",
                            "D onlyL -",
                            "R h/0 -",
                            "D - clash",
                            "L - k/1",
                        }));
    // One batch for each folder's files, one per header row; a folder without files has none.
    EXPECT_EQ(run.batchSizes, QList<int>({7, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(comparator.failedListings().isEmpty());
}

// Sides listed in the engine's order (code points: U+FF21 before U+1F600, which UTF-16 units
// would put the other way round) pair in the same row order as any others.
TEST(FolderComparator, SortedSidesPairInTheOrderOfUnsortedOnes)
{
    FakeTree tree;
    tree.folders["L:"] = {{"a", 1}, {"b", 2}, {"d", 4}, {"sub", -1}, {"\uff21", 1}, {"\U0001f600", 6}};
    tree.folders["R:"] = {{"b", 3}, {"c", 1}, {"d", 4}, {"e", 5}, {"\uff21", 2}, {"\U0001f600", 6}};
    FolderComparator comparator("L", "", "R", "", tree.lister());
    EXPECT_EQ(compare(comparator, QString(""), QString("")).rows,
              QStringList({"R a/1 -", "! b/2 b/3", "= d/4 d/4", "! \uff21/1 \uff21/2",
                           "= \U0001f600/6 \U0001f600/6", "L - c/1", "L - e/5", "D sub -"}));
}

TEST(FolderComparator, DuplicateNamesOnTheRightGiveNotEqualBeforeEqual)
{
    FakeTree tree;
    tree.folders["L:"] = {{"a", 5}};
    // Same name twice in one folder (IDs differ), sizes 5 and 7.
    tree.folders["R:"] = {{"a", 5, "id5"}, {"a", 7, "id7"}, {"a", 9, "id9"}};
    FolderComparator comparator("L", "", "R", "", tree.lister());
    EXPECT_EQ(compare(comparator, QString(""), QString("")).rows, QStringList({"! a/5 a/7", "= a/5 a/5"}));
}

TEST(FolderComparator, RepeatedIdReplacesTheEarlierEntryInItsPlace)
{
    FakeTree tree;
    tree.folders["L:"] = {{"a", 1, "same"}, {"b", 2}, {"c", 3, "same"}};
    FolderComparator comparator("L", "", "R", "", tree.lister());
    EXPECT_EQ(compare(comparator, QString(""), QString("")).rows, QStringList({"R c/3 -", "R b/2 -"}));
}

TEST(FolderComparator, HeaderNamesAreRelativeToTheBaseOnlyBelowIt)
{
    FakeTree tree;
    // The base "docs" is a prefix of the name "docsX" in the right tree but no parent of it.
    tree.folders["L:"] = {{"docs", -1}};
    tree.folders["L:docs"] = {{"a", -1}};
    tree.folders["L:docs/a"] = {{"b", -1}};
    tree.folders["R:docsX"] = {{"docsX", -1}};
    FolderComparator comparator("L", "", "R", "/docs/", tree.lister());
    EXPECT_EQ(comparator.srcPath(), "");
    EXPECT_EQ(comparator.dstPath(), "docs");
    // Left base empty: full paths; right: docsX/docsX does not start with "docs/".
    EXPECT_EQ(compare(comparator, QString(""), std::nullopt).rows,
              QStringList({"D docs -", "D docs/a -", "D docs/a/b -"}));
    EXPECT_EQ(compare(comparator, std::nullopt, QString("docsX")).rows, QStringList({"D - docsX/docsX"}));
    EXPECT_EQ(FolderComparator::relativeToBase("docs", "docs"), "");
    EXPECT_EQ(FolderComparator::relativeToBase("docs/ab/c", "/docs/"), "ab/c");
    EXPECT_EQ(FolderComparator::relativeToBase("docsab/c", "docs"), "docsab/c");
}

TEST(FolderComparator, FailedListingIsAnErrorNotAnEmptyFolder)
{
    FakeTree tree;
    tree.folders["L:"] = {{"a", 1}, {"sub", -1}, {"ok", -1}};
    tree.folders["R:"] = {{"a", 1}, {"ok", -1}};
    tree.folders["L:sub"] = {{"f", 1}, {"deeper", -1}};
    tree.folders["L:sub/deeper"] = {{"g", 1}};
    tree.folders["L:ok"] = {{"h", 1}};
    tree.folders["R:ok"] = {};
    // The right side has "sub" too but it cannot be read: its files are unknown.
    tree.folders["R:"].append({"sub", -1});
    tree.failing = {"R:sub"};

    FolderComparator comparator("L", "", "R", "", tree.lister());
    EXPECT_EQ(compare(comparator, QString(""), QString("")).rows,
              QStringList({"= a/1 a/1", "D sub sub E", "R f/1 - E", "D sub/deeper - E", "R g/1 - E",
                           "D ok ok", "R h/1 -"}));
    EXPECT_EQ(comparator.failedListings(), QStringList({"R:sub"}));
}

TEST(FolderComparator, StopEndsTheWalkWithoutRowsOfTheLevelInFlight)
{
    FakeTree tree;
    tree.folders["L:"] = {{"a", 1}};
    FolderComparator* target = nullptr;
    FolderComparator::Lister inner = tree.lister();
    FolderComparator comparator("L", "", "R", "", [&](FileItemPtr folder) -> QCoro::Task<FileListing> {
        target->stop(); // the user stops while the listing is in flight
        co_return co_await inner(folder);
    });
    target = &comparator;
    EXPECT_TRUE(compare(comparator, QString(""), QString("")).rows.isEmpty());
    EXPECT_TRUE(runTask(comparator.fetchFileList("L", "")).items.isEmpty());
    comparator.reset();
    EXPECT_FALSE(comparator.stopped());
}

namespace {

// Every compared file's category by its path below the compared base.
QHash<QString, QString> comparedCategories(FolderComparator& comparator)
{
    QHash<QString, QString> ours;
    runTask(comparator.compareFolders(
        comparator.srcPath(), comparator.dstPath(), [&](QList<CompareItem>&& batch) {
            for (const CompareItem& row : batch) {
                if (row.isDir)
                    continue;
                const CompactFileItem& e = row.leftItem ? *row.leftItem : *row.rightItem;
                const QString base = row.leftItem ? comparator.srcPath() : comparator.dstPath();
                ours.insert(FolderComparator::relativeToBase(e.Path, base), kindName(row.type));
            }
            return true;
        }));
    return ours;
}

// The categories that the engine's own `check --size-only --combined` gives.
QHash<QString, QString> enginesCheck(const QString& source, const QString& destination)
{
    QProcess check;
    check.start("rclone", {"check", "--size-only", "--combined", "-", source, destination});
    EXPECT_TRUE(check.waitForFinished(30000));
    QHash<QString, QString> engines;
    const QHash<QChar, QString> symbol{{'=', "="}, {'*', "!"}, {'-', "L"}, {'+', "R"}};
    for (const QString& line :
         QString::fromUtf8(check.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        engines.insert(line.mid(2), symbol.value(line.at(0), "?"));
    return engines;
}

} // namespace

// The rows of two real trees have the categories that the engine's own check gives them.
TEST(FolderComparatorEngine, CategoriesMatchTheEnginesSizeOnlyCheck)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    const QByteArray five("12345");
    session.writeFile("left/same.txt", five);
    session.writeFile("right/same.txt", five);
    session.writeFile("left/differ.txt", five);
    session.writeFile("right/differ.txt", "1234567");
    session.writeFile("left/only_left.txt", five);
    session.writeFile("right/only_right.txt", five);
    session.writeFile("left/Case.txt", five);
    session.writeFile("right/case.txt", five);
    session.writeFile("left/a/b/deep_same.txt", five);
    session.writeFile("right/a/b/deep_same.txt", five);
    session.writeFile("left/a/deep_diff.txt", "1");
    session.writeFile("right/a/deep_diff.txt", "22");
    session.writeFile("left/left_dir/x.txt", five);
    session.writeFile("right/right_dir/y/z.txt", five);
    session.writeFile("left/same_time_other.txt", five);
    session.writeFile("right/same_time_other.txt", "54321");
    {
        QFile older(session.path("right/same_time_other.txt"));
        ASSERT_TRUE(older.open(QIODevice::ReadWrite));
        older.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime);
    }

    FolderComparator comparator("/", session.itemPath("left"), "/", session.itemPath("right"));
    const QHash<QString, QString> engines = enginesCheck(session.path("left"), session.path("right"));
    EXPECT_EQ(engines.size(), 11);
    EXPECT_EQ(comparedCategories(comparator), engines);
}

// An object store lists an object "x" beside the prefix "x/": the file and the folder are two
// entries, and everything below the folder is compared.
TEST(FolderComparatorEngine, FileAndFolderOfOneNameAreBothCompared)
{
    // The engine also serves its remotes over HTTP, so that the check (another process) reads
    // the same memory remote.
    EngineSession session("[mem]\ntype = memory\n", {"--rc-serve"});
    ASSERT_TRUE(session.ok());
    session.writeFile("src/x", "abc");
    session.writeFile("src/y", "yy");
    session.writeFile("src/z", "zzz");
    for (const auto& [from, to] : {std::pair{"x", "b/x"}, {"y", "b/x/y"}, {"z", "b/x/z"}}) {
        const QJsonObject reply = session.engineCall(
            "operations/copyfile",
            {{"srcFs", session.path("src")}, {"srcRemote", from}, {"dstFs", "mem:"}, {"dstRemote", to}});
        ASSERT_TRUE(reply.isEmpty()) << QJsonDocument(reply).toJson().toStdString();
    }
    session.writeFile("local/x/y", "yy");
    session.writeFile("local/x/z", "zzzz");
    const QString credentials = QString::fromLatin1(
        (session.engine().options().user + ':' + session.engine().options().password).toUtf8().toBase64());
    const QString memory = QStringLiteral(":http,url='%1/[mem:b]/',headers='Authorization,Basic %2':")
                               .arg(session.engine().address(), credentials);

    struct Case
    {
        QString leftRemote, leftPath, rightRemote, rightPath;
        QString checkLeft, checkRight;
        QHash<QString, QString> expected;
    };
    const QString local = session.itemPath("local");
    const QString localDir = session.path("local");
    const QList<Case> cases{
        {"mem", "b", "mem", "b", memory, memory, {{"x", "="}, {"x/y", "="}, {"x/z", "="}}},
        {"mem", "b", "/", local, memory, localDir, {{"x", "R"}, {"x/y", "="}, {"x/z", "!"}}},
        {"/", local, "mem", "b", localDir, memory, {{"x", "L"}, {"x/y", "="}, {"x/z", "!"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            (c.leftRemote + ':' + c.leftPath + " / " + c.rightRemote + ':' + c.rightPath).toStdString());
        FolderComparator comparator(c.leftRemote, c.leftPath, c.rightRemote, c.rightPath);
        const QHash<QString, QString> engines = enginesCheck(c.checkLeft, c.checkRight);
        EXPECT_EQ(engines, c.expected);
        EXPECT_EQ(comparedCategories(comparator), engines);
        EXPECT_TRUE(comparator.failedListings().isEmpty());
    }
}

namespace {

// Every row with all the walk hands out of it, batch by batch.
QStringList fullRows(FolderComparator& comparator)
{
    QStringList out;
    runTask(comparator.compareFolders(
        comparator.srcPath(), comparator.dstPath(), [&](QList<CompareItem>&& batch) {
            out << QStringLiteral("batch of %1").arg(batch.size());
            auto side = [](const std::optional<CompactFileItem>& e) {
                if (!e)
                    return QStringLiteral("-");
                return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                    .arg(e->Path, e->Name, e->ID, e->parentPath, QString::number(e->Size),
                         e->IsDir ? "dir" : "file", e->ModTime.toString().isEmpty() ? "no time" : "time");
            };
            for (const CompareItem& row : batch)
                out << kindName(row.type) + (row.isDir ? " header " : " ") + side(row.leftItem) + " / " +
                           side(row.rightItem) + (row.listError ? " E" : "");
            return true;
        }));
    return out;
}

FolderComparator::Lister folderByFolder()
{
    return [](FileItemPtr folder) { return fetchChildFileItems(std::move(folder), false, false, true); };
}

} // namespace

// Two local trees come in one listing each, and the walk hands out the same rows, in the same
// batches and order, as a walk that lists every folder on its own, however many threads build
// them.
TEST(FolderComparatorEngine, ALocalSideIsListedInOneListingWithTheRowsOfAFolderByFolderWalk)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    const QList<std::pair<QString, QByteArray>> left{
        {"same.txt", "12345"},
        {"a-b.txt", "1"},
        {"a/x.txt", "1"},
        {"a/b/c/d/deep.txt", "333"},
        {"x", "22"},
        {"only_left/sub/f.txt", "f"},
        {"\u03a9.txt", "o"},
        {"\uff21.txt", "a"},
        {"\U0001f600.txt", "e"},
        {"sp ace.txt", "s"},
        {"a/b/other.txt", "o"},
    };
    const QList<std::pair<QString, QByteArray>> right{
        {"same.txt", "12345"},        {"a-b.txt", "22"},    {"a/x.txt", "1"},
        {"a/b/c/d/deep.txt", "4444"}, {"x/inner.txt", "i"}, {"only_right/y/z.txt", "z"},
        {"\u03a9.txt", "o"},          {"\uff21.txt", "aa"}, {"\U0001f600.txt", "e"},
    };
    for (const auto& [name, content] : left)
        session.writeFile("left/" + name, content);
    for (const auto& [name, content] : right)
        session.writeFile("right/" + name, content);
    QDir().mkpath(session.path("left/empty"));
    QDir().mkpath(session.path("right/empty"));
    QDir().mkpath(session.path("right/a/b/c/empty_too"));
    // Enough entries for the rows of whole trees to be built by several threads, each over a
    // run of folders: one-sided files and folders, sizes that differ, and folders at two depths.
    for (int d = 0; d < 60; ++d) {
        const QString folder = QStringLiteral("bulk/d%1/").arg(d, 2, 10, QLatin1Char('0'));
        for (int f = 0; f < 100; ++f) {
            const QString name = folder + QStringLiteral("f%1").arg(f, 3, 10, QLatin1Char('0'));
            if (f % 17 != 0)
                session.writeFile("left/" + name, "l");
            if (f % 13 != 0)
                session.writeFile("right/" + name, f % 11 == 0 ? "rr" : "l");
        }
        if (d % 7 == 0)
            session.writeFile("left/" + folder + "deeper/only_left", "x");
        if (d % 9 == 0)
            session.writeFile("right/" + folder + "deeper/only_right", "y");
    }

    FolderComparator byTree("/", session.itemPath("left"), "/", session.itemPath("right"));
    const qsizetype before = session.received().requestsTo("/operations/list").size();
    const QStringList treeRows = fullRows(byTree);
    const QList<RecordingProxy::Request> listings = session.received().requestsTo("/operations/list");
    ASSERT_EQ(listings.size() - before, 2);
    QStringList listed;
    for (qsizetype i = before; i < listings.size(); ++i) {
        const QJsonObject body = QJsonDocument::fromJson(listings[i].body).object();
        EXPECT_TRUE(body["opt"].toObject()["recurse"].toBool());
        EXPECT_TRUE(body["opt"].toObject()["noMimeType"].toBool());
        listed << body["remote"].toString();
    }
    listed.sort();
    EXPECT_EQ(listed, (QStringList{session.itemPath("left"), session.itemPath("right")}));
    EXPECT_TRUE(byTree.failedListings().isEmpty());

    FolderComparator byFolder("/", session.itemPath("left"), "/", session.itemPath("right"),
                              folderByFolder());
    const QStringList folderRows = fullRows(byFolder);
    EXPECT_GT(session.received().requestsTo("/operations/list").size() - listings.size(), 10);
    EXPECT_EQ(treeRows, folderRows);
    EXPECT_GT(treeRows.size(), 6000);
}

// A tree listing the walk cannot stand on (a folder's entries without the folder, as bucket
// listings can give; a failed or unreadable reply) leaves that side to the folder-by-folder
// walk, whose rows it then gives.
TEST(FolderComparator, ATreeListingThatCannotBeUsedLeavesTheSideToTheFolderByFolderWalk)
{
    const auto entry = [](const QString& path, bool dir, qint64 size) {
        return QStringLiteral(
                   R"({"Path":"%1","Name":"%2","Size":%3,"MimeType":"","ModTime":"2024-01-01T00:00:00Z","IsDir":%4})")
            .arg(path, path.section('/', -1), QString::number(size), dir ? "true" : "false")
            .toUtf8();
    };
    // The folders as listed one by one.
    const QHash<QString, QByteArray> folders{
        {"L", "[" + entry("L/a", true, -1) + "]"},
        {"L/a", "[" + entry("L/a/b.txt", false, 3) + "]"},
        {"R", "[" + entry("R/a", true, -1) + "]"},
        {"R/a", "[" + entry("R/a/b.txt", false, 4) + "]"},
    };
    const auto reply = [](int status, const QByteArray& body) {
        FakeHttpServer::Response response;
        response.status = status;
        response.body = body;
        return response;
    };
    struct Case
    {
        const char* name;
        FakeHttpServer::Response tree; // the answer to the recursive listing of "L"
    };
    const QList<Case> cases{
        {"folder entries missing", reply(200, R"({"list":[)" + entry("L/a/b.txt", false, 3) + "]}")},
        {"a folder named apart from its path",
         reply(200, R"({"list":[)" + entry("L/a", true, -1).replace(R"("Name":"a")", R"("Name":"z")") + "," +
                        entry("L/a/b.txt", false, 3) + "]}")},
        {"a failed listing", reply(500, R"({"error":"failed to list"})")},
        {"an unreadable reply", reply(200, R"({"list":[{"Path":)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer server;
        ASSERT_TRUE(server.listen());
        QStringList recursive;
        server.setHandler([&](const FakeHttpServer::Request& request) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            const QString path = body["remote"].toString();
            if (body["opt"].toObject()["recurse"].toBool()) {
                recursive << path;
                if (path == "L")
                    return c.tree;
                // The right side's tree is whole.
                return reply(200, R"({"list":[)" + entry("R/a", true, -1) + "," +
                                      entry("R/a/b.txt", false, 4) + "]}");
            }
            return reply(200, R"({"list":)" + folders.value(path, "[]") + "}");
        });
        SelectedEngine selected("linux", server.address(), "u", "p");
        FolderComparator comparator("/", "L", "/", "R");
        WalkResult run = compare(comparator, QString("L"), QString("R"));
        EXPECT_EQ(run.rows, (QStringList{"D a a", "! b.txt/3 b.txt/4"}));
        recursive.sort();
        EXPECT_EQ(recursive, (QStringList{"L", "R"}));
        EXPECT_EQ(server.requestCount("/operations/list"), 4); // both trees, then "L" and "L/a"
        EXPECT_TRUE(comparator.failedListings().isEmpty());
    }
}

// A tree listing gives the same rows whatever the order of its entries: a folder's entries
// spread over many runs between other folders' entries and backwards, some with IDs of their
// own, one ID twice. The trees are long enough to be grouped and paired by several threads.
TEST(FolderComparator, ATreeListingInAnyOrderGivesTheRowsOfASortedOne)
{
    // Per side: 60 folders of up to 150 files; sizes differ on the right for every 11th file,
    // every 5th file has an ID of its own, and a file of d03 on the left repeats the ID of f010.
    struct Listed
    {
        QString path;
        QByteArray json;
    };
    const auto tree = [](const QString& base, bool left) {
        QList<QList<Listed>> folders;
        QList<Listed> top;
        const auto entry = [](const QString& path, bool dir, qint64 size, const QString& id) {
            QByteArray json =
                QStringLiteral(R"({"Path":"%1","Name":"%2","Size":%3,)"
                               R"("ModTime":"2024-01-01T00:00:00Z","IsDir":%4)")
                    .arg(path, path.section('/', -1), QString::number(size), dir ? "true" : "false")
                    .toUtf8();
            if (!id.isEmpty())
                json += R"(,"ID":")" + id.toUtf8() + '"';
            return Listed{path, json + '}'};
        };
        for (int d = 0; d < 60; ++d) {
            const QString folder = base + QStringLiteral("/d%1").arg(d, 2, 10, QLatin1Char('0'));
            top << entry(folder, true, -1, {});
            QList<Listed> files;
            for (int f = 0; f < 150; ++f) {
                if (f % (left ? 17 : 13) == 0)
                    continue;
                const QString path = folder + QStringLiteral("/f%1").arg(f, 3, 10, QLatin1Char('0'));
                files << entry(path, false, !left && f % 11 == 0 ? 2 : 1,
                               f % 5 == 0 ? "id-" + path : QString());
            }
            if (left && d == 3)
                files << entry(folder + "/g010", false, 9, "id-" + folder + "/f010");
            folders << files;
        }
        folders.prepend(top);
        return folders;
    };
    const auto reply = [](const QList<Listed>& entries) {
        QByteArrayList parts;
        for (const Listed& e : entries)
            parts << e.json;
        FakeHttpServer::Response response;
        response.status = 200;
        response.body = R"({"list":[)" + parts.join(',') + "]}";
        return response;
    };
    // In path order, as the engine lists a local tree; and with the folders' entries dealt out
    // one at a time from each folder's end.
    const auto sorted = [](const QList<QList<Listed>>& folders) {
        QList<Listed> all;
        for (const QList<Listed>& folder : folders)
            all << folder;
        std::stable_sort(all.begin(), all.end(),
                         [](const Listed& a, const Listed& b) { return a.path < b.path; });
        return all;
    };
    const auto dealt = [](const QList<QList<Listed>>& folders) {
        QList<Listed> all;
        for (qsizetype round = 0;; ++round) {
            bool any = false;
            for (const QList<Listed>& folder : folders) {
                if (round < folder.size()) {
                    all << folder[folder.size() - 1 - round];
                    any = true;
                }
            }
            if (!any)
                return all;
        }
    };
    const QList<QList<Listed>> left = tree("L", true);
    const QList<QList<Listed>> right = tree("R", false);

    QList<QStringList> runs;
    for (const bool inOrder : {true, false}) {
        SCOPED_TRACE(inOrder ? "sorted" : "dealt");
        FakeHttpServer server;
        ASSERT_TRUE(server.listen());
        server.setHandler([&](const FakeHttpServer::Request& request) {
            const QString path = QJsonDocument::fromJson(request.body).object()["remote"].toString();
            const QList<QList<Listed>>& side = path == "L" ? left : right;
            return reply(inOrder ? sorted(side) : dealt(side));
        });
        SelectedEngine selected("linux", server.address(), "u", "p");
        FolderComparator comparator("/", "L", "/", "R");
        runs << fullRows(comparator);
        EXPECT_EQ(server.requestCount("/operations/list"), 2); // both trees, no folder on its own
        EXPECT_TRUE(comparator.failedListings().isEmpty());
    }
    EXPECT_GT(runs[0].size(), 8000);
    EXPECT_EQ(runs[0], runs[1]);
    // What the ID and the repeated ID give: an entry of its own ID, and g010 in f010's place.
    EXPECT_TRUE(runs[0].contains("! L/d00/f055|f055|id-L/d00/f055|L/d00|1|file|time / "
                                 "R/d00/f055|f055|id-R/d00/f055|R/d00|2|file|time"));
    const qsizetype g010 = runs[0].indexOf(QRegularExpression("R L/d03/g010\\|.*"));
    ASSERT_GT(g010, 0);
    EXPECT_TRUE(runs[0][g010 - 1].startsWith("= L/d03/f009|"));
}
