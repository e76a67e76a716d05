#pragma once

#include "support/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace quillmark::present {

using Json = nlohmann::json;
using SharedText = std::shared_ptr<std::string const>;

// The LAN copy of the presenter's scene: the last baseline with every later delta
// merged in, plus a short history of delta texts so viewers a few revisions behind get
// only what they missed.
class LanScene {
public:
    static constexpr std::size_t max_history_entries = 120;
    static constexpr std::size_t max_history_bytes = 8 * 1024 * 1024;

    // Validates the whole update before touching anything. Returns the revision to
    // announce when the store changed, 0 when the update was stale and ignored.
    Result<std::uint64_t> merge(Json update);

    // The JSON array text a viewer that has seen `since` needs, or null when it has
    // everything.
    SharedText read(std::uint64_t since);

    std::uint64_t revision() const;
    Json full_record() const;
    std::size_t history_size() const;
    std::size_t history_bytes() const;

private:
    struct Entry {
        std::uint64_t revision;
        SharedText text;
    };

    Result<std::uint64_t> merge_delta(Json& update, std::uint64_t revision);
    void trim_history();

    mutable std::mutex m_mutex;
    Json m_full;
    std::uint64_t m_revision { 0 };
    std::deque<Entry> m_history;
    std::size_t m_history_bytes { 0 };
    SharedText m_full_text;
};

} // namespace quillmark::present
