#pragma once
// Small library-style classes for testing parameters, parameter collections and value
// sources together: a value source with two parameters ("Gain", a float, and "Source",
// which takes another test value source), and a root collection standing in for a
// material, whose change handler commits at once or defers to its Commit.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ov/common/ImplementInterface.h"
#include "internal/ov/common/ParameterCollection.h"
#include "internal/ov/common/ValueSource.h"
#include "ov/common/api/CommonObjects.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/abi/IArchive.h"
#include "ov/common/api/abi/IParameter.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/common/api/abi/IValueSource.h"
#include "ov/common/api/abi/IVariant.h"

namespace ov::common::testing {

namespace impl = ov::common::abi::impl_1_3s;
using abi::IInterface;
using abi::IParameter;
using abi::IParameterCollection;
using abi::IVariant;
using abi::Transient;
using abi::v1_3s::IInputArchive;
using abi::v1_3s::IOutputArchive;
using abi::v1_3s::IParameterChangeHandler;
using abi::v1_3s::IParameterExt;
using abi::v1_3s::ISerializable;
using abi::v1_3s::IValueSourceConnection;

// The main interface of the test value source.
class ITestSource : public abi::DeclareInterface<0x0badc0de, 0x0001, 0x5000, 0x80, 0x00, 0x0000, 0x00000001,
                                                 abi::IValueSource> {
protected:
    ~ITestSource() = default;
};

// An interface nothing implements.
class IUnrelated
    : public abi::DeclareInterface<0x0badc0de, 0x0002, 0x5000, 0x80, 0x00, 0x0000, 0x00000002, IInterface> {
protected:
    ~IUnrelated() = default;
};

inline InterfaceRef<IVariant> NewVariant() {
    InterfaceRef<IInterface> object(CreateCommonObject(IVariant::InterfaceId));
    return InterfaceRef<IVariant>::QueryFrom(object.Get());
}

inline InterfaceRef<IVariant> FloatVariant(float value) {
    auto variant = NewVariant();
    EXPECT_EQ(variant->SetFloat(value), STATUS_OK);
    return variant;
}

inline InterfaceRef<IVariant> InterfaceVariant(IInterface* object) {
    auto variant = NewVariant();
    EXPECT_EQ(variant->SetInterfacePointer(object), STATUS_OK);
    return variant;
}

inline DataType TypeOf(IVariant* variant) {
    DataType type = TYPE_VOID;
    EXPECT_EQ(variant->GetType(&type), STATUS_OK);
    return type;
}

inline float FloatOf(IVariant* variant) {
    float value = -1.0f;
    EXPECT_EQ(variant->GetFloat(&value), STATUS_OK);
    return value;
}

// The object held by an interface value, with the reference GetInterfacePointer added
// given back (the variant keeps its own).
inline IInterface* ObjectOf(IVariant* variant) {
    IInterface* object = nullptr;
    EXPECT_EQ(variant->GetInterfacePointer(&object), STATUS_OK);
    if (object != nullptr) object->Release();
    return object;
}

// A copy of one of the parameter's three values.
inline InterfaceRef<IVariant> ValueOf(IParameter* parameter, int32_t selector = IParameter::CURRENT_VALUE) {
    auto value = NewVariant();
    Status status = STATUS_ERROR;
    switch (selector) {
        case IParameter::CURRENT_VALUE:
            status = parameter->GetValue(value.Get());
            break;
        case IParameter::COMMITTED_VALUE:
            status = parameter->GetCommittedValue(value.Get());
            break;
        default:
            status = parameter->GetDefaultValue(value.Get());
            break;
    }
    EXPECT_EQ(status, STATUS_OK);
    return value;
}

inline IParameter* ParameterOf(IParameterCollection* collection, std::string_view name) {
    IParameter* parameter = nullptr;
    EXPECT_EQ(collection->GetParameter(name.data(), name.size(), &parameter), STATUS_OK) << name;
    return parameter;
}

inline bool IsModified(IParameter* parameter) {
    bool modified = false;
    EXPECT_EQ(parameter->IsModified(&modified), STATUS_OK);
    return modified;
}

template <class Object>
bool HasChanges(Object* object) {
    bool changes = false;
    EXPECT_EQ(object->HasChanges(&changes), STATUS_OK);
    return changes;
}

inline IParameter* OwnerOf(abi::IValueSource* source) {
    IParameter* owner = reinterpret_cast<IParameter*>(0x1);
    EXPECT_EQ(source->GetOwner(&owner), STATUS_OK);
    return owner;
}

// Writes every non-transient parameter into the current object scope; reads them back
// in index order, stopping at the first failure.
template <class Entries, class Step>
Status ForEachStoredParameter(const Entries& entries, Step step) {
    for (const impl::ParameterEntry& entry : entries) {
        bool transient = false;
        if (entry.serializable->IsTransient(&transient) == STATUS_OK && transient) continue;
        const Status status = step(entry.serializable);
        if (status != STATUS_OK) return status;
    }
    return STATUS_OK;
}

template <class Entries>
Status WriteParameters(const Entries& entries, IOutputArchive* archive) {
    return ForEachStoredParameter(entries, [&](auto* parameter) { return parameter->Serialize(archive); });
}

template <class Entries>
Status ReadParameters(const Entries& entries, IInputArchive* archive) {
    return ForEachStoredParameter(entries, [&](auto* parameter) { return parameter->Deserialize(archive); });
}

// Parameters of the test value source, in index order: "Gain" (TYPE_FLOAT, default 0.5),
// "Source" (takes an ITestSource, default null) and, with `withTransient`, "Scratch"
// (TYPE_FLOAT, transient, default 7).
class TestSource final : public v1_3s::ImplementWithMixins<
                             TestSource,
                             common::detail::InterfaceList<ITestSource, ISerializable, IValueSourceConnection,
                                                           IParameterChangeHandler>,
                             impl::ParameterCollectionImpl, impl::ValueSourceImpl> {
public:
    static constexpr std::string_view ClassNameString = "ov::testing::TestSource";

    // Live objects of this class, for leak and lifetime checks.
    static inline int live = 0;
    static inline std::vector<std::string> destroyedTags;

    explicit TestSource(std::string tag = {}, bool withTransient = false, int failAfter = -1)
        : m_tag(std::move(tag)) {
        ++live;
        try {
            auto variant = FloatVariant(0.5f);
            OV_CHECK_STATUS(this->AddParameter("Gain", TYPE_FLOAT, std::nullopt, variant.Get(), this));
            if (failAfter == 1) ThrowException(STATUS_ERROR, "failing on purpose", __FILE__, __LINE__);
            OV_CHECK_STATUS(variant->SetInterfacePointer(nullptr));
            OV_CHECK_STATUS(
                this->AddParameter("Source", TYPE_VOID, ITestSource::InterfaceId, variant.Get(), this));
            if (withTransient) {
                OV_CHECK_STATUS(variant->SetFloat(7.0f));
                OV_CHECK_STATUS(this->AddParameter("Scratch", TYPE_FLOAT, std::nullopt, variant.Get(), this,
                                                   Transient::Yes));
            }
            if (failAfter == 2) ThrowException(STATUS_ERROR, "failing on purpose", __FILE__, __LINE__);
        } catch (...) {
            --live;
            throw;
        }
    }

    ~TestSource() override {
        --live;
        if (!m_tag.empty()) destroyedTags.push_back(m_tag);
    }

    IParameter* Gain() { return ParameterOf(this, "Gain"); }
    IParameter* Source() { return ParameterOf(this, "Source"); }

    // Writes its parameters straight into the record's object; reads them back.
    Status Serialize(IOutputArchive* archive) noexcept override {
        if (archive == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&] { return WriteParameters(this->GetParameterEntries(), archive); });
    }
    Status Deserialize(IInputArchive* archive) noexcept override {
        if (archive == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&] { return ReadParameters(this->GetParameterEntries(), archive); });
    }
    Status IsTransient(bool* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = false;
        return STATUS_OK;
    }

    // The class's own AddParameter, for tests of its argument checks.
    using ParameterCollectionImpl::AddParameter;
    using ParameterCollectionImpl::GetParameterEntry;

private:
    std::string m_tag;
};

// A new test value source with count 1, held by the caller.
inline InterfaceRef<TestSource> MakeSource(std::string tag = {}, bool withTransient = false) {
    return InterfaceRef<TestSource>(new TestSource(std::move(tag), withTransient));
}

enum class CommitMode { Immediate, Deferred };

// Stand-in for a material: a collection whose own change handler answers commit-now by
// its mode and whose Commit commits every parameter. Parameters in index order: "Value"
// (TYPE_FLOAT, default 1) and "Source" (takes an ITestSource, default null).
class TestRoot final
    : public v1_3s::ImplementWithMixins<
          TestRoot,
          common::detail::InterfaceList<IParameterCollection, ISerializable, IParameterChangeHandler>,
          impl::ParameterCollectionImpl> {
public:
    static constexpr std::string_view ClassNameString = "ov::testing::TestRoot";

    explicit TestRoot(CommitMode mode = CommitMode::Immediate) : mode(mode) {
        auto variant = FloatVariant(1.0f);
        OV_CHECK_STATUS(this->AddParameter("Value", TYPE_FLOAT, std::nullopt, variant.Get(), this));
        OV_CHECK_STATUS(variant->SetInterfacePointer(nullptr));
        OV_CHECK_STATUS(
            this->AddParameter("Source", TYPE_VOID, ITestSource::InterfaceId, variant.Get(), this));
    }

    IParameter* Value() { return ParameterOf(this, "Value"); }
    IParameter* Source() { return ParameterOf(this, "Source"); }

    void Commit() {
        for (const impl::ParameterEntry& entry : this->GetParameterEntries()) entry.extension->Commit();
    }

    Status OnParameterChanged(IParameterCollection* collection, IParameter* parameter,
                              bool* commitNow) noexcept override {
        if (collection == nullptr || parameter == nullptr || commitNow == nullptr)
            return STATUS_ERROR_INVALID_ARGUMENT;
        ++changes;
        lastChangedCollection = collection;
        lastChangedParameter = parameter;
        if (changeStatus != STATUS_OK) return changeStatus;
        *commitNow = mode == CommitMode::Immediate;
        return STATUS_OK;
    }

    Status OnParameterCommitted(IParameterCollection* /*collection*/,
                                IParameter* /*parameter*/) noexcept override {
        ++commits;
        return STATUS_OK;
    }

    Status Serialize(IOutputArchive* archive) noexcept override {
        if (archive == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&] { return WriteParameters(this->GetParameterEntries(), archive); });
    }
    Status Deserialize(IInputArchive* archive) noexcept override {
        if (archive == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&] { return ReadParameters(this->GetParameterEntries(), archive); });
    }
    Status IsTransient(bool* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = false;
        return STATUS_OK;
    }

    CommitMode mode;
    Status changeStatus = STATUS_OK;  // what OnParameterChanged answers
    int changes = 0;
    int commits = 0;
    IParameterCollection* lastChangedCollection = nullptr;
    IParameter* lastChangedParameter = nullptr;
};

inline InterfaceRef<TestRoot> MakeRoot(CommitMode mode = CommitMode::Immediate) {
    return InterfaceRef<TestRoot>(new TestRoot(mode));
}

}  // namespace ov::common::testing
