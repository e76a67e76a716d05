/*
 * Checks how a download gets its path: the suggested name if it is free, else a numbered copy,
 * with files created between calls to occupy names.
 */
#include "export/download_target.h"

#include "fake_platform.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace quillmark;

TEST(DownloadTarget, TakesTheSuggestedNameThenNumbersCopiesAndNeverLeavesTheFolder)
{
    quillmark::testing::TemporaryFolder folder;
    auto const dir = folder.path();
    auto touch = [&](std::string const& name) { std::ofstream(dir / name) << "x"; };
    EXPECT_EQ(exporting::free_download_path(dir, "driftpad-202612141520.png"), dir / "driftpad-202612141520.png");
    touch("driftpad-202612141520.png");
    // The number goes before the extension, counting up from 1 past names already taken.
    EXPECT_EQ(exporting::free_download_path(dir, "driftpad-202612141520.png"), dir / "driftpad-202612141520 (1).png");
    touch("driftpad-202612141520 (1).png");
    EXPECT_EQ(exporting::free_download_path(dir, "driftpad-202612141520.png"), dir / "driftpad-202612141520 (2).png");
    // Just the last path component survives; ".." and an empty name fall back to "download".
    EXPECT_EQ(exporting::free_download_path(dir, "../../etc/passwd"), dir / "passwd");
    EXPECT_EQ(exporting::free_download_path(dir, ".."), dir / "download");
    EXPECT_EQ(exporting::free_download_path(dir, ""), dir / "download");
}
