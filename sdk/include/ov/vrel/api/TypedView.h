#pragma once
// Typed views: one counted reference to a material-model object plus one parameter
// handle per parameter, filled by position when the view is made, so that a parameter is
// reached by its index without a name lookup.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "ov/common/api/IInterface.h"
#include "ov/common/api/Parameter.h"
#include "ov/common/api/ParameterCollection.h"

namespace ov::vrel {

// A view over interface I (derived from IParameterCollection) with N parameter handles.
// Handle k is the parameter the object reports at index k; an empty view holds no object
// and only null handles.
template <class I, size_t N>
class TypedView : public common::ParameterCollectionHandle {
public:
    using InterfaceType = I;
    using Self = TypedView;
    static constexpr size_t ParameterCount = N;

    TypedView() noexcept = default;

    // Adopts the reference the caller holds (a null pointer gives an empty view).
    explicit TypedView(I* object) : ParameterCollectionHandle(object) { FillHandles(); }

    // Adds a reference of its own.
    TypedView(I* object, common::BorrowReference) : ParameterCollectionHandle(object, common::Borrow) {
        FillHandles();
    }
    explicit TypedView(const common::InterfaceRef<I>& object)
        : ParameterCollectionHandle(object.Get(), common::Borrow) {
        FillHandles();
    }

    // The object first, then the handles in index order; nothing is fetched again.
    TypedView(const TypedView&) = default;

    // A copy of the source's references, then a move: what this view held goes as a move
    // assignment lets it go, handles before the object.
    TypedView& operator=(const TypedView& other) {
        if (this != &other) {
            TypedView copy(other);
            *this = std::move(copy);
        }
        return *this;
    }

    TypedView(TypedView&& other) noexcept
        : ParameterCollectionHandle(std::move(static_cast<ParameterCollectionHandle&>(other))),
          m_parameters(std::move(other.m_parameters)) {}

    // Releases what this view held (the handles last to first, then the object, so no
    // handle outlives the object its parameter belongs to), then takes the source's and
    // leaves the source empty. Assigning a view to itself changes nothing.
    TypedView& operator=(TypedView&& other) noexcept {
        if (this == &other) return *this;
        ReleaseHandles();
        m_ref.Reset();
        m_ref = std::move(other.m_ref);
        for (size_t k = 0; k < N; ++k) m_parameters[k] = std::move(other.m_parameters[k]);
        return *this;
    }

    // Handles from the last to the first, then the object (members go before the base).
    ~TypedView() = default;

    I* Get() const noexcept { return static_cast<I*>(m_ref.Get()); }

    // The handle of parameter k (k < N).
    const common::ParameterHandle& Parameter(size_t k) const noexcept { return m_parameters[k]; }
    common::ParameterHandle& Parameter(size_t k) noexcept { return m_parameters[k]; }

private:
    // All or nothing: a failure releases the handles stored so far (last to first) and
    // the object (an adopted one too) as the exception leaves the constructor.
    void FillHandles() {
        try {
            for (size_t k = 0; k < N; ++k) m_parameters[k] = FetchParameterHandle<Self>(k);
        } catch (...) {
            ReleaseHandles();
            m_ref.Reset();
            throw;
        }
    }

    void ReleaseHandles() noexcept {
        for (size_t k = N; k-- > 0;) m_parameters[k].Reset();
    }

    std::array<common::ParameterHandle, N> m_parameters{};
};

}  // namespace ov::vrel
