/*
 * Tests the list of projects and their mounted folders from both sides: the page's workspace
 * command and the functions called directly for the agent. Both work on one projects.json, so a
 * change made by one shows up in the other. A missing file reads as a single default project,
 * while a broken one makes the commands fail and stays as it is. Roots are stored as canonical
 * paths, and containment is decided component by component.
 */
#include "file_test_support.h"

#include "files/projects.h"
#include "files/workspaces.h"

using namespace quillmark;
using namespace quillmark::testing;
using commands::Json;

namespace {

class Workspaces : public ::testing::Test {
protected:
    TemporaryFolder temp;
    // Declared before host and projects_file, which are both initialized from it.
    std::filesystem::path app_data = temp.path() / "appdata";
    FileCommandHarness host { app_data };
    std::filesystem::path projects_file = app_data / "app.quillmark.desktop" / "projects.json";

    std::filesystem::path folder(std::string const& name)
    {
        // The path is returned as built, so comparisons with stored roots go through
        // canonical_text.
        auto path = temp.path() / name;
        std::filesystem::create_directories(path);
        return path;
    }

    Json workspace(std::string const& action, std::string const& id = "", std::string const& value = "")
    {
        // For calls that should succeed; an error fails the test here and yields a null value.
        return host.ok("workspace", { { "action", action }, { "id", id }, { "value", value } });
    }
};

}

TEST_F(Workspaces, MissingFileReadsAsTheDefaultProjectWithoutWriting)
{
    auto list = workspace("read");
    EXPECT_EQ(list, Json::parse(R"([{"id":"default","name":"我的工作区","roots":[]}])"));
    EXPECT_FALSE(std::filesystem::exists(projects_file));

    auto created = workspace("create", "", "  设计稿 ");
    // The default project exists only in memory until now; creating another stores both, with the
    // new one at index 1.
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[1]["name"], "设计稿");
    EXPECT_EQ(created[1]["roots"], Json::array());
    // The id is generated, so only its length can be checked.
    EXPECT_EQ(created[1]["id"].get<std::string>().size(), 36u);
    // Both projects, compact, members in record order.
    auto stored = read_bytes(projects_file);
    EXPECT_EQ(stored, R"([{"id":"default","name":"我的工作区","roots":[]},{"id":")" + created[1]["id"].get<std::string>() + R"(","name":"设计稿","roots":[]}])");
}

TEST_F(Workspaces, MountUnmountAndCancel)
{
    auto a = folder("a");
    auto b = folder("b");
    auto second = workspace("create", "", "second")[1]["id"].get<std::string>();

    // Unknown id: the first project; the same folder twice: one root.
    host.fake.dialogs.answers = { (temp.path() / "a" / ".." / "a").string(), a.string() };
    // Each mount uses up one queued answer. Both lead to the same folder in different spellings,
    // so they must end as one root.
    workspace("mount", "nope");
    auto list = workspace("mount", "nope");
    EXPECT_EQ(list[0]["roots"], Json::array({ canonical_text(a) }));
    EXPECT_EQ(host.fake.dialogs.shown[0].kind, "folder");

    host.fake.dialogs.answers = { b.string(), a.string() };
    workspace("mount", second);
    list = workspace("mount", second);
    // Roots keep the order of mounting. Folder a already belongs to the first project, and several
    // projects may hold the same one.
    EXPECT_EQ(list[1]["roots"], Json::array({ canonical_text(b), canonical_text(a) }));

    // Cancelled: unchanged list, rewritten (the spaced copy becomes compact again).
    auto compact = read_bytes(projects_file);
    write_bytes(projects_file, list.dump(2));
    // The queued answers are used up, so this dialog counts as cancelled.
    EXPECT_EQ(workspace("mount", second), list);
    EXPECT_EQ(read_bytes(projects_file), compact);

    // Unmount removes the root from every project, compared by components.
    list = workspace("unmount", "", canonical_text(a) + "/");
    EXPECT_EQ(list[0]["roots"], Json::array());
    EXPECT_EQ(list[1]["roots"], Json::array({ canonical_text(b) }));
}

TEST_F(Workspaces, Failures)
{
    auto error = [&](std::string const& action, std::string const& value = "") {
        return host.error("workspace", { { "action", action }, { "id", "" }, { "value", value } });
    };
    // The name is blank once trimmed, which is reported like an unknown action.
    EXPECT_EQ(error("create", "   "), "操作无效");
    // Action names are case-sensitive.
    EXPECT_EQ(error("Read"), "操作无效");

    // Nothing has been stored yet, so the folder has to be made before a file can be planted in
    // it.
    std::filesystem::create_directories(projects_file.parent_path());
    // Valid but empty: an unknown id falls back to the first project, and here there is none.
    write_bytes(projects_file, "[]");
    host.fake.dialogs.answers = { folder("x").string() };
    EXPECT_EQ(error("mount"), "目录列表初始化失败");

    // A broken file fails every command that needs it and is left alone.
    write_bytes(projects_file, "{not json");
    // Only failure is checked, as error() returns an empty string when the command succeeds.
    EXPECT_NE(error("read"), "");
    EXPECT_NE(error("create", "n"), "");
    EXPECT_EQ(read_bytes(projects_file), "{not json");
    EXPECT_NE(host.error("list_folder", { { "path", temp.path().string() } }), "");
    // Well-formed JSON with a member missing: the list is rejected, not completed with empty
    // roots.
    write_bytes(projects_file, R"([{"id":"x","name":"n"}])");
    EXPECT_EQ(error("read"), "missing field `roots`");
}

TEST_F(Workspaces, BridgeOperations)
{
    auto a = folder("a");
    auto list = files::create_project(host.files, " agent ");
    ASSERT_FALSE(list.is_error());
    // The functions return the whole list; index 0 is the default project.
    auto id = list->at(1).id;
    EXPECT_EQ(list->at(1).name, "agent");
    EXPECT_EQ(files::create_project(host.files, " ").error().message, "项目名称不能为空");

    EXPECT_EQ(files::link_folder(host.files, id, (a / "missing").string()).error().message, "No such file or directory");
    write_bytes(a / "f.json", "{}");
    EXPECT_EQ(files::link_folder(host.files, id, (a / "f.json").string()).error().message, "目标路径不是有效目录");
    // Unlike mounting through the command, an unknown id is an error here and does not fall back
    // to the first project.
    EXPECT_EQ(files::link_folder(host.files, "unknown", a.string()).error().message, "项目不存在");
    ASSERT_FALSE(files::link_folder(host.files, id, a.string()).is_error());
    // Linking the same folder again under another spelling succeeds and adds no second root.
    list = files::link_folder(host.files, id, (a / ".").string());
    EXPECT_EQ(list->at(1).roots, std::vector<std::string> { canonical_text(a) });

    EXPECT_EQ(files::unlink_folder(host.files, "unknown", a.string()).error().message, "项目不存在");
    list = files::unlink_folder(host.files, id, (temp.path() / "a" / ".." / "a").string());
    EXPECT_TRUE(list->at(1).roots.empty());

    // The page sees what the agent did.
    EXPECT_EQ(workspace("read")[1]["name"], "agent");
}

TEST_F(Workspaces, ConcurrentChangesKeepEveryEdit)
{
    std::vector<std::thread> threads;
    // i is captured by value because the loop goes on changing it while the threads run.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { (void)files::create_project(host.files, "p" + std::to_string(i)); });
    for (auto& thread : threads)
        thread.join();
    auto list = files::load_projects(projects_file.parent_path());
    ASSERT_FALSE(list.is_error());
    // The default project plus eight new ones. If two threads read the same list and both wrote it
    // back, one edit would be lost and the count would fall short.
    EXPECT_EQ(list->size(), 9u);
}

TEST(Projects, ContainmentByComponents)
{
    // The second project's root is empty and must contain nothing; taken as a prefix of every
    // path, it would turn the refusals below into matches.
    files::ProjectList projects { { "p", "n", { "/data/work" } }, { "q", "m", { "" } } };
    EXPECT_TRUE(files::is_inside_roots(projects, "/data/work"));
    EXPECT_TRUE(files::is_inside_roots(projects, "/data/work/"));
    EXPECT_TRUE(files::is_inside_roots(projects, "/data/work/a/b.json"));
    // "/data/workshop" begins with the characters of "/data/work", but its second component is a
    // different one.
    EXPECT_FALSE(files::is_inside_roots(projects, "/data/workshop/b.json"));
    EXPECT_FALSE(files::is_inside_roots(projects, "/data/Work/b.json"));
    EXPECT_FALSE(files::is_inside_roots(projects, "/data"));
}
