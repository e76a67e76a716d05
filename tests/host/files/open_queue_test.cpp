/*
 * Tests the two ways files arrive from outside the page. Drawings named in launch arguments go
 * into a queue, announced to "main" by a document-open event and emptied by the
 * document_open_queue command. Dropped files bypass the queue and travel inside a files-dropped
 * event together with the drop point. Both routes turn paths into canonical ones, leave out what
 * is not a regular file and authorize what they accept.
 */
#include "file_test_support.h"

#include <unistd.h>

using namespace quillmark;
using namespace quillmark::testing;
using commands::Json;

namespace {

class OpenQueue : public ::testing::Test {
protected:
    TemporaryFolder temp;
    FileCommandHarness host { temp.path() / "appdata" };

    std::size_t count(std::string const& event)
    {
        std::size_t n = 0;
        // Each matching event adds one, since the bool converts to 0 or 1. The total covers the
        // whole test so far, so a repeated check with the same number means that nothing was sent
        // in between.
        for (auto const& e : host.fake.windows.events_snapshot())
            n += e.event == event && e.label == "main";
        return n;
    }
};

}

TEST_F(OpenQueue, FirstLaunchQueuesOnlyDrawingsInOrder)
{
    write_bytes(temp.path() / "b.quillmark", "b");
    write_bytes(temp.path() / "a.DRIFTPAD", "a");
    write_bytes(temp.path() / "notes.txt", "t");
    write_bytes(temp.path() / "data.json", "{}");
    // Has a drawing's extension but is a folder, so the extension alone must not admit it.
    std::filesystem::create_directories(temp.path() / "folder.quillmark");
    std::filesystem::create_directories(temp.path() / "sub");

    // The first argument is the program itself. Two of the other six are queued: notes.txt has the
    // wrong extension, one path is missing, one is a folder, and data.json stays out although the
    // open dialog accepts .json.
    files::queue_launch_drawings(host.files, host.fake.windows,
        { "/usr/bin/quillmark", (temp.path() / "b.quillmark").string(), (temp.path() / "notes.txt").string(),
            (temp.path() / "missing.quillmark").string(), (temp.path() / "data.json").string(),
            (temp.path() / "folder.quillmark").string(), (temp.path() / "sub" / ".." / "a.DRIFTPAD").string() });
    // One event announces the whole batch, not one per drawing.
    EXPECT_EQ(count("document-open"), 1u);

    auto queue = host.ok("document_open_queue", Json::object());
    // Argument order is kept: b comes before a, so nothing is sorted.
    EXPECT_EQ(queue, Json::array({ canonical_text(temp.path() / "b.quillmark"), canonical_text(temp.path() / "a.DRIFTPAD") }));
    // Reading takes the entries out, so a second read finds none.
    EXPECT_EQ(host.ok("document_open_queue", Json::object()), Json::array());
    EXPECT_TRUE(host.files.is_authorized(canonical_text(temp.path() / "b.quillmark")));

    // Nothing accepted: no event.
    files::queue_launch_drawings(host.files, host.fake.windows, { "/usr/bin/quillmark", "nothing.quillmark" });
    EXPECT_EQ(count("document-open"), 1u);
}

TEST_F(OpenQueue, SecondLaunchResolvesAgainstItsOwnFolder)
{
    auto other = temp.path() / "other";
    std::filesystem::create_directories(other);
    write_bytes(other / "plan.quillmark", "p");
    write_bytes(temp.path() / "plan.quillmark", "decoy");

    // Our own working folder holds a decoy of the same name; the launch's folder wins.
    auto previous = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is restored right after the call,
    // before any check can fail.
    std::filesystem::current_path(temp.path());
    files::queue_second_launch_drawings(host.files, host.fake.windows, { "quillmark", "plan.quillmark", "plan.quillmark" }, other.string());
    std::filesystem::current_path(previous);

    auto expected = canonical_text(other / "plan.quillmark");
    // The same drawing named twice is queued twice.
    EXPECT_EQ(host.ok("document_open_queue", Json::object()), Json::array({ expected, expected }));
    EXPECT_EQ(count("document-open"), 1u);
    EXPECT_EQ(host.fake.windows.presented, std::vector<std::string> { "main" });

    // Without arguments only the window comes forward.
    files::queue_second_launch_drawings(host.files, host.fake.windows, { "quillmark" }, other.string());
    EXPECT_EQ(count("document-open"), 1u);
    EXPECT_EQ(host.fake.windows.presented.size(), 2u);
}

TEST_F(OpenQueue, DropsDeliverCanonicalRegularFilesWithThePoint)
{
    auto picture = temp.path() / "p.png";
    auto drawing = temp.path() / "d.json";
    write_bytes(picture, "png");
    write_bytes(drawing, "{}");
    std::filesystem::create_directories(temp.path() / "dir");

    // A dropped folder is left out, but the event is still sent, with an empty list and the point.
    files::deliver_dropped_files(host.files, host.fake.windows, { (temp.path() / "dir").string() }, 5, 6);
    files::deliver_dropped_files(host.files, host.fake.windows,
        { (temp.path() / "dir" / ".." / "p.png").string(), (temp.path() / "gone.png").string(), drawing.string() }, 12.5, 40);

    auto events = host.fake.windows.events_snapshot();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event, "files-dropped");
    EXPECT_EQ(events[0].payload, Json::array({ Json::array(), 5.0, 6.0 }));
    // The payload is the list of paths, then x and y. The missing file is left out and the others
    // keep their order; a picture passes, because drops are not limited to drawings.
    EXPECT_EQ(events[1].payload, Json::array({ Json::array({ canonical_text(picture), canonical_text(drawing) }), 12.5, 40.0 }));
    EXPECT_TRUE(host.files.is_authorized(canonical_text(picture)));
    // Drops never feed the open queue.
    EXPECT_EQ(host.ok("document_open_queue", Json::object()), Json::array());
}
