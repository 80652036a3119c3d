/*
 * Holds the fast listing reader to the results of a plain route through Qt's JSON tree and
 * `FileItem::fromJson`. Replies are built as raw text, read by `readFileListFast` and, in most
 * tests, by `throughTree`, and the items are compared field by field or as JSON. The fast reader
 * may refuse a reply that the tree accepts; `readFileList` must then give the tree's result or a
 * reason for failing. Later tests cover exact 64-bit sizes, lists long enough to be read in parts,
 * and texts that share memory yet must behave as separate strings.
 */
#include "controller/file_list_reader.h"

#include "controller/fetch_child_file_items.h"
#include "support/qt_printers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Entries are expected to take their remote from this folder, whatever their own "Remote" says. An
// entry's path need not lie under "top": the cases include "other/x".
FileItemPtr parentFolder()
{
    auto parent = std::make_shared<FileItem>();
    parent->IsDir = true;
    parent->Remote = QStringLiteral("gdrive");
    parent->Path = QStringLiteral("top");
    return parent;
}

// What the listing gives through the JSON tree and FileItem::fromJson.
std::optional<QList<FileItemPtr>> throughTree(const QByteArray& reply, const FileItemPtr& parent)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply, &error);
    const QJsonValue list = doc.object().value(QStringLiteral("list"));
    // A reply that fails to parse, or has no array under "list", gives no value at all, which is
    // different from an empty list.
    if (error.error != QJsonParseError::NoError || !list.isArray())
        return std::nullopt;
    QList<FileItemPtr> items;
    for (const QJsonValue& entry : list.toArray()) {
        FileItemPtr item = entry.isObject() ? FileItem::fromJson(entry.toObject()) : nullptr;
        // One bad entry refuses the whole listing, so a partly read list is never returned.
        if (!item)
            return std::nullopt;
        // An absent ID falls back to the path, so every returned item has one.
        if (!item->ID)
            item->ID = item->Path;
        item->Remote = parent->Remote;
        item->Parent = parent;
        items << item;
    }
    return items;
}

// No value and an empty list both come out as an empty result, so callers must check for a value
// separately.
QByteArrayList texts(const std::optional<QList<FileItemPtr>>& items)
{
    QByteArrayList out;
    if (items)
        for (const FileItemPtr& item : *items)
            out << item->toJson().toJson();
    return out;
}

} // namespace

TEST(FileListReader, ReadsWhatTheTreeReads)
{
    const QByteArray cases[] = {
        // The engine's own layout, with keys the listing does not read.
        "{\n\t\"list\": [\n\t\t{\n\t\t\t\"Path\": \"top/a.txt\",\n\t\t\t\"Name\": "
        "\"a.txt\",\n\t\t\t\"Size\": 12,\n"
        "\t\t\t\"MimeType\": \"text/plain; charset=utf-8\",\n\t\t\t\"ModTime\": "
        "\"2024-01-01T00:00:00.123456789Z\",\n"
        "\t\t\t\"IsDir\": false,\n\t\t\t\"ID\": \"abc\",\n\t\t\t\"OrigID\": \"xyz\",\n"
        "\t\t\t\"Hashes\": {\"md5\": \"00\", \"nested\": [1, [2, {\"k\": null}], true, false, "
        "-0.5e-3]}\n\t\t}\n\t]\n}\n",
        // Texts beyond ASCII, escapes of every kind, numbers in every form, optional fields.
        R"({"list":[{"Path":"top/Grüße ✓.txt","Name":"Grüße ✓.txt","Size":12.9,"MimeType":"","ModTime":"t","IsDir":false},)"
        R"({"Path":"top/a\"b\\c\/d\u00e9\ud83d\ude00","Name":"a\"b\\c\/d\u00e9\ud83d\ude00","Size":-1,"MimeType":"inode/directory",)"
        R"("ModTime":"\b\f\n\r\t","IsDir":true,"Dirty":true,"DisplayName":"Shown","Remote":"ignored","ID":null},)"
        R"({"Path":"other/x","Name":"y","Size":1e3,"MimeType":"a","ModTime":"m","IsDir":false,"Parent":null,"Dirty":null}]})",
        // Other top-level keys, before and after; an empty list.
        R"({"before": {"x": [1, 2]}, "list": [], "after": "z"})",
        R"(  { "list" : [ ] }  )",
    };
    const FileItemPtr parent = parentFolder();
    for (const QByteArray& reply : cases) {
        const auto fast = readFileListFast(reply, parent);
        const auto tree = throughTree(reply, parent);
        ASSERT_TRUE(tree) << reply.constData();
        ASSERT_TRUE(fast) << reply.constData();
        EXPECT_EQ(texts(fast), texts(tree)) << reply.constData();
        // `Parent` is compared as a pointer: items refer to the folder given, not to a copy of it.
        for (const FileItemPtr& item : *fast)
            EXPECT_EQ(item->Parent, parent);
    }
}

TEST(FileListReader, LeavesToTheTreeWhatItDoesNotRead)
{
    // Each case must be refused by the fast reader, but not all are bad listings: a nested
    // "Parent" is left to the tree. Others are wrong for both, such as {"items":[]}, where `list`
    // is undefined in `throughTree` and no value comes back.
    const QByteArray cases[] = {
        R"({"list":[{"Path":"a","Name":"a","Size":1,"MimeType":"m","ModTime":"t","IsDir":false,)"
        R"("Parent":{"Path":"","Name":"","Size":0,"MimeType":"","ModTime":"","IsDir":true}}]})", // read by
                                                                                                 // the tree
        R"({"list":[{"Path":"a","Name":"a","Size":1,"MimeType":"m","ModTime":"t","IsDir":"true"}]})",
        R"({"list":[{"Path":"a","Name":"a","Size":"1","MimeType":"m","ModTime":"t","IsDir":false}]})",
        R"({"list":[{"Name":"a","Size":1,"MimeType":"m","ModTime":"t","IsDir":false}]})", // no Path
        R"({"list":[{"Path":"a","Path":"b","Name":"a","Size":1,"MimeType":"m","ModTime":"t","IsDir":false}]})",
        R"({"list":[{"Path":"a","Name":"a","Size":01,"MimeType":"m","ModTime":"t","IsDir":false}]})",
        R"({"list":[{"Path":"\ud800","Name":"a","Size":1,"MimeType":"m","ModTime":"t","IsDir":false}]})",
        "{\"list\":[{\"Path\":\"a\xff\",\"Name\":\"a\",\"Size\":1,\"MimeType\":\"m\",\"ModTime\":\"t\","
        "\"IsDir\":false}]}",
        "{\"list\":[{\"Path\":\"a\tb\",\"Name\":\"a\",\"Size\":1,\"MimeType\":\"m\",\"ModTime\":\"t\","
        "\"IsDir\":false}]}",
        R"({"list":[{"Path":"a","Name":"a","Size":1,"MimeType":"m","ModTime":"t","IsDir":false},]})",
        R"({"list":[1]})",
        R"({"list":{}})",
        R"({"items":[]})",
        R"({"list":[]} trailing)",
        R"({"list":[],"list":[]})",
        R"({"list":[{"Path":"a]","Name":"a","Size":1,"MimeType":"m","ModTime":"t","IsDir":false})",
        "",
    };
    const FileItemPtr parent = parentFolder();
    for (const QByteArray& reply : cases) {
        EXPECT_FALSE(readFileListFast(reply, parent)) << reply.constData();
        // The listing's reader then gives what the tree gives, or fails with a reason.
        QString error;
        const auto read = readFileList(reply, parent, &error);
        const auto tree = throughTree(reply, parent);
        // Needed beside the comparison of texts, which cannot tell a refused reply from an empty
        // list.
        EXPECT_EQ(read.has_value(), tree.has_value()) << reply.constData();
        EXPECT_EQ(texts(read), texts(tree)) << reply.constData();
        if (!read)
            EXPECT_FALSE(error.isEmpty());
    }
}

TEST(FileListReader, SizesAreExactIntegersAndRefusedBeyond64Bits)
{
    const FileItemPtr parent = parentFolder();
    const auto listing = [](const char* size) {
        return QByteArray(R"({"list":[{"Path":"a","Name":"a","Size":)") + size +
               R"(,"MimeType":"m","ModTime":"t","IsDir":false}]})";
    };
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; going through one
    // would give a last digit of 2. The next two are the ends of the signed 64-bit range, and 12.9
    // loses its fraction to become 12.
    const struct
    {
        const char* size;
        qint64 expected;
    } exact[] = {{"9007199254740993", 9007199254740993LL},
                 {"9223372036854775807", std::numeric_limits<qint64>::max()},
                 {"-9223372036854775808", std::numeric_limits<qint64>::min()},
                 {"12.9", 12},
                 {"1e3", 1000}};
    for (const auto& c : exact) {
        QString error;
        const auto fast = readFileListFast(listing(c.size), parent);
        const auto tree = throughTree(listing(c.size), parent);
        ASSERT_TRUE(fast && tree) << c.size;
        EXPECT_EQ(fast->first()->Size, c.expected) << c.size;
        EXPECT_EQ(tree->first()->Size, c.expected) << c.size;
    }
    // 9223372036854775808 is 2^63, one more than the largest signed 64-bit value, and 1e400 is
    // beyond even a double. Such sizes are refused with a reason, not clamped or wrapped.
    for (const char* tooBig : {"9223372036854775808", "1e19", "-1e19", "1e400"}) {
        QString error;
        EXPECT_FALSE(readFileList(listing(tooBig), parent, &error)) << tooBig;
        EXPECT_FALSE(error.isEmpty()) << tooBig;
        EXPECT_FALSE(throughTree(listing(tooBig), parent)) << tooBig;
    }
}

TEST(FileListReader, LongListsKeepTheirOrderAndShareTexts)
{
    QByteArray reply = "{\"list\":[";
    constexpr int kCount = 8500; // read by two threads
    for (int i = 0; i < kCount; ++i) {
        if (i)
            reply += ',';
        const QByteArray name = "file \"" + QByteArray::number(i) + "\".txt";
        // `replace` works in place, hence the copies of `name`. Entry 7 is written as file
        // \"7\".txt and must be read back as file "7".txt.
        reply += R"({"Path":"top/)" + QByteArray(name).replace("\"", "\\\"") + R"(","Name":")" +
                 QByteArray(name).replace("\"", "\\\"") + R"(","Size":)" + QByteArray::number(i) +
                 R"(,"MimeType":"text/plain","ModTime":"2024-01-01T00:00:00Z","IsDir":false})";
    }
    reply += "]}";
    const FileItemPtr parent = parentFolder();
    const auto fast = readFileListFast(reply, parent);
    ASSERT_TRUE(fast);
    ASSERT_EQ(fast->size(), kCount);
    const auto tree = throughTree(reply, parent);
    ASSERT_TRUE(tree);
    // Each size was written as the entry's index, so a part joined in the wrong order shows at
    // once.
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ((*fast)[i]->Size, i);
        ASSERT_EQ((*fast)[i]->Path, (*tree)[i]->Path);
        ASSERT_EQ((*fast)[i]->Name, (*tree)[i]->Name);
    }
    // Writing out items is kept to a sample: steps of 101 over 8500 entries compare 85 of them in
    // full.
    for (int i = 0; i < kCount; i += 101)
        EXPECT_EQ((*fast)[i]->toJson().toJson(), (*tree)[i]->toJson().toJson());

    // A plain name is the tail of its path, in the same buffer, and stays apart when written.
    const auto plain = readFileListFast(
        R"({"list":[{"Path":"top/sub/a.txt","Name":"a.txt","Size":1,"MimeType":"text/plain","ModTime":"t","IsDir":false},)"
        R"({"Path":"b","Name":"b","Size":1,"MimeType":"text/plain","ModTime":"t","IsDir":false},)"
        R"({"Path":"top/xa.txt","Name":"a.txt","Size":1,"MimeType":"text/plain","ModTime":"t","IsDir":false}]})",
        parent);
    ASSERT_TRUE(plain);
    FileItemPtr a = (*plain)[0];
    EXPECT_EQ(a->Name, "a.txt");
    // "top/sub/" is 8 characters, so the name must start at offset 8 of the path's own buffer.
    EXPECT_EQ(a->Name.constData(), a->Path.constData() + 8);
    EXPECT_EQ(a->Name.utf16()[5], 0);
    EXPECT_EQ((*plain)[1]->Name.constData(), (*plain)[1]->Path.constData());
    // Offset 5 of "top/xa.txt" does read "a.txt", but an "x" stands before it, so the name is not
    // the last part of the path and must not be shared with it.
    EXPECT_NE((*plain)[2]->Name.constData(), (*plain)[2]->Path.constData() + 5); // not after a "/"
    EXPECT_EQ((*plain)[2]->Name, "a.txt");
    // Items with equal MIME types point at one buffer.
    EXPECT_EQ((*plain)[0]->MimeType.constData(), (*plain)[2]->MimeType.constData());
    // Growing the name and emptying the path must not disturb each other, nor the ID, which was
    // filled from the path because the entry has none.
    a->Name += "x";
    a->Path.clear();
    EXPECT_EQ(a->Name, "a.txtx");
    EXPECT_EQ((*plain)[0]->ID, "top/sub/a.txt");
}

namespace {

// `name` and `extra` go in as raw JSON: the caller escapes the name, and `extra` must begin with
// its own comma.
QByteArray entryText(int i, const QByteArray& name, const QByteArray& extra = {})
{
    return R"({"Path":"top/)" + name + R"(","Name":")" + name + R"(","Size":)" + QByteArray::number(i) +
           R"(,"MimeType":"text/plain","ModTime":"2024-01-01T00:00:00Z","IsDir":false)" + extra + "}";
}

} // namespace

TEST(FileListReader, LongListsCutWhereEntriesOnlySeemToStart)
{
    // A long list is read in parts that start after a "}" and a ","; here most such places lie
    // inside texts or nested values, or after the list, and the list must still read whole.
    const QByteArray note = ",\"Note\":\"" + QByteArray(60, ' ').replace(' ', "},{") + "\"";
    // Forty small objects, then a closing {} so that no comma is left before the bracket.
    const QByteArray nested = ",\"Hashes\":[" + QByteArray(40, ' ').replace(' ', "{\"a\":1},") + "{}]";
    // The first case hides false starts in names and notes, the second in nested arrays. The third
    // has five entries followed by 600000 empty objects of three bytes each with the comma, so
    // nearly all of the reply lies after the list.
    const struct
    {
        const char* what;
        std::function<QByteArray(int)> entry;
        int count;
        QByteArray after;
    } cases[] = {
        {"texts holding },{",
         [&](int i) { return entryText(i, "n},{ },\\n{ " + QByteArray::number(i), note); },
         8000,
         {}},
        {"nested objects",
         [&](int i) { return entryText(i, "f" + QByteArray::number(i), nested); },
         5000,
         {}},
        {"a long value after the list", [](int i) { return entryText(i, "f" + QByteArray::number(i)); }, 5,
         ",\"after\":[" + QByteArray(600000, ' ').replace(' ', "{},") + "{}]"},
    };
    const FileItemPtr parent = parentFolder();
    for (const auto& c : cases) {
        QByteArray reply = "{\"list\":[";
        for (int i = 0; i < c.count; ++i)
            reply += (i ? "," : "") + c.entry(i);
        reply += "]" + c.after + "}";
        const auto fast = readFileListFast(reply, parent);
        const auto tree = throughTree(reply, parent);
        ASSERT_TRUE(tree) << c.what;
        ASSERT_TRUE(fast) << c.what;
        ASSERT_EQ(fast->size(), c.count) << c.what;
        for (int i = 0; i < c.count; ++i) {
            ASSERT_EQ((*fast)[i]->Path, (*tree)[i]->Path) << c.what;
            ASSERT_EQ((*fast)[i]->Name, (*tree)[i]->Name) << c.what;
            // A part cut inside an entry would lose, repeat or shift entries; sizes equal to the
            // index reveal that.
            ASSERT_EQ((*fast)[i]->Size, i) << c.what;
        }
        for (int i = 0; i < c.count; i += 97)
            EXPECT_EQ((*fast)[i]->toJson().toJson(), (*tree)[i]->toJson().toJson()) << c.what;
    }
}

TEST(FileListReader, PackedTextsStayApartAndOutliveTheReply)
{
    const FileItemPtr parent = parentFolder();
    const QByteArray longName(3000, 'L');
    std::optional<QList<FileItemPtr>> items;
    {
        QByteArray reply =
            "{\"list\":[" + entryText(0, "a.txt") + "," + entryText(1, "b.txt", R"(,"ID":"id-b")") + "," +
            entryText(2, longName) + "," + entryText(3, "Gr\\u00fc\\u00dfe") + "," +
            R"({"Path":"top/x","Name":"other name","Size":4,"MimeType":"m","ModTime":"t","IsDir":false})" +
            "]}";
        items = readFileListFast(reply, parent);
        reply.fill('#'); // nothing may point into the reply
    }
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 5);
    const FileItemPtr a = (*items)[0], b = (*items)[1];
    EXPECT_EQ(b->ID, "id-b");
    EXPECT_EQ((*items)[2]->Name, QString::fromLatin1(longName));
    EXPECT_EQ((*items)[3]->Name, QString::fromUtf8("Grüße"));
    EXPECT_EQ((*items)[3]->Path, QString::fromUtf8("top/Grüße"));
    // This name is not part of its path "top/x", so it cannot be taken from there.
    EXPECT_EQ((*items)[4]->Name, "other name");
    // Every text ends with a null, as the toolkit's own strings do.
    for (const FileItemPtr& item : *items)
        for (const QString* text : {&item->Path, &item->Name, &*item->ID})
            EXPECT_EQ(text->utf16()[text->size()], 0) << text->toStdString();

    // Changing one text leaves its neighbours as they were.
    a->Path += QStringLiteral("-changed-and-longer-than-before");
    a->Name[0] = QLatin1Char('A');
    EXPECT_EQ(a->Path, "top/a.txt-changed-and-longer-than-before");
    EXPECT_EQ(a->Name, "A.txt");
    EXPECT_EQ(b->Path, "top/b.txt");
    EXPECT_EQ(b->Name, "b.txt");
    EXPECT_EQ(b->ID, "id-b");

    // The last text left of a listing can still be changed in place.
    QString kept = b->Path;
    // `a` and `b` keep their items alive after the list goes. Clearing the ID, path and name of
    // `b` then leaves `kept` as the one holding that text.
    items.reset();
    b->ID.reset();
    b->Path.clear();
    b->Name.clear();
    kept += QStringLiteral("/and/more");
    EXPECT_EQ(kept, "top/b.txt/and/more");
    EXPECT_EQ(kept.utf16()[kept.size()], 0);
}

// A listing asked for without MIME types has entries without "MimeType": read only when the
// caller asked for such a listing, and then the same whether an entry carries one or not.
TEST(FileListReader, EntriesWithoutMimeTypesAreReadOnlyWhenAskedFor)
{
    const FileItemPtr parent = parentFolder();
    const QByteArray without =
        R"({"list":[{"Path":"a","Name":"a","Size":1,"ModTime":"t","IsDir":false},)"
        R"({"Path":"b","Name":"b","Size":2,"MimeType":"m","ModTime":"t","IsDir":true}]})";
    // Leaving the mode out must behave like `required`: one entry without the field refuses the
    // whole listing.
    EXPECT_FALSE(readFileListFast(without, parent));
    EXPECT_FALSE(readFileListFast(without, parent, parent->Remote, ListedMimeTypes::required));
    const auto read = readFileListFast(without, parent, parent->Remote, ListedMimeTypes::optional);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2);
    EXPECT_EQ((*read)[0]->Path, "a");
    EXPECT_EQ((*read)[0]->MimeType, "");
    EXPECT_EQ((*read)[0]->Size, 1);
    EXPECT_EQ((*read)[1]->MimeType, "m");
    EXPECT_TRUE((*read)[1]->IsDir);
    // Every other field stays required.
    EXPECT_FALSE(readFileListFast(R"({"list":[{"Path":"a","Name":"a","ModTime":"t","IsDir":false}]})", parent,
                                  parent->Remote, ListedMimeTypes::optional));
}
