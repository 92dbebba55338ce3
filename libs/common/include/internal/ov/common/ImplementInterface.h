#pragma once
// Class templates that give every library class its common slots: reference counting
// (counted, disabled, static storage), interface lookup over an interface list, and
// the stacking of mixins over both.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "ov/common/api/abi/IInterface.h"

namespace ov::common {

// Runs an operation body, turning any exception into STATUS_ERROR: every slot that
// can throw wraps its body in this.
template <class Body>
Status GuardedCall(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return STATUS_ERROR;
    }
}

namespace detail {

// The interfaces a class implements, its main interface first.
template <class Main, class... Others>
struct InterfaceList {
    using MainInterface = Main;
};

}  // namespace detail

namespace detail {
template <class List>
struct InterfaceBases;
template <class... I>
struct InterfaceBases<InterfaceList<I...>> : public I... {
protected:
    InterfaceBases() = default;
    ~InterfaceBases() = default;
};
}  // namespace detail

// Counted objects: created with count 1; the last Release destroys the object through
// its virtual destructor, which follows the main interface's last slot.
template <class Class, class List>
class RefCounted : public detail::InterfaceBases<List> {
public:
    uint32_t AddRef() noexcept override { return m_refCount.fetch_add(1, std::memory_order_seq_cst) + 1; }

    uint32_t Release() noexcept override {
        const uint32_t count = m_refCount.fetch_sub(1, std::memory_order_seq_cst) - 1;
        if (count != 0) return count;
        // Hold the count at 1 while destroying, so a reference taken and dropped by the
        // destructor cannot destroy the object a second time.
        m_refCount.store(1, std::memory_order_seq_cst);
        delete this;
        return 0;
    }

    uint32_t GetRefCount() noexcept override { return m_refCount.load(std::memory_order_relaxed); }

protected:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() { m_refCount.fetch_sub(1, std::memory_order_seq_cst); }

private:
    std::atomic<uint32_t> m_refCount{1};
};

// Objects owned and destroyed explicitly by another object (a parameter by its collection).
template <class Class, class List>
class RefCountingDisabled : public detail::InterfaceBases<List> {
public:
    uint32_t AddRef() noexcept override { return 2; }
    uint32_t Release() noexcept override { return 1; }
    uint32_t GetRefCount() noexcept override { return 2; }

protected:
    RefCountingDisabled() = default;
    RefCountingDisabled(const RefCountingDisabled&) = delete;
    RefCountingDisabled& operator=(const RefCountingDisabled&) = delete;
    virtual ~RefCountingDisabled() = default;
};

// Slots 3 to 7 over the class's interface list. `Class` provides its class-name text as
// `static constexpr std::string_view ClassNameString`.
template <class Class, class List, template <class, class> class RefBase = RefCounted>
class ImplementInterface;

template <class Class, class Main, class... Others, template <class, class> class RefBase>
class ImplementInterface<Class, detail::InterfaceList<Main, Others...>, RefBase>
    : public RefBase<Class, detail::InterfaceList<Main, Others...>> {
public:
    using InterfaceListType = detail::InterfaceList<Main, Others...>;
    using MainInterface = Main;

    Status QueryInterface(const Uuid& id, void** out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        abi::IInterface* face = FindFace(id);
        *out = face;
        if (face == nullptr) return STATUS_ERROR_INTERFACE_NOT_SUPPORTED;
        face->AddRef();
        return STATUS_OK;
    }

    Status SupportsInterface(const Uuid& id, bool* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = FindFace(id) != nullptr;
        return STATUS_OK;
    }

    Status Reserved() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }

    Status GetClassNameString(const char** name, size_t* length) noexcept override {
        constexpr std::string_view text = Class::ClassNameString;
        if (name != nullptr) *name = text.data();
        if (length != nullptr) *length = text.size();
        return STATUS_OK;
    }

    Status GetClassUUID(Uuid* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = Main::InterfaceId;
        return STATUS_OK;
    }

protected:
    ImplementInterface() = default;

    // The face answering an id: the main face for the main interface and its bases,
    // else the first further interface whose chain holds the id.
    abi::IInterface* FindFace(const Uuid& id) noexcept {
        if (Main::IsA(id)) return static_cast<Main*>(this);
        abi::IInterface* face = nullptr;
        (void)((Others::IsA(id) ? (face = static_cast<Others*>(this), true) : false) || ...);
        return face;
    }
};

namespace detail::v1_3s {

// Interface lookup plus reference counting over one list: the innermost base of every
// mixin stack.
template <class Class, class List>
class BaseImplementInterface : public ImplementInterface<Class, List, RefCounted> {
protected:
    BaseImplementInterface() = default;
};

template <class Class, class List, class Base, template <class, class, class> class... Mixins>
struct MixinStack {
    using type = Base;
};
template <class Class, class List, class Base, template <class, class, class> class First,
          template <class, class, class> class... Rest>
struct MixinStack<Class, List, Base, First, Rest...> {
    using type = typename MixinStack<Class, List, First<Class, List, Base>, Rest...>::type;
};

}  // namespace detail::v1_3s

namespace v1_3s {

// Stacks mixins over BaseImplementInterface, the first listed innermost: each mixin is a
// template of (class, interface list, base) deriving from its base, so its hooks follow
// the destructor and the hooks of the mixins listed before it.
template <class Class, class List, template <class, class, class> class... Mixins>
using ImplementWithMixins = typename detail::v1_3s::MixinStack<
    Class, List, detail::v1_3s::BaseImplementInterface<Class, List>, Mixins...>::type;

template <class Class, class Interface>
class RefCountDisabledAllocatedOnStackBase : public detail::InterfaceBases<detail::InterfaceList<Interface>> {
public:
    uint32_t AddRef() noexcept override { return 2; }
    uint32_t Release() noexcept override { return 1; }
    uint32_t GetRefCount() noexcept override { return 2; }

protected:
    RefCountDisabledAllocatedOnStackBase() = default;
    virtual ~RefCountDisabledAllocatedOnStackBase() = default;
};

namespace detail_stack {
template <class Class, class List>
using Base = RefCountDisabledAllocatedOnStackBase<Class, typename List::MainInterface>;
}

// An object in static storage for the life of the process: uncounted, one interface.
template <class Class, class Interface>
class RefCountDisabledAllocatedOnStack
    : public ImplementInterface<Class, common::detail::InterfaceList<Interface>, detail_stack::Base> {
protected:
    RefCountDisabledAllocatedOnStack() = default;
};

}  // namespace v1_3s

}  // namespace ov::common
