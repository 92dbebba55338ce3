#pragma once
// The parameter-collection mixin: an ordered set of parameters owned by the object,
// found by index or by exact name, declared one by one in the owner's constructor
// through AddParameter.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/ov/common/ImplementInterface.h"
#include "internal/ov/common/Parameter.h"
#include "ov/common/api/DataType.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/Uuid.h"
#include "ov/common/api/abi/IParameter.h"
#include "ov/common/api/abi/IParameterCollection.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/common/api/abi/IValueSource.h"
#include "ov/common/api/abi/IVariant.h"

namespace ov::common::abi::impl_1_3s {

// The collection's record of one parameter: three faces of the same uncounted object.
struct ParameterEntry {
    IParameter* parameter = nullptr;
    v1_3s::IParameterExt* extension = nullptr;
    v1_3s::ISerializable* serializable = nullptr;
};

namespace detail {

// Hashes names as bytes and lets the name index be searched with a string_view, so a
// lookup by name allocates nothing.
struct ParameterNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};

}  // namespace detail

// Mixin over Base (normally BaseImplementInterface) implementing IParameterCollection
// slots 8 to 15. The main interface of List must derive from IParameterCollection.
//
// A concrete class declares its parameters in its constructor, in index order, setting
// one reused Variant to each default in turn and turning a failing step into an
// Exception, so that no object with a partial parameter set is ever handed out:
//
//     VariantHandle variant = VariantHandle::Create();
//     variant.SetFloat(1.0f);
//     OV_CHECK_STATUS(this->AddParameter("Scale", TYPE_FLOAT, std::nullopt, ToABI(variant), this));
//     variant.SetInterfacePointer(nullptr);
//     OV_CHECK_STATUS(this->AddParameter("Image", TYPE_VOID, IImageBuffer::InterfaceId, ToABI(variant),
//                                        this, Transient::Yes));
//
// The parameters made before a failing step are destroyed with the partly built object.
template <class Class, class List, class Base>
class ParameterCollectionImpl : public Base {
public:
    // Tells ValueSourceImpl that this stack already holds a parameter collection.
    static constexpr bool HasParameterCollection = true;

    Status GetParameterCount(uint64_t* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = m_entries.size();
        return STATUS_OK;
    }

    Status Reserved9() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status Reserved10() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }

    Status GetParameter(uint64_t index, IParameter** out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = nullptr;
        if (index >= m_entries.size()) return STATUS_ERROR_NOT_FOUND;
        return HandOut(m_entries[index], out);
    }

    Status GetParameter(const char* name, uint64_t length, IParameter** out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = nullptr;
        if (name == nullptr || length == 0) return STATUS_ERROR_INVALID_ARGUMENT;
        const auto found = m_nameIndex.find(std::string_view(name, length));
        if (found == m_nameIndex.end() || found->second >= m_entries.size()) return STATUS_ERROR_NOT_FOUND;
        return HandOut(m_entries[found->second], out);
    }

    // True when any parameter answers IsModified true; a failing parameter counts as false.
    Status IsModified(bool* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = AnyParameter(&IParameter::IsModified);
        return STATUS_OK;
    }

    // True when any parameter answers HasChanges true; a failing parameter counts as false.
    Status HasChanges(bool* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = AnyParameter(&IParameter::HasChanges);
        return STATUS_OK;
    }

    Status Reserved15() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }

protected:
    ParameterCollectionImpl() = default;

    // The parameters go with the collection: the name index first, then every parameter
    // in index order, then the entries.
    ~ParameterCollectionImpl() {
        m_nameIndex.clear();
        for (const ParameterEntry& entry : m_entries) {
            if (entry.parameter != nullptr) entry.parameter->Destroy();
        }
        m_entries.clear();
    }

    // Declares the next parameter (index = current count). The default value is copied by
    // the parameter, so the caller may reuse one Variant for all its parameters.
    // 3: empty name, null default or a name already present; 1: the parameter could not
    // be made. A failure leaves the collection as it was.
    Status AddParameter(std::string_view name, DataType dataType, std::optional<Uuid> valueSourceId,
                        IVariant* defaultValue, v1_3s::IParameterChangeHandler* changeHandler,
                        Transient transient = Transient::No) noexcept {
        if (name.empty() || defaultValue == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&]() -> Status {
            if (m_nameIndex.contains(name)) return STATUS_ERROR_INVALID_ARGUMENT;
            std::string key(name);
            const uint64_t index = m_entries.size();
            // Room for the entry first (growing geometrically), so that nothing can fail after
            // the parameter exists except the insertion into the name index, undone below.
            if (m_entries.size() == m_entries.capacity()) m_entries.reserve(2 * m_entries.size() + 8);

            ParameterEntry entry;
            entry.parameter = CreateParameter(key, dataType, valueSourceId, CollectionFace(), index,
                                              defaultValue, changeHandler, transient);
            if (entry.parameter == nullptr) return STATUS_ERROR;
            entry.extension = QueryFace<v1_3s::IParameterExt>(entry.parameter);
            entry.serializable = QueryFace<v1_3s::ISerializable>(entry.parameter);
            if (entry.extension == nullptr || entry.serializable == nullptr) {
                entry.parameter->Destroy();
                return STATUS_ERROR;
            }
            try {
                m_nameIndex.emplace(std::move(key), index);
            } catch (...) {
                entry.parameter->Destroy();
                throw;
            }
            m_entries.push_back(entry);
            return STATUS_OK;
        });
    }

    // Every entry in index order (for the mixins stacked above: commits and archives).
    const std::vector<ParameterEntry>& GetParameterEntries() const noexcept { return m_entries; }

    ParameterEntry GetParameterEntry(std::string_view name) const;

private:
    // The owner's IParameterCollection face: the face each parameter knows as its collection.
    IParameterCollection* CollectionFace() noexcept {
        return static_cast<typename List::MainInterface*>(this);
    }

    // A face of an uncounted parameter; the query's reference needs no release.
    template <class Face>
    static Face* QueryFace(IParameter* parameter) noexcept {
        void* face = nullptr;
        if (parameter->QueryInterface(Face::InterfaceId, &face) != STATUS_OK) return nullptr;
        return static_cast<Face*>(face);
    }

    static Status HandOut(const ParameterEntry& entry, IParameter** out) noexcept {
        void* face = nullptr;
        const Status status = entry.parameter->QueryInterface(IParameter::InterfaceId, &face);
        *out = status == STATUS_OK ? static_cast<IParameter*>(face) : nullptr;
        return status;
    }

    bool AnyParameter(Status (IParameter::*query)(bool*) noexcept) const noexcept {
        for (const ParameterEntry& entry : m_entries) {
            bool answer = false;
            if ((entry.parameter->*query)(&answer) == STATUS_OK && answer) return true;
        }
        return false;
    }

    std::vector<ParameterEntry> m_entries;
    std::unordered_map<std::string, uint64_t, detail::ParameterNameHash, std::equal_to<>> m_nameIndex;
};

// The named parameter's entry; an unknown name throws status 3 "STATUS_ERROR_INVALID_ARGUMENT".
template <class Class, class List, class Base>
ParameterEntry ParameterCollectionImpl<Class, List, Base>::GetParameterEntry(std::string_view name) const {
    const auto found = m_nameIndex.find(name);
    if (found == m_nameIndex.end())
        ThrowException(STATUS_ERROR_INVALID_ARGUMENT, "STATUS_ERROR_INVALID_ARGUMENT", __FILE__, __LINE__);
    if (found->second >= m_entries.size())
        ThrowException(STATUS_ERROR_INVALID_ARGUMENT, "STATUS_ERROR_INVALID_ARGUMENT", __FILE__, __LINE__);
    return m_entries[found->second];
}

}  // namespace ov::common::abi::impl_1_3s
