#include "fake_platform.h"
#include "file_bytes.h"

#include "files/atomic_replace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillmark;
using quillmark::testing::TemporaryFolder;
using quillmark::testing::read_bytes;

namespace {

// Each version is a distinct 1 MiB pattern, so a mix or a truncation cannot pass.
std::string version(int n)
{
    std::string bytes(1 << 20, static_cast<char>('A' + n));
    bytes.replace(0, 16, "version " + std::to_string(n) + "       ");
    return bytes;
}

}

// A child process replaces the file over and over and is killed with SIGKILL at random
// moments; the target must always hold one complete version.
TEST(CrashSafety, KilledWriterLeavesOldOrNewContent)
{
    TemporaryFolder temp;
    auto target = temp.path() / "drawing.quillmark";
    std::vector<std::string> const versions { version(0), version(1), version(2) };
    ASSERT_FALSE(files::atomic_replace(target, versions[0]).is_error());

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_us(0, 30000);
    int kills = 0;
    for (int round = 0; round < 220; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 1;; ++i)
                (void)files::atomic_replace(target, versions[static_cast<std::size_t>(i % 3)]);
        }
        ::usleep(static_cast<useconds_t>(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        kills += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;

        auto content = read_bytes(target);
        bool whole = content == versions[0] || content == versions[1] || content == versions[2];
        ASSERT_TRUE(whole) << "round " << round << ": " << content.size() << " bytes, starting " << content.substr(0, 16);
    }
    EXPECT_GE(kills, 200);

    // Killed writers may leave temporary files behind, never anything else.
    for (auto const& entry : std::filesystem::directory_iterator(temp.path())) {
        auto name = entry.path().filename().string();
        EXPECT_TRUE(name == "drawing.quillmark" || (name.starts_with(".tmp") && name.size() == 10)) << name;
    }
}
