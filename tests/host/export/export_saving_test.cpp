/*
 * Drives the save_export command through a fake platform and checks the reply, the file on disk
 * and the dialogs shown. Each call goes through one helper, which queues the dialog's answer,
 * dispatches the command and runs the UI loop until the reply arrives. A separate table checks the
 * strict base64 decoder directly, including its exact error texts.
 */
#include "fake_platform.h"

#include "export/export_saving.h"
#include "export/strict_base64.h"
#include "support/crypto.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace quillmark;
using namespace quillmark::testing;
using commands::Json;

namespace {

std::string read_bytes(std::filesystem::path const& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

class ExportSaving : public ::testing::Test {
protected:
    ExportSaving() { exporting::register_export_commands(registry, fake.platform); }

    // Runs one export from start to reply. The answer is the path the user picks in the dialog;
    // nullopt stands for a cancelled dialog. It has to be queued before the dispatch, because the
    // command may ask for it at once.
    commands::CommandResult save(std::string const& kind, std::string const& name, std::string const& data,
        std::optional<std::filesystem::path> answer, std::string const& caller = "main")
    {
        fake.dialogs.answers.push_back(answer ? std::optional<std::string>(answer->string()) : std::nullopt);
        std::optional<commands::CommandResult> reply;
        // Guards reply, which the callback writes and the wait loop reads.
        std::mutex mutex;
        registry.dispatch("save_export", caller, { { "kind", kind }, { "name", name }, { "data", data } }, [&](commands::CommandResult result) {
            {
                std::lock_guard lock(mutex);
                reply.emplace(std::move(result));
            }
            // The empty task gives the UI loop something to run once reply is set, so it checks
            // its condition again. It is posted after the lock is released, since that condition
            // takes the same mutex.
            fake.executor.post_ui([] { });
        });
        fake.executor.run_ui_until([&] {
            std::lock_guard lock(mutex);
            return reply.has_value();
        });
        std::lock_guard lock(mutex);
        // If the loop ends without a reply, the test gets an ordinary error instead of reading an
        // empty optional.
        return reply ? std::move(*reply) : commands::CommandResult(Error::from("no reply"));
    }

    // Members are destroyed in reverse order, so the registry goes before the platform its
    // commands were registered with, and the folder goes last.
    TemporaryFolder temp;
    FakePlatform fake;
    commands::CommandRegistry registry;
};

}

TEST_F(ExportSaving, WritesDecodedPngsAndTextKinds)
{
    std::string png = "\x89PNG\r\n\x1a\n binary \x00\xff";
    auto target = temp.path() / "out.png";
    auto result = save("large-png", "a/b\\c", support::base64_encode(png), target);
    ASSERT_FALSE(result.is_error()) << result.error().message;
    EXPECT_EQ(result.value(), true);
    EXPECT_EQ(read_bytes(target), png);
    ASSERT_EQ(fake.dialogs.shown.size(), 1u);
    // Both kinds of slash in the name become dashes, and the kind supplies the extension.
    EXPECT_EQ(fake.dialogs.shown[0].suggested_name, "a-b-c.png");
    ASSERT_EQ(fake.dialogs.shown[0].filters.size(), 1u);
    EXPECT_EQ(fake.dialogs.shown[0].filters[0].name, "png");
    EXPECT_EQ(fake.dialogs.shown[0].filters[0].extensions, std::vector<std::string> { "png" });

    auto svg = temp.path() / "out.svg";
    // SVG data is written as given, without base64. The empty name is kept, which leaves just
    // ".svg" as the suggestion.
    EXPECT_EQ(save("svg", "", "<svg>ü</svg>", svg).value(), true);
    EXPECT_EQ(read_bytes(svg), "<svg>ü</svg>");
    EXPECT_EQ(fake.dialogs.shown[1].suggested_name, ".svg");

    // Replacing an existing file replaces it completely.
    auto html = temp.path() / "replay.html";
    // The old file has 10000 bytes and the new one 13, so a write without truncation would leave a
    // tail of "o".
    std::ofstream(html) << std::string(10000, 'o');
    EXPECT_EQ(save("replay-html", "replay", "<html></html>", html).value(), true);
    EXPECT_EQ(read_bytes(html), "<html></html>");
    EXPECT_EQ(fake.dialogs.shown[2].filters[0].name, "html");
}

TEST_F(ExportSaving, CancelAndRefusalsWriteNothing)
{
    auto target = temp.path() / "keep.png";
    std::ofstream(target) << "old";

    // Cancelling is a success with the value false, not an error.
    EXPECT_EQ(save("standard-png", "x", "AAAA", std::nullopt).value(), false);
    // A data URL prefix is not stripped: the colon, character 58, is the first symbol outside the
    // alphabet.
    EXPECT_EQ(save("transparent-png", "x", "data:image/png;base64,AAAA", target).error().message, "Invalid symbol 58, offset 4.");
    EXPECT_EQ(save("standard-png", "x", "QUJD=", target).error().message, "Invalid padding");
    EXPECT_EQ(read_bytes(target), "old");
    // A bare file name has no parent folder and is refused, while a missing folder gives the
    // system's own error and is not created.
    EXPECT_EQ(save("svg", "x", "<svg/>", std::filesystem::path("bare.svg")).error().message, "文件位置无效");
    EXPECT_EQ(save("svg", "x", "<svg/>", temp.path() / "missing" / "a.svg").error().message, "No such file or directory");

    auto wrong_kind = save("gif", "x", "", target);
    EXPECT_EQ(wrong_kind.error().message,
        "invalid argument `kind` for command `save_export`: unknown variant `gif`, expected one of `standard-png`, `transparent-png`, `large-png`, `svg`, `replay-html`");
    EXPECT_EQ(save("svg", "x", "", target, "audience").error().message, "此窗口只支持观看");
    // Neither of the last two showed a dialog.
    EXPECT_EQ(fake.dialogs.shown.size(), 5u);
    std::vector<std::string> left;
    for (auto const& entry : std::filesystem::directory_iterator(temp.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string> { "keep.png" }); // no temporary left behind
}

TEST(StrictBase64, CanonicalFormOnly)
{
    struct Case {
        char const* text;
        char const* decoded_or_error;
        bool ok;
    };
    // Unused bits in the last symbol must be zero. In "QR==" R is 17, binary 010001; one byte uses
    // its top two bits, and the remaining 0001 is refused at offset 1. In "QUJ=" J is 9, binary
    // 001001, and its last two bits, 01, are left over.
    Case const cases[] = {
        { "", "", true },
        { "QQ==", "A", true },
        { "QUI=", "AB", true },
        { "QUJD", "ABC", true },
        { "+/+/", "\xfb\xff\xbf", true },
        { "QQ", "Invalid padding", false },
        { "QQ=", "Invalid padding", false },
        { "QUJD=", "Invalid padding", false },
        { "Q", "Invalid input length.", false },
        { "QR==", "Invalid last symbol 82, offset 1.", false },
        { "QUJ=", "Invalid last symbol 74, offset 2.", false },
        { "QU JD", "Invalid symbol 32, offset 2.", false },
        { "QQ==QQ==", "Invalid symbol 81, offset 4.", false },
        { "QUJD\n", "Invalid symbol 10, offset 4.", false },
        { "QU-_", "Invalid symbol 45, offset 2.", false },
    };
    for (auto const& c : cases) {
        auto result = exporting::decode_strict_base64(c.text);
        if (c.ok) {
            ASSERT_FALSE(result.is_error()) << c.text << ": " << result.error().message;
            EXPECT_EQ(result.value(), c.decoded_or_error) << c.text;
        } else {
            ASSERT_TRUE(result.is_error()) << c.text;
            EXPECT_EQ(result.error().message, c.decoded_or_error) << c.text;
        }
    }
}
