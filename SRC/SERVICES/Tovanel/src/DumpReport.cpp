#include "DumpReport.h"

namespace tovanel {

std::string FormatTextureInfo(const TextureInfo&) { return {}; }

void WriteMaterialReport(const std::vector<MaterialListEntry>&, const char16_t*) noexcept {}

}  // namespace tovanel
