#pragma once
// Client handle over the process-wide material factory: creating, reading and writing
// materials, each a single call whose non-zero status becomes an Exception.
#include <string_view>

#include "ov/common/api/IInterface.h"
#include "ov/common/api/Variant.h"
#include "ov/common/api/abi/IArchive.h"
#include "ov/vrel/api/LibraryObjects.h"
#include "ov/vrel/api/MaterialView.h"
#include "ov/vrel/api/abi/Interfaces.h"

namespace ov::vrel {

class MaterialFactoryHandle : public common::detail::InterfaceHandle<abi::IMaterialFactory> {
public:
    using Self = MaterialFactoryHandle;
    using ArchiveCompatibility = common::abi::v1_3s::ArchiveCompatibility;

    // The factory made (or found) by creation by id; the factory counts no references.
    MaterialFactoryHandle() : InterfaceHandle(CreateFactory()) {}

    // A new material, adopted by the view (the caller holds its one reference).
    MaterialView CreateMaterial(std::string_view name, std::string_view type) const {
        abi::IMaterial* material = nullptr;
        OV_CHECK_STATUS(Interface<Self>()->CreateMaterial(name.data(), name.length(), type.data(), type.size(),
                                                          &material));
        return MaterialView(material);
    }

    // The material stored in the file at the UTF-8 path.
    MaterialView ReadMaterialFromFileArchive(std::string_view path, ArchiveCompatibility compatibility) const {
        abi::IMaterial* material = nullptr;
        OV_CHECK_STATUS(Interface<Self>()->ReadMaterialFromFileArchive(
            path.data(), path.size(), ov::common::ToUnderlying(compatibility), &material));
        return MaterialView(material);
    }

    // The material stored in the archive text.
    MaterialView ReadMaterialFromStringArchive(std::string_view data, ArchiveCompatibility compatibility) const {
        abi::IMaterial* material = nullptr;
        OV_CHECK_STATUS(Interface<Self>()->ReadMaterialFromStringArchive(
            data.data(), data.size(), ov::common::ToUnderlying(compatibility), &material));
        return MaterialView(material);
    }

    // A view whose object is no material passes null, which the factory refuses.
    void WriteMaterialToFile(const MaterialView& material, std::string_view path) const {
        const auto mp = common::InterfaceRef<abi::IMaterial>::QueryFrom(material.Get());
        OV_CHECK_STATUS(Interface<Self>()->WriteMaterialToFile(mp.Get(), path.data(), path.size()));
    }

    // The archive text as the string value of a new Variant.
    common::VariantHandle WriteMaterialToString(const MaterialView& material) const {
        const auto mp = common::InterfaceRef<abi::IMaterial>::QueryFrom(material.Get());
        common::VariantHandle v = common::VariantHandle::Create();
        OV_CHECK_STATUS(Interface<Self>()->WriteMaterialToString(mp.Get(), ToABI(v)));
        return v;
    }

private:
    static common::InterfaceRef<abi::IMaterialFactory> CreateFactory() {
        const common::InterfaceRef<common::abi::IInterface> object(
            CreateLibraryObject(abi::IMaterialFactory::InterfaceId));
        auto factory = common::InterfaceRef<abi::IMaterialFactory>::QueryFrom(object);
        OV_CHECK_CONDITION(factory, common::STATUS_ERROR, "Failed to create material factory.");
        return factory;
    }
};

}  // namespace ov::vrel
