#pragma once
// Client handle over a parameter collection: count, lookup by index or name, iteration.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "ov/common/api/IInterface.h"
#include "ov/common/api/Parameter.h"
#include "ov/common/api/abi/IParameter.h"
#include "ov/common/api/abi/IParameterCollection.h"

namespace ov::common {

// Walks a collection's parameters by index, up to the count read when it was made.
class ParameterIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = ParameterHandle;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = ParameterHandle;

    ParameterIterator() noexcept = default;
    ParameterIterator(InterfaceRef<abi::IParameterCollection> collection, uint64_t index, uint64_t count) noexcept
        : m_pc(std::move(collection)), m_index(index), m_count(count) {}

    ParameterHandle operator*() const {
        OV_CHECK_CONDITION(m_pc, STATUS_ERROR_INVALID_OPERATION, "Null interface reference.");
        abi::IParameter* param = nullptr;
        OV_CHECK_STATUS(m_pc->GetParameter(m_index, &param));
        return ParameterHandle(param);
    }

    // Stops at the count.
    ParameterIterator& operator++() noexcept {
        if (m_index < m_count) ++m_index;
        return *this;
    }

    ParameterIterator operator++(int) noexcept {
        ParameterIterator before = *this;
        ++*this;
        return before;
    }

    uint64_t GetIndex() const noexcept { return m_index; }

    friend bool operator==(const ParameterIterator& a, const ParameterIterator& b) noexcept {
        return a.m_pc == b.m_pc && a.m_index == b.m_index && a.m_count == b.m_count;
    }

private:
    InterfaceRef<abi::IParameterCollection> m_pc;
    uint64_t m_index = 0;
    uint64_t m_count = 0;
};

// Holds one counted reference of a collection. Typed views derive from it: they name
// their own interface (which derives from IParameterCollection) as InterfaceType and
// hold the object as a collection.
class ParameterCollectionHandle : public detail::InterfaceHandle<abi::IParameterCollection> {
public:
    using Self = ParameterCollectionHandle;

    ParameterCollectionHandle() noexcept = default;
    // Adopts the caller's reference.
    explicit ParameterCollectionHandle(abi::IParameterCollection* collection) noexcept
        : InterfaceHandle(collection) {}
    // Adds a reference of its own.
    ParameterCollectionHandle(abi::IParameterCollection* collection, BorrowReference) noexcept
        : InterfaceHandle(collection, Borrow) {}
    explicit ParameterCollectionHandle(InterfaceRef<abi::IParameterCollection> collection) noexcept
        : InterfaceHandle(std::move(collection)) {}

    uint64_t GetParameterCount() const {
        uint64_t count = 0;
        OV_CHECK_STATUS(Interface<Self>()->GetParameterCount(&count));
        return count;
    }

    ParameterHandle GetParameter(std::string_view name) const {
        abi::IParameter* ip = nullptr;
        OV_CHECK_STATUS(Interface<Self>()->GetParameter(name.data(), name.size(), &ip));
        return ParameterHandle(ip);
    }

    ParameterHandle GetParameter(uint64_t index) const {
        abi::IParameter* ip = nullptr;
        OV_CHECK_STATUS(Interface<Self>()->GetParameter(index, &ip));
        return ParameterHandle(ip);
    }

    ParameterIterator begin() const {
        const uint64_t count = GetParameterCount();
        return ParameterIterator(m_ref, 0, count);
    }

    ParameterIterator end() const {
        const uint64_t count = GetParameterCount();
        return ParameterIterator(m_ref, count, count);
    }

protected:
    // The handle of parameter `index` for a typed view `Derived`, checked to report that
    // index; a null collection gives a null handle.
    template <class Derived>
    ParameterHandle FetchParameterHandle(uint64_t index) const {
        if (!m_ref) return ParameterHandle();
        abi::IParameter* param = nullptr;
        OV_CHECK_STATUS(Interface<Derived>()->GetParameter(index, &param));
        ParameterHandle handle(param);
        ParameterHandle::CheckParameterIndex(param, index);
        return handle;
    }
};

}  // namespace ov::common
