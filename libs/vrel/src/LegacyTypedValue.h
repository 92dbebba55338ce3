#pragma once
// Typed records of archives older than version 310: {"Type": the data type's name without
// "TYPE_", "Data": the value}.
#include <optional>
#include <string>
#include <string_view>

#include "internal/ov/common/IInputArchive.h"
#include "ov/common/api/DataType.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/ValueTypes.h"

namespace ov::vrel::abi::impl_1_3s {

// The text of "Type" of an old interface record ("INTERFACE" in any case).
inline bool IsLegacyInterfaceTypeText(std::string_view text) noexcept {
    constexpr std::string_view expected = "INTERFACE";
    if (text.size() != expected.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper != expected[i]) return false;
    }
    return true;
}

// Reads the typed record under `key` as T (float, or an aggregate such as Vec2f) of the
// expected type. Not an object, or a type text whose "TYPE_" form is not the expected name
// exactly, gives no value; a missing member or a "Data" that does not read as T throws.
// The record's scope is left on every path.
template <class T>
std::optional<T> ReadLegacyTypedValue(common::InputArchiveHandle& archive, std::string_view key,
                                      common::DataType expected) {
    archive.Begin(key);
    common::InputArchiveScopeGuard scope(archive);
    if (!archive.IsCurrentObject()) return std::nullopt;
    const std::string fullName = "TYPE_" + std::string(archive.GetStringView("Type"));
    if (fullName != common::DataTypeFullName(expected)) return std::nullopt;
    if constexpr (std::is_floating_point_v<T> || std::is_integral_v<T>) {
        return archive.GetScalar<T>("Data");
    } else {
        return archive.GetAggregate<T>("Data");
    }
}

// The placement an old texture-space record holds.
struct LegacyPlacement {
    common::Point2f origin;
    float rotation = 0.0f;
    common::Vec2f scale;
    common::Vec2f translation;
};

// Reads "Rotation", "Scale", "Translation" and "Origin", in that order, as typed records;
// none when one of them is not of its type. Throws as ReadLegacyTypedValue does.
inline std::optional<LegacyPlacement> ReadLegacyPlacement(common::InputArchiveHandle& archive) {
    using namespace common;
    const auto rotation = ReadLegacyTypedValue<float>(archive, "Rotation", TYPE_FLOAT);
    if (!rotation) return std::nullopt;
    const auto scale = ReadLegacyTypedValue<Vec2f>(archive, "Scale", TYPE_VEC2_FLOAT);
    if (!scale) return std::nullopt;
    const auto translation = ReadLegacyTypedValue<Vec2f>(archive, "Translation", TYPE_VEC2_FLOAT);
    if (!translation) return std::nullopt;
    const auto origin = ReadLegacyTypedValue<Point2f>(archive, "Origin", TYPE_POINT2_FLOAT);
    if (!origin) return std::nullopt;
    return LegacyPlacement{*origin, *rotation, *scale, *translation};
}

// Reads an old texture-space record under "Texture Space" of the current scope: an object
// whose "Type" is "INTERFACE" in any case and whose "Data" is an object of class
// `className` (exact) holding an object "Parameters", inside which `readFields` reads the
// typed records and answers the record. Anything missing, mismatched or unreadable gives
// an empty `Record`; every scope entered is left again and nothing is thrown.
template <class Record, class ReadFields>
Record ReadLegacyTextureSpaceRecord(common::InputArchiveHandle& archive, std::string_view className,
                                    ReadFields readFields) noexcept {
    try {
        archive.Begin("Texture Space");
        common::InputArchiveScopeGuard textureSpace(archive);
        if (!archive.IsCurrentObject()) return {};
        if (!IsLegacyInterfaceTypeText(archive.GetStringView("Type"))) return {};
        archive.Begin("Data");
        common::InputArchiveScopeGuard data(archive);
        if (!archive.IsCurrentObject()) return {};
        if (archive.GetStringView("$Class") != className) return {};
        archive.Begin("Parameters");
        common::InputArchiveScopeGuard parameters(archive);
        if (!archive.IsCurrentObject()) return {};
        return readFields(archive);
    } catch (...) {
        return {};
    }
}

}  // namespace ov::vrel::abi::impl_1_3s
