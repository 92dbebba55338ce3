#pragma once
// The three process-wide texture views made when the library is loaded; the texture
// wrapper rebinds them to the texture of the parameter it is made for.
#include "ov/vrel/api/Views.h"

namespace tovanel {

extern ov::vrel::ColorTexture2DView SharedColorTexture;
extern ov::vrel::FloatTexture2DView SharedFloatTexture;
extern ov::vrel::NormalMapTexture2DView SharedNormalMapTexture;

}  // namespace tovanel
