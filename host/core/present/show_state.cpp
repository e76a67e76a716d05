/*
 * Creates and ends a show's record, and fans each stored comment out to LAN viewers and the
 * listener.
 */
#include "show_state.h"

namespace quillmark::present {

ShowState::ShowState(std::string id, Network network, CommentListener on_comment)
    : m_id(std::move(id))
    , m_lan(network == Network::Yes ? std::make_unique<LanState>() : nullptr)
    , m_on_comment(std::move(on_comment))
{
}

void ShowState::end()
{
    // Cleared before the signal, so a woken request that checks is_running() already reads false.
    m_running.store(false);
    if (m_lan)
        m_lan->signal.end();
}

std::optional<ViewerComment> ShowState::add_comment(std::string_view text, std::optional<std::string_view> author, bool danmaku, Sender sender)
{
    auto comment = m_comments.add(text, author, danmaku, sender);
    if (!comment)
        return std::nullopt;
    if (m_lan)
        m_lan->signal.raise_comment_seq(comment->id);
    if (m_on_comment)
        m_on_comment(*comment);
    return comment;
}

} // namespace quillmark::present
