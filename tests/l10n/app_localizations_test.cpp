// The generated catalogues: completeness, the English texts, arguments and plural forms.
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/app_localizations_probe.h"
#include "l10n_test_support.h"

#include <QLocale>
#include <functional>
#include <set>

namespace {

// The result is used without a null check, so tests of catalogues that may not be built have to
// skip before calling this.
std::shared_ptr<const AppLocalizations> catalogue(const char* localeName)
{
    return makeAppLocalizations(QString::fromLatin1(localeName));
}

} // namespace

// Runs once per locale name. zh_TW is not among the values because it takes some of its texts from
// zh and so would not have every key of its own.
class CompleteCatalogue : public ::testing::TestWithParam<const char*>
{
};

// The number of messages is fixed in three checks and in the test's name, so adding or removing a
// message means changing them all.
TEST_P(CompleteCatalogue, Has456KeysOfItsOwnAndNoEmptyText)
{
    const QString locale = QString::fromLatin1(GetParam());
    SKIP_UNLESS_CATALOGUES_BUILT(locale);
    const auto l = makeAppLocalizations(locale);
    // Stops here on a null catalogue, as the lines below dereference it.
    ASSERT_TRUE(l);
    EXPECT_EQ(l->localeName(), locale);

    const auto texts = l10n_probe::renderAll(*l);
    ASSERT_EQ(texts.size(), 456u);
    // A set drops repeats, so a list of 456 entries that also fills a set of 456 has no key twice.
    // One repeated key would leave 455.
    std::set<QString> keys;
    for (const auto& [key, text] : texts) {
        keys.insert(key);
        // Trimmed first, so a text made only of spaces or line breaks counts as empty too.
        EXPECT_FALSE(text.trimmed().isEmpty()) << key.toStdString();
    }
    EXPECT_EQ(keys.size(), 456u);
    // A complete language falls back to nothing: its own file has every key.
    EXPECT_EQ(l10n_probe::ownKeys(locale).size(), 456);
}

// The last argument names each instance after its locale. GoogleTest accepts only letters, digits
// and underscores there, so a name such as "zh-TW" would be rejected.
INSTANTIATE_TEST_SUITE_P(Languages, CompleteCatalogue,
                         ::testing::Values("en", "de", "es", "fr", "ja", "ko", "zh"),
                         [](const auto& info) { return std::string(info.param); });

// Long texts are checked by a slice: the last line, the third line, or the last 16 characters of
// the first line, where the space after the full stop is part of the text and must be kept.
TEST(EnglishCatalogue, TextsExactlyAsWritten)
{
    const auto en = catalogue("en");
    // The underscore in delete_ and export_ is needed because the bare words are C++ keywords, and
    // interface is a macro in Windows headers. In the last case the plural is chosen before the
    // text is inserted: nFiles(3) gives "3 files" and nFiles(1) gives "1 file", and the outer
    // message only places them.
    const std::vector<std::pair<QString, QString>> cases = {
        {en->changeConfirmedFields(),
         QStringLiteral("Only change the fields you’re sure about; leave the rest as they are.")},
        {en->noticeRcloneConfigCLI().section('\n', -1),
         QStringLiteral("Click ‘Next’ to launch a terminal or command prompt.")},
        {en->tryUsingPassword().section('\n', 0, 0).right(16), "restart rclone. "},
        {en->fileNameOrFileExtensionTooltip().section('\n', 2, 2),
         "Exclude the entire .git folder in the root, including everything inside it:  /.git/"},
        {en->displayName(), "Display Name*"},
        {en->password(), "Password*"},
        {en->remoteAddress(), "Remote Address*"},
        {en->userName(), "User name*"},
        {en->searchByNameOrDescription(), "Search by name or description.."},
        {en->minutes(), "minutes"},
        {en->filteredOut(), "filtered out"},
        {en->delete_(), "Delete"},
        {en->export_(), "Export"},
        {en->interface_(), "Interface"},
        {en->import(), "Import"},
        {en->ok(), "OK"},
        {en->remoteDeleteAliasWarning("a, b"), "This remote is used to create the Alias remote(s): a, "
                                               "b.\n\nPlease delete the Alias remote(s) first "
                                               "before deleting this remote."},
        {en->differIdenticalFiles(en->nFiles(3), en->nFiles(1)),
         "Different Files: 3 files\nIdentical Files: 1 file"},
    };
    for (const auto& [actual, expected] : cases) {
        EXPECT_EQ(actual, expected);
    }
}

TEST(EnglishCatalogue, KeysWithTheSameEnglishTextStaySeparate)
{
    const auto en = catalogue("en");
    const auto de = catalogue("de");
    const auto es = catalogue("es");
    // These pairs read the same in English, yet they cannot be merged into one key: Spanish has a
    // different menu bar text for the remote and mount managers, as the inequality checks below
    // show.
    EXPECT_EQ(en->newRemoteMenuBar(), en->newRemote());
    EXPECT_EQ(en->remoteManagerMenuBar(), en->remoteManager());
    EXPECT_EQ(en->mountManagerMenuBar(), en->mountManager());
    EXPECT_EQ(en->sureToDelete("x"), en->confirmDeleteThisJob("x"));
    // The ribbon's labels are one line each.
    EXPECT_EQ(de->newRemoteMenuBar(), "Neues Remote");
    EXPECT_EQ(de->remoteManagerMenuBar(), "Remote-Verwaltung");
    EXPECT_EQ(es->newRemoteMenuBar(), "Nuevo remoto");
    EXPECT_EQ(es->remoteManagerMenuBar(), "Admin. remoto");
    EXPECT_NE(es->remoteManagerMenuBar(), es->remoteManager());
    EXPECT_EQ(es->mountManagerMenuBar(), "Admin. de montaje");
    EXPECT_NE(es->mountManagerMenuBar(), es->mountManager());
    EXPECT_EQ(catalogue("fr")->newRemoteMenuBar(), "Nouveau distant");
}

TEST(ParametrisedMessages, PluralChoiceAndPlainDecimals)
{
    // Holds the call as a function, so that one table can cover messages with different names,
    // argument counts and argument types.
    struct Case
    {
        const char* locale;
        std::function<QString(const AppLocalizations&)> message;
        QString expected;
    };
    // Zero has a text of its own, chosen before any plural rule. In English only exactly 1 takes
    // the singular: -1 gives "-1 files", so the sign is not dropped before choosing. Numbers are
    // written without grouping, as in "1000000 files". Messages worded with "item(s)" make no
    // plural choice, and copyMultipleItems takes its count as text.
    const std::vector<Case> cases = {
        {"en", [](auto& l) { return l.nFiles(0); }, "No files"},
        {"en", [](auto& l) { return l.nFiles(1); }, "1 file"},
        {"en", [](auto& l) { return l.nFiles(2); }, "2 files"},
        {"en", [](auto& l) { return l.nFiles(1000000); }, "1000000 files"},
        {"en", [](auto& l) { return l.nFiles(-1); }, "-1 files"},
        {"en", [](auto& l) { return l.nFolders(0); }, "No folders"},
        {"en", [](auto& l) { return l.nFolders(1); }, "1 folder"},
        {"en", [](auto& l) { return l.nFolders(1000000); }, "1000000 folders"},
        // French groups 0 with 1 in its plural rule; 0 still takes the zero text.
        {"fr", [](auto& l) { return l.nFiles(0); }, "Aucun fichier"},
        {"fr", [](auto& l) { return l.nFiles(1); }, "1 fichier"},
        {"fr", [](auto& l) { return l.nFiles(2); }, "2 fichiers"},
        {"fr", [](auto& l) { return l.nFiles(1000000); }, "1000000 fichiers"},
        {"fr", [](auto& l) { return l.nFolders(0); }, "Aucun dossier"},
        {"de", [](auto& l) { return l.nFiles(0); }, "Keine Dateien"},
        {"de", [](auto& l) { return l.nFiles(1); }, "1 Datei"},
        {"de", [](auto& l) { return l.nFolders(5); }, "5 Ordner"},
        {"es", [](auto& l) { return l.nFiles(0); }, "No hay archivos"},
        {"es", [](auto& l) { return l.nFolders(1); }, "1 carpeta"},
        {"es", [](auto& l) { return l.nFolders(7); }, "7 carpetas"},
        {"en", [](auto& l) { return l.itemsSelected(3); }, "3 item(s) selected."},
        {"en", [](auto& l) { return l.copyMultipleItems("12"); }, "Copy 12 item(s)"},
        {"en", [](auto& l) { return l.allDataRetrieved(1234, 56789); },
         "All data retrieved (1234 / 56789 compared)"},
        {"en", [](auto& l) { return l.copyingItems(1, 10); }, "Copying 1/10 items."},
        {"en", [](auto& l) { return l.rcloneSelfUpdateFailed(-2); }, "Rclone selfupdate failed: -2"},
        {"en", [](auto& l) { return l.confirmDragAndDropMoveText(2, "Docs"); },
         "Are you sure you want to move 2 item(s) to Docs?"},
        // Text arguments go in unchanged: no quoting, no escaping, no placeholder expansion.
        {"en", [](auto& l) { return l.confirmDeleteThisJob("a \"b\" {name} %1"); },
         "Are you sure you want to delete a \"b\" {name} %1?"},
        {"en", [](auto& l) { return l.deleteAllHistory("gdrive:/photos"); },
         "Are you sure you want to delete all history of gdrive:/photos?"},
        {"de", [](auto& l) { return l.confirmDeleteThisJob("Backup"); },
         QStringLiteral("Möchten Sie Backup wirklich löschen?")},
    };
    for (const auto& c : cases) {
        // The catalogue is a temporary that lives to the end of this statement, long enough for
        // the message to be built from it.
        EXPECT_EQ(c.message(*catalogue(c.locale)), c.expected) << c.locale;
    }
}

TEST(ParametrisedMessages, NumbersIgnoreTheDefaultLocale)
{
    // A default-constructed QLocale is a copy of the current default, kept here so it can be put
    // back.
    const QLocale saved;
    // German groups digits with dots, so a message that followed the default locale would read
    // "1.234/1.000.000".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString text = catalogue("de")->copyingItems(1234, 1000000);
    // Restored before the check, because the default is shared by the whole process and would
    // otherwise carry over into later tests.
    QLocale::setDefault(saved);
    EXPECT_EQ(text, "Kopiere 1234/1000000 Elemente.");
}

TEST(AsianCatalogues, ArgumentsReorderedOrLeftOut)
{
    SKIP_UNLESS_CATALOGUES_BUILT("ja", "ko", "zh");
    // The argument opens the Korean sentence, whereas in English it stands at the end, so its
    // position must come from each translation.
    EXPECT_EQ(catalogue("ko")->confirmDeleteThisJob("Backup"),
              QStringLiteral("Backup을(를) 정말로 삭제하시겠습니까?"));
    // The Japanese text does not mention the job at all. An argument without a place in the
    // translation is dropped, not appended.
    EXPECT_EQ(catalogue("ja")->confirmDeleteThisJob("Backup"),
              QStringLiteral("ジョブを削除してもよろしいですか？"));
    EXPECT_EQ(catalogue("ja")->confirmDragAndDropCopyText(3, "Docs"),
              QStringLiteral("3 件のアイテムを Docs にコピーしてもよろしいですか？"));
    EXPECT_EQ(catalogue("zh")->confirmDeleteThisJob("Backup"), QStringLiteral("确定要删除 Backup 吗?"));
    EXPECT_EQ(catalogue("ja")->nFiles(0), QStringLiteral("ファイルなし"));
    // These languages have no separate singular: 1 and 12 are simply put before the same word.
    // Zero still has its own text.
    EXPECT_EQ(catalogue("ja")->nFiles(1), QStringLiteral("1ファイル"));
    EXPECT_EQ(catalogue("ja")->nFolders(12), QStringLiteral("12フォルダー"));
    EXPECT_EQ(catalogue("ko")->nFiles(0), QStringLiteral("파일 없음"));
    EXPECT_EQ(catalogue("ko")->nFiles(2), QStringLiteral("2 파일"));
    EXPECT_EQ(catalogue("zh")->nFiles(1000000), QStringLiteral("1000000个文件"));
    EXPECT_EQ(catalogue("zh")->nFolders(0), QStringLiteral("没有文件夹"));
    EXPECT_EQ(catalogue("ko")->ok(), QStringLiteral("확인"));
    EXPECT_EQ(catalogue("zh")->ok(), QStringLiteral("确定"));
    EXPECT_EQ(catalogue("ja")->ok(), "OK");
}

TEST(TraditionalChinese, FallsBackToSimplifiedPerKey)
{
    SKIP_UNLESS_CATALOGUES_BUILT("zh", "zh_TW");
    const auto tw = catalogue("zh_TW");
    const auto zh = catalogue("zh");
    EXPECT_EQ(tw->localeName(), "zh_TW");
    // Written with a traditional character, unlike the "确定" of zh, so this text comes from the
    // zh_TW catalogue itself.
    EXPECT_EQ(tw->ok(), QStringLiteral("確定"));
    EXPECT_EQ(tw->nFiles(0), QStringLiteral("沒有文件"));
    EXPECT_EQ(tw->nFolders(3), QStringLiteral("3個文件夾"));

    const QStringList own = l10n_probe::ownKeys(u"zh_TW");
    const auto twTexts = l10n_probe::renderAll(*tw);
    const auto zhTexts = l10n_probe::renderAll(*zh);
    // The loop walks both lists with one index, so they must have the same length. It also relies
    // on renderAll giving the keys in the same order for both.
    ASSERT_EQ(twTexts.size(), zhTexts.size());
    int fallbacks = 0;
    for (size_t i = 0; i < twTexts.size(); ++i) {
        // Only keys missing from zh_TW are compared. A key it does have may still match the
        // simplified text, since some words are written alike in both scripts, so no difference is
        // demanded there.
        if (!own.contains(twTexts[i].first)) {
            EXPECT_EQ(twTexts[i].second, zhTexts[i].second) << twTexts[i].first.toStdString();
            ++fallbacks;
        }
    }
    // The count goes into the test report and is not asserted, so translating more keys does not
    // fail the test.
    RecordProperty("keysTakenFromSimplifiedChinese", fallbacks);
}
