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

// Writes the report of `entries` to the file at `path`, through a new file renamed over it.
// When the file cannot be opened (or `path` is null) the report goes to the debugger output
// instead, and the answer is S_OK. A failure while writing leaves the old file as it was,
// is told in the debugger output and answers E_FAIL, as does a failure to build the report.
HRESULT WriteMaterialReport(const std::vector<MaterialListEntry>& entries, const char16_t* path) noexcept;

}  // namespace tovanel
