/*
 * Checks the order, the thread and the completeness of deliveries from CommandInbox. Messages go
 * in on the test thread, which also plays the UI thread: deliveries that wait for a worker appear
 * only while run_ui_until is serving the queue. A shared recorder notes each delivery, so the
 * tests can compare the whole sequence.
 */
#include "commands/command_inbox.h"

#include "fake_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quillmark::commands {
namespace {

// A message of about `size` bytes carrying `tag`.
std::string message(std::string const& tag, std::size_t size = 0)
{
    // The JSON around the text adds some bytes, so passing large_message as the size always gives
    // a message longer than that limit.
    return Json { { "cmd", tag }, { "args", { { "text", std::string(size, 'x') } } } }.dump();
}

// The callbacks hold a pointer to this object, so it has to stay in place until the last delivery
// has run.
struct Delivered {
    std::vector<std::string> order;
    std::vector<std::thread::id> threads;

    CommandInbox::Deliver record()
    {
        return [this](Json message) {
            order.push_back(message.is_discarded() ? "discarded" : message["cmd"].get<std::string>());
            threads.push_back(std::this_thread::get_id());
        };
    }
};

TEST(CommandInbox, SmallMessagesArriveAtOnceAndLargeOnesAfterAWorkerParsedThemInOrder)
{
    testing::TestExecutor executor;
    CommandInbox inbox(executor);
    Delivered delivered;

    inbox.receive(message("small"), delivered.record());
    // No UI work has been served yet, so the delivery must have happened inside receive.
    EXPECT_EQ(delivered.order, std::vector<std::string> { "small" }) << "a small message with nothing queued is delivered at once";

    // A draft, the save, the draft cleared: nothing may overtake the large ones.
    inbox.receive(message("draft", CommandInbox::large_message), delivered.record());
    inbox.receive(message("save", 2 * CommandInbox::large_message), delivered.record());
    inbox.receive(message("clear"), delivered.record());
    inbox.receive("not json", delivered.record());
    // This cannot race with the worker, since finished messages wait for run_ui_until on this
    // thread.
    EXPECT_EQ(delivered.order.size(), 1u) << "the large message is parsed off the UI thread, the rest wait";

    ASSERT_TRUE(executor.run_ui_until([&] { return delivered.order.size() == 5; }));
    EXPECT_EQ(delivered.order, (std::vector<std::string> { "small", "draft", "save", "clear", "discarded" }));
    for (auto thread : delivered.threads)
        EXPECT_EQ(thread, std::this_thread::get_id()) << "every message is delivered on the UI thread";
}

TEST(CommandInbox, ClosingWhileAParseRunsStillAnswersEveryQueuedMessage)
{
    testing::TestExecutor executor;
    Delivered delivered;
    {
        // The inner scope destroys the inbox with both messages pending; the executor and the
        // recorder outlive it and take the late answers.
        CommandInbox inbox(executor);
        inbox.receive(message("save", CommandInbox::large_message), delivered.record());
        inbox.receive(message("clear"), delivered.record());
    }
    ASSERT_TRUE(executor.run_ui_until([&] { return delivered.order.size() == 2; }));
    EXPECT_EQ(delivered.order, (std::vector<std::string> { "discarded", "discarded" })) << "nothing reaches a closed window, yet every reply is answered";
}

TEST(CommandInbox, DeepNestingIsDiscardedOnTheWorkerToo)
{
    testing::TestExecutor executor;
    CommandInbox inbox(executor);
    Delivered delivered;
    // Every byte opens another array, so the nesting is as deep as the message is long.
    inbox.receive(std::string(CommandInbox::large_message, '['), delivered.record());
    ASSERT_TRUE(executor.run_ui_until([&] { return delivered.order.size() == 1; }));
    EXPECT_EQ(delivered.order[0], "discarded");
}

}
} // namespace quillmark::commands
