#pragma once
// Client handle over a Variant: throwing typed getters and setters for every data type.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ov/common/api/CommonObjects.h"
#include "ov/common/api/DataType.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/ValueTypes.h"
#include "ov/common/api/abi/IVariant.h"

namespace ov::common {

class VariantHandle : public detail::InterfaceHandle<abi::IVariant> {
public:
    using Self = VariantHandle;

    VariantHandle() noexcept = default;
    // Adopts the caller's reference.
    explicit VariantHandle(abi::IVariant* variant) noexcept : InterfaceHandle(variant) {}
    // Adds a reference of its own.
    VariantHandle(abi::IVariant* variant, BorrowReference) noexcept : InterfaceHandle(variant, Borrow) {}
    explicit VariantHandle(InterfaceRef<abi::IVariant> variant) noexcept : InterfaceHandle(std::move(variant)) {}

    // A new, empty Variant made by the common framework; a handle holding null when it
    // could not be made.
    static VariantHandle Create() {
        InterfaceRef<abi::IInterface> object(CreateCommonObject(abi::IVariant::InterfaceId));
        return VariantHandle(InterfaceRef<abi::IVariant>::QueryFrom(object));
    }

    DataType GetType() const {
        DataType value = TYPE_VOID;
        OV_CHECK_STATUS(Interface<Self>()->GetType(&value));
        return value;
    }

    size_t GetElementCount() const {
        size_t count = 0;
        OV_CHECK_STATUS(Interface<Self>()->GetElementCount(&count));
        return count;
    }

#define OV_VARIANT_SCALAR_ACCESSORS(Name, Code, Type)                  \
    Type Get##Name() const {                                           \
        Type value{};                                                  \
        OV_CHECK_STATUS(Interface<Self>()->Get##Name(&value));         \
        return value;                                                  \
    }                                                                  \
    void Set##Name(Type value) { OV_CHECK_STATUS(Interface<Self>()->Set##Name(value)); }
    OV_SCALAR_TYPES(OV_VARIANT_SCALAR_ACCESSORS)
#undef OV_VARIANT_SCALAR_ACCESSORS

    void* GetPointer() const {
        void* value = nullptr;
        OV_CHECK_STATUS(Interface<Self>()->GetPointer(&value));
        return value;
    }
    void SetPointer(void* value) { OV_CHECK_STATUS(Interface<Self>()->SetPointer(value)); }

    // The interface value with a reference of its own (null stays null).
    InterfaceRef<abi::IInterface> GetInterfacePointer() const {
        abi::IInterface* value = nullptr;
        OV_CHECK_STATUS(Interface<Self>()->GetInterfacePointer(&value));
        return InterfaceRef<abi::IInterface>(value);
    }
    // The Variant keeps a reference of its own; null is a valid value.
    void SetInterfacePointer(abi::IInterface* value) { OV_CHECK_STATUS(Interface<Self>()->SetInterfacePointer(value)); }

#define OV_VARIANT_AGGREGATE_ACCESSORS(Name, Code, ValueType, Component, Count) \
    ValueType Get##Name() const {                                               \
        ValueType value;                                                        \
        OV_CHECK_STATUS(Interface<Self>()->Get##Name(value.data()));            \
        return value;                                                           \
    }                                                                           \
    void Set##Name(const ValueType& value) { OV_CHECK_STATUS(Interface<Self>()->Set##Name(value.data())); }
    OV_AGGREGATE_TYPES(OV_VARIANT_AGGREGATE_ACCESSORS)
#undef OV_VARIANT_AGGREGATE_ACCESSORS

    // A copy of the text: sized by the element count first, then filled.
    std::string GetString() const {
        size_t count = 0;
        OV_CHECK_STATUS(Interface<Self>()->GetElementCount(&count));
        std::string value(count, '\0');
        OV_CHECK_STATUS(Interface<Self>()->GetString(value.data(), &count));
        if (count < value.size()) value.resize(count);
        return value;
    }

    // The Variant's own text, valid until the Variant next changes.
    std::string_view ViewString() const {
        const char* data = nullptr;
        size_t length = 0;
        OV_CHECK_STATUS(Interface<Self>()->ViewString(&data, &length));
        return data != nullptr ? std::string_view(data, length) : std::string_view();
    }

    void SetString(std::string_view value) { OV_CHECK_STATUS(Interface<Self>()->SetString(value.data(), value.size())); }

    // The getters refuse a null destination, which an empty vector may give: an empty
    // sequence is read into a local element instead.
#define OV_VARIANT_SEQUENCE_ACCESSORS(Name, Code, Element)                           \
    std::vector<Element> Get##Name() const {                                         \
        size_t count = 0;                                                            \
        OV_CHECK_STATUS(Interface<Self>()->GetElementCount(&count));                 \
        std::vector<Element> value(count);                                           \
        Element none{};                                                              \
        Element* destination = value.empty() ? &none : value.data();                 \
        OV_CHECK_STATUS(Interface<Self>()->Get##Name(destination, &count));          \
        if (count < value.size()) value.resize(count);                               \
        return value;                                                                \
    }                                                                                \
    std::span<const Element> View##Name() const {                                    \
        const Element* data = nullptr;                                               \
        size_t count = 0;                                                            \
        OV_CHECK_STATUS(Interface<Self>()->View##Name(&data, &count));               \
        return data != nullptr ? std::span<const Element>(data, count) : std::span<const Element>(); \
    }                                                                                \
    void Set##Name(std::span<const Element> value) {                                 \
        OV_CHECK_STATUS(Interface<Self>()->Set##Name(value.data(), value.size()));   \
    }
    OV_SEQUENCE_TYPES(OV_VARIANT_SEQUENCE_ACCESSORS)
#undef OV_VARIANT_SEQUENCE_ACCESSORS

    // The interface value as a typed view (or a counted reference of the view's
    // interface): an empty view for a null value or an object without that interface.
    // `View` names its interface as `InterfaceType`, is empty when default-made and adds
    // a reference of its own when made from a `const InterfaceRef<InterfaceType>&`.
    template <class View>
    View GetInterfaceView() const {
        abi::IInterface* value = nullptr;
        OV_CHECK_STATUS(Interface<Self>()->GetInterfacePointer(&value));
        const InterfaceRef<abi::IInterface> object(value);
        if (!object) return View();
        const auto face = InterfaceRef<typename View::InterfaceType>::TryQueryFrom(object);
        if (!face) return View();
        return View(face);
    }
};

}  // namespace ov::common
