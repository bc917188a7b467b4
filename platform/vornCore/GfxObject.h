#pragma once

#include <vornCore/Memory.h>

#include <atomic>
#include <concepts>
#include <cstdint>
#include <utility>

namespace vornGfx {

// The reference-counted base of every graphics object. A new object has no reference yet; hold it
// in a Ref.
//
// An object whose last reference goes is destroyed by the next sync(), not at once: the command
// executor keeps pointers after releasing their references, and destructors need the main thread's
// OpenGL context.
class VORN_CORE_API GfxObject : public vornBase::HostAllocated {
public:
    GfxObject(const GfxObject&) = delete;
    GfxObject& operator=(const GfxObject&) = delete;

    void addRef() { onAddRef(internalAddRef()); }
    void removeRef();
    // Adds a reference without telling the object, and returns the new count.
    int internalAddRef()
    {
        return int(uint32_t(m_counts.fetch_add(1, std::memory_order_relaxed) + 1));
    }
    int getRefCount() const { return int(uint32_t(m_counts.load())); }

    // Destroys the objects that lost their last reference, and those that only they kept alive.
    // For the main thread, while no command list executes.
    static void sync();

    virtual void onAddRef(int count);
    virtual void onRemoveRef(int count);
    virtual void deleteThis();

protected:
    GfxObject() = default;
    virtual ~GfxObject();

private:
    static GfxObject* takeUnreferenced();

    // The low half counts references. The high half counts the removeRef calls under way, which
    // still use the object after giving up their reference.
    std::atomic<uint64_t> m_counts = 0;
    bool m_queued = false;
};

// Holds one reference to a graphics object, or nothing.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* object) : m_object(object)
    {
        if (m_object)
            m_object->addRef();
    }
    Ref(const Ref& other) : Ref(other.m_object) {}
    Ref(Ref&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    template <std::derived_from<T> Derived>
    Ref(const Ref<Derived>& other) : Ref(other.get())
    {}

    ~Ref()
    {
        if (m_object)
            m_object->removeRef();
    }

    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

} // namespace vornGfx
