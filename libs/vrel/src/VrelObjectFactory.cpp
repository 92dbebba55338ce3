/*
 * Re-creates a library object from its class id, after checking that the caller gave an out
 * pointer and a non-empty class name.
 */
#include "VrelObjectFactory.h"

#include "ov/vrel/api/LibraryObjects.h"

namespace ov::vrel::abi::impl_1_3s::detail {

Status VrelObjectFactory::CreateObject(const char* className, size_t classNameLength, const Uuid& classId,
                                       IInterface** out) noexcept {
    if (out == nullptr) return common::STATUS_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    if (className == nullptr || classNameLength == 0) return common::STATUS_ERROR_INVALID_ARGUMENT;
    return common::GuardedCall([&]() -> Status {
        IInterface* object = CreateLibraryObject(classId);
        // The out pointer was cleared beforehand, so a failed creation leaves null there.
        if (object == nullptr) return common::STATUS_ERROR;
        *out = object;
        return common::STATUS_OK;
    });
}

}  // namespace ov::vrel::abi::impl_1_3s::detail
