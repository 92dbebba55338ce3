#pragma once
// The repository: the host's way into the material library. It knows the style-palette
// root folder, lists the material files found there, loads, creates, finds and saves
// materials, maps style names, and doubles as the class factory of the server.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ComObject.h"
#include "Settings.h"
#include "ov/vrel/api/MaterialFactoryHandle.h"
#include "tovanel/VrelInterfaces.h"

namespace tovanel {

// Bit of the ScanMaterials argument: load every entry found.
inline constexpr uint32_t kScanLoadMaterials = 0x1;

class VrelRepository final : public IVrelRepository, public platform::IClassFactory, public VrelEXIT {
public:
    // Obtains the material factory; throws when it cannot be had. The count starts at 0:
    // the creator adds the first reference.
    VrelRepository();

    // A new repository with one reference, or null when it cannot be made.
    static VrelRepository* New() noexcept;

    // IUnknown, for both faces.
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override;
    ULONG AddRef() noexcept override;
    ULONG Release() noexcept override;

    // IVrelRepository.
    HRESULT ScanMaterials(const char16_t* folder, std::vector<MaterialListEntry>& list,
                          uint32_t flags) noexcept override;
    HRESULT DumpMaterials(const char16_t* path) noexcept override;
    HRESULT ClearMaterials() noexcept override;
    HRESULT LoadMaterialEntry(MaterialListEntry& entry) noexcept override;
    HRESULT LoadMaterialEntries(std::vector<MaterialListEntry>& entries) noexcept override;
    HRESULT CreateMaterialWithType(const char16_t* name, const char16_t* type,
                                   IVrelMaterial** out) noexcept override;
    HRESULT CreateMaterial(const char16_t* name, IVrelMaterial** out) noexcept override;
    HRESULT ReadMaterialFromFile(const char16_t* path, IVrelMaterial** out) noexcept override;
    HRESULT ReadMaterialFromWideString(const char16_t* text, IVrelMaterial** out) noexcept override;
    HRESULT ReadMaterialFromString(const char* text, IVrelMaterial** out) noexcept override;
    HRESULT FindMaterial(const char16_t* pattern, IVrelMaterial** out) noexcept override;
    HRESULT WriteMaterialToFile(IUnknown* material, const char16_t* path) noexcept override;
    HRESULT WriteMaterialToString(IUnknown* material, std::string& text) noexcept override;
    HRESULT GetOptions(OptionMap& options) noexcept override;
    HRESULT SetOptions(OptionMap& options) noexcept override;
    const char16_t* MapStyleName(const char16_t* name) noexcept override;

    // IClassFactory.
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept override;
    HRESULT LockServer(platform::BOOL lock) noexcept override;

    // The root folder: `path` (null or empty: from the host's registry settings), ending in
    // a separator.
    HRESULT SetRootFolder(const char16_t* path) noexcept;
    // Reloads the style-name map from `path`, or with a null path from the file the host's
    // utility library names (with the user's language). Answers E_NOTIMPL in every case.
    HRESULT LoadStyleNameMap(const char16_t* path) noexcept;

    const std::u16string& RootFolder() const noexcept { return m_rootFolder; }
    const StyleSettings& Settings() const noexcept { return m_styleSettings; }

private:
    ~VrelRepository();

    // Reads the material at the UTF-8 path into `out`; the library's failures throw.
    void ReadMaterial(std::string_view path, IVrelMaterial** out);

    int32_t m_refCount = 0;
    StyleSettings m_styleSettings;
    uint32_t m_flags = 0;
    std::u16string m_rootFolder;
    ov::vrel::MaterialFactoryHandle m_materialFactory;
    std::vector<MaterialListEntry> m_materials;
    std::map<std::u16string, MaterialListEntry> m_nameCache;
};

// The repository CreateInstance hands out, made on first use and never released.
extern VrelRepository* RepositorySingleton;

// Appends the material files below `folder` to `list` in the order the file system lists
// them, descending into each folder where it is met: every file whose name ends in
// ".vrel" (any case) and is longer than that, as { name without the extension, path, no
// material }. Names starting with "." are skipped; links to folders are not followed.
void ScanMaterialFolder(std::u16string_view folder, std::vector<MaterialListEntry>& list);

}  // namespace tovanel
