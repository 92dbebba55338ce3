#pragma once
// The value-source mixin: turns a parameter collection into an object that can be the
// value of another object's parameter (its owner). It remembers the owner and the
// selectors under which the owner holds it, passes its own parameters' change
// notifications up to the owner, and commits its parameters when the owner commits.
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "internal/ov/common/ImplementInterface.h"
#include "internal/ov/common/ParameterCollection.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/abi/IParameter.h"
#include "ov/common/api/abi/IValueSource.h"

namespace ov::common::abi::impl_1_3s {

namespace detail {

// A class name without its namespace: "ov::vrel::BoxTextureSpace" gives "BoxTextureSpace".
constexpr std::string_view TypeNameOf(std::string_view className) noexcept {
    const size_t separator = className.rfind("::");
    return separator == std::string_view::npos ? className : className.substr(separator + 2);
}

template <class Base>
concept StacksParameterCollection = requires {
    requires Base::HasParameterCollection;
};

// The base of ValueSourceImpl: Base itself when it already holds a parameter collection,
// else ParameterCollectionImpl over it, so that a value source is always a collection.
template <class Class, class List, class Base>
using WithParameterCollection =
    std::conditional_t<StacksParameterCollection<Base>, Base, ParameterCollectionImpl<Class, List, Base>>;

}  // namespace detail

// Mixin over ParameterCollectionImpl (or a mixin stacked on it) implementing IValueSource
// slots 16 and 17, IValueSourceConnection and IParameterChangeHandler. List holds a main
// interface derived from IValueSource and the two connection interfaces. Stacked without
// ParameterCollectionImpl below it, it brings its own.
template <class Class, class List, class Base>
class ValueSourceImpl : public detail::WithParameterCollection<Class, List, Base> {
public:
    // The class name without its namespace.
    Status GetTypeName(const char** name, uint64_t* length) noexcept override {
        if (name == nullptr || length == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        constexpr std::string_view typeName = detail::TypeNameOf(Class::ClassNameString);
        *name = typeName.data();
        *length = typeName.size();
        return STATUS_OK;
    }

    // The owner parameter, or null when unconnected.
    Status GetOwner(IParameter** out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = m_owner;
        if (m_owner != nullptr) m_owner->AddRef();
        return STATUS_OK;
    }

    // Records that `owner` holds this object under `selector`; one owner at a time.
    Status Connect(IParameter* owner, int32_t selector) noexcept override {
        if (owner == nullptr || !IsSelector(selector)) return STATUS_ERROR_INVALID_ARGUMENT;
        if (m_owner != nullptr && m_owner != owner) return STATUS_ERROR_INVALID_OPERATION;
        m_owner = owner;
        m_connected[selector] = true;
        return STATUS_OK;
    }

    // Removes one selector of the owner's; the last one removed forgets the owner.
    Status Disconnect(IParameter* owner, int32_t selector) noexcept override {
        if (owner == nullptr || !IsSelector(selector)) return STATUS_ERROR_INVALID_ARGUMENT;
        if (m_owner == nullptr) return STATUS_ERROR_INVALID_OPERATION;
        if (m_owner != owner || !m_connected[selector]) return STATUS_ERROR_INVALID_ARGUMENT;
        m_connected[selector] = false;
        if (!m_connected[0] && !m_connected[1] && !m_connected[2]) m_owner = nullptr;
        return STATUS_OK;
    }

    // Commits every own parameter in index order; a parameter that fails keeps its
    // uncommitted value and the others are still committed.
    Status Commit(IParameter* /*owner*/) noexcept override {
        for (const ParameterEntry& entry : this->GetParameterEntries()) {
            if (entry.extension != nullptr) entry.extension->Commit();
        }
        return STATUS_OK;
    }

    // An unconnected value source commits at once; one held as its owner's current value
    // lets the owner's change handler decide; one held only as a committed or default
    // value keeps the change uncommitted.
    Status OnParameterChanged(IParameterCollection* collection, IParameter* parameter,
                              bool* commitNow) noexcept override {
        if (collection == nullptr || parameter == nullptr || commitNow == nullptr)
            return STATUS_ERROR_INVALID_ARGUMENT;
        *commitNow = false;
        if (m_owner == nullptr) {
            *commitNow = true;
            return STATUS_OK;
        }
        if (!m_connected[IParameter::CURRENT_VALUE]) return STATUS_OK;
        v1_3s::IParameterExt* ownerExt = QueryParameterExt(m_owner);
        if (ownerExt == nullptr) return STATUS_OK;
        return ownerExt->ForwardToChangeHandler(collection, parameter, commitNow);
    }

    Status OnParameterCommitted(IParameterCollection* /*collection*/,
                                IParameter* /*parameter*/) noexcept override {
        return STATUS_OK;
    }

protected:
    ValueSourceImpl() = default;
    // Destroying a value source ends its connection without telling the owner: the owner
    // counts it through its values, so this happens only after the owner let it go.
    ~ValueSourceImpl() = default;

private:
    static constexpr bool IsSelector(int32_t selector) noexcept {
        return selector >= IParameter::CURRENT_VALUE && selector <= IParameter::DEFAULT_VALUE;
    }

    IParameter* m_owner = nullptr;  // not counted
    bool m_connected[3] = {false, false, false};
};

}  // namespace ov::common::abi::impl_1_3s
