#pragma once
// The repository's report of its material list: one comma-separated line per entry,
// written to a file or, when the file cannot be opened, to the debugger output.
#include <cstdint>
#include <string>
#include <vector>

#include "tovanel/VrelInterfaces.h"

namespace tovanel {

// What one texture column of the report describes.
struct TextureInfo {
    std::string name;
    std::string file;
    int32_t spaceKind = 0;
    std::vector<float> spaceScale;
    int32_t coordinatesKind = 0;
    std::vector<float> coordinatesScale;
};

std::string FormatTextureInfo(const TextureInfo& info);

// Writes the report of `entries` to the file at `path` (null: debugger output).
void WriteMaterialReport(const std::vector<MaterialListEntry>& entries, const char16_t* path) noexcept;

}  // namespace tovanel
