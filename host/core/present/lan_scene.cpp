/*
 * Keeps a JSON scene current by applying numbered updates and hands out the text a reader at a
 * given revision still needs. A reset replaces the whole scene and clears the history; other
 * updates go through merge_delta, which checks them against the stored scene, applies them and
 * records their text. Reading picks between that history and a serialised full scene, cached until
 * the next merge. The public methods take the mutex; merge_delta and trim_history rely on merge
 * holding it.
 */
#include "lan_scene.h"

#include <optional>
#include <unordered_set>

namespace quillmark::present {

namespace {

// The unsigned test comes first because nlohmann reports unsigned values as integers too. 3
// passes, while 0, -3 and 3.0 give nullopt.
std::optional<std::uint64_t> positive_integer(Json const& value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() > 0 ? std::optional(value.get<std::uint64_t>()) : std::nullopt;
    if (value.is_number_integer() && value.get<std::int64_t>() > 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

std::optional<std::uint64_t> non_negative_integer(Json const* value)
{
    if (value == nullptr)
        return std::nullopt;
    if (value->is_number_unsigned())
        return value->get<std::uint64_t>();
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    return std::nullopt;
}

// A non-object gives null like a missing key, so callers can pass unchecked values. The pointer
// leads into object and must not outlive it.
Json const* member(Json const& object, char const* name)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

std::string array_text(Json const& message)
{
    std::string text = "[";
    text += message.dump();
    text += ']';
    return text;
}

Error fail(char const* message) { return Error::from(message); }

}

Result<std::uint64_t> LanScene::merge(Json update)
{
    auto const* revision_value = member(update, "revision");
    auto revision = revision_value ? positive_integer(*revision_value) : std::nullopt;
    if (!revision)
        return fail("缺少画布版本");
    auto const* reset = member(update, "reset");
    if (reset == nullptr || !reset->is_boolean())
        return fail("缺少同步类型");

    std::lock_guard lock(m_mutex);
    // Equal counts as stale, for resets as well as deltas: at revision 7, an update numbered 7
    // returns 0 and changes nothing.
    if (*revision <= m_revision)
        return std::uint64_t { 0 };

    if (reset->get<bool>()) {
        auto const* objects = member(update, "objects");
        auto const* order = member(update, "order");
        auto const* view = member(update, "view");
        if (!objects || !objects->is_object() || !order || !order->is_array() || !view || !view->is_object())
            return fail("缺少完整画布数据");
        // The pointers above lead into update, so they must not be used after this move. The old
        // deltas go too: a reset may jump from 5 to 9, and read() needs a history without gaps.
        m_full = std::move(update);
        m_history.clear();
        m_history_bytes = 0;
    } else {
        TRY(merge_delta(update, *revision));
    }
    m_revision = *revision;
    m_full_text.reset();
    return m_revision;
}

Result<std::uint64_t> LanScene::merge_delta(Json& update, std::uint64_t revision)
{
    // A delta needs a baseline and must be its direct successor: at revision 7 only 8 is accepted.
    if (m_revision == 0 || revision != m_revision + 1)
        return fail("画布更新版本不连续");

    Json& full_objects = m_full["objects"];
    auto const* light = member(update, "light");
    if (light) {
        if (!light->is_object())
            return fail("无效对象属性");
        for (auto const& [id, properties] : light->items()) {
            // Properties merge only into a record that is an object itself.
            auto record = full_objects.find(id);
            // The record must exist before this update; one arriving in the same update's objects
            // is no baseline.
            if (!properties.is_object() || record == full_objects.end() || !record->is_object())
                return fail("缺少对象属性基线");
        }
    }
    auto const* order = member(update, "order");
    if (order) {
        if (!order->is_array())
            return fail("无效画布顺序");
        for (auto const& id : *order) {
            if (!id.is_string())
                return fail("无效画布顺序");
        }
    }
    auto const* objects = member(update, "objects");
    if (objects) {
        if (!objects->is_object())
            return fail("无效对象数据");
        for (auto const& record : *objects) {
            if (!record.is_object())
                return fail("无效对象数据");
        }
    }
    auto const* tail = member(update, "strokeTail");
    std::size_t tail_from = 0;
    if (tail) {
        auto from = non_negative_integer(member(*tail, "from"));
        if (!from)
            return fail("无效笔迹位置");
        tail_from = *from;
        auto const* stroke = member(m_full, "stroke");
        auto tail_id = non_negative_integer(member(*tail, "id"));
        auto stroke_id = stroke ? non_negative_integer(member(*stroke, "id")) : std::nullopt;
        auto const* tail_points = member(*tail, "points");
        auto const* stroke_points = stroke ? member(*stroke, "points") : nullptr;
        // A tail extends the stored stroke, so the ids must match and the stored points must reach
        // at least to tail_from.
        bool usable = member(update, "stroke") == nullptr
            && tail_id && stroke_id && *tail_id == *stroke_id
            && tail_points && tail_points->is_array()
            && stroke_points && stroke_points->is_array() && stroke_points->size() >= tail_from;
        if (!usable)
            return fail("缺少笔迹基线");
    }

    // Everything checked: from here on nothing can fail.
    std::string text = array_text(update);
    // Whole records go in first, so light properties land on top of a record replaced in the same
    // update. Pruning by order follows and covers records just added.
    if (objects) {
        for (auto const& [id, record] : objects->items())
            full_objects[id] = record;
    }
    if (light) {
        for (auto const& [id, properties] : light->items()) {
            auto& record = full_objects[id];
            for (auto const& [name, value] : properties.items())
                record[name] = value;
        }
    }
    if (order) {
        std::unordered_set<std::string> kept;
        for (auto const& id : *order)
            kept.insert(id.get<std::string>());
        for (auto it = full_objects.begin(); it != full_objects.end();) {
            if (kept.contains(it.key()))
                ++it;
            else
                it = full_objects.erase(it);
        }
    }
    if (tail) {
        auto& points = m_full["stroke"]["points"];
        // Keeps the first tail_from points: 10 stored points, from 8 and 3 new ones leave 11.
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(tail_from), points.end());
        for (auto const& point : tail->at("points"))
            points.push_back(point);
    }
    for (auto& [name, value] : update.items()) {
        // Skipping reset keeps the baseline's true in m_full, so the full text still reads as a
        // reset.
        if (name == "objects" || name == "light" || name == "strokeTail" || name == "reset")
            continue;
        m_full[name] = std::move(value);
    }

    m_history_bytes += text.size();
    m_history.push_back({ revision, std::make_shared<std::string const>(std::move(text)) });
    trim_history();
    return revision;
}

void LanScene::trim_history()
{
    // A single text over the byte limit empties the history, and read() then falls back to the
    // full scene.
    while (!m_history.empty() && (m_history.size() > max_history_entries || m_history_bytes > max_history_bytes)) {
        m_history_bytes -= m_history.front().text->size();
        m_history.pop_front();
    }
}

SharedText LanScene::read(std::uint64_t since)
{
    std::lock_guard lock(m_mutex);
    if (m_revision == 0 || since == m_revision)
        return nullptr;
    // With entries 5 to 9, since 4 can be served from history but 3 gets the full scene, as do 0
    // and a since above the current revision.
    if (since > 0 && since < m_revision && !m_history.empty() && since + 1 >= m_history.front().revision) {
        // Revisions here are consecutive, so subtraction gives the index: with entries 5 to 9 and
        // since 6, 7 - 5 = 2 selects entry 7.
        auto first = m_history.begin() + static_cast<std::ptrdiff_t>(since + 1 - m_history.front().revision);
        if (first + 1 == m_history.end())
            return first->text;
        std::string joined;
        std::size_t size = 0;
        for (auto it = first; it != m_history.end(); ++it)
            size += it->text->size();
        joined.reserve(size);
        for (auto it = first; it != m_history.end(); ++it) {
            // Each stored text is "[delta]": keep the delta, join with commas.
            joined += it == first ? '[' : ',';
            joined.append(*it->text, 1, it->text->size() - 2);
        }
        joined += ']';
        return std::make_shared<std::string const>(std::move(joined));
    }
    if (!m_full_text)
        m_full_text = std::make_shared<std::string const>(array_text(m_full));
    return m_full_text;
}

std::uint64_t LanScene::revision() const
{
    std::lock_guard lock(m_mutex);
    return m_revision;
}

Json LanScene::full_record() const
{
    std::lock_guard lock(m_mutex);
    return m_full;
}

std::size_t LanScene::history_size() const
{
    std::lock_guard lock(m_mutex);
    return m_history.size();
}

std::size_t LanScene::history_bytes() const
{
    std::lock_guard lock(m_mutex);
    return m_history_bytes;
}

} // namespace quillmark::present
