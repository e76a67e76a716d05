#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillmark::present {

struct ViewerComment {
    std::uint64_t id { 0 };
    std::string text;
    std::string author;
    bool danmaku { true };
    std::uint64_t ts { 0 };
    bool from_host { false };

    nlohmann::ordered_json to_json() const;
};

enum class Sender {
    Host,
    Viewer,
};

// The comments of one show: the newest 100, ids from a counter that only moves when a
// comment is actually stored.
class CommentStore {
public:
    static constexpr std::size_t capacity = 100;
    static constexpr std::size_t max_text_characters = 120;
    static constexpr std::size_t max_author_characters = 24;

    // nullopt when the text is empty after trimming.
    std::optional<ViewerComment> add(std::string_view text, std::optional<std::string_view> author, bool danmaku, Sender);
    std::vector<ViewerComment> since(std::uint64_t id) const;
    // The id of the last comment, 0 before the first.
    std::uint64_t last_id() const { return m_counter.load(); }

private:
    mutable std::mutex m_mutex;
    std::deque<ViewerComment> m_comments;
    std::atomic<std::uint64_t> m_counter { 0 };
};

} // namespace quillmark::present
