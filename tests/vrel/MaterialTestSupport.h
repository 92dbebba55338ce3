/*
 * Wraps the factory's calls, which return a status and fill a raw pointer, so that a test can
 * make, write or read a material in one expression. A material from the factory goes straight into
 * a MaterialView, and the query and write helpers reach the interface back through Get().
 * Creating, writing and reading check their status with non-fatal expectations, so the test runs
 * on after a failure; a caller that passes a status pointer to the write or read helper judges the
 * status itself.
 */
#pragma once
// Helpers of the material tests: materials made and read through the process-wide
// factory, their IDs as text, parameter values, and fixture files.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "Material.h"
#include "MaterialFactory.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/Variant.h"
#include "ov/vrel/api/MaterialView.h"
#include "ov/vrel/api/Views.h"

namespace ov::vrel::testing {

using namespace ov::common;
namespace vabi = ov::vrel::abi;
using vabi::IMaterial;
using vabi::impl_1_3s::GetMaterialFactory;
using vabi::impl_1_3s::MaterialID;
using vabi::impl_1_3s::MaterialIDToString;

inline constexpr std::string_view NEW_MATERIAL_ID_TEXT = "1ebde135-01e3-6fc8-a11e-ebaff3e1605d-00010000";

// A new material from the factory (count 1, held by the view).
inline MaterialView NewMaterial(const char* name = nullptr) {
    IMaterial* material = nullptr;
    // A string_view must not be built from a null pointer, so a missing name gets length 0 without
    // being measured.
    const size_t length = name != nullptr ? std::string_view(name).size() : 0;
    EXPECT_EQ(GetMaterialFactory().CreateMaterial(name, length, nullptr, 0, &material), STATUS_OK);
    return MaterialView(material);
}

// The collection's answers, false when the query fails.
inline bool IsModified(const MaterialView& material) {
    bool answer = false;
    return material.Get()->IsModified(&answer) == STATUS_OK && answer;
}

inline bool HasChanges(const MaterialView& material) {
    bool answer = false;
    return material.Get()->HasChanges(&answer) == STATUS_OK && answer;
}

inline std::string IdText(const MaterialView& material) {
    const MaterialId id = material.GetMaterialID();
    return MaterialIDToString(MaterialID{id.uuid.Get(), id.value});
}

inline std::string WriteToString(const MaterialView& material, Status* status = nullptr) {
    VariantHandle text = VariantHandle::Create();
    const Status written = GetMaterialFactory().WriteMaterialToString(material.Get(), text.Get());
    // A caller that expects a failure passes status; without it, any failure is reported here.
    if (status != nullptr) {
        *status = written;
    } else {
        EXPECT_EQ(written, STATUS_OK);
    }
    return written == STATUS_OK ? text.GetString() : std::string();
}

// The material read from the text; an empty view and the status when the read fails.
inline MaterialView ReadFromString(std::string_view text, uint32_t mode, Status* status = nullptr) {
    IMaterial* material = nullptr;
    const Status read = GetMaterialFactory().ReadMaterialFromStringArchive(text.data(), text.size(), mode, &material);
    if (status != nullptr) {
        *status = read;
    } else {
        EXPECT_EQ(read, STATUS_OK) << text;
    }
    // Checked even when the caller takes the status: a failed read must leave the pointer null,
    // which is what makes the returned view empty.
    if (read != STATUS_OK) {
        EXPECT_EQ(material, nullptr);
    }
    return MaterialView(material);
}

inline std::string DataPath(std::string_view name) { return std::string(TEST_DATA_DIR) + "/vrel/" + std::string(name); }

inline std::string ReadFile(const std::string& path) {
    // Binary mode keeps line endings as stored, so the text can be compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void SetFloat(ParameterHandle& parameter, float value) {
    VariantHandle v = VariantHandle::Create();
    v.SetFloat(value);
    parameter.SetValue(v);
}

inline void SetColor(ParameterHandle& parameter, const Color3f& value) {
    VariantHandle v = VariantHandle::Create();
    v.SetColor3f(value);
    parameter.SetValue(v);
}

// Every component equal as floats.
template <class A, class B>
void ExpectComponents(const A& actual, const B& expected) {
    // Types of different length fail to compile, so the loop cannot index past the shorter one.
    static_assert(A::ComponentCount == B::ComponentCount);
    for (size_t k = 0; k < A::ComponentCount; ++k) EXPECT_FLOAT_EQ(actual[k], expected[k]) << "component " << k;
}

}  // namespace ov::vrel::testing
