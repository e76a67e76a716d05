/*
 * Keeps a bounded queue of comments and hands them out by id. add() cleans the text and author
 * first, then numbers and queues the comment under the mutex; since() copies out the newer ones in
 * ascending id order.
 */
#include "comment_store.h"

#include "support/utf8.h"

#include <chrono>

namespace quillmark::present {

using support::trim_white_space;
using support::first_characters;

namespace {

std::uint64_t now_milliseconds()
{
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    // A clock set before 1970 gives 0 rather than wrapping to a huge unsigned number.
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

}

nlohmann::ordered_json ViewerComment::to_json() const
{
    return {
        { "id", id },
        { "text", text },
        { "author", author },
        { "danmaku", danmaku },
        { "ts", ts },
        { "fromHost", from_host },
    };
}

std::optional<ViewerComment> CommentStore::add(std::string_view text, std::optional<std::string_view> author, bool danmaku, Sender sender)
{
    ViewerComment comment;
    // Trimming comes before the cut, so leading space does not use up the 120 characters.
    comment.text = first_characters(trim_white_space(text), max_text_characters);
    if (comment.text.empty())
        return std::nullopt;
    auto trimmed_author = author ? trim_white_space(*author) : std::string();
    if (!trimmed_author.empty())
        comment.author = first_characters(trimmed_author, max_author_characters);
    else
        comment.author = sender == Sender::Host ? "主持人" : "观众";
    comment.danmaku = danmaku;
    comment.from_host = sender == Sender::Host;

    std::lock_guard lock(m_mutex);
    // The first comment gets id 1, so since(0) returns everything kept. Numbering under the lock
    // keeps queue order and id order the same.
    comment.id = m_counter.fetch_add(1) + 1;
    comment.ts = now_milliseconds();
    m_comments.push_back(comment);
    while (m_comments.size() > capacity)
        m_comments.pop_front();
    return comment;
}

std::vector<ViewerComment> CommentStore::since(std::uint64_t id) const
{
    std::lock_guard lock(m_mutex);
    std::vector<ViewerComment> newer;
    for (auto const& comment : m_comments) {
        if (comment.id > id)
            newer.push_back(comment);
    }
    return newer;
}

} // namespace quillmark::present
