#pragma once
// The object factory a material read registers on its input archive, so that the objects
// stored inside a material are re-created by class id through creation by interface id.
#include <cstddef>
#include <string_view>

#include "internal/ov/common/ImplementInterface.h"
#include "ov/common/api/abi/IArchive.h"
#include "ov/vrel/api/abi/Interfaces.h"

namespace ov::vrel::abi::impl_1_3s::detail {

using common::abi::v1_3s::IObjectFactory;

class VrelObjectFactory final
    : public common::ImplementInterface<VrelObjectFactory, common::detail::InterfaceList<IObjectFactory>> {
public:
    static constexpr std::string_view ClassNameString = "ov::vrel::impl::VrelObjectFactory";

    VrelObjectFactory() = default;

    // Makes the object by class id alone; the class name is required but not used.
    Status CreateObject(const char* className, size_t classNameLength, const Uuid& classId,
                        IInterface** out) noexcept override;

    ~VrelObjectFactory() override = default;
};

}  // namespace ov::vrel::abi::impl_1_3s::detail
