/*
 * Runs the find_drawings command on real folder trees and checks which drawings come back, in what
 * order and how many. Each test creates projects, links folders to them, writes files and then
 * searches by project id and query text.
 */
#include "file_test_support.h"

#include "files/drawing_search.h"
#include "files/workspaces.h"

using namespace quillmark;
using namespace quillmark::testing;
using commands::Json;

namespace {

class DrawingSearch : public ::testing::Test {
protected:
    // Declared before host, whose initializer uses its path.
    TemporaryFolder temp;
    FileCommandHarness host { temp.path() / "appdata" };

    // Creates a project with the given folders linked and returns its id. The new project is the
    // last in the list, and each folder is created before it is linked.
    std::string add_project(std::string const& name, std::vector<std::filesystem::path> const& roots)
    {
        auto list = files::create_project(host.files, name);
        auto id = list->back().id;
        for (auto const& root : roots) {
            std::filesystem::create_directories(root);
            EXPECT_FALSE(files::link_folder(host.files, id, root.string()).is_error());
        }
        return id;
    }

    std::vector<std::string> find(std::string const& id, std::string const& query)
    {
        return host.ok("find_drawings", { { "id", id }, { "query", query } }).get<std::vector<std::string>>();
    }
};

}

TEST_F(DrawingSearch, FewMatchesComeBackSortedByPath)
{
    // Results are compared as full paths, so the root is resolved first in case the temporary
    // folder is reached through a symlink.
    auto root = std::filesystem::canonical(temp.path()) / "r";
    auto id = add_project("p", { root });
    // Seven matches at several depths, created out of order.
    for (auto relative : { "z/deep/plan-7.quillmark", "plan-1.json", "b/PLAN-3.driftpad", "a/plan-2.quillmark", "b/a/plan-4.json", "b b/plan-5.json", "c/plan-6.JSON" }) {
        std::filesystem::create_directories((root / relative).parent_path());
        write_bytes(root / relative, "{}");
    }
    // None of these may be found: a wrong extension, a hidden folder, a hidden file, and a link
    // back to the root that would repeat each match if followed.
    write_bytes(root / "plan.txt", "no");
    std::filesystem::create_directories(root / ".hidden");
    write_bytes(root / ".hidden" / "plan-x.json", "{}");
    write_bytes(root / ".plan-y.json", "{}");
    std::filesystem::create_directory_symlink(root, root / "loop");

    // The blanks are trimmed and case is ignored, so this also finds "PLAN-3".
    auto found = find(id, "  Plan ");
    std::vector<std::string> expected;
    for (auto relative : { "a/plan-2.quillmark", "b/PLAN-3.driftpad", "b/a/plan-4.json", "b b/plan-5.json", "c/plan-6.JSON", "plan-1.json", "z/deep/plan-7.quillmark" })
        expected.push_back((root / relative).string());
    // Paths compare component by component: "b" sorts before "b b", so b/a/plan-4.json precedes b
    // b/plan-5.json. As plain strings the order would be reversed, since a space sorts before a
    // slash.
    std::sort(expected.begin(), expected.end(), [](auto const& a, auto const& b) { return std::filesystem::path(a) < std::filesystem::path(b); });
    EXPECT_EQ(found, expected);

    // The extension is part of the name.
    EXPECT_EQ(find(id, "QUILL").size(), 2u);
    EXPECT_EQ(find(id, "").size(), 7u);
    EXPECT_TRUE(find(id, "nothing").empty());
}

TEST_F(DrawingSearch, ManyMatchesStopAtFiftyInBreadthFirstOrder)
{
    auto root = std::filesystem::canonical(temp.path()) / "r";
    auto id = add_project("p", { root });
    // 120 drawings over four levels: 30 per level.
    std::filesystem::path level = root;
    // Each pass fills one level with 30 files and then steps into "sub".
    for (int depth = 0; depth < 4; ++depth) {
        std::filesystem::create_directories(level);
        for (int i = 0; i < 30; ++i)
            write_bytes(level / ("d" + std::to_string(depth) + "-" + std::to_string(i) + ".json"), "{}");
        level /= "sub";
    }
    auto found = find(id, "");
    ASSERT_EQ(found.size(), 50u);
    // The whole first level comes before anything deeper; then 20 of the second.
    for (std::size_t i = 0; i < 30; ++i)
        EXPECT_EQ(std::filesystem::path(found[i]).parent_path(), root) << found[i];
    for (std::size_t i = 30; i < 50; ++i)
        EXPECT_EQ(std::filesystem::path(found[i]).parent_path(), root / "sub") << found[i];
}

TEST_F(DrawingSearch, ProjectsOverlappingRootsAndUnknownIds)
{
    auto base = std::filesystem::canonical(temp.path());
    // The second folder lies inside the first, so x.json is reachable from both and must still be
    // listed once.
    auto one = add_project("one", { base / "one", base / "one" / "inner" });
    auto two = add_project("two", { base / "two" });
    write_bytes(base / "one" / "inner" / "x.json", "{}");
    write_bytes(base / "two" / "y.json", "{}");

    EXPECT_EQ(find(one, ""), std::vector<std::string> { (base / "one" / "inner" / "x.json").string() });
    // Both "*" and an empty id search across the projects, whereas an unknown id is an error.
    EXPECT_EQ(find("*", "").size(), 2u);
    EXPECT_EQ(find("", "").size(), 2u);
    EXPECT_EQ(host.error("find_drawings", { { "id", "nope" }, { "query", "" } }), "项目不存在");
    (void)two;
}
