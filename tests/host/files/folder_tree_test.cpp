/*
 * Tests the commands behind the folder tree (listing, creating, renaming and revealing) and the
 * opening of drawings from it. The fixture mounts one root through the workspace command and keeps
 * a sibling folder unmounted, so each command can be tried on both sides of the border. Paths are
 * judged by where they lead once links and ".." are resolved, not by how they are spelled. Being
 * inside a mounted root is enough to open or rename a drawing; outside it, a separate
 * authorization such as a drop is needed.
 */
#include "file_test_support.h"

#include "files/folder_tree.h"

#include <unistd.h>

using namespace quillmark;
using namespace quillmark::testing;
using commands::Json;

namespace {

// A workspace with one root, mounted through the command like the sidebar does.
class FolderTree : public ::testing::Test {
protected:
    TemporaryFolder temp;
    FileCommandHarness host { temp.path() / "appdata" };
    // Must stay below host: make_root runs a command on the harness, which has to be constructed
    // by then.
    std::filesystem::path root = make_root();
    std::filesystem::path outside = make_outside();

    std::filesystem::path make_root()
    {
        auto path = temp.path() / "root";
        std::filesystem::create_directories(path);
        // Mounting asks for the folder in a dialog, so without this queued answer nothing would be
        // mounted.
        host.fake.dialogs.answers.push_back(path.string());
        host.ok("workspace", { { "action", "mount" }, { "id", "default" }, { "value", "" } });
        // Commands answer with canonical paths and the tests compare them as text, so a temporary
        // folder reached through a link would otherwise cause mismatches.
        return std::filesystem::canonical(path);
    }
    std::filesystem::path make_outside()
    {
        // Exists but is never mounted, so a refusal here is about containment and not about a
        // missing folder.
        auto path = temp.path() / "outside";
        std::filesystem::create_directories(path);
        return std::filesystem::canonical(path);
    }
};

}

TEST_F(FolderTree, ListFolderShowsFoldersThenDrawingsSkippingHiddenAndLinks)
{
    // The last extension decides, whatever its case: b.QUILLMARK is listed, while a.quillmark.bak
    // and notes.txt are not.
    for (auto name : { "b.QUILLMARK", "A.json", "c.driftpad", "notes.txt", ".hidden.json", "Ä.json", "a.quillmark.bak" })
        write_bytes(root / name, "{}");
    // data.json is a folder despite its name and must be listed as one; .git is hidden.
    for (auto name : { "zeta", "Alpha", "data.json", ".git" })
        std::filesystem::create_directories(root / name);
    std::filesystem::create_symlink(outside, root / "link");
    std::filesystem::create_symlink(root / "A.json", root / "link.json");

    auto rows = host.ok("list_folder", { { "path", root.string() } });
    std::vector<std::string> names;
    for (auto const& row : rows)
        names.push_back(row["name"].get<std::string>() + (row["folder"].get<bool>() ? "/" : ""));
    // Folders come before drawings, each group sorted by itself. "Ä.json" lands after "c.driftpad"
    // and not beside "A.json", so no language's alphabet is applied.
    EXPECT_EQ(names, (std::vector<std::string> { "Alpha/", "data.json/", "zeta/", "A.json", "b.QUILLMARK", "c.driftpad", "Ä.json" }));
    // Three folders precede it, which puts the first drawing at index 3.
    EXPECT_EQ(rows[3]["path"], (root / "A.json").string());

    EXPECT_EQ(host.error("list_folder", { { "path", outside.string() } }), "目录未挂载");
    EXPECT_EQ(host.error("list_folder", { { "path", (root / "nothing").string() } }), "No such file or directory");
    // A link inside the root that leads outside is judged by where it leads.
    EXPECT_EQ(host.error("list_folder", { { "path", (root / "link").string() } }), "目录未挂载");
    // The text of this path starts with the root, but it resolves to the sibling folder.
    EXPECT_EQ(host.error("list_folder", { { "path", (root / ".." / "outside").string() } }), "目录未挂载");
}

TEST_F(FolderTree, CreateSubfolder)
{
    // The blanks around the name are trimmed before the folder is made.
    auto made = host.ok("create_subfolder", { { "dirPath", root.string() }, { "name", " 草图 " } });
    EXPECT_EQ(made, (root / "草图").string());
    EXPECT_TRUE(std::filesystem::is_directory(root / "草图"));
    auto error = [&](std::filesystem::path const& in, std::string const& name) {
        return host.error("create_subfolder", { { "dirPath", in.string() }, { "name", name } });
    };
    EXPECT_EQ(error(root, "草图"), "同名目录已存在");
    EXPECT_EQ(error(root, "a/b"), "文件夹名称无效");
    // Windows reserves CON as a device name; it is refused here on every platform and in lower
    // case too.
    EXPECT_EQ(error(root, "con"), "文件夹名称无效");
    EXPECT_EQ(error(outside, "x"), "目录未挂载或无效");
    // A missing parent, a file used as parent and an unmounted folder share one message.
    EXPECT_EQ(error(root / "missing", "x"), "目录未挂载或无效");
    write_bytes(root / "file.json", "{}");
    EXPECT_EQ(error(root / "file.json", "x"), "目录未挂载或无效");
}

TEST_F(FolderTree, CreateDrawingInFolder)
{
    // No extension is typed, so .quillmark is appended; a null background ends up as "paper".
    auto plan = host.ok("create_drawing_in_folder", { { "dirPath", root.string() }, { "name", "Plan" }, { "background", nullptr } });
    EXPECT_EQ(plan, (root / "Plan.quillmark").string());
    EXPECT_TRUE(host.files.is_authorized(plan));
    auto document = Json::parse(read_bytes(root / "Plan.quillmark"));
    EXPECT_EQ(document["background"], "paper");
    EXPECT_EQ(document["json"], Json::parse(R"({"objects":[]})"));
    EXPECT_EQ(document["version"], 4);
    // The time is in milliseconds: a current value in seconds, around 1.7 billion, would fail this
    // bound.
    EXPECT_GT(document["updatedAt"].get<std::int64_t>(), 1'600'000'000'000);
    // Compact, members in alphabetical order.
    auto text = read_bytes(root / "Plan.quillmark");
    EXPECT_TRUE(text.starts_with(R"({"background":"paper","documentId":")")) << text;
    // Holds because no value in this document contains a space; a name with one in the text would
    // break the check, not the format.
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_LT(text.find("\"json\""), text.find("\"updatedAt\""));

    // An accepted extension is kept as typed, with nothing appended. The file can stand beside
    // Plan.quillmark because whole file names are compared.
    auto typed = host.ok("create_drawing_in_folder", { { "dirPath", root.string() }, { "name", "plan.JSON" }, { "background", "grid" } });
    EXPECT_EQ(typed, (root / "plan.JSON").string());
    EXPECT_EQ(Json::parse(read_bytes(root / "plan.JSON"))["background"], "grid");
    // The harness's rule does not know "lava" and maps it to "paper", so an unknown background is
    // no error.
    host.ok("create_drawing_in_folder", { { "dirPath", root.string() }, { "name", "odd" }, { "background", "lava" } });
    EXPECT_EQ(Json::parse(read_bytes(root / "odd.quillmark"))["background"], "paper");

    auto error = [&](std::string const& name) {
        return host.error("create_drawing_in_folder", { { "dirPath", root.string() }, { "name", name }, { "background", nullptr } });
    };
    // A reserved name stays refused with an extension added. The escape is a superscript one, and
    // Windows reserves that spelling of LPT1 as well.
    for (auto bad : { "CON", "con.quillmark", "LPT\u00b9", "a..b", "ends.", "what?", "" })
        EXPECT_EQ(error(bad), "文件名无效") << bad;
    // Compared after the extension is added: "Plan" becomes Plan.quillmark, which exists since the
    // start of the test.
    EXPECT_EQ(error("Plan"), "同名画稿已存在");
    EXPECT_EQ(host.error("create_drawing_in_folder", { { "dirPath", outside.string() }, { "name", "x" }, { "background", nullptr } }), "目录未挂载或无效");
}

TEST_F(FolderTree, RenameDrawing)
{
    write_bytes(root / "a.json", "A");
    write_bytes(root / "Up.JSON", "U");
    auto rename = [&](std::filesystem::path const& from, std::string const& to) {
        return host.call("rename_drawing", { { "path", from.string() }, { "newName", to } });
    };

    // Without a typed extension the old one is kept; the rename after it types one and so changes
    // it.
    EXPECT_EQ(rename(root / "a.json", "b").value(), (root / "b.json").string());
    EXPECT_EQ(read_bytes(root / "b.json"), "A");
    EXPECT_EQ(rename(root / "b.json", "b.quillmark").value(), (root / "b.quillmark").string());
    EXPECT_EQ(rename(root / "Up.JSON", "down").value(), (root / "down.JSON").string()); // the extension's case kept
    // Its own name: same path, nothing touched.
    auto before = std::filesystem::last_write_time(root / "down.JSON");
    // The target exists, but it is the file itself and must not be taken for a duplicate.
    EXPECT_EQ(rename(root / "down.JSON", "down.JSON").value(), (root / "down.JSON").string());
    EXPECT_EQ(std::filesystem::last_write_time(root / "down.JSON"), before);

    EXPECT_EQ(rename(root / "b.quillmark", "down.JSON").error().message, "同名画稿已存在");
    // A plain POSIX rename silently replaces an existing target, so the content is checked as well
    // as the message.
    EXPECT_EQ(read_bytes(root / "down.JSON"), "U");
    EXPECT_EQ(rename(root / "b.quillmark", "x/y").error().message, "文件名无效");
    write_bytes(root / "picture.png", "p");
    EXPECT_EQ(rename(root / "picture.png", "x").error().message, "仅支持重命名 .quillmark、.driftpad 或 .json 画稿");

    // Outside the workspaces only an authorized drawing may be renamed; the entry moves.
    write_bytes(outside / "o.json", "O");
    EXPECT_EQ(rename(outside / "o.json", "p").error().message, "文件未授权");
    // The drop authorizes the file without a dialog, so the same rename goes through on the second
    // try.
    files::deliver_dropped_files(host.files, host.fake.windows, { (outside / "o.json").string() }, 0, 0);
    auto renamed = rename(outside / "o.json", "p");
    ASSERT_FALSE(renamed.is_error());
    EXPECT_TRUE(host.files.is_authorized((outside / "p.json").string()));
    // If the old entry stayed, a different file later put at that path would already be
    // authorized.
    EXPECT_FALSE(host.files.is_authorized((outside / "o.json").string()));
}

TEST_F(FolderTree, RevealGoesThroughTheOpener)
{
    write_bytes(outside / "o.json", "O");
    EXPECT_TRUE(host.ok("reveal_file", { { "path", (root / ".").string() } }).is_null());
    EXPECT_EQ(host.error("reveal_file", { { "path", (outside / "o.json").string() } }), "路径未授权");
    // An unauthorized path that does not exist gets the system's error, so resolving comes before
    // the access check.
    EXPECT_EQ(host.error("reveal_file", { { "path", (outside / "none").string() } }), "No such file or directory");
    // Only the accepted call reached the opener, and with the canonical root instead of the
    // "root/." that was passed.
    EXPECT_EQ(host.fake.opener.revealed, std::vector<std::string> { root.string() });
}

TEST_F(FolderTree, DrawingsInsideTheWorkspacesOpenWithoutAuthorization)
{
    std::filesystem::create_directories(root / "sub");
    write_bytes(root / "sub" / "in.quillmark", "in");
    write_bytes(outside / "out.quillmark", "out");
    // The link lies under the root while its target does not, so a check on the link's own path
    // would let it through.
    std::filesystem::create_symlink(outside / "out.quillmark", root / "sneaky.quillmark");

    auto opened = host.ok("open_file", { { "path", (root / "sub" / ".." / "sub" / "in.quillmark").string() } });
    EXPECT_EQ(opened["path"], (root / "sub" / "in.quillmark").string());
    // A link inside a root is judged by its target, and `..` cannot climb out.
    EXPECT_EQ(host.error("open_file", { { "path", (root / "sneaky.quillmark").string() } }), "请通过打开对话框选择文件");
    EXPECT_EQ(host.error("open_file", { { "path", (root / ".." / "outside" / "out.quillmark").string() } }), "请通过打开对话框选择文件");
}
