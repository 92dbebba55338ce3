#pragma once
// Client handle over a parameter: throwing wrappers of its slots and typed value access
// through a temporary Variant.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "ov/common/api/DataType.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/ValueTypes.h"
#include "ov/common/api/Variant.h"
#include "ov/common/api/abi/IParameter.h"
#include "ov/common/api/abi/IValueSource.h"

namespace ov::common {

namespace detail {

// Types that stand for a typed view (or a counted reference) of an interface value.
template <class T>
concept InterfaceViewType = requires { typename T::InterfaceType; };

}  // namespace detail

// Parameters belong to their collection and count no references; the handle still
// acquires and releases through the interface, which a parameter answers without effect.
class ParameterHandle : public detail::InterfaceHandle<abi::IParameter> {
public:
    using Self = ParameterHandle;
    using ValueSelector = abi::IParameter::ValueSelector;

    ParameterHandle() noexcept = default;
    // Adopts the pointer (the form for pointers answered through an out-argument).
    explicit ParameterHandle(abi::IParameter* parameter) noexcept : InterfaceHandle(parameter) {}
    // Adds a reference of its own.
    ParameterHandle(abi::IParameter* parameter, BorrowReference) noexcept : InterfaceHandle(parameter, Borrow) {}
    explicit ParameterHandle(InterfaceRef<abi::IParameter> parameter) noexcept
        : InterfaceHandle(std::move(parameter)) {}

    std::string_view GetName() const {
        const char* name = nullptr;
        size_t length = 0;
        OV_CHECK_STATUS(Interface<Self>()->GetName(&name, &length));
        return name != nullptr ? std::string_view(name, length) : std::string_view();
    }

    DataType GetType() const {
        DataType type = TYPE_VOID;
        OV_CHECK_STATUS(Interface<Self>()->GetType(&type, nullptr));
        return type;
    }

    DataType GetValueSourceType() const {
        DataType type = TYPE_VOID;
        OV_CHECK_STATUS(Interface<Self>()->GetValueSourceType(&type));
        return type;
    }

    std::string_view GetDescription() const {
        const char* description = nullptr;
        size_t length = 0;
        OV_CHECK_STATUS(Interface<Self>()->GetDescription(&description, &length));
        return description != nullptr ? std::string_view(description, length) : std::string_view();
    }

    uint64_t GetIndex() const {
        uint64_t index = 0;
        OV_CHECK_STATUS(Interface<Self>()->GetIndex(&index));
        return index;
    }

    bool HasUniformValue(ValueSelector parameterValue = abi::IParameter::CURRENT_VALUE) const {
        bool hasUniform = false;
        OV_CHECK_STATUS(Interface<Self>()->HasUniformValue(ToUnderlying(parameterValue), &hasUniform));
        return hasUniform;
    }

    bool HasValueSource(ValueSelector parameterValue = abi::IParameter::CURRENT_VALUE) const {
        bool hasValueSource = false;
        OV_CHECK_STATUS(Interface<Self>()->HasValueSource(ToUnderlying(parameterValue), &hasValueSource));
        return hasValueSource;
    }

    bool IsSetToDefaultValue() const {
        bool isDefault = false;
        OV_CHECK_STATUS(Interface<Self>()->IsSetToDefaultValue(&isDefault));
        return isDefault;
    }

    bool HasRange() const {
        bool hasRange = false;
        OV_CHECK_STATUS(Interface<Self>()->HasRange(&hasRange));
        return hasRange;
    }

    bool IsModified() const {
        bool isModified = false;
        OV_CHECK_STATUS(Interface<Self>()->IsModified(&isModified));
        return isModified;
    }

    bool HasChanges() const {
        bool hasChanges = false;
        OV_CHECK_STATUS(Interface<Self>()->HasChanges(&hasChanges));
        return hasChanges;
    }

    void ResetValueToDefault() { OV_CHECK_STATUS(Interface<Self>()->ResetValueToDefault()); }

    // Copies the current value into the given Variant.
    void GetValue(const VariantHandle& value) const {
        const auto av = InterfaceRef<abi::IVariant>::QueryFrom(value.Get());
        OV_CHECK_STATUS(Interface<Self>()->GetValue(av.Get()));
    }

    void SetValue(const VariantHandle& value) {
        const auto av = InterfaceRef<abi::IVariant>::QueryFrom(value.Get());
        OV_CHECK_STATUS(Interface<Self>()->SetValue(av.Get()));
    }

    // The type name of the value source the current value holds; empty when there is
    // none, the value is not an object, or the object is not a value source.
    std::string_view GetValueSourceTypeName() const {
        if (!HasValueSource(abi::IParameter::CURRENT_VALUE)) return {};
        const VariantHandle value = VariantHandle::Create();
        GetValue(value);
        if (value.GetType() != TYPE_INTERFACE) return {};
        const InterfaceRef<abi::IInterface> object = value.GetInterfacePointer();
        if (!object) return {};
        const auto source = InterfaceRef<abi::IValueSource>::TryQueryFrom(object);
        if (!source) return {};
        const char* name = nullptr;
        uint64_t length = 0;
        if (source->GetTypeName(&name, &length) != STATUS_OK || name == nullptr) return {};
        return std::string_view(name, length);
    }

    // The current value as T: float, int32_t and std::string (which demand a uniform
    // value), bool, Vec2f, Vec3f, Vec4f, Color3f, Normal3f, or a typed view of the
    // interface value (see VariantHandle::GetInterfaceView).
    template <class T>
    T GetValueAs() const {
        constexpr bool needsUniformValue =
            std::is_same_v<T, float> || std::is_same_v<T, int32_t> || std::is_same_v<T, std::string>;
        if constexpr (needsUniformValue) RequireUniformValue();
        const VariantHandle value = VariantHandle::Create();
        GetValue(value);
        if constexpr (std::is_same_v<T, float>) {
            return value.GetFloat();
        } else if constexpr (std::is_same_v<T, int32_t>) {
            return value.GetInt32();
        } else if constexpr (std::is_same_v<T, std::string>) {
            return value.GetString();
        } else if constexpr (std::is_same_v<T, bool>) {
            return value.GetBool();
        } else if constexpr (std::is_same_v<T, Vec2f>) {
            return value.GetVec2f();
        } else if constexpr (std::is_same_v<T, Vec3f>) {
            return value.GetVec3f();
        } else if constexpr (std::is_same_v<T, Vec4f>) {
            return value.GetVec4f();
        } else if constexpr (std::is_same_v<T, Color3f>) {
            return value.GetColor3f();
        } else if constexpr (std::is_same_v<T, Normal3f>) {
            return value.GetNormal3f();
        } else {
            static_assert(detail::InterfaceViewType<T>, "no typed read of this type");
            return value.template GetInterfaceView<T>();
        }
    }

    // The value source held as the current value, as a typed view; a uniform value is
    // an error.
    template <detail::InterfaceViewType View>
    View GetValueSource() const {
        OV_CHECK_CONDITION(!HasUniformValue(abi::IParameter::CURRENT_VALUE), STATUS_ERROR_INVALID_OPERATION,
                           "Parameter has uniform value.");
        const VariantHandle value = VariantHandle::Create();
        GetValue(value);
        return value.template GetInterfaceView<View>();
    }

    // Sets the value from a float, a text, or a typed view (its object's face of the
    // view's interface; an empty view sets a null interface value).
    template <class T>
    void SetValueAs(const T& value) {
        VariantHandle av = VariantHandle::Create();
        if constexpr (std::is_same_v<T, float>) {
            av.SetFloat(value);
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            av.SetString(std::string_view(value));
        } else {
            static_assert(detail::InterfaceViewType<T>, "no typed write of this type");
            using Face = typename T::InterfaceType;
            auto* object = ToABI(value);
            using Held = std::remove_pointer_t<decltype(object)>;
            av.SetInterfacePointer(InterfaceRef<Held>(object, Borrow).template As<Face>());
        }
        SetValue(av);
    }

    // Checks that a parameter reports the expected index; a null parameter passes.
    static void CheckParameterIndex(abi::IParameter* parameter, uint64_t expectedIndex) {
        if (parameter == nullptr) return;
        const ParameterHandle handle(parameter, Borrow);
        uint64_t index = 0;
        OV_CHECK_CONDITION(handle.Interface<Self>()->GetIndex(&index) == STATUS_OK, STATUS_ERROR,
                           "Invalid parameter index.");
        OV_CHECK_CONDITION(index == expectedIndex, STATUS_ERROR, "Invalid parameter index.");
    }

private:
    void RequireUniformValue() const {
        OV_CHECK_CONDITION(HasUniformValue(abi::IParameter::CURRENT_VALUE), STATUS_ERROR_INVALID_OPERATION,
                           "Parameter does not have uniform value.");
    }
};

}  // namespace ov::common
