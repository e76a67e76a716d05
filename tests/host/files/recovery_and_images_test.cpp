/*
 * Tests two commands that hand text to the page: recovery, which keeps a single draft in one file,
 * and dropped_image, which returns an authorized image as a data URL. For recovery the argument
 * selects the action: null reads the slot, an empty string clears it, and other text replaces it.
 * An image has to be dropped first, and its path, size and extension are then checked.
 */
#include "file_test_support.h"

#include "support/crypto.h"


using namespace quillmark;
using namespace quillmark::testing;
using commands::Json;

namespace {

class RecoveryAndImages : public ::testing::Test {
protected:
    TemporaryFolder temp;
    FileCommandHarness host { temp.path() / "appdata" };
    // The folder the recovery command writes to. The tests reach into it directly to inspect the
    // slot or put something in its way.
    std::filesystem::path data_folder = temp.path() / "appdata" / "app.quillmark.desktop";

    Json recovery(Json text) { return host.ok("recovery", { { "text", std::move(text) } }); }

    void drop(std::filesystem::path const& path)
    {
        // The drop point plays no part here; the call is made for the authorization that
        // dropped_image asks for.
        files::deliver_dropped_files(host.files, host.fake.windows, { path.string() }, 0, 0);
    }
    std::string image(std::filesystem::path const& path) { return host.ok("dropped_image", { { "path", path.string() } }).get<std::string>(); }
    std::string image_error(std::filesystem::path const& path) { return host.error("dropped_image", { { "path", path.string() } }); }
};

}

TEST_F(RecoveryAndImages, DraftSlotReadsWritesAndClears)
{
    // An empty slot reads as null and is not an error.
    EXPECT_TRUE(recovery(nullptr).is_null());
    // Escaped quotes and trailing blanks have to come back byte for byte, so the draft may be
    // neither parsed nor trimmed.
    std::string draft = R"({"name":"草稿","text":"{\"version\":4}"})" "\n\t  ";
    EXPECT_TRUE(recovery(draft).is_null());
    EXPECT_EQ(recovery(nullptr), draft);
    EXPECT_EQ(read_bytes(data_folder / "current-draft.json"), draft);
    EXPECT_TRUE(recovery("second").is_null());
    EXPECT_EQ(recovery(nullptr), "second");
    EXPECT_TRUE(recovery("").is_null());
    // Clearing an empty slot succeeds too.
    EXPECT_TRUE(recovery("").is_null());
    EXPECT_TRUE(recovery(nullptr).is_null());
    EXPECT_FALSE(std::filesystem::exists(data_folder / "current-draft.json"));
}

TEST_F(RecoveryAndImages, DraftFailuresKeepThePreviousDraft)
{
    recovery("kept");
    // A stray temporary from a crash between write and rename does not disturb reads.
    write_bytes(data_folder / ".tmpAbC123", "half");
    EXPECT_EQ(recovery(nullptr), "kept");

    // A folder squatting on the slot makes both the replace and the delete fail.
    auto slot = data_folder / "current-draft.json";
    std::filesystem::rename(slot, data_folder / "saved");
    // The inner folder keeps the slot from being empty, so even a removal that accepts empty
    // folders would fail.
    std::filesystem::create_directories(slot / "inside");
    EXPECT_EQ(host.error("recovery", { { "text", "new" } }), "failed to persist temporary file: Is a directory");
    EXPECT_EQ(host.error("recovery", { { "text", "" } }), "Is a directory");
    std::filesystem::remove_all(slot);
    std::filesystem::rename(data_folder / "saved", slot);
    EXPECT_EQ(recovery(nullptr), "kept");

    // ff is never valid in UTF-8, so the read fails instead of returning damaged text.
    write_bytes(data_folder / "current-draft.json", "bad \xff");
    EXPECT_EQ(host.error("recovery", { { "text", nullptr } }), "Invalid or incomplete multibyte or wide character");
}

TEST_F(RecoveryAndImages, DroppedImagesBecomeDataUrls)
{
    // The extension is matched without regard to case.
    auto png = temp.path() / "shot.PNG";
    write_bytes(png, "\x89PNG bytes");
    // JPEG's leading bytes under a .png name: the media type follows the name, and the content is
    // not examined.
    auto jpeg_named_png = temp.path() / "photo.png";
    write_bytes(jpeg_named_png, "\xff\xd8\xff jpeg");
    auto webp = temp.path() / "w.webp";
    write_bytes(webp, "RIFF");
    auto jpg = temp.path() / "j.jpeg";
    write_bytes(jpg, "J");
    for (auto const& path : { png, jpeg_named_png, webp, jpg })
        drop(path);

    EXPECT_EQ(image(png), "data:image/png;base64," + support::base64_encode("\x89PNG bytes"));
    EXPECT_EQ(image(jpeg_named_png), "data:image/png;base64," + support::base64_encode("\xff\xd8\xff jpeg"));
    // "RIFF" is four bytes: the first three become "UklG" and the last one "Rg==" with padding.
    EXPECT_EQ(image(webp), "data:image/webp;base64,UklGRg==");
    EXPECT_EQ(image(jpg), "data:image/jpeg;base64,Sg==");
}

TEST_F(RecoveryAndImages, DroppedImageRefusals)
{
    auto typed = temp.path() / "typed.png";
    write_bytes(typed, "tiny");
    // The file is small and exists, so the missing drop is the reason; an oversized file gets the
    // same message.
    EXPECT_EQ(image_error(typed), "图片未授权或过大");

    auto gif = temp.path() / "anim.gif";
    write_bytes(gif, "GIF89a");
    // The drop itself accepts a GIF; the refusal comes from dropped_image.
    drop(gif);
    EXPECT_EQ(image_error(gif), "请选择 PNG、JPEG 或 WebP 图片");
    EXPECT_EQ(image_error(temp.path() / "missing.png"), "No such file or directory");

    auto exact = temp.path() / "exact.png";
    auto over = temp.path() / "over.png";
    write_bytes(exact, std::string(26'214'400, 'x'));
    write_bytes(over, std::string(26'214'401, 'x'));
    drop(exact);
    drop(over);
    // 26,214,400 is 3 * 8,738,133 + 1. The full groups give 34,952,532 characters, and the
    // remaining byte adds a padded group of 4.
    EXPECT_EQ(image(exact).size(), std::string("data:image/png;base64,").size() + 26'214'400 / 3 * 4 + 4);
    EXPECT_EQ(image_error(over), "图片未授权或过大");
}
