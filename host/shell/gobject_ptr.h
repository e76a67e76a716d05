/*
 * Holds a GObject reference for the length of a scope: copying adds a reference, moving hands it
 * over and destruction drops it, with null allowed throughout.
 */
#pragma once

#include <glib-object.h>

#include <utility>

namespace quillmark::shell {

// Owns one GObject reference.
template<typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over the caller's reference without adding one; pass a borrowed pointer only after
    // g_object_ref.
    explicit GObjectPtr(T* adopted) : m_object(adopted) { }
    GObjectPtr(GObjectPtr const& other) : m_object(other.m_object ? static_cast<T*>(g_object_ref(other.m_object)) : nullptr) { }
    GObjectPtr(GObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) { }
    // The parameter is already a copy or a moved value, so the swap leaves the old reference to be
    // released with it, and self-assignment works.
    GObjectPtr& operator=(GObjectPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~GObjectPtr()
    {
        if (m_object)
            g_object_unref(m_object);
    }
    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object { nullptr };
};

} // namespace quillmark::shell
