/*
 * Exercises open_file, save_file and save_file_to_path, plus authorization for an agent, against
 * real files in a temporary folder and a fake dialog whose answers are queued beforehand. Opening
 * through the dialog authorizes the canonical path and returns a stamp, the SHA-256 of the
 * content. A later save_file to that path must present the stamp of what is on disk at that
 * moment, or it is refused as a conflict. The usual order is therefore to queue an answer, open,
 * and save with the stamp that came back. Each test gets its own fixture, so neither files nor
 * authorizations carry over.
 */
#include "file_test_support.h"

#include "files/drawing_store.h"
#include "support/crypto.h"

using namespace quillmark;
using namespace quillmark::testing;
using commands::Json;

namespace {

// 25 * 1024 * 1024 bytes. The limit is inclusive: exactly this size passes, one byte more is
// refused.
constexpr std::size_t limit = 26'214'400;

class DrawingStore : public ::testing::Test {
protected:
    // Members initialize in declaration order, so temp has to come first: host and docs both build
    // their paths from it. It is also destroyed last.
    TemporaryFolder temp;
    FileCommandHarness host { temp.path() / "appdata" };
    std::filesystem::path docs = make_docs();

    std::filesystem::path make_docs()
    {
        auto folder = temp.path() / "docs";
        std::filesystem::create_directories(folder);
        return folder;
    }

    // Opens through the dialog, which authorizes the path.
    Json open_via_dialog(std::filesystem::path const& path)
    {
        // A null path makes open_file ask the dialog, so the answer has to be queued before the
        // call.
        host.fake.dialogs.answers.push_back(path.string());
        return host.ok("open_file", { { "path", nullptr } });
    }
};

}

TEST_F(DrawingStore, OpenThroughDialogReturnsCanonicalPathTextAndStamp)
{
    auto path = docs / "a.quillmark";
    write_bytes(path, "{\"version\":4}");
    // The answer takes a detour through "..", so the comparison with the canonical path shows that
    // the command resolves it instead of echoing it.
    host.fake.dialogs.answers.push_back((docs / ".." / "docs" / "a.quillmark").string());
    auto opened = host.ok("open_file", { { "path", nullptr } });
    EXPECT_EQ(opened["path"], canonical_text(path));
    EXPECT_EQ(opened["text"], "{\"version\":4}");
    EXPECT_EQ(opened["stamp"], support::sha256_hex("{\"version\":4}"));

    // A fatal check, because the next line indexes the first element.
    ASSERT_EQ(host.fake.dialogs.shown.size(), 1u);
    auto const& filters = host.fake.dialogs.shown[0].filters;
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].name, "Quillmark");
    EXPECT_EQ(filters[0].extensions, (std::vector<std::string> { "quillmark", "driftpad", "json" }));

    // Authorized now: opening by path works without a dialog.
    EXPECT_EQ(host.ok("open_file", { { "path", path.string() } })["text"], "{\"version\":4}");
}

TEST_F(DrawingStore, CancelledDialogsReturnNull)
{
    // No answer is queued, which the fake treats as a cancelled dialog. Cancelling counts as
    // success with a null value, not as an error.
    EXPECT_TRUE(host.ok("open_file", { { "path", nullptr } }).is_null());
    EXPECT_TRUE(host.ok("save_file", { { "path", nullptr }, { "stamp", "" }, { "text", "x" }, { "name", "a.quillmark" } }).is_null());
    EXPECT_EQ(host.fake.dialogs.shown[1].kind, "save");
    EXPECT_EQ(host.fake.dialogs.shown[1].suggested_name, "a.quillmark");
    // Without filters a wrong extension can be chosen here, so it is refused after the dialog;
    // SaveAsAndTextSizeBoundary covers that.
    EXPECT_TRUE(host.fake.dialogs.shown[1].filters.empty());
}

TEST_F(DrawingStore, OpenSizeBoundaryAndExtension)
{
    write_bytes(docs / "exact.quillmark", std::string(limit, 'a'));
    write_bytes(docs / "over.quillmark", std::string(limit + 1, 'a'));
    write_bytes(docs / "notes.txt", "hello");

    EXPECT_EQ(open_via_dialog(docs / "exact.quillmark")["text"].get<std::string>().size(), limit);
    host.fake.dialogs.answers.push_back((docs / "over.quillmark").string());
    // Excess size and a wrong extension share one message, and choosing the file in the dialog
    // overrides neither check.
    EXPECT_EQ(host.error("open_file", { { "path", nullptr } }), "请选择 25 MB 以内的 Quillmark 画稿");
    host.fake.dialogs.answers.push_back((docs / "notes.txt").string());
    EXPECT_EQ(host.error("open_file", { { "path", nullptr } }), "请选择 25 MB 以内的 Quillmark 画稿");
}

TEST_F(DrawingStore, OpenFailuresUseSystemTextOrFixedMessages)
{
    // The bytes ff and fe never occur in valid UTF-8, so this file can be read but not returned as
    // text.
    write_bytes(docs / "bad.json", "ok \xff\xfe");
    // This path is not authorized either, yet the system's error wins: the path is resolved before
    // authorization is checked.
    EXPECT_EQ(host.error("open_file", { { "path", (docs / "missing.json").string() } }), "No such file or directory");
    // Not authorized and no workspace holds it.
    EXPECT_EQ(host.error("open_file", { { "path", (docs / "bad.json").string() } }), "请通过打开对话框选择文件");
    // The dialog's choice gets past the authorization check, so the same file now fails at
    // decoding.
    host.fake.dialogs.answers.push_back((docs / "bad.json").string());
    EXPECT_EQ(host.error("open_file", { { "path", nullptr } }), "Invalid or incomplete multibyte or wide character");
}

TEST_F(DrawingStore, DroppedDrawingOpensWithoutDialog)
{
    auto path = docs / "dropped.json";
    write_bytes(path, "{}");
    // Refused first and accepted after the drop, which shows that the drop is what grants access.
    EXPECT_EQ(host.error("open_file", { { "path", path.string() } }), "请通过打开对话框选择文件");
    files::deliver_dropped_files(host.files, host.fake.windows, { path.string() }, 10, 20);
    EXPECT_EQ(host.ok("open_file", { { "path", path.string() } })["text"], "{}");
    EXPECT_TRUE(host.fake.dialogs.shown.empty());
}

TEST_F(DrawingStore, SaveDetectsChangesOnDiskByContent)
{
    auto path = docs / "a.quillmark";
    write_bytes(path, "original");
    auto stamp = open_via_dialog(path)["stamp"].get<std::string>();
    // Returns the raw result, since the callers below look at successes as well as failures.
    auto save = [&](std::string const& with_stamp, std::string const& text) {
        return host.call("save_file", { { "path", path.string() }, { "stamp", with_stamp }, { "text", text }, { "name", "a.quillmark" } });
    };

    // Identical bytes rewritten by another program keep the stamp.
    write_bytes(path, "original");
    auto saved = save(stamp, "first edit");
    ASSERT_FALSE(saved.is_error()) << saved.error().message;
    EXPECT_EQ(saved.value()["path"], canonical_text(path));
    EXPECT_EQ(saved.value()["stamp"], support::sha256_hex("first edit"));
    // The stamp from opening no longer matches the disk after a save; the next save has to present
    // the one just returned.
    stamp = saved.value()["stamp"];

    // One byte changed elsewhere: conflict, file untouched.
    write_bytes(path, "first edix");
    // "first edix" is as long as "first edit", so comparing sizes would miss the change; only the
    // digest tells them apart.
    auto conflict = save(stamp, "second edit");
    ASSERT_TRUE(conflict.is_error());
    EXPECT_EQ(conflict.error().message, "磁盘版本已更改，请另存副本");
    EXPECT_EQ(read_bytes(path), "first edix");
    // Covers the completed save as well as the refused one: neither may leave its temporary file
    // beside the drawing.
    for (auto const& entry : std::filesystem::directory_iterator(docs))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp")) << "temporary file left behind";

    // No content has an empty digest.
    EXPECT_EQ(save("", "x").error().message, "磁盘版本已更改，请另存副本");

    // Two saves with the same stamp: the second one conflicts.
    auto current = support::sha256_hex("first edix");
    // This save turns the content into "winner", so the same stamp is out of date by the next
    // call.
    EXPECT_FALSE(save(current, "winner").is_error());
    EXPECT_EQ(save(current, "loser").error().message, "磁盘版本已更改，请另存副本");
    EXPECT_EQ(read_bytes(path), "winner");
}

TEST_F(DrawingStore, SaveRefusals)
{
    auto path = docs / "a.quillmark";
    write_bytes(path, "x");
    // The stamp fits the "x" on disk, so the refusals below come from other checks than the
    // content comparison.
    auto save = [&](std::filesystem::path const& target, std::string const& text) {
        return host.error("save_file", { { "path", target.string() }, { "stamp", support::sha256_hex("x") }, { "text", text }, { "name", "" } });
    };
    EXPECT_EQ(save(path, "y"), "文件未打开"); // never opened
    // Opening authorizes the path, which takes the next saves past the refusal above. The stamp is
    // kept for the dialog save at the end.
    auto stamp = open_via_dialog(path)["stamp"];
    EXPECT_EQ(save(path, std::string(limit + 1, 'b')), "画稿超出 25 MB 上限");
    EXPECT_EQ(read_bytes(path), "x");

    // Deleted after opening: the system's text, not the conflict message.
    std::filesystem::remove(path);
    EXPECT_EQ(save(path, "y"), "No such file or directory");
    // Saving through the dialog still works.
    host.fake.dialogs.answers.push_back(path.string());
    // The stamp belongs to the deleted file, and the missing target is not held against it: the
    // dialog's choice is enough.
    auto saved = host.ok("save_file", { { "path", nullptr }, { "stamp", stamp }, { "text", "y" }, { "name", "a.quillmark" } });
    EXPECT_EQ(saved["path"], canonical_text(path));
    EXPECT_EQ(read_bytes(path), "y");
}

TEST_F(DrawingStore, SaveAsAndTextSizeBoundary)
{
    auto first = docs / "first.quillmark";
    write_bytes(first, "x");
    open_via_dialog(first);

    auto exact = std::string(limit, 'c');
    host.fake.dialogs.answers.push_back((docs / "copy.json").string());
    // An empty stamp is accepted along with a dialog, while a save to a known path treats it as a
    // conflict. The suggested name does not override the chosen copy.json.
    auto saved = host.ok("save_file", { { "path", nullptr }, { "stamp", "" }, { "text", exact }, { "name", "copy.quillmark" } });
    EXPECT_EQ(read_bytes(docs / "copy.json").size(), limit);
    EXPECT_EQ(saved["stamp"], support::sha256_hex(exact));

    // Both the old and the new path stay authorized.
    EXPECT_TRUE(host.files.is_authorized(canonical_text(first)));
    EXPECT_TRUE(host.files.is_authorized(canonical_text(docs / "copy.json")));

    host.fake.dialogs.answers.push_back((docs / "copy.txt").string());
    EXPECT_EQ(host.error("save_file", { { "path", nullptr }, { "stamp", "" }, { "text", "x" }, { "name", "" } }),
        "请选择 .quillmark、.driftpad 或 .json 扩展名");
    EXPECT_FALSE(std::filesystem::exists(docs / "copy.txt"));
}

TEST_F(DrawingStore, SaveToPathCreatesParentsAndAuthorizes)
{
    // Neither "new" nor "new/deeper" exists, so the write depends on the command creating both.
    auto target = docs / "new" / "deeper" / "agent.quillmark";
    auto saved = host.ok("save_file_to_path", { { "path", target.string() }, { "text", "agent" } });
    // std::filesystem::canonical throws for a missing file, so the expected path can be computed
    // only after the save.
    EXPECT_EQ(saved["path"], canonical_text(target));
    EXPECT_EQ(read_bytes(target), "agent");
    EXPECT_TRUE(host.files.is_authorized(canonical_text(target)));
    // Overwritten without a stamp.
    host.ok("save_file_to_path", { { "path", target.string() }, { "text", "again" } });
    EXPECT_EQ(read_bytes(target), "again");

    EXPECT_EQ(host.error("save_file_to_path", { { "path", (docs / "a.txt").string() }, { "text", "x" } }),
        "请选择 .quillmark、.driftpad 或 .json 扩展名");
    // The extension is fine here; the path is refused because it is relative.
    EXPECT_EQ(host.error("save_file_to_path", { { "path", "b.quillmark" }, { "text", "x" } }), "文件位置无效");
}

TEST_F(DrawingStore, AgentAuthorization)
{
    write_bytes(docs / "agent.driftpad", "{}");
    write_bytes(docs / "picture.png", "png");
    auto authorized = files::authorize_for_agent(host.files, docs / "." / "agent.driftpad");
    ASSERT_FALSE(authorized.is_error());
    EXPECT_EQ(authorized.value(), canonical_text(docs / "agent.driftpad"));
    EXPECT_EQ(host.ok("open_file", { { "path", authorized.value() } })["text"], "{}");
    // The picture exists, so its extension is the reason; gone.json below has a good extension and
    // fails on lookup instead.
    EXPECT_EQ(files::authorize_for_agent(host.files, docs / "picture.png").error().message, "请选择 .quillmark、.driftpad 或 .json 文件");
    EXPECT_EQ(files::authorize_for_agent(host.files, docs / "gone.json").error().message, "No such file or directory");
}
