#pragma once
// The serialization mixin of the value sources: writes every non-transient parameter into
// one "Parameters" object and reads it back with a reader chosen by the archive's version,
// so that a class can read older documents its own way and newer ones by the archive's
// compatibility mode.
#include <cstdint>
#include <string_view>

#include "internal/ov/common/IInputArchive.h"
#include "internal/ov/common/IOutputArchive.h"
#include "internal/ov/common/ImplementInterface.h"
#include "internal/ov/common/ParameterCollection.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/abi/IArchive.h"
#include "ov/common/api/abi/ISerializable.h"

namespace ov::vrel::abi::impl_1_3s {

// The archive version this library writes (major x 1000 + minor).
inline constexpr int32_t CURRENT_ARCHIVE_VERSION = 1000;

// Mixin over ValueSourceImpl implementing ISerializable; List names ISerializable among its
// faces. Its five hooks are its first virtual functions, so they follow the class's
// destructor in the main face (after the entries that the inner mixins' overriders of the
// other faces take there); a class overrides them to read other versions its own way. A
// failing archive call inside a hook throws Exception, which Deserialize answers with 1.
template <class Class, class List, class Base>
class ValueSourceSerializationImpl : public Base {
protected:
    ValueSourceSerializationImpl() = default;

    static constexpr std::string_view PARAMETERS_KEY = "Parameters";

    // The archive's version is above the current one (compared unsigned).
    virtual bool IsNewerVersion(common::InputArchiveHandle& archive) {
        return static_cast<uint32_t>(archive.GetVersion()) > static_cast<uint32_t>(CURRENT_ARCHIVE_VERSION);
    }

    virtual bool IsCurrentVersion(common::InputArchiveHandle& archive) {
        return archive.GetVersion() == CURRENT_ARCHIVE_VERSION;
    }

    // Lenient: a parameter that fails to read keeps its value; Strict: the first failure
    // ends the read; any other mode refuses newer documents before reading anything.
    virtual common::Status ReadNewerVersion(common::InputArchiveHandle& archive) {
        using common::abi::v1_3s::ArchiveCompatibility;
        const ArchiveCompatibility mode = archive.GetCompatibilityMode();
        if (mode != ArchiveCompatibility::Lenient && mode != ArchiveCompatibility::Strict)
            return common::STATUS_ERROR;
        return ReadParameters(archive, mode == ArchiveCompatibility::Strict);
    }

    // Every non-transient parameter from its member of "Parameters"; the first failure
    // ends the read with its status.
    virtual common::Status ReadCurrentVersion(common::InputArchiveHandle& archive) {
        return ReadParameters(archive, true);
    }

    virtual common::Status ReadOlderVersion(common::InputArchiveHandle& archive) {
        return ReadCurrentVersion(archive);
    }

public:
    // Writes "Parameters": {name: record, ...} into the caller's object scope, transient
    // parameters left out. Every parameter is written; the first failing one's status is
    // the answer, so a document that cannot be read back is never reported as saved.
    common::Status Serialize(common::abi::v1_3s::IOutputArchive* archive) noexcept override {
        using namespace common;
        if (archive == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&]() -> Status {
            OutputArchiveHandle handle(archive, Borrow);
            handle.BeginObjectScope(PARAMETERS_KEY);
            OutputArchiveScopeGuard scope(handle);
            Status result = STATUS_OK;
            for (const Entry& entry : this->GetParameterEntries()) {
                Status status = STATUS_ERROR_INVALID_OPERATION;
                if (entry.serializable != nullptr) {
                    if (IsTransientEntry(entry)) continue;
                    status = entry.serializable->Serialize(archive);
                }
                if (result == STATUS_OK) result = status;
            }
            return result;
        });
    }

    common::Status Deserialize(common::abi::v1_3s::IInputArchive* archive) noexcept override {
        using namespace common;
        if (archive == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&]() -> Status {
            InputArchiveHandle handle(archive, Borrow);
            if (!handle.IsCurrentObject()) return STATUS_ERROR;
            if (IsNewerVersion(handle)) return ReadNewerVersion(handle);
            if (IsCurrentVersion(handle)) return ReadCurrentVersion(handle);
            return ReadOlderVersion(handle);
        });
    }

    // Value sources are always written.
    common::Status IsTransient(bool* out) noexcept override {
        if (out == nullptr) return common::STATUS_ERROR_INVALID_ARGUMENT;
        *out = false;
        return common::STATUS_OK;
    }

private:
    using Entry = common::abi::impl_1_3s::ParameterEntry;

    // A parameter whose IsTransient fails counts as written.
    static bool IsTransientEntry(const Entry& entry) noexcept {
        bool transient = false;
        return entry.serializable->IsTransient(&transient) == common::STATUS_OK && transient;
    }

    bool HasParametersToRead() const noexcept {
        for (const Entry& entry : this->GetParameterEntries()) {
            if (entry.serializable == nullptr || !IsTransientEntry(entry)) return true;
        }
        return false;
    }

    // Members of "Parameters" that name no parameter are ignored. Scopes are entered only
    // through the archive, so its nesting limit bounds the readers' recursion.
    common::Status ReadParameters(common::InputArchiveHandle& archive, bool stopAtFailure) {
        using namespace common;
        common::abi::v1_3s::IInputArchive* raw = archive.Get();
        if (raw->Begin(PARAMETERS_KEY.data(), PARAMETERS_KEY.size()) != STATUS_OK) {
            // A writer with nothing to write leaves "Parameters" null (an object scope
            // without members); for a class with nothing to read that is the empty object.
            const bool isNull = raw->IsNull(PARAMETERS_KEY.data(), PARAMETERS_KEY.size()) == STATUS_OK;
            return isNull && !HasParametersToRead() ? STATUS_OK : STATUS_ERROR;
        }
        InputArchiveScopeGuard scope(archive);
        if (!archive.IsCurrentObject()) return STATUS_ERROR;
        for (const Entry& entry : this->GetParameterEntries()) {
            Status status = STATUS_ERROR_INVALID_OPERATION;
            if (entry.serializable != nullptr) {
                if (IsTransientEntry(entry)) continue;
                status = entry.serializable->Deserialize(raw);
            }
            if (status != STATUS_OK && stopAtFailure) return status;
        }
        return STATUS_OK;
    }
};

}  // namespace ov::vrel::abi::impl_1_3s
