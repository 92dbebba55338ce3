/*
 * Creates materials, reads and writes them as archives, reports archive versions, and keeps a
 * registry of named objects with named values attached. Reading opens a file or a string through
 * one shared path that differs only in the member function passed in, then hands the archive to
 * the reader of material archives. The registry maps names to ids and ids to entries, and each
 * entry holds its object, its own value names and its value counter. Both name maps must stay in
 * step with the entries, so registration undoes its first insertion when the second one throws.
 */
#include "MaterialFactory.h"

#include <new>
#include <utility>

#include "Material.h"
#include "MaterialArchive.h"
#include "internal/ov/common/ImplementInterface.h"
#include "ov/common/api/CommonObjects.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/Variant.h"
#include "ov/vrel/api/MaterialView.h"

namespace ov::vrel::abi::impl_1_3s {

using namespace common;
using common::abi::v1_3s::ArchiveCompatibility;
using common::abi::v1_3s::IInputArchiveFactory;

namespace {

// CreateFromFile or CreateFromString: both open a source given as pointer and length.
using OpenArchive = Status (IInputArchiveFactory::*)(const char*, size_t, uint32_t, IInputArchive**) noexcept;

// The input archive over the source; null when there is no archive factory or the opening fails.
InterfaceRef<IInputArchive> OpenInputArchive(OpenArchive open, const char* source, size_t length,
                                             uint32_t compatibilityMode) {
    // The archive factory is needed only for the opening call. Both of its references end on
    // return, while the archive leaves with a reference of its own.
    const InterfaceRef<IInterface> object(CreateCommonObject(IInputArchiveFactory::InterfaceId));
    const auto factory = InterfaceRef<IInputArchiveFactory>::QueryFrom(object);
    if (!factory) return {};
    InterfaceRef<IInputArchive> archive;
    if ((factory.Get()->*open)(source, length, compatibilityMode, archive.Put()) != STATUS_OK) return {};
    return archive;
}

// Only a material read without failure is handed out.
Status ReadMaterial(OpenArchive open, const char* source, size_t length, uint32_t compatibilityMode,
                    IMaterial** out) noexcept {
    // The result is nulled before the other arguments are checked, so every refusal after this
    // line leaves null in it.
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    if (source == nullptr || length == 0 || compatibilityMode > ToUnderlying(ArchiveCompatibility::NoNewerVersions))
        return STATUS_ERROR_INVALID_ARGUMENT;
    return GuardedCall([&]() -> Status {
        const auto archive = OpenInputArchive(open, source, length, compatibilityMode);
        if (!archive) return STATUS_ERROR;
        // Holds the material while it is read, because the reader delivers one even when it fails.
        // Detach passes that single reference to the caller on success, otherwise it is dropped
        // here.
        InterfaceRef<IMaterial> material;
        const Status status = ReadMaterialFromArchive(archive.Get(), compatibilityMode, material.Put());
        if (status == STATUS_OK) *out = material.Detach();
        return status;
    });
}

// The version of the source read in mode 0: a legacy version v gives (0, (v mod 1000) / 10).
Status ReadArchiveVersion(OpenArchive open, const char* source, size_t length, uint8_t* major,
                          uint8_t* minor) noexcept {
    // The two outputs are written only once a version was read, so a failure leaves the caller's
    // values as they were.
    if (source == nullptr || length == 0 || major == nullptr || minor == nullptr)
        return STATUS_ERROR_INVALID_ARGUMENT;
    return GuardedCall([&]() -> Status {
        // Only the version is wanted, so the source is opened in the lenient mode whatever mode a
        // later read will use.
        const auto archive = OpenInputArchive(open, source, length, ToUnderlying(ArchiveCompatibility::Lenient));
        if (!archive) return STATUS_ERROR;
        bool hasData = false;
        if (archive->HasData(&hasData) != STATUS_OK || !hasData) return STATUS_ERROR;
        int32_t stored = 0;
        if (archive->GetVersion(&stored) != STATUS_OK) return STATUS_ERROR;
        const uint32_t version = static_cast<uint32_t>(stored);
        // From 1000 upwards the thousands are the major: 1005 gives (1, 5). Below that, 310 gives
        // (0, 31), and the result is at most 99, so it fits a byte. A version that cannot be
        // decoded, such as 1100, answers (0, 0) with STATUS_OK.
        if (version / 1000 != 0) {
            const ArchiveVersion decoded = DecodeArchiveVersion(version);
            *major = decoded.major;
            *minor = decoded.minor;
        } else {
            *major = 0;
            *minor = static_cast<uint8_t>((version % 1000) / 10);
        }
        return STATUS_OK;
    });
}

// The tests run in this order so that the first character is read only from a non-null, non-empty
// text. Only that character is checked: later zero characters count as part of the name, since
// keys are built from pointer and length.
bool IsNamePresent(const char* name, size_t length) noexcept {
    return name != nullptr && length != 0 && name[0] != '\0';
}

}  // namespace

// Built on the first call and kept until the program ends. Materials store this pointer without
// counting it, so the factory has to outlive them.
MaterialFactory& GetMaterialFactory() {
    static MaterialFactory factory;
    return factory;
}

// --- materials --------------------------------------------------------------------------

Status MaterialFactory::CreateMaterial(const char* name, size_t nameLength, const char* /*type*/,
                                       size_t /*typeLength*/, IMaterial** out) noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    // The nothrow form covers only the allocation. The constructor can still throw while building
    // its parameters; the language then frees the memory and the result stays null. A non-null
    // name of length 0 takes the named constructor with an empty text.
    return GuardedCall([&]() -> Status {
        // One material type: the type text is not used.
        Material* material = name != nullptr ? new (std::nothrow) Material(std::string_view(name, nameLength), this)
                                             : new (std::nothrow) Material(this);
        if (material == nullptr) return STATUS_ERROR;
        *out = material;
        return STATUS_OK;
    });
}

Status MaterialFactory::CreateDecalMaterial(const char* name, size_t nameLength, const char* type,
                                            size_t typeLength, IMaterial** out) noexcept {
    const Status status = CreateMaterial(name, nameLength, type, typeLength, out);
    // The status is tested first because a null out has already been refused by CreateMaterial and
    // must not be dereferenced.
    if (status != STATUS_OK || *out == nullptr) return status;
    try {
        // An ordinary change (committed, with a new uuid in immediate mode), then the decal ID.
        MaterialView view(*out, Borrow);
        VariantHandle value = VariantHandle::Create();
        value.SetBool(true);
        view.ApplyAsDecal().SetValue(value);
        // Has to follow SetValue, since the commit of that change would replace the uuid set here.
        // The cast holds because CreateMaterial builds nothing but Material.
        static_cast<Material*>(*out)->SetMaterialID(Material::DecalMaterialID);
        return status;
    } catch (...) {
        // A decal material that could not be completed is released and not handed out, so the
        // caller sees null together with the error.
        std::exchange(*out, nullptr)->Release();
        return STATUS_ERROR;
    }
}

Status MaterialFactory::ReadMaterialFromFileArchive(const char* path, size_t pathLength, uint32_t compatibilityMode,
                                                    IMaterial** out) noexcept {
    return ReadMaterial(&IInputArchiveFactory::CreateFromFile, path, pathLength, compatibilityMode, out);
}

Status MaterialFactory::ReadMaterialFromStringArchive(const char* text, size_t length, uint32_t compatibilityMode,
                                                      IMaterial** out) noexcept {
    return ReadMaterial(&IInputArchiveFactory::CreateFromString, text, length, compatibilityMode, out);
}

// --- archive versions -------------------------------------------------------------------

Status MaterialFactory::GetArchiveVersion(uint8_t* major, uint8_t* minor) noexcept {
    if (major == nullptr || minor == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    const ArchiveVersion current = DecodeArchiveVersion(static_cast<uint32_t>(CURRENT_ARCHIVE_VERSION));
    *major = current.major;
    *minor = current.minor;
    return STATUS_OK;
}

Status MaterialFactory::GetFileArchiveVersion(const char* path, size_t pathLength, uint8_t* major,
                                              uint8_t* minor) noexcept {
    return ReadArchiveVersion(&IInputArchiveFactory::CreateFromFile, path, pathLength, major, minor);
}

Status MaterialFactory::GetStringArchiveVersion(const char* text, size_t length, uint8_t* major,
                                                uint8_t* minor) noexcept {
    return ReadArchiveVersion(&IInputArchiveFactory::CreateFromString, text, length, major, minor);
}

// --- writing ----------------------------------------------------------------------------

Status MaterialFactory::WriteMaterialToFile(IMaterial* material, const char* path, size_t pathLength) noexcept {
    if (material == nullptr || path == nullptr || pathLength == 0) return STATUS_ERROR_INVALID_ARGUMENT;
    // Owns the archive from here on, also when writing the material into it failed. The file is
    // touched only after the whole material was serialized with success.
    InterfaceRef<IOutputArchive> archive;
    const Status status = BuildMaterialArchive(material, archive.Put());
    if (status != STATUS_OK) return status;
    return archive->WriteToFile(path, pathLength);
}

// Works like WriteMaterialToFile up to the last step: the variant is not passed on until the
// archive is complete.
Status MaterialFactory::WriteMaterialToString(IMaterial* material, IVariant* out) noexcept {
    if (material == nullptr || out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    InterfaceRef<IOutputArchive> archive;
    const Status status = BuildMaterialArchive(material, archive.Put());
    if (status != STATUS_OK) return status;
    return archive->WriteToString(nullptr, 0, &out);
}

// --- named objects and values -----------------------------------------------------------

Status MaterialFactory::RegisterNamedObject(const char* name, size_t nameLength, IInterface* object,
                                            uint64_t* id) noexcept {
    if (!IsNamePresent(name, nameLength) || id == nullptr || object == nullptr)
        return STATUS_ERROR_INVALID_ARGUMENT;
    *id = 0;
    try {
        std::string key(name, nameLength);
        const auto known = m_idsByName.find(key);
        const bool newName = known == m_idsByName.end();
        // A known name keeps its id, so registering it again replaces the object under the same id
        // and leaves the entry's named values in place. With m_lastId at 4, a new name gets 5.
        const uint64_t objectId = newName ? m_lastId + 1 : known->second;
        const auto entry = m_namedObjects.find(objectId);
        if (entry != m_namedObjects.end()) {
            // The new object gains its reference before the old one loses its own.
            entry->second.object = InterfaceRef<IInterface>(object, Borrow);
        } else {
            NamedObjectEntry fresh;
            fresh.name = key;
            fresh.object = InterfaceRef<IInterface>(object, Borrow);
            if (newName) m_idsByName.emplace(key, objectId);
            try {
                m_namedObjects.emplace(objectId, std::move(fresh));
            } catch (...) {
                // Without this the name would lead to an id that has no entry.
                if (newName) m_idsByName.erase(key);
                throw;
            }
        }
        // The counter moves only after both maps were changed, so a failed registration uses up no
        // id.
        if (newName) m_lastId = objectId;
        *id = objectId;
        return STATUS_OK;
    } catch (...) {
        *id = 0;
        return STATUS_ERROR;
    }
}

// Mode 1 empties the entry but keeps its name, id and values, so registering the name again gives
// the old id. Mode 0 removes everything, and the same name then gets a new id from the counter.
// Any other mode is refused with the entry unchanged.
Status MaterialFactory::UnregisterNamedObject(uint64_t id, uint32_t mode) noexcept {
    return GuardedCall([&]() -> Status {
        const auto entry = m_namedObjects.find(id);
        if (entry == m_namedObjects.end()) return STATUS_ERROR_INVALID_ARGUMENT;
        // The object is released only once the registry is consistent again, so that its
        // destruction may call back into the registry.
        InterfaceRef<IInterface> released;
        switch (mode) {
            case 1:
                released = std::move(entry->second.object);
                break;
            case 0:
                released = std::move(entry->second.object);
                // The name is read from the entry, so this must happen before the entry itself is
                // erased.
                m_idsByName.erase(entry->second.name);
                m_namedObjects.erase(entry);
                break;
            default:
                return STATUS_ERROR_INVALID_ARGUMENT;
        }
        return STATUS_OK;
    });
}

Status MaterialFactory::GetNamedObject(uint64_t id, IInterface** out) noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    const auto entry = m_namedObjects.find(id);
    if (entry == m_namedObjects.end()) return STATUS_ERROR_INVALID_ARGUMENT;
    *out = entry->second.object.Get();
    // The caller receives a reference of its own. An entry emptied by mode 1 of
    // UnregisterNamedObject still counts as found and answers STATUS_OK with null.
    if (*out != nullptr) (*out)->AddRef();
    return STATUS_OK;
}

// Attaches a raw pointer to a registered object under a name. The pointer is stored as given, null
// included, and is not freed here when it is replaced, cleared or dropped with its object.
Status MaterialFactory::RegisterNamedValue(uint64_t id, const char* name, size_t nameLength, void* value,
                                           uint64_t* subId) noexcept {
    if (!IsNamePresent(name, nameLength) || subId == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    const auto found = m_namedObjects.find(id);
    if (found == m_namedObjects.end()) return STATUS_ERROR_INVALID_ARGUMENT;
    *subId = 0;
    try {
        NamedObjectEntry& entry = found->second;
        std::string key(name, nameLength);
        const auto known = entry.valueIdsByName.find(key);
        const bool newName = known == entry.valueIdsByName.end();
        // Value ids are counted per object, so the same number can occur under two objects and
        // only the pair of id and sub-id names a value. A known name keeps its number and has its
        // pointer overwritten.
        const uint64_t valueId = newName ? entry.lastValueId + 1 : known->second;
        if (newName) entry.valueIdsByName.emplace(key, valueId);
        try {
            entry.values.insert_or_assign(valueId, NamedValue{key, value});
        } catch (...) {
            // Takes the name back so that it does not point to a value that was not stored. The
            // counter has not moved yet, so the number remains available.
            if (newName) entry.valueIdsByName.erase(key);
            throw;
        }
        if (newName) entry.lastValueId = valueId;
        *subId = valueId;
        return STATUS_OK;
    } catch (...) {
        *subId = 0;
        return STATUS_ERROR;
    }
}

Status MaterialFactory::ClearNamedValue(uint64_t id, uint64_t subId) noexcept {
    NamedValue* named = FindNamedValue(id, subId);
    if (named == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    // Only the pointer is cleared. Name and sub-id remain, so GetNamedValue then succeeds with
    // null, and registering the name again reuses the sub-id.
    named->value = nullptr;
    return STATUS_OK;
}

Status MaterialFactory::GetNamedValue(uint64_t id, uint64_t subId, void** out) noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    const NamedValue* named = FindNamedValue(id, subId);
    if (named == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *out = named->value;
    return STATUS_OK;
}

// Gives null when either the object or the value is unknown, which both callers report as an
// invalid argument. The result points into the entry's map, so it must not be kept beyond the
// removal of that entry.
MaterialFactory::NamedValue* MaterialFactory::FindNamedValue(uint64_t id, uint64_t subId) noexcept {
    const auto entry = m_namedObjects.find(id);
    if (entry == m_namedObjects.end()) return nullptr;
    const auto value = entry->second.values.find(subId);
    return value != entry->second.values.end() ? &value->second : nullptr;
}

}  // namespace ov::vrel::abi::impl_1_3s
