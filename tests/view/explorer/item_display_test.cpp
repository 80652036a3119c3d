/*
 * Checks the rules behind the explorer's rows and drags without an engine or a list: where dragged
 * items may be dropped, which type text and icon an item gets, and what the feedback shown during
 * a drag says. The first two tests pass hand-built items to free functions and compare the
 * answers. The last one changes the shared drag target and Ctrl state, which the feedback object
 * follows after its construction, so these are set to known values first and cleared again at the
 * end.
 */
#include "controller/provider/drag_target_provider.h"
#include "controller/provider/key_state_provider.h"
#include "view/explorer/item_display.h"

#include <gtest/gtest.h>

namespace {

// Builds an item from a remote and a path, with the last path section as its name: "a/b/y.txt" is
// named "y.txt". An empty path means the root of the remote and leaves the name empty; DisplayName
// is not set here.
FileItemPtr entry(const QString& remote, const QString& path, bool dir)
{
    auto item = std::make_shared<FileItem>();
    item->Remote = remote;
    item->Path = path;
    item->Name = path.isEmpty() ? QString() : path.section(QLatin1Char('/'), -1);
    item->IsDir = dir;
    return item;
}

} // namespace

TEST(DropAcceptance, FolderRulesOfOneRemoteAndAcrossRemotes)
{
    // Both paths lie on the remote "r". A file a/x.txt may go into a/b, a folder beside it, or up
    // to the root, but not into a, where it already is, nor into a/b/c, two levels below its
    // parent. A folder a/b may go into its sibling a/c but not into its own subfolder a/b/c.
    const struct
    {
        const char* dragged;
        bool draggedDir;
        const char* target;
        bool accepted;
    } cases[] = {
        {"a/x.txt", false, "a/b", true},      {"a/x.txt", false, "a/b/c", false},
        {"a/x.txt", false, "a", false},       {"a/x.txt", false, "", true},
        {"a/b", true, "a/b/c", false},        {"a/b", true, "a/c/d", false},
        {"a/b", true, "a/c", true},           {"x.txt", false, "docs", true},
        {"x.txt", false, "docs/2024", false}, {"a/x.txt", false, "ab/c", false},
        {"a/x.txt", false, "ab", false},      {"a/x.txt", false, "b", true},
    };
    for (const auto& c : cases) {
        const FileItemPtr target = entry("r", QString::fromLatin1(c.target), true);
        EXPECT_EQ(checkDropAcceptance({entry("r", QString::fromLatin1(c.dragged), c.draggedDir)}, target),
                  c.accepted)
            << c.dragged << " onto " << c.target;
    }
    // Another remote or the local disk: judged by the first item alone.
    EXPECT_TRUE(checkDropAcceptance({entry("r", "a/x.txt", false)}, entry("s", "a", true)));
    EXPECT_TRUE(checkDropAcceptance({entry("r", "a/x.txt", false)}, entry("/", "home/me", true)));
    // Not a folder, or a pseudo row.
    EXPECT_FALSE(checkDropAcceptance({entry("r", "a/x.txt", false)}, entry("s", "b.txt", false)));
    // The item stays a folder at the root of another remote throughout; its name alone turns it
    // into a pseudo row that refuses the drop.
    FileItemPtr up = entry("s", "", true);
    up->Name = QStringLiteral("..");
    EXPECT_FALSE(checkDropAcceptance({entry("r", "a/x.txt", false)}, up));
    up->Name = QStringLiteral(".");
    EXPECT_FALSE(checkDropAcceptance({entry("r", "a/x.txt", false)}, up));
    // Every dragged item must pass.
    EXPECT_FALSE(checkDropAcceptance({entry("r", "a/x.txt", false), entry("r", "a/b/y.txt", false)},
                                     entry("r", "a/b", true)));
}

TEST(ItemDisplay, TypeTextAndIconKind)
{
    // The extension's case matters: "pdf" has a text of its own, while "PDF" falls back to an
    // extension derived from the MIME type. A name without a dot, such as "zip", counts as an
    // extension as a whole. When neither the extension nor the MIME type is known, the result is
    // the MIME type in lower case, or empty if there is none.
    EXPECT_EQ(getDisplayFileType(fileExtension("report.PDF"), "application/pdf"), "pdf");
    EXPECT_EQ(getDisplayFileType(fileExtension("report.pdf"), "application/pdf"), "PDF Document");
    EXPECT_EQ(getDisplayFileType(fileExtension("zip"), ""), "Archive");
    EXPECT_EQ(getDisplayFileType(fileExtension("notes.xyz"), ""), "");
    EXPECT_EQ(getDisplayFileType(fileExtension("blob.xyz"), "application/octet-stream"), "bin");
    EXPECT_EQ(getDisplayFileType(fileExtension("photo.JPG"), "image/jpeg"), "jpe");
    EXPECT_EQ(getDisplayFileType(fileExtension("odd.q"), "Application/X-Made-Up"), "application/x-made-up");
    EXPECT_EQ(getDisplayFileType("ppt", ""), "PowerPoint Document");
    EXPECT_EQ(getDisplayFileType("pptx",
                                 "application/vnd.openxmlformats-officedocument.presentationml.presentation"),
              "pptx");

    // One item is altered step by step. The names ".." and "." win over the folder flag, and the
    // folder flag wins over the extension: "movie.mkv" is a folder until IsDir is cleared, and a
    // video after that.
    FileItem item;
    item.Name = QStringLiteral("..");
    item.IsDir = true;
    EXPECT_EQ(getDisplayIconData(item), FileIconKind::upArrow);
    EXPECT_EQ(getDisplayIconColor(item), QColor::fromRgba(kItemIconColor));
    item.Name = QStringLiteral(".");
    EXPECT_EQ(getDisplayIconData(item), FileIconKind::downArrow);
    item.Name = QStringLiteral("movie.mkv");
    EXPECT_EQ(getDisplayIconData(item), FileIconKind::folder);
    EXPECT_EQ(getDisplayIconColor(item), QColor::fromRgba(kFolderIconColor));
    item.IsDir = false;
    EXPECT_EQ(getDisplayIconData(item), FileIconKind::video);
    item.Name = QStringLiteral("setup.msi");
    EXPECT_EQ(getDisplayIconData(item), FileIconKind::installer);
    item.Name = QStringLiteral("data.bin");
    EXPECT_EQ(getDisplayIconData(item), FileIconKind::file);
    EXPECT_FALSE(getDisplayIcon(item, 24).isNull());
}

TEST(DragFeedbackView, FollowsTargetAndCtrl)
{
    // Both holders are shared by the whole process, so a value left by an earlier test would
    // otherwise decide the first checks.
    setCtrlKeyDown(false);
    dragTargetProvider().setState(nullptr);
    const FileItemPtr dragged = entry("r", "a/x.txt", false);
    DragFeedback feedback(dragged, entry("r", "a", true), false);
    // The first values stand until the holders change.
    EXPECT_TRUE(feedback.dragTarget());

    FileItemPtr photos = entry("r", "photos", true);
    // Within one remote the plain drag moves and Ctrl turns it into a copy; the block below
    // expects the reverse between two remotes.
    dragTargetProvider().setState(photos);
    EXPECT_EQ(feedback.actionText(), "Move to");
    EXPECT_EQ(feedback.targetLabel(), "photos");
    setCtrlKeyDown(true);
    EXPECT_EQ(feedback.actionText(), "Copy to");
    setCtrlKeyDown(false);

    // The root of a remote has an empty name, so the label has to come from DisplayName.
    FileItemPtr other = entry("s", "", true);
    other->DisplayName = QStringLiteral("s");
    dragTargetProvider().setState(other);
    EXPECT_EQ(feedback.actionText(), "Copy to");
    EXPECT_EQ(feedback.targetLabel(), "s");
    setCtrlKeyDown(true);
    EXPECT_EQ(feedback.actionText(), "Move to");
    setCtrlKeyDown(false);

    dragTargetProvider().setState(nullptr);
    EXPECT_FALSE(feedback.dragTarget());
    EXPECT_TRUE(feedback.actionText().isEmpty());
    EXPECT_FALSE(feedback.grab().isNull());
}
