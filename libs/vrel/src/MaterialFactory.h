#pragma once
// The one material factory of the process: materials, material archives, archive
// versions and the registry of named objects and values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "internal/ov/common/ImplementInterface.h"
#include "ov/common/api/IInterface.h"
#include "ov/vrel/api/abi/Interfaces.h"

namespace ov::vrel::abi::impl_1_3s {

class MaterialFactory final : public common::v1_3s::RefCountDisabledAllocatedOnStack<MaterialFactory, IMaterialFactory> {
public:
    static constexpr std::string_view ClassNameString = "ov::vrel::MaterialFactory";

    MaterialFactory() = default;

    Status CreateMaterial(const char* name, size_t nameLength, const char* type, size_t typeLength,
                          IMaterial** out) noexcept override;
    Status CreateDecalMaterial(const char* name, size_t nameLength, const char* type, size_t typeLength,
                               IMaterial** out) noexcept override;
    Status ReadMaterialFromFileArchive(const char* path, size_t pathLength, uint32_t compatibilityMode,
                                       IMaterial** out) noexcept override;
    Status ReadMaterialFromStringArchive(const char* text, size_t length, uint32_t compatibilityMode,
                                         IMaterial** out) noexcept override;
    Status GetArchiveVersion(uint8_t* major, uint8_t* minor) noexcept override;
    Status GetFileArchiveVersion(const char* path, size_t pathLength, uint8_t* major,
                                 uint8_t* minor) noexcept override;
    Status GetStringArchiveVersion(const char* text, size_t length, uint8_t* major,
                                   uint8_t* minor) noexcept override;
    Status WriteMaterialToFile(IMaterial* material, const char* path, size_t pathLength) noexcept override;
    Status WriteMaterialToString(IMaterial* material, IVariant* out) noexcept override;
    Status RegisterNamedObject(const char* name, size_t nameLength, IInterface* object,
                               uint64_t* id) noexcept override;
    Status UnregisterNamedObject(uint64_t id, uint32_t mode) noexcept override;
    Status GetNamedObject(uint64_t id, IInterface** out) noexcept override;
    Status RegisterNamedValue(uint64_t id, const char* name, size_t nameLength, void* value,
                              uint64_t* subId) noexcept override;
    Status ClearNamedValue(uint64_t id, uint64_t subId) noexcept override;
    Status GetNamedValue(uint64_t id, uint64_t subId, void** out) noexcept override;

    // The registry is freed when the process exits.
    ~MaterialFactory() override = default;

private:
    static constexpr size_t REGISTRY_BUCKETS = 8;

    // A raw value stored for clients: never read, copied or freed here.
    struct NamedValue {
        std::string name;
        void* value = nullptr;
    };

    struct NamedObjectEntry {
        std::string name;
        common::InterfaceRef<IInterface> object;  // null once released (unregistered in mode 1)
        std::unordered_map<std::string, uint64_t> valueIdsByName{REGISTRY_BUCKETS};
        uint64_t lastValueId = 0;
        std::unordered_map<uint64_t, NamedValue> values{REGISTRY_BUCKETS};
    };

    NamedValue* FindNamedValue(uint64_t id, uint64_t subId) noexcept;

    // Ids start at 1 and are never given out again.
    std::unordered_map<uint64_t, NamedObjectEntry> m_namedObjects{REGISTRY_BUCKETS};
    std::unordered_map<std::string, uint64_t> m_idsByName{REGISTRY_BUCKETS};
    uint64_t m_lastId = 0;
};

// The process-wide factory, made on first use (thread-safe) and destroyed at exit.
MaterialFactory& GetMaterialFactory();

}  // namespace ov::vrel::abi::impl_1_3s
