#pragma once
// Client layer over the interfaces: the exception every failing call turns into, the
// smart pointer that holds one counted reference, and small helpers shared by the handles.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ov/common/api/Uuid.h"
#include "ov/common/api/abi/IInterface.h"
#include "ov/common/api/abi/IParameter.h"

namespace ov::common {

// A failure status with its message; what() answers the message.
class ExceptionBase : public std::runtime_error {
public:
    ExceptionBase(Status status, const std::string& message) : std::runtime_error(message), m_status(status) {}

    Status GetStatus() const noexcept { return m_status; }

private:
    Status m_status;
};

// A failing call of the client layer: the status, the text of the call (or a fixed
// message), and the source file and line of the check.
class Exception : public ExceptionBase {
public:
    explicit Exception(Status status, const char* message = nullptr, const char* file = nullptr,
                       uint64_t line = 0)
        : ExceptionBase(status, message != nullptr ? std::string(message) : std::string()),
          m_file(file != nullptr ? file : ""),
          m_line(line) {}

    Exception(Status status, std::string_view message, std::string_view file, uint64_t line)
        : ExceptionBase(status, std::string(message)), m_file(file), m_line(line) {}

    const std::string& GetFile() const noexcept { return m_file; }
    uint64_t GetLine() const noexcept { return m_line; }

private:
    std::string m_file;
    uint64_t m_line;
};

[[noreturn]] inline void ThrowException(Status status, const char* message, const char* file, uint64_t line) {
    throw Exception(status, message, file, line);
}

[[noreturn]] inline void ThrowException(Status status, std::string_view message, std::string_view file,
                                        uint64_t line) {
    throw Exception(status, message, file, line);
}

}  // namespace ov::common

// Runs a call that answers a status; a non-zero status throws Exception with the call's
// own text, the file and the line where the check is written.
#define OV_CHECK_STATUS(...)                                                            \
    do {                                                                                \
        const ::ov::common::Status ovCheckedStatus_ = (__VA_ARGS__);                    \
        if (ovCheckedStatus_ != ::ov::common::STATUS_OK) {                              \
            ::ov::common::ThrowException(ovCheckedStatus_, #__VA_ARGS__, __FILE__, __LINE__); \
        }                                                                               \
    } while (false)

// Throws Exception with a fixed message and status when the condition does not hold.
#define OV_CHECK_CONDITION(condition, status, message)                         \
    do {                                                                       \
        if (!(condition)) {                                                    \
            ::ov::common::ThrowException((status), (message), __FILE__, __LINE__); \
        }                                                                      \
    } while (false)

namespace ov::common {

// The integer value of an enumeration, as interface operations take it.
template <class E>
constexpr std::underlying_type_t<E> ToUnderlying(E value) noexcept {
    return static_cast<std::underlying_type_t<E>>(value);
}

// Tag of the constructors that add a reference of their own to a pointer the caller
// only borrows (the plain pointer constructors adopt the caller's reference).
struct BorrowReference {
    explicit BorrowReference() = default;
};
inline constexpr BorrowReference Borrow{};

template <class T>
class InterfaceRef;

namespace detail {

// Out-argument of InterfaceRef::PutInterface: converts to the address of the held
// pointer, or to the address of an IInterface pointer that is stored into the
// reference when the call's full expression ends.
template <class T>
class InterfaceOutArgument {
public:
    explicit InterfaceOutArgument(T** target) noexcept : m_target(target) {}
    InterfaceOutArgument(const InterfaceOutArgument&) = delete;
    InterfaceOutArgument& operator=(const InterfaceOutArgument&) = delete;
    ~InterfaceOutArgument() {
        if (m_throughFace) *m_target = static_cast<T*>(m_face);
    }

    operator T**() noexcept { return m_target; }

    operator abi::IInterface**() noexcept
        requires(!std::is_same_v<T, abi::IInterface>)
    {
        m_throughFace = true;
        return &m_face;
    }

private:
    T** m_target;
    abi::IInterface* m_face = nullptr;
    bool m_throughFace = false;
};

}  // namespace detail

// Holds one pointer to interface T and, when it is not null, one reference on it.
template <class T>
class InterfaceRef {
public:
    using InterfaceType = T;

    InterfaceRef() noexcept = default;
    InterfaceRef(std::nullptr_t) noexcept {}

    // Adopts the reference the caller holds: no AddRef.
    explicit InterfaceRef(T* pointer) noexcept : m_ptr(pointer) {}

    // Adds a reference of its own to a borrowed pointer.
    InterfaceRef(T* pointer, BorrowReference) noexcept : m_ptr(pointer) {
        if (m_ptr != nullptr) m_ptr->AddRef();
    }

    InterfaceRef(const InterfaceRef& other) noexcept : m_ptr(other.m_ptr) {
        if (m_ptr != nullptr) m_ptr->AddRef();
    }

    InterfaceRef(InterfaceRef&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}

    // The new reference is added before the old one is released, so assigning a
    // reference to itself (or to another reference of the same object) keeps it alive.
    InterfaceRef& operator=(const InterfaceRef& other) noexcept {
        T* added = other.m_ptr;
        if (added != nullptr) added->AddRef();
        T* old = std::exchange(m_ptr, added);
        if (old != nullptr) old->Release();
        return *this;
    }

    InterfaceRef& operator=(InterfaceRef&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(m_ptr, std::exchange(other.m_ptr, nullptr));
            if (old != nullptr) old->Release();
        }
        return *this;
    }

    InterfaceRef& operator=(std::nullptr_t) noexcept {
        Reset();
        return *this;
    }

    ~InterfaceRef() { Reset(); }

    // The member is cleared before the release, so code run by the object's
    // destruction never sees a pointer to a dying object here.
    void Reset() noexcept {
        T* old = std::exchange(m_ptr, nullptr);
        if (old != nullptr) old->Release();
    }

    T* Get() const noexcept { return m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }

    // Gives up the reference without releasing it, for handing it to a caller.
    [[nodiscard]] T* Detach() noexcept { return std::exchange(m_ptr, nullptr); }

    // Address of the member for an out-argument; what is held first is released.
    T** Put() noexcept {
        Reset();
        return &m_ptr;
    }

    // As Put, also for operations whose out-argument is an IInterface pointer. The
    // answer is a temporary: use it only as an argument of the call.
    detail::InterfaceOutArgument<T> PutInterface() noexcept {
        Reset();
        return detail::InterfaceOutArgument<T>(&m_ptr);
    }

    // Interface T of another object: null for null; an unsupported interface gives null;
    // any other failing query throws "Interface query failure.".
    template <class U>
    static InterfaceRef QueryFrom(U* source) {
        InterfaceRef result;
        if (source == nullptr) return result;
        void* out = nullptr;
        const Status status = source->QueryInterface(T::InterfaceId, &out);
        // A failing query writes no reference: whatever it wrote is dropped.
        if (status == STATUS_ERROR_INTERFACE_NOT_SUPPORTED) return result;
        if (status != STATUS_OK) ThrowException(status, "Interface query failure.", __FILE__, __LINE__);
        result.m_ptr = static_cast<T*>(out);
        return result;
    }

    template <class U>
    static InterfaceRef QueryFrom(const InterfaceRef<U>& source) {
        return QueryFrom(source.Get());
    }

    // Interface T of another object without looking at the status: whatever the query
    // wrote is kept (null when the object does not support T).
    template <class U>
    static InterfaceRef TryQueryFrom(U* source) noexcept {
        InterfaceRef result;
        if (source == nullptr) return result;
        void* out = nullptr;
        source->QueryInterface(T::InterfaceId, &out);
        result.m_ptr = static_cast<T*>(out);
        return result;
    }

    template <class U>
    static InterfaceRef TryQueryFrom(const InterfaceRef<U>& source) noexcept {
        return TryQueryFrom(source.Get());
    }

    // A non-owning pointer to interface U of the held object, valid while this reference
    // holds it; queried as QueryFrom does, and the reference the query added is given back.
    template <class U>
    U* As() const {
        U* face = InterfaceRef<U>::QueryFrom(m_ptr).Detach();
        if (face != nullptr) face->Release();
        return face;
    }

    std::string_view GetClassNameString() const {
        RequireObject();
        const char* name = nullptr;
        size_t length = 0;
        OV_CHECK_STATUS(m_ptr->GetClassNameString(&name, &length));
        return name != nullptr ? std::string_view(name, length) : std::string_view();
    }

    Uuid GetClassUUID() const {
        RequireObject();
        Uuid uuid{};
        OV_CHECK_STATUS(m_ptr->GetClassUUID(&uuid));
        return uuid;
    }

    friend bool operator==(const InterfaceRef& a, const InterfaceRef& b) noexcept { return a.m_ptr == b.m_ptr; }
    friend bool operator==(const InterfaceRef& a, std::nullptr_t) noexcept { return a.m_ptr == nullptr; }

private:
    template <class U>
    friend class InterfaceRef;

    void RequireObject() const {
        OV_CHECK_CONDITION(m_ptr != nullptr, STATUS_ERROR_INVALID_OPERATION, "Null interface reference.");
    }

    T* m_ptr = nullptr;
};

// The interface pointer held by a reference or a handle (a raw pointer passes through).
template <class T>
T* ToABI(T* pointer) noexcept {
    return pointer;
}

template <class H>
    requires requires(const H& h) { h.Get(); }
auto ToABI(const H& holder) noexcept -> decltype(holder.Get()) {
    return holder.Get();
}

// The collection-side face of a parameter, or null when it has none. Parameters do not
// count references, so the reference the query added is not given back.
inline abi::IParameterExt* QueryParameterExt(abi::IParameter* parameter) noexcept {
    if (parameter == nullptr) return nullptr;
    void* out = nullptr;
    parameter->QueryInterface(abi::IParameterExt::InterfaceId, &out);
    return static_cast<abi::IParameterExt*>(out);
}

namespace detail {

// Base of the handles: one counted reference of interface I. Interface<Handle>()
// answers the held pointer typed as the interface of the handle class named, and
// throws when the handle is empty.
template <class I>
class InterfaceHandle {
public:
    using InterfaceType = I;

    InterfaceHandle() noexcept = default;
    explicit InterfaceHandle(I* pointer) noexcept : m_ref(pointer) {}
    InterfaceHandle(I* pointer, BorrowReference) noexcept : m_ref(pointer, Borrow) {}
    explicit InterfaceHandle(InterfaceRef<I> ref) noexcept : m_ref(std::move(ref)) {}

    I* Get() const noexcept { return m_ref.Get(); }
    const InterfaceRef<I>& Ref() const noexcept { return m_ref; }
    explicit operator bool() const noexcept { return static_cast<bool>(m_ref); }
    void Reset() noexcept { m_ref.Reset(); }
    [[nodiscard]] I* Detach() noexcept { return m_ref.Detach(); }
    I** Put() noexcept { return m_ref.Put(); }
    detail::InterfaceOutArgument<I> PutInterface() noexcept { return m_ref.PutInterface(); }

protected:
    template <class Handle>
    typename Handle::InterfaceType* Interface() const {
        OV_CHECK_CONDITION(m_ref.Get() != nullptr, STATUS_ERROR_INVALID_OPERATION, "Null interface reference.");
        return static_cast<typename Handle::InterfaceType*>(m_ref.Get());
    }

    InterfaceRef<I> m_ref;
};

}  // namespace detail

}  // namespace ov::common
