#pragma once
// The class id of the repository and the ids of the service's seven interfaces, in the
// Windows GUID layout. They share every group but the fourth.
#include "platform/Guid.h"

namespace tovanel {

inline constexpr platform::CLSID CLSID_VrelRepository = platform::MakeGuid("{19600806-ABBE-1234-CAFE-080036B4D602}");
inline constexpr platform::IID IID_IVrelRepository = platform::MakeGuid("{19600806-ABBE-1234-CAFE-080036B4D602}");
inline constexpr platform::IID IID_IVrelMaterial = platform::MakeGuid("{19600806-ABBE-1234-FACE-080036B4D602}");
inline constexpr platform::IID IID_IVrelParameter = platform::MakeGuid("{19600806-ABBE-1234-FADE-080036B4D602}");
inline constexpr platform::IID IID_IVrelTexture2D = platform::MakeGuid("{19600806-ABBE-1234-DADA-080036B4D602}");
inline constexpr platform::IID IID_IVrelTextureSpace2D = platform::MakeGuid("{19600806-ABBE-1234-ADAD-080036B4D602}");
inline constexpr platform::IID IID_IVrelTextureCoordinatesSource =
    platform::MakeGuid("{19600806-ABBE-1234-ABCD-080036B4D602}");
inline constexpr platform::IID IID_IVrelEmissionDistribution =
    platform::MakeGuid("{19600806-ABBE-1234-EDED-080036B4D602}");

}  // namespace tovanel
