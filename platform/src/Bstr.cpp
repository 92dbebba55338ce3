#include "platform/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace platform {
namespace {

// The block holds eight bytes of header so that the characters stay as aligned as the
// block itself; the byte length sits in the last four of them, just before the text.
constexpr size_t kHeaderSize = 8;
constexpr size_t kLengthOffset = kHeaderSize - sizeof(uint32_t);

unsigned char* BlockOf(BSTR text) noexcept { return reinterpret_cast<unsigned char*>(text) - kHeaderSize; }

}  // namespace

BSTR SysAllocString(const OLECHAR* text) noexcept {
    if (text == nullptr) return nullptr;
    size_t length = 0;
    while (text[length] != u'\0') ++length;
    if (length > std::numeric_limits<UINT>::max()) return nullptr;
    return SysAllocStringLen(text, UINT(length));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) noexcept {
    const uint64_t bytes = uint64_t(length) * sizeof(OLECHAR);
    // The byte length, and the whole block with its terminator, must stay within 32 bits.
    if (bytes > std::numeric_limits<uint32_t>::max() - kHeaderSize - sizeof(OLECHAR)) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kHeaderSize + size_t(bytes) + sizeof(OLECHAR)));
    if (block == nullptr) return nullptr;
    const auto byteLength = uint32_t(bytes);
    std::memcpy(block + kLengthOffset, &byteLength, sizeof byteLength);
    auto* characters = reinterpret_cast<OLECHAR*>(block + kHeaderSize);
    if (text != nullptr) {
        std::memcpy(characters, text, size_t(bytes));
    } else {
        std::memset(characters, 0, size_t(bytes));
    }
    characters[length] = u'\0';
    return characters;
}

void SysFreeString(BSTR text) noexcept {
    if (text != nullptr) std::free(BlockOf(text));
}

UINT SysStringLen(BSTR text) noexcept {
    if (text == nullptr) return 0;
    uint32_t byteLength = 0;
    std::memcpy(&byteLength, BlockOf(text) + kLengthOffset, sizeof byteLength);
    return byteLength / sizeof(OLECHAR);
}

}  // namespace platform
