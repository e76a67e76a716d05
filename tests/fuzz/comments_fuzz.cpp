// Audience comments as the store keeps them: text and author trimmed and cut to their
// limits, never empty; from valid UTF-8 (what JSON hands over) always valid UTF-8 that
// serialises; ids only ever grow.
#include "fuzz_support.h"

#include "support/utf8.h"
#include "present/comment_store.h"

using namespace quillmark::present;

namespace {

std::size_t code_points(std::string const& text)
{
    std::size_t count = 0;
    for (unsigned char byte : text)
        count += (byte & 0xC0) != 0x80;
    return count;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    CommentStore store;
    std::uint64_t last = 0;
    auto parts = quillmark::fuzz::split_input(quillmark::fuzz::input_text(data, size));
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        std::optional<std::string_view> author;
        if (i + 1 < parts.size() && !parts[i + 1].empty())
            author = parts[i + 1];
        auto sender = (i / 2) % 3 == 2 ? Sender::Host : Sender::Viewer;
        auto stored = store.add(parts[i], author, (i / 2) % 2 == 0, sender);
        if (!stored) {
            FUZZ_CHECK(store.last_id() == last);
            continue;
        }
        FUZZ_CHECK(stored->id == last + 1);
        last = stored->id;
        FUZZ_CHECK(!stored->text.empty());
        FUZZ_CHECK(code_points(stored->text) <= CommentStore::max_text_characters);
        FUZZ_CHECK(code_points(stored->author) <= CommentStore::max_author_characters);
        FUZZ_CHECK(stored->from_host == (sender == Sender::Host));
        bool valid_input = quillmark::support::is_valid_utf8(parts[i]) && (!author || quillmark::support::is_valid_utf8(*author));
        if (valid_input) {
            FUZZ_CHECK(quillmark::support::is_valid_utf8(stored->text) && quillmark::support::is_valid_utf8(stored->author));
            // The LAN answers and the host event dump it with the throwing handler.
            (void)stored->to_json().dump();
        }
    }
    auto all = store.since(0);
    FUZZ_CHECK(all.size() <= CommentStore::capacity);
    for (std::size_t i = 1; i < all.size(); ++i)
        FUZZ_CHECK(all[i].id > all[i - 1].id);
    return 0;
}
