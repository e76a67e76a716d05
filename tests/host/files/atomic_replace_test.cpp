/*
 * Checks that atomic_replace either puts the complete new content in place or leaves the target as
 * it was. Each test works in its own temporary folder and, where leftovers matter, lists it
 * afterwards to show that no temporary file stayed behind.
 */
#include "fake_platform.h"
#include "file_bytes.h"

#include "files/atomic_replace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace quillmark;
using quillmark::testing::TemporaryFolder;
using quillmark::testing::read_bytes;

namespace {

// Sorted, because a directory is listed in no fixed order.
std::vector<std::string> names_in(std::filesystem::path const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}

TEST(AtomicReplace, CreatesAndReplacesLeavingNoTemporaryFile)
{
    TemporaryFolder temp;
    auto target = temp.path() / "a.quillmark";
    ASSERT_FALSE(files::atomic_replace(target, "one").is_error());
    EXPECT_EQ(read_bytes(target), "one");
    ASSERT_FALSE(files::atomic_replace(target, std::string(100000, 'x')).is_error());
    EXPECT_EQ(read_bytes(target).size(), 100000u);
    EXPECT_EQ(names_in(temp.path()), std::vector<std::string> { "a.quillmark" });
}

TEST(AtomicReplace, KeepsPermissionBitsOfTheTarget)
{
    TemporaryFolder temp;
    auto target = temp.path() / "keep.json";
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0640);
    ASSERT_FALSE(files::atomic_replace(target, "new").is_error());
    struct stat info {};
    ::stat(target.c_str(), &info);
    // 0640 differs from the 0644 a new file usually gets and the 0600 usual for temporary files,
    // so the bits must come from the old target.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(AtomicReplace, FailedRenameKeepsTargetAndRemovesTemporary)
{
    TemporaryFolder temp;
    // A folder cannot be replaced by a file: the rename itself fails.
    auto target = temp.path() / "occupied";
    // The child makes the folder non-empty, and the check below shows it is still a folder.
    std::filesystem::create_directories(target / "child");
    auto result = files::atomic_replace(target, "x");
    ASSERT_TRUE(result.is_error());
    EXPECT_TRUE(result.error().message.starts_with("failed to persist temporary file: ")) << result.error().message;
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_EQ(names_in(temp.path()), std::vector<std::string> { "occupied" });
}

TEST(AtomicReplace, ErrorsForBadLocations)
{
    TemporaryFolder temp;
    auto missing = files::atomic_replace(temp.path() / "no-such-folder" / "a.json", "x");
    ASSERT_TRUE(missing.is_error());
    EXPECT_EQ(missing.error().message, "No such file or directory");
    // A path without a folder part is refused with the program's own message, whereas a missing
    // folder gives the system's.
    auto no_parent = files::atomic_replace("relative-without-folder.json", "x");
    ASSERT_TRUE(no_parent.is_error());
    EXPECT_EQ(no_parent.error().message, "文件位置无效");
}
