// Saving when the disk says no: a full disk and a read-only data folder (a small tmpfs
// in a private mount namespace), and a data folder whose path is not UTF-8. Every
// writer keeps the previous file and reports the system's own reason.
#include "fake_platform.h"
#include "mcp/memory_workspaces.h"

#include "commands/command_registry.h"
#include "app/settings.h"
#include "export/export_saving.h"
#include "files/drawing_store.h"
#include "files/projects.h"
#include "files/recovery_draft.h"
#include "files/workspaces.h"
#include "mcp/mcp_bridge.h"
#include "mcp/mcp_commands.h"
#include "mcp/stdio_server.h"
#include "support/app_data.h"

#include <gtest/gtest.h>

#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace quillmark {
namespace {

using testing::TemporaryFolder;

// A file that cannot be opened reads as empty, so a lost file fails the comparison with its old
// content.
std::string read_file(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void write_file(std::filesystem::path const& path, std::string const& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The kernel takes an id map in a single write, so the line goes out in one call and a short write
// counts as failure.
bool write_id_map(char const* file, std::string const& line)
{
    int fd = ::open(file, O_WRONLY);
    if (fd < 0)
        return false;
    bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return written;
}

// A private mount namespace for this process (each test runs in its own), so a tmpfs
// can stand in for a small or read-only disk without touching the machine's mounts.
// Root gets one directly, anyone else through a user namespace. The reason on failure.
std::optional<std::string> enter_private_mounts()
{
    // The static runs the setup once per process. Later calls return the same outcome instead of
    // entering a further namespace.
    static std::optional<std::string> outcome = []() -> std::optional<std::string> {
        // Both ids are read before unshare, because inside a new user namespace they are unmapped
        // and would read as the overflow id.
        auto uid = ::getuid();
        auto gid = ::getgid();
        if (uid != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return std::string("user namespaces: ") + std::strerror(errno);
            // Without privileges, gid_map can be written only after setgroups is denied. The
            // result is not checked, as a failure that matters shows up as a refused gid_map
            // write.
            write_id_map("/proc/self/setgroups", "deny");
            // For uid 1000 the line is "0 1000 1": id 0 inside stands for 1000 outside, in a range
            // of one id.
            if (!write_id_map("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
                || !write_id_map("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                return "cannot map the user into its namespace";
        } else if (::unshare(CLONE_NEWNS) != 0) {
            return std::string("mount namespace: ") + std::strerror(errno);
        }
        // A new namespace starts with copies of the mounts, which may still share events with the
        // originals. Making them private, recursively from the root, keeps the later tmpfs mounts
        // from spreading back.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("private mounts: ") + std::strerror(errno);
        // No value means success; a string is the reason for skipping.
        return std::nullopt;
    }();
    return outcome;
}

// One writer the user depends on, with the file it replaces in `folder`.
struct Writer {
    // Labels the writer in failure messages.
    char const* what;
    char const* file;
    // Replaces the file in the given folder and returns the writer's own error, which the tests
    // search for the system's reason.
    std::function<Result<void>(std::filesystem::path const& folder)> write;
};

std::string const new_text = std::string(8 * 1024, 'n'); // needs blocks the disk no longer has

// The autosave entry keeps a reference to files, so that object must outlive the returned list.
std::vector<Writer> writers(files::Files& files)
{
    return {
        { "drawing autosave", "a.quillmark", [&files](std::filesystem::path const& folder) -> Result<void> {
             // The drawing must already exist here: canonical fails on a missing path, and the
             // stamp below is computed from the bytes now on disk.
             auto path = std::filesystem::canonical(folder / "a.quillmark");
             files.authorize(path.string());
             TRY(files::save_open_drawing(files, path, files::stamp_of(read_file(path)), new_text));
             return {};
         } },
        { "settings", "settings.json", [](std::filesystem::path const& folder) -> Result<void> {
             // The old settings say "light", so a write that got through would change the file and
             // be noticed.
             app::AppSettings settings;
             settings.appearance = "dark";
             TRY(app::store_settings(folder, settings));
             return {};
         } },
        { "workspaces", "projects.json", [](std::filesystem::path const& folder) -> Result<void> {
             // The 4000-character name makes the new list far larger than the one it replaces.
             files::ProjectList list { { "default", std::string(4000, 'w'), { "/tmp" } } };
             return files::store_projects(folder, list);
         } },
        { "recovery draft", "current-draft.json", [](std::filesystem::path const& folder) -> Result<void> {
             return files::write_recovery_draft(folder, new_text);
         } },
        { "export", "picture.svg", [](std::filesystem::path const& folder) -> Result<void> {
             // Calls the writing step directly, with no command or dialog in between.
             return exporting::write_export(folder / "picture.svg", exporting::ExportKind::Svg, new_text);
         } },
    };
}

// The read-only test looks for the stroke width 9 after loading, so the two must change together.
std::string const old_settings = R"({"launchMode":"blank","appearance":"light","defaultBackground":"grid","showRulers":true,"defaultStrokeWidth":9,"autoSave":true,"launcherView":"list"})";

// Settings and projects get valid JSON because the read-only test loads them afterwards. The
// others hold plain text such as "old picture.svg", which is enough for a byte comparison.
std::string old_content(char const* file)
{
    if (std::string_view(file) == "settings.json")
        return old_settings;
    if (std::string_view(file) == "projects.json")
        return R"([{"id":"default","name":"old","roots":[]}])";
    return std::string("old ") + file;
}

// A directory is listed in no fixed order; the set makes two listings comparable.
std::set<std::string> names_in(std::filesystem::path const& folder)
{
    std::set<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Mounts a small tmpfs over a temporary folder and puts an old version of each writer's file on
// it. A test then makes the disk full or read-only and runs the writers against it.
class SmallDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here keeps the test body from running. TearDown still runs, which is why it
        // checks m_mounted.
        if (auto reason = enter_private_mounts())
            GTEST_SKIP() << "no private mounts on this system (" << *reason << ")";
        // 256k is 64 pages of 4 KiB, enough for the old files and quick to fill.
        ASSERT_EQ(::mount("tmpfs", m_folder.path().c_str(), "tmpfs", 0, "size=256k,mode=0755"), 0) << std::strerror(errno);
        m_mounted = true;
        // The old files are written after the mount, since it hides whatever the folder held
        // before.
        for (auto const& writer : writers(m_files))
            write_file(m_folder.path() / writer.file, old_content(writer.file));
    }
    void TearDown() override
    {
        // TearDown runs before m_folder is destroyed, so the mount is gone by then. MNT_DETACH
        // takes it out of the tree even if a file on it is still open.
        if (m_mounted)
            ::umount2(m_folder.path().c_str(), MNT_DETACH);
    }

    // Runs each writer once and expects an error that contains the system's text for error_number,
    // with the old content unchanged. The listing is compared at the end, so a temporary file left
    // by one of the writers is caught too.
    void expect_every_writer_refused(int error_number)
    {
        auto before = names_in(m_folder.path());
        for (auto const& writer : writers(m_files)) {
            auto written = writer.write(m_folder.path());
            ASSERT_TRUE(written.is_error()) << writer.what;
            EXPECT_NE(written.error().message.find(std::strerror(error_number)), std::string::npos)
                << writer.what << ": " << written.error().message;
            EXPECT_EQ(read_file(m_folder.path() / writer.file), old_content(writer.file)) << writer.what;
        }
        EXPECT_EQ(names_in(m_folder.path()), before) << "temporary files left behind";
    }

    TemporaryFolder m_folder;
    files::Files m_files;
    bool m_mounted { false };
};

TEST_F(SmallDisk, FullDiskKeepsEveryPreviousFile)
{
    // Fill what is left, a page at a time, until the disk refuses.
    int fd = ::open((m_folder.path() / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    std::string page(4096, 'f');
    // A partial write still counts as progress; the loop ends when write returns -1. errno is
    // checked before close, which could overwrite it.
    while (::write(fd, page.data(), page.size()) > 0) { }
    EXPECT_EQ(errno, ENOSPC);
    ::close(fd);

    expect_every_writer_refused(ENOSPC);
}

TEST_F(SmallDisk, ReadOnlyDataFolderKeepsFilesAndStillReads)
{
    // Remounting changes the flags of the existing tmpfs, so the files from SetUp stay in place.
    ASSERT_EQ(::mount("tmpfs", m_folder.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    expect_every_writer_refused(EROFS);

    // Loading has to work without write access to the folder.
    auto settings = app::load_settings(m_folder.path());
    ASSERT_FALSE(settings.is_error()) << settings.error().message;
    EXPECT_EQ(settings->default_stroke_width, 9u);
    auto projects = files::load_projects(m_folder.path());
    ASSERT_FALSE(projects.is_error()) << projects.error().message;
    EXPECT_EQ(projects->front().name, "old");
    auto draft = files::read_recovery_draft(m_folder.path());
    ASSERT_FALSE(draft.is_error()) << draft.error().message;
    EXPECT_EQ(*draft, old_content("current-draft.json"));
}

TEST(NonUtf8DataFolder, EverythingStoredThereWorksAndReportsAsText)
{
    TemporaryFolder folder;
    // 0xE9 opens a three-byte UTF-8 sequence but a dash follows, and 0xFF and 0xFE cannot occur in
    // UTF-8, so the name holds three separate errors.
    auto odd = folder.path() / "caf\xe9-\xff\xfe";
    testing::ScopedAppData appdata(odd);
    auto data = support::application_data_folder();
    ASSERT_FALSE(data.is_error()) << data.error().message;

    app::AppSettings settings;
    settings.language = "en";
    ASSERT_FALSE(app::store_settings(*data, settings).is_error());
    EXPECT_EQ(app::load_settings(*data).value(), settings);

    files::Files files;
    auto created = files::create_project(files, "odd");
    ASSERT_FALSE(created.is_error()) << created.error().message;
    // create_project is given no folder, so finding the project here shows that it was stored
    // under the odd path.
    EXPECT_EQ(files::load_projects(*data).value().back().name, "odd");

    ASSERT_FALSE(files::write_recovery_draft(*data, "draft").is_error());
    EXPECT_EQ(files::read_recovery_draft(*data).value(), "draft");

    testing::FakePlatform fake;
    testing::MemoryWorkspaces workspaces;
    mcp::McpBridge bridge(fake.platform, workspaces);
    auto started = bridge.start();
    ASSERT_FALSE(started.is_error()) << started.error().message;
    EXPECT_TRUE(std::filesystem::exists(*data / "mcp-bridge.json"));

    commands::CommandRegistry registry;
    mcp::register_mcp_commands(registry, bridge);
    std::optional<commands::CommandResult> status;
    // The status is read right after dispatch without a wait, so this command has to reply before
    // dispatch returns.
    registry.dispatch("mcp_status", "settings", commands::Json::object(), [&](commands::CommandResult result) { status = std::move(result); });
    ASSERT_TRUE(status && !status->is_error());
    auto path = status->value()["bridgePath"].get<std::string>();
    // Each of the three bad bytes becomes one U+FFFD, while "caf" and the dash stay as they are.
    EXPECT_NE(path.find("caf\xef\xbf\xbd-\xef\xbf\xbd\xef\xbf\xbd"), std::string::npos) << "bytes that are not UTF-8 show as U+FFFD";
    EXPECT_NO_THROW((void)status->value().dump()) << "the page channel serialises the status";
    bridge.stop();
}

// The MCP server keeps running when the bridge file goes away under it: each later
// call is a tool error that says what to do, and the server still answers.
TEST(BridgeFileDeleted, TheMcpServerAnswersWithAClearMessage)
{
    TemporaryFolder folder;
    // The server thread shares this process's environment, so the environment is settled before
    // the thread starts.
    testing::ScopedAppData appdata(folder.path());
    ::unsetenv("DRIFTPAD_MCP_BRIDGE");
    testing::FakePlatform fake;
    fake.windows.open("main");
    testing::MemoryWorkspaces workspaces;
    mcp::McpBridge bridge(fake.platform, workspaces);
    ASSERT_FALSE(bridge.start().is_error());

    // One pipe carries requests and the other answers; index 0 is the read end and 1 the write
    // end.
    int to_server[2], from_server[2];
    ASSERT_EQ(::pipe(to_server), 0);
    ASSERT_EQ(::pipe(from_server), 0);
    // Written by the server thread and read after join, so it needs no lock. The -1 differs from
    // the 0 expected of a normal end.
    int status = -1;
    std::thread server([&] {
        // These buffers own their descriptors and close them when the thread ends, so the test
        // closes just its own two ends.
        __gnu_cxx::stdio_filebuf<char> in_buffer(to_server[0], std::ios::in);
        __gnu_cxx::stdio_filebuf<char> out_buffer(from_server[1], std::ios::out);
        std::istream in(&in_buffer);
        std::ostream out(&out_buffer);
        status = mcp::run_stdio_server(in, out);
    });
    FILE* answers = ::fdopen(from_server[0], "r");
    // Sends one line and blocks until one line comes back, so it suits only requests that get an
    // answer.
    auto exchange = [&](std::string const& line) {
        EXPECT_EQ(::write(to_server[1], (line + "\n").data(), line.size() + 1), static_cast<ssize_t>(line.size() + 1));
        char* text = nullptr;
        std::size_t capacity = 0;
        auto length = ::getline(&text, &capacity, answers);
        // At end of stream the answer stays a null value, and the checks on it fail instead of the
        // parser.
        commands::Json answer = length > 0 ? commands::Json::parse(std::string(text, static_cast<std::size_t>(length))) : commands::Json();
        std::free(text);
        return answer;
    };
    std::string const call = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"workspace_list","arguments":{}}})";

    auto before = exchange(call);
    EXPECT_EQ(before["result"]["isError"], false) << before;
    std::filesystem::remove(*bridge.bridge_path());
    auto after = exchange(call);
    // The failure is reported inside a normal result, as a tool error, not as a JSON-RPC error.
    EXPECT_EQ(after["result"]["isError"], true) << after;
    EXPECT_EQ(after["result"]["content"][0]["text"], "未找到 Quillmark 运行时桥接信息，请先启动 Quillmark 桌面应用");
    auto ping = exchange(R"({"jsonrpc":"2.0","id":3,"method":"ping"})");
    EXPECT_EQ(ping["id"], 3);

    ::close(to_server[1]);
    // Closing the write end gives the server end of input, which lets it return. Without that,
    // join would wait forever.
    server.join();
    EXPECT_EQ(status, 0);
    // Also closes the descriptor that fdopen took over.
    std::fclose(answers);
    bridge.stop();
}

}
} // namespace quillmark
