#pragma once
// Helpers of the material-model tests: objects made by interface id, parameter values as
// text, documents written and read through the JSON archives with the material model's
// object factory registered, and an owner collection standing in for a material.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VrelObjectFactory.h"
#include "internal/ov/common/ImplementInterface.h"
#include "internal/ov/common/ParameterCollection.h"
#include "ov/common/api/CommonObjects.h"
#include "ov/common/api/DataType.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/Parameter.h"
#include "ov/common/api/Variant.h"
#include "ov/common/api/abi/IArchive.h"
#include "ov/common/api/abi/IImage.h"
#include "ov/common/api/abi/IParameter.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/common/api/abi/IValueSource.h"
#include "ov/vrel/api/LibraryObjects.h"
#include "ov/vrel/api/abi/Interfaces.h"

namespace ov::vrel::testing {

namespace cabi = ov::common::abi;
namespace vabi = ov::vrel::abi;
using cabi::IInterface;
using cabi::IParameter;
using cabi::IParameterCollection;
using cabi::v1_3s::IInputArchive;
using cabi::v1_3s::IOutputArchive;
using common::InterfaceRef;
using common::Status;
using common::Uuid;
using common::VariantHandle;

// The elements of `a`, then those of `b`: table rows built from shared parts.
template <class T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// --- objects and parameters -------------------------------------------------------------

// The main interfaces of the twelve value-source classes.
inline const std::vector<Uuid>& ValueSourceClassIds() {
    static const std::vector<Uuid> ids = {
        vabi::IUVTextureSpace::InterfaceId,
        vabi::IBoxTextureSpace::InterfaceId,
        vabi::IPlanarTextureSpace::InterfaceId,
        vabi::ISphericalTextureSpace::InterfaceId,
        vabi::ICylindricalTextureSpace::InterfaceId,
        vabi::IGlobalTextureSpaceTransform2D::InterfaceId,
        vabi::ILocalTextureSpaceTransform2D::InterfaceId,
        vabi::IColorTexture2D::InterfaceId,
        vabi::IFloatTexture2D::InterfaceId,
        vabi::INormalMapTexture2D::InterfaceId,
        vabi::IDiffuseEmission::InterfaceId,
        vabi::IGoniometricEmission::InterfaceId,
    };
    return ids;
}

// A new object made by interface id, as interface I (null when it has none).
template <class I = IInterface>
InterfaceRef<I> NewObject(const Uuid& id) {
    InterfaceRef<IInterface> object(CreateLibraryObject(id));
    return InterfaceRef<I>::QueryFrom(object);
}

// The object's collection face; the object keeps itself alive.
inline IParameterCollection* CollectionOf(IInterface* object) {
    auto collection = InterfaceRef<IParameterCollection>::TryQueryFrom(object);
    return collection.Get();
}

inline uint64_t CountOf(IInterface* object) {
    uint64_t count = 0;
    EXPECT_EQ(CollectionOf(object)->GetParameterCount(&count), common::STATUS_OK);
    return count;
}

inline IParameter* ParameterAt(IInterface* object, uint64_t index) {
    IParameter* parameter = nullptr;
    EXPECT_EQ(CollectionOf(object)->GetParameter(index, &parameter), common::STATUS_OK) << index;
    return parameter;
}

inline IParameter* ParameterOf(IInterface* object, std::string_view name) {
    IParameter* parameter = nullptr;
    EXPECT_EQ(CollectionOf(object)->GetParameter(name.data(), name.size(), &parameter), common::STATUS_OK)
        << name;
    return parameter;
}

inline std::string NameOf(IParameter* parameter) {
    return std::string(common::ParameterHandle(parameter, common::Borrow).GetName());
}

inline std::string ClassNameOf(IInterface* object) {
    return std::string(InterfaceRef<IInterface>(object, common::Borrow).GetClassNameString());
}

inline bool IsTransient(IParameter* parameter) {
    auto serializable = InterfaceRef<cabi::v1_3s::ISerializable>::QueryFrom(parameter);
    bool transient = false;
    EXPECT_EQ(serializable->IsTransient(&transient), common::STATUS_OK);
    return transient;
}

// A copy of one of the parameter's three values.
inline VariantHandle ValueOf(IParameter* parameter, int32_t selector = IParameter::CURRENT_VALUE) {
    VariantHandle value = VariantHandle::Create();
    Status status = common::STATUS_ERROR;
    if (selector == IParameter::CURRENT_VALUE) status = parameter->GetValue(value.Get());
    if (selector == IParameter::COMMITTED_VALUE) status = parameter->GetCommittedValue(value.Get());
    if (selector == IParameter::DEFAULT_VALUE) status = parameter->GetDefaultValue(value.Get());
    EXPECT_EQ(status, common::STATUS_OK);
    return value;
}

// The object a parameter's value holds (null for a null interface value); the value keeps
// it alive.
inline IInterface* ObjectIn(IParameter* parameter, int32_t selector = IParameter::CURRENT_VALUE) {
    return ValueOf(parameter, selector).GetInterfacePointer().Get();
}

// The parameter at a path of names through the objects held as values, such as
// "Texture Space/Rotation".
inline IParameter* ParameterAtPath(IInterface* object, std::string_view path) {
    for (;;) {
        const size_t slash = path.find('/');
        IParameter* parameter = ParameterOf(object, path.substr(0, slash));
        if (slash == std::string_view::npos || parameter == nullptr) return parameter;
        object = ObjectIn(parameter);
        if (object == nullptr) {
            ADD_FAILURE() << "no object on the way to " << path;
            return nullptr;
        }
        path.remove_prefix(slash + 1);
    }
}

inline void SetValue(IParameter* parameter, const VariantHandle& value) {
    EXPECT_EQ(parameter->SetValue(value.Get()), common::STATUS_OK) << NameOf(parameter);
}

inline void SetObject(IInterface* object, std::string_view path, IInterface* value) {
    VariantHandle v = VariantHandle::Create();
    v.SetInterfacePointer(value);
    SetValue(ParameterAtPath(object, path), v);
}

// Answers SupportsInterface with false and remembers every id it was asked for: set as a
// parameter's value, it shows which interface the parameter demands of a value source.
class SupportsProbe final : public IInterface {
public:
    uint32_t AddRef() noexcept override { return 2; }
    uint32_t Release() noexcept override { return 1; }
    uint32_t GetRefCount() noexcept override { return 2; }
    Status QueryInterface(const Uuid& id, void** out) noexcept override {
        if (out == nullptr) return common::STATUS_ERROR_INVALID_ARGUMENT;
        *out = id == IInterface::InterfaceId ? static_cast<IInterface*>(this) : nullptr;
        return *out != nullptr ? common::STATUS_OK : common::STATUS_ERROR_INTERFACE_NOT_SUPPORTED;
    }
    Status SupportsInterface(const Uuid& id, bool* out) noexcept override {
        if (out == nullptr) return common::STATUS_ERROR_INVALID_ARGUMENT;
        asked.push_back(id);
        *out = false;
        return common::STATUS_OK;
    }
    Status Reserved() noexcept override { return common::STATUS_ERROR_NOT_IMPLEMENTED; }
    Status GetClassNameString(const char** name, size_t* length) noexcept override {
        if (name != nullptr) *name = "ov::test::SupportsProbe";
        if (length != nullptr) *length = 23;
        return common::STATUS_OK;
    }
    Status GetClassUUID(Uuid* out) noexcept override {
        if (out == nullptr) return common::STATUS_ERROR_INVALID_ARGUMENT;
        *out = IInterface::InterfaceId;
        return common::STATUS_OK;
    }

    std::vector<Uuid> asked;
};

// The interface a value source held by the parameter must support; none for a parameter
// that takes plain values only. The probe is refused, so the parameter is left unchanged.
inline std::optional<Uuid> ValueSourceIdOf(IParameter* parameter) {
    SupportsProbe probe;
    VariantHandle value = VariantHandle::Create();
    value.SetInterfacePointer(&probe);
    EXPECT_EQ(parameter->SetValue(value.Get()), common::STATUS_ERROR_INVALID_ARGUMENT) << NameOf(parameter);
    value.SetInterfacePointer(nullptr);
    if (probe.asked.empty()) return std::nullopt;
    EXPECT_EQ(probe.asked.size(), 1u) << NameOf(parameter);
    return probe.asked.front();
}

// --- values as text ---------------------------------------------------------------------

inline std::string TypeText(common::DataType type) {
    std::string_view name = common::DataTypeFullName(type);
    if (name.substr(0, 5) == "TYPE_") name.remove_prefix(5);
    return std::string(name);
}

// Shortest text that reads back as the same float.
inline std::string FloatText(float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

template <class Aggregate>
std::string ComponentsText(const Aggregate& value) {
    std::string text = "(";
    for (size_t i = 0; i < sizeof(value) / sizeof(float); ++i) {
        if (i != 0) text += ", ";
        text += FloatText(value.data()[i]);
    }
    return text + ")";
}

inline std::string DescribeObject(IInterface* object);

// The pieces one after the other (g++ 12 warns wrongly on some `"text" + string` chains).
inline std::string Concat(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (std::string_view piece : pieces) text.append(piece);
    return text;
}

// The value as text: "true", "1", "2.2", "\"name\"", "(1, 0, 0)", "null", the class name
// of an object, or with `deep` the object with its stored values.
inline std::string Describe(const VariantHandle& value, bool deep = false) {
    using namespace common;
    switch (value.GetType()) {
        case TYPE_BOOL:
            return value.GetBool() ? "true" : "false";
        case TYPE_INT32:
            return std::to_string(value.GetInt32());
        case TYPE_FLOAT:
            return FloatText(value.GetFloat());
        case TYPE_STRING:
            return Concat({"\"", value.GetString(), "\""});
        case TYPE_VEC2_FLOAT:
            return ComponentsText(value.GetVec2f());
        case TYPE_VEC3_FLOAT:
            return ComponentsText(value.GetVec3f());
        case TYPE_POINT2_FLOAT:
            return ComponentsText(value.GetPoint2f());
        case TYPE_POINT3_FLOAT:
            return ComponentsText(value.GetPoint3f());
        case TYPE_COLOR3_FLOAT:
            return ComponentsText(value.GetColor3f());
        case TYPE_MATRIX4_FLOAT: {
            const Matrix4f matrix = value.GetMatrix4f();
            return matrix == Matrix4f() ? "identity" : ComponentsText(matrix);
        }
        case TYPE_INTERFACE: {
            const InterfaceRef<IInterface> object = value.GetInterfacePointer();
            if (!object) return "null";
            return deep ? DescribeObject(object.Get()) : ClassNameOf(object.Get());
        }
        default:
            return Concat({"<", TypeText(value.GetType()), ">"});
    }
}

// The class name and every stored (not transient) parameter's current value, objects held
// as values included: two objects with the same text hold the same values.
inline std::string DescribeObject(IInterface* object) {
    std::string text = Concat({ClassNameOf(object), " {"});
    for (uint64_t k = 0; k < CountOf(object); ++k) {
        IParameter* parameter = ParameterAt(object, k);
        if (IsTransient(parameter)) continue;
        text += Concat({" ", NameOf(parameter), ": ", Describe(ValueOf(parameter), true), ";"});
    }
    return text + " }";
}

// The current value at a path (see ParameterAtPath) as text.
inline std::string ValueAt(IInterface* object, std::string_view path) {
    IParameter* parameter = ParameterAtPath(object, path);
    return parameter != nullptr ? Describe(ValueOf(parameter)) : "<missing>";
}

inline void ChangeEveryValue(IInterface* object);

// A value of the parameter's type other than its current one. An object-valued parameter
// gets a new object of the first class made for the interface it demands, with every value
// changed (see ChangeEveryValue).
inline VariantHandle OtherValue(IParameter* parameter) {
    using namespace common;
    VariantHandle value = ValueOf(parameter);
    const auto bump = [](auto aggregate) {
        for (size_t i = 0; i < sizeof(aggregate) / sizeof(float); ++i)
            aggregate.data()[i] += 0.125f * static_cast<float>(i + 1);
        return aggregate;
    };
    switch (value.GetType()) {
        case TYPE_BOOL:
            value.SetBool(!value.GetBool());
            break;
        case TYPE_INT32:
            value.SetInt32(value.GetInt32() + 3);
            break;
        case TYPE_FLOAT:
            value.SetFloat(value.GetFloat() * 0.5f + 0.25f);
            break;
        case TYPE_STRING:
            value.SetString("changed.png");
            break;
        case TYPE_VEC2_FLOAT:
            value.SetVec2f(bump(value.GetVec2f()));
            break;
        case TYPE_VEC3_FLOAT:
            value.SetVec3f(bump(value.GetVec3f()));
            break;
        case TYPE_POINT2_FLOAT:
            value.SetPoint2f(bump(value.GetPoint2f()));
            break;
        case TYPE_POINT3_FLOAT:
            value.SetPoint3f(bump(value.GetPoint3f()));
            break;
        case TYPE_COLOR3_FLOAT:
            value.SetColor3f(bump(value.GetColor3f()));
            break;
        case TYPE_MATRIX4_FLOAT:
            value.SetMatrix4f(bump(value.GetMatrix4f()));
            break;
        case TYPE_INTERFACE: {
            const std::optional<Uuid> demanded = ValueSourceIdOf(parameter);
            EXPECT_TRUE(demanded.has_value()) << NameOf(parameter);
            const InterfaceRef<IInterface> replacement = demanded ? NewObject(*demanded) : nullptr;
            EXPECT_TRUE(replacement) << NameOf(parameter);
            if (replacement) ChangeEveryValue(replacement.Get());
            value.SetInterfacePointer(replacement.Get());
            break;
        }
        default:
            ADD_FAILURE() << "no other value of " << TypeText(value.GetType());
    }
    return value;
}

// Gives every stored parameter of the object, and of the objects it holds, a value other
// than its current one.
inline void ChangeEveryValue(IInterface* object) {
    for (uint64_t k = 0; k < CountOf(object); ++k) {
        IParameter* parameter = ParameterAt(object, k);
        if (!IsTransient(parameter)) SetValue(parameter, OtherValue(parameter));
    }
}

// --- documents --------------------------------------------------------------------------

// A version-1000 document whose root member "Value" holds the object as an interface value.
inline std::string WriteValue(IInterface* object) {
    using namespace common;
    InterfaceRef<IInterface> made(CreateCommonObject(cabi::v1_3s::IOutputArchiveFactory::InterfaceId));
    auto factory = InterfaceRef<cabi::v1_3s::IOutputArchiveFactory>::QueryFrom(made);
    InterfaceRef<IOutputArchive> archive;
    const std::string_view version = "1.3.2.160121", format = "VrelArchive";
    OV_CHECK_STATUS(factory->CreateArchive(1000, version.data(), version.size(), format.data(), format.size(),
                                           archive.Put()));
    VariantHandle value = VariantHandle::Create();
    value.SetInterfacePointer(object);
    OV_CHECK_STATUS(archive->AddVariant("Value", 5, value.Get()));
    OV_CHECK_STATUS(archive->Finalize());
    VariantHandle text = VariantHandle::Create();
    cabi::IVariant* destination = text.Get();
    OV_CHECK_STATUS(archive->WriteToString(nullptr, 0, &destination));
    return std::string(text.ViewString());
}

// The same document with another root "Version".
inline std::string WithVersion(std::string text, int version) {
    const std::string current = "\"Version\": 1000";
    const size_t at = text.find(current);
    EXPECT_NE(at, std::string::npos) << text;
    if (at != std::string::npos) text.replace(at, current.size(), "\"Version\": " + std::to_string(version));
    return text;
}

// An input archive over the text with the material model's object factory registered, as
// a material read registers it.
inline InterfaceRef<IInputArchive> OpenDocument(std::string_view text, uint32_t mode = 0) {
    using namespace common;
    InterfaceRef<IInterface> made(CreateCommonObject(cabi::v1_3s::IInputArchiveFactory::InterfaceId));
    auto factory = InterfaceRef<cabi::v1_3s::IInputArchiveFactory>::QueryFrom(made);
    InterfaceRef<IInputArchive> archive;
    OV_CHECK_STATUS(factory->CreateFromString(text.data(), text.size(), mode, archive.Put()));
    bool hasData = false;
    OV_CHECK_STATUS(archive->HasData(&hasData));
    if (!hasData) ThrowException(STATUS_ERROR, "document not accepted", __FILE__, __LINE__);
    InterfaceRef<cabi::v1_3s::IObjectFactory> objects(new vabi::impl_1_3s::detail::VrelObjectFactory());
    OV_CHECK_STATUS(archive->RegisterObjectFactory(objects.Get()));
    return archive;
}

// Lets `target` (a Variant or a serializable object) read itself from root member "Value";
// the reader must leave the archive at the root.
inline Status ReadInto(std::string_view text, IInterface* target, uint32_t mode = 0) {
    auto archive = OpenDocument(text, mode);
    const Status status = archive->GetVariant("Value", 5, target);
    bool isRoot = false;
    EXPECT_EQ(archive->End(&isRoot), common::STATUS_OK);
    EXPECT_TRUE(isRoot) << "the reader left a scope open";
    return status;
}

// The object that root member "Value", an interface value, re-creates.
inline InterfaceRef<IInterface> ReadValue(std::string_view text, Status* status = nullptr) {
    VariantHandle value = VariantHandle::Create();
    const Status read = ReadInto(text, value.Get());
    if (status != nullptr)
        *status = read;
    else
        EXPECT_EQ(read, common::STATUS_OK);
    return read == common::STATUS_OK ? value.GetInterfacePointer() : InterfaceRef<IInterface>();
}

// --- an owner ---------------------------------------------------------------------------

// Stands in for a material: parameters that take value sources of each kind, a change
// handler that records what it is told and commits at once or defers to Commit.
// Parameters: "Albedo" (colour, or a colour texture), "Emission" (an emission
// distribution), "Texture Space" (a global transform).
class TestOwner final
    : public common::v1_3s::ImplementWithMixins<
          TestOwner,
          common::detail::InterfaceList<IParameterCollection, cabi::v1_3s::IParameterChangeHandler>,
          cabi::impl_1_3s::ParameterCollectionImpl> {
public:
    static constexpr std::string_view ClassNameString = "ov::test::TestOwner";

    struct Change {
        IParameterCollection* collection;
        std::string parameter;
    };

    explicit TestOwner(bool deferred = false) : deferred(deferred) {
        using namespace common;
        VariantHandle v = VariantHandle::Create();
        v.SetColor3f(Color3f{{0.8f, 0.8f, 0.8f}});
        OV_CHECK_STATUS(
            AddParameter("Albedo", TYPE_COLOR3_FLOAT, vabi::IColorTexture2D::InterfaceId, v.Get(), this));
        v.SetInterfacePointer(nullptr);
        OV_CHECK_STATUS(
            AddParameter("Emission", TYPE_VOID, vabi::IEmissionDistribution::InterfaceId, v.Get(), this));
        OV_CHECK_STATUS(AddParameter("Texture Space", TYPE_VOID,
                                     vabi::IGlobalTextureSpaceTransform2D::InterfaceId, v.Get(), this));
    }

    Status OnParameterChanged(IParameterCollection* collection, IParameter* parameter,
                              bool* commitNow) noexcept override {
        if (parameter == nullptr || commitNow == nullptr) return common::STATUS_ERROR_INVALID_ARGUMENT;
        changes.push_back({collection, NameOf(parameter)});
        *commitNow = !deferred;
        return common::STATUS_OK;
    }

    Status OnParameterCommitted(IParameterCollection*, IParameter*) noexcept override {
        return common::STATUS_OK;
    }

    IParameter* Parameter(std::string_view name) {
        IParameter* parameter = nullptr;
        EXPECT_EQ(GetParameter(name.data(), name.size(), &parameter), common::STATUS_OK) << name;
        return parameter;
    }

    // Commits every parameter, as a material's Commit does.
    void Commit() {
        for (const auto& entry : GetParameterEntries())
            EXPECT_EQ(entry.extension->Commit(), common::STATUS_OK);
    }

    bool deferred;
    std::vector<Change> changes;
};

inline InterfaceRef<TestOwner> MakeOwner(bool deferred = false) {
    return InterfaceRef<TestOwner>(new TestOwner(deferred));
}

}  // namespace ov::vrel::testing
