// Object.h - the base of everything that lives in a scene, and the weak handle `Ref<T>` that
// game code keeps instead of a pointer.
//
// Every scene object and component registers in one slot table. A handle is {index,
// generation}; destroying an object bumps its slot's generation, so every handle to it reads
// null from then on and no dangling pointer is reachable. Generation 0 is never handed out, so
// a default handle is null.
//
// Pointers returned by Ref::get() are valid until the end of the current frame at least
// (destruction is deferred to the end of the frame); keep the Ref, not the pointer.
#pragma once

#include <cassert>
#include <cstddef>
#include <type_traits>
#include <cstdint>
#include <new>
#include <string>

namespace eng {

struct HandleId {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0 = null
    bool operator==(const HandleId&) const = default;
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HandleId handleId() const { return id_; }
    // True once destruction has been requested (the object still exists until the frame ends).
    bool isDestroying() const { return destroying_; }

    // Scene objects and components come from the engine's own free lists (engine/core/Objects.cpp):
    // a scene of thousands of objects is made and freed without a trip to the general heap each.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
    static void operator delete(void* p, std::size_t size) noexcept;
    static void operator delete(void* p, std::size_t, std::align_val_t align) noexcept { ::operator delete(p, align); }

protected:
    friend class EngineCore;
    bool destroying_ = false;

private:
    HandleId id_;
};

namespace detail {
Object* resolveHandle(HandleId id);  // nullptr when the slot's generation moved on
}

// A weak reference to a scene object or component. Reads null once the target is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : id_(p ? static_cast<const Object*>(p)->handleId() : HandleId{}) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}

    T* get() const { return static_cast<T*>(detail::resolveHandle(id_)); }
    T* operator->() const {
        T* p = get();
        assert(p && "Ref: the target was destroyed or never set; test the handle before use");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const T* p) const { return get() == p; }
    HandleId id() const { return id_; }
    void reset() { id_ = {}; }

    // The target as another type, or a null handle when it is not one.
    template <class U>
    Ref<U> as() const { return Ref<U>(dynamic_cast<U*>(get())); }

private:
    HandleId id_;
};

}  // namespace eng
