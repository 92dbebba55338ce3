#pragma once
// The COM face of one library material.
#include <cstdint>
#include <string>
#include <vector>

#include "ComObject.h"
#include "ov/vrel/api/MaterialView.h"
#include "tovanel/VrelInterfaces.h"

namespace tovanel {

// How a material came to the host: 0 constructed, 1 made by the repository, 3 read.
enum MaterialOrigin : int32_t { MATERIAL_ORIGIN_NONE = 0, MATERIAL_ORIGIN_CREATED = 1, MATERIAL_ORIGIN_READ = 3 };

class VrelMaterial final : public ComObject<IVrelMaterial, IID_IVrelMaterial> {
public:
    // Keeps a copy of the view (one more reference to the library material).
    explicit VrelMaterial(ov::vrel::MaterialView view);

    bool IsValid() noexcept override;
    std::string GetName() noexcept override;
    HRESULT SetName(const char16_t* name) noexcept override;
    ComString GetType() noexcept override;
    MaterialIdRecord GetMaterialID() noexcept override;
    HRESULT GetParameterByName(const char16_t* name, IVrelParameter** out) noexcept override;
    HRESULT GetParameterByIndex(int32_t index, IVrelParameter** out) noexcept override;
    HRESULT LoadParameterEntry(ParameterListEntry& entry) noexcept override;
    HRESULT GetParameters(std::vector<ParameterListEntry>& list, uint32_t flags) noexcept override;
    ParameterVariant GetParameterValueByIndexEx(int32_t index, uint32_t flags) noexcept override;
    ParameterVariant GetParameterValueByNameEx(const char16_t* name, uint32_t flags) noexcept override;
    ParameterVariant GetParameterValueByIndex(int32_t index) noexcept override;
    ParameterVariant GetParameterValueByName(const char16_t* name) noexcept override;
    HRESULT Commit() noexcept override;

    const ov::vrel::MaterialView& View() const noexcept { return m_view; }
    ov::vrel::MaterialView& View() noexcept { return m_view; }
    int32_t GetOrigin() const noexcept { return m_origin; }
    void SetOrigin(int32_t origin) noexcept { m_origin = origin; }

private:
    ~VrelMaterial() override;

    ov::vrel::MaterialView m_view;
    int32_t m_origin = MATERIAL_ORIGIN_NONE;
};

// One counted reference on a VrelMaterial, held by every wrapper taken from it: the
// material, and with it the library parameters the wrapper refers to, lives at least as
// long as the wrapper, whatever order the host releases them in.
class VrelMaterialRef {
public:
    explicit VrelMaterialRef(VrelMaterial& material) noexcept : m_material(&material) { m_material->AddRef(); }
    VrelMaterialRef(const VrelMaterialRef&) = delete;
    VrelMaterialRef& operator=(const VrelMaterialRef&) = delete;
    ~VrelMaterialRef() { m_material->Release(); }

    VrelMaterial& operator*() const noexcept { return *m_material; }
    VrelMaterial* operator->() const noexcept { return m_material; }

private:
    VrelMaterial* m_material;
};

}  // namespace tovanel
