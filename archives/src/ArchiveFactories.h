#pragma once
// The two archive factories, and the path check that both archives apply before they
// open a file.
#include <string_view>

#include "internal/ov/common/ImplementInterface.h"
#include "ov/common/api/abi/IArchive.h"

namespace ov::common::abi::impl_1_3s {

// Opens JSON input archives from a file or a string; holds no state.
class InputArchiveFactory final
    : public ImplementInterface<InputArchiveFactory, common::detail::InterfaceList<v1_3s::IInputArchiveFactory>> {
public:
    static constexpr std::string_view ClassNameString = "ov::common::InputArchiveFactory";

    Status CreateFromFile(const char* path, size_t pathLength, uint32_t compatibilityMode,
                          v1_3s::IInputArchive** out) noexcept override;
    Status CreateFromString(const char* text, size_t length, uint32_t compatibilityMode,
                            v1_3s::IInputArchive** out) noexcept override;
};

// Makes JSON output archives whose root starts with "Format", "Version" and "Version
// String"; holds no state.
class OutputArchiveFactory final
    : public ImplementInterface<OutputArchiveFactory, common::detail::InterfaceList<v1_3s::IOutputArchiveFactory>> {
public:
    static constexpr std::string_view ClassNameString = "ov::common::OutputArchiveFactory";

    Status CreateArchive(int32_t version, const char* versionString, size_t versionStringLength,
                         const char* formatName, size_t formatNameLength, v1_3s::IOutputArchive** out) noexcept override;
};

}  // namespace ov::common::abi::impl_1_3s

namespace ov::common::detail {

// True for a path the archives may open: valid UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF), no NUL byte, and at most 2^31 - 1 bytes.
bool IsValidUtf8Path(std::string_view path) noexcept;

}  // namespace ov::common::detail
