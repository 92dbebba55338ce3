/*
 * Checks raw pointer-and-length arguments at the binary interface and forwards them as string
 * views to the functions that build the JSON archives. The factory methods do no file or JSON work
 * themselves; a call that passes their checks gets its status from those functions. The two object
 * functions allocate the factories and hand them out as plain IInterface pointers. IsValidUtf8Path
 * stands apart from the factories and decodes a path byte by byte, without allocating.
 */
#include "ArchiveFactories.h"

#include <new>

#include "JsonInputArchive.h"
#include "JsonOutputArchive.h"
#include "internal/ov/common/ArchiveFactories.h"

namespace ov::common::abi::impl_1_3s {

Status InputArchiveFactory::CreateFromFile(const char* path, size_t pathLength, uint32_t compatibilityMode,
                                           v1_3s::IInputArchive** out) noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    if (path == nullptr || pathLength == 0) return STATUS_ERROR_INVALID_ARGUMENT;
    return common::detail::CreateJsonInputArchiveFromFile(std::string_view(path, pathLength), compatibilityMode, out);
}

Status InputArchiveFactory::CreateFromString(const char* text, size_t length, uint32_t compatibilityMode,
                                             v1_3s::IInputArchive** out) noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    if (text == nullptr || length == 0) return STATUS_ERROR_INVALID_ARGUMENT;
    return common::detail::CreateJsonInputArchiveFromString(std::string_view(text, length), compatibilityMode, out);
}

Status OutputArchiveFactory::CreateArchive(int32_t version, const char* versionString, size_t versionStringLength,
                                           const char* formatName, size_t formatNameLength,
                                           v1_3s::IOutputArchive** out) noexcept {
    // The checks run before *out is cleared, so a rejected call leaves the caller's pointer as it
    // was. The input factory clears it first.
    if (versionString == nullptr || versionStringLength == 0 || formatName == nullptr || formatNameLength == 0 ||
        out == nullptr)
        return STATUS_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    return common::detail::CreateJsonOutputArchive(version, std::string_view(versionString, versionStringLength),
                                                   std::string_view(formatName, formatNameLength), out);
}

}  // namespace ov::common::abi::impl_1_3s

namespace ov::common::detail {

abi::IInterface* CreateInputArchiveFactoryObject() noexcept {
    // A plain new would throw on exhaustion, and an exception leaving a noexcept function ends the
    // program; here the caller gets null.
    auto* factory = new (std::nothrow) abi::impl_1_3s::InputArchiveFactory();
    return factory == nullptr ? nullptr : static_cast<abi::v1_3s::IInputArchiveFactory*>(factory);
}

abi::IInterface* CreateOutputArchiveFactoryObject() noexcept {
    auto* factory = new (std::nothrow) abi::impl_1_3s::OutputArchiveFactory();
    return factory == nullptr ? nullptr : static_cast<abi::v1_3s::IOutputArchiveFactory*>(factory);
}

bool IsValidUtf8Path(std::string_view path) noexcept {
    if (path.size() > 0x7fffffffu) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(path.data());
    const size_t size = path.size();
    for (size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        if (lead == 0) return false;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Sequence length, the lead byte's payload and the smallest code point of that length.
        size_t length = 0;
        uint32_t codePoint = 0;
        uint32_t minimum = 0;
        if ((lead & 0xe0) == 0xc0) {
            length = 2;
            codePoint = lead & 0x1fu;
            minimum = 0x80;
        } else if ((lead & 0xf0) == 0xe0) {
            length = 3;
            codePoint = lead & 0x0fu;
            minimum = 0x800;
        } else if ((lead & 0xf8) == 0xf0) {
            length = 4;
            codePoint = lead & 0x07u;
            minimum = 0x10000;
        } else {
            // Reached by a stray continuation byte (0x80 to 0xBF) and by 0xF8 to 0xFF, which
            // cannot start a sequence.
            return false;
        }
        // The subtraction cannot wrap because i stays below size here; it keeps the loop below
        // from reading past the end.
        if (size - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = bytes[i + k];
            if ((next & 0xc0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }
        // C0 AF decodes to 0x2F, below the two-byte minimum 0x80, and ED A0 80 decodes to the
        // surrogate 0xD800; both fail.
        if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff)) return false;
        i += length;
    }
    return true;
}

}  // namespace ov::common::detail
