/*
 * Converts between the library's parameters and the ParameterVariant records that the interfaces
 * pass, and between UTF-8 and UTF-16 text. Reading turns a uniform value into floats and a value
 * source into a wrapper object chosen by the parameter's name. Writing starts from the parameter's
 * current value, replaces it where the floats fit, and sets it back. Both directions catch
 * exceptions and send them to the debugger output, since their callers sit behind noexcept slots;
 * the text conversions throw instead and leave the catching to their callers.
 */
#include "ParameterVariant.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "VrelEmissionDistribution.h"
#include "VrelMaterial.h"
#include "VrelTexture2D.h"
#include "VrelTextureSpace2D.h"
#include "ov/common/api/ValueTypes.h"
#include "ov/common/api/Variant.h"
#include "platform/DebugOutput.h"
#include "platform/Unicode.h"

namespace tovanel {

namespace {

using ov::common::DataType;
using ov::common::ParameterHandle;
using ov::common::VariantHandle;

template <class Aggregate>
void AppendComponents(const Aggregate& value, std::vector<float>& floats) {
    // Relies on the aggregate storing its components one after another from data(), so a Color3f
    // adds three floats in order.
    floats.insert(floats.end(), value.data(), value.data() + Aggregate::ComponentCount);
}

// The floats of a uniform value, by the parameter's type; other types give none.
void AppendUniformValue(const ParameterHandle& parameter, ParameterVariant& record) {
    const VariantHandle value = VariantHandle::Create();
    parameter.GetValue(value);
    std::vector<float>& floats = record.values;
    // The record's type must be filled in before this call, because it selects the getter that
    // matches the stored value.
    switch (static_cast<DataType>(record.type)) {
    case ov::common::TYPE_BOOL: floats.push_back(value.GetBool() ? 1.0f : 0.0f); break;
    // A float holds whole numbers exactly only up to 16777216, so 16777217 arrives as 16777216.
    // The same applies to the unsigned case, and doubles are rounded too.
    case ov::common::TYPE_INT32: floats.push_back(static_cast<float>(value.GetInt32())); break;
    case ov::common::TYPE_UINT32: floats.push_back(static_cast<float>(value.GetUInt32())); break;
    case ov::common::TYPE_FLOAT: floats.push_back(value.GetFloat()); break;
    case ov::common::TYPE_DOUBLE: floats.push_back(static_cast<float>(value.GetDouble())); break;
    case ov::common::TYPE_VEC2_FLOAT: AppendComponents(value.GetVec2f(), floats); break;
    case ov::common::TYPE_VEC3_FLOAT: AppendComponents(value.GetVec3f(), floats); break;
    case ov::common::TYPE_VEC4_FLOAT: AppendComponents(value.GetVec4f(), floats); break;
    case ov::common::TYPE_NORMAL_FLOAT: AppendComponents(value.GetNormal3f(), floats); break;
    case ov::common::TYPE_COLOR3_FLOAT: AppendComponents(value.GetColor3f(), floats); break;
    default: break;
    }
}

// A new wrapper of the parameter's value source in the record's object field; the type
// becomes TYPE_INTERFACE when the wrapper answers for its own interface.
template <class Wrapper>
void AttachWrapper(const ParameterHandle& parameter, VrelMaterial& material, const platform::IID& interfaceId,
                   ParameterVariant& record) {
    IUnknown* wrapper = new Wrapper(parameter, material);
    // Stored at once, without AddRef: the record takes over the wrapper's first reference, and its
    // destructor releases it even if something below throws.
    record.object = wrapper;
    void* face = nullptr;
    // A probe only: success adds a reference, which is given back below, so the record still holds
    // just one. On refusal the object stays, with the type the library reported.
    if (wrapper->QueryInterface(interfaceId, &face) == platform::S_OK) {
        record.type = ov::common::TYPE_INTERFACE;
        static_cast<IUnknown*>(face)->Release();
    }
}

// The names are compared exactly, and every name not listed gets a texture wrapper, so a parameter
// with another sort of source needs its own branch before the last one.
void AttachValueSourceWrapper(const ParameterHandle& parameter, VrelMaterial& material, ParameterVariant& record) {
    const std::string_view name = record.name;
    if (name == "Emission Intensity") {
        AttachWrapper<VrelEmissionDistribution>(parameter, material, IID_IVrelEmissionDistribution, record);
    } else if (name == "Texture Space") {
        AttachWrapper<VrelTextureSpace2D>(parameter, material, IID_IVrelTextureSpace2D, record);
    } else if (name == "Texture Coordinates Source") {
        AttachWrapper<VrelTextureCoordinatesSource>(parameter, material, IID_IVrelTextureCoordinatesSource,
                                                    record);
    } else {
        AttachWrapper<VrelTexture2D>(parameter, material, IID_IVrelTexture2D, record);
    }
}

// Sets `value` from the floats when there are exactly as many as the type has components.
template <class Aggregate, class Setter>
void SetWhenCountFits(const std::vector<float>& floats, Setter&& set) {
    // The count must match exactly: two floats for a Vec3f change nothing, and neither do four.
    if (floats.size() != Aggregate::ComponentCount) return;
    Aggregate aggregate;
    std::copy(floats.begin(), floats.end(), aggregate.data());
    set(aggregate);
}

// Changes `value` by the parameter's type; floats that do not fit leave it as read.
void ApplyFloats(DataType type, const std::vector<float>& floats, VariantHandle& value) {
    using namespace ov::common;
    switch (type) {
    // Looser than the vector cases: an empty list sets 0, and floats after the first are ignored.
    case TYPE_FLOAT: value.SetFloat(floats.empty() ? 0.0f : floats.front()); break;
    case TYPE_VEC2_FLOAT: SetWhenCountFits<Vec2f>(floats, [&](const Vec2f& v) { value.SetVec2f(v); }); break;
    case TYPE_VEC3_FLOAT: SetWhenCountFits<Vec3f>(floats, [&](const Vec3f& v) { value.SetVec3f(v); }); break;
    case TYPE_VEC4_FLOAT: SetWhenCountFits<Vec4f>(floats, [&](const Vec4f& v) { value.SetVec4f(v); }); break;
    case TYPE_POINT2_FLOAT:
        SetWhenCountFits<Point2f>(floats, [&](const Point2f& v) { value.SetPoint2f(v); });
        break;
    case TYPE_NORMAL_FLOAT:
        SetWhenCountFits<Normal3f>(floats, [&](const Normal3f& v) { value.SetNormal3f(v); });
        break;
    case TYPE_COLOR3_FLOAT:
        SetWhenCountFits<Color3f>(floats, [&](const Color3f& v) { value.SetColor3f(v); });
        break;
    default:
        platform::OutputDebugString("Tovanel(1032): SetParameterVariant() Need to implement this type!\n");
        break;
    }
}

}  // namespace

ParameterVariant GetParameterVariant(const ParameterHandle& parameter, VrelMaterial& material) noexcept {
    ParameterVariant record;
    if (!parameter) return record;
    try {
        // Type and name are stored before the value is read, so a record whose conversion fails
        // still tells which parameter it belongs to.
        record.type = static_cast<int32_t>(parameter.GetType());
        record.name = std::string(parameter.GetName());
        // A uniform value wins over a value source, so a record gets either floats or an object,
        // not both.
        if (parameter.HasUniformValue()) {
            AppendUniformValue(parameter, record);
        } else if (parameter.HasValueSource() && !parameter.GetValueSourceTypeName().empty()) {
            AttachValueSourceWrapper(parameter, material, record);
        }
    } catch (...) {
        record.text = UNDEFINED_TEXT;
        ReportCurrentException(record.name);
    }
    return record;
}

// Only the floats of the record are used; its type, name, text and object are not looked at, and
// the type comes from the parameter. The record is a copy, whose reference is released on return.
HRESULT SetParameterVariant(const ParameterHandle& parameter, VrelMaterial& material,
                            ParameterVariant record) noexcept {
    if (!parameter) return platform::E_FAIL;
    // Declared outside the try block so that the handler can put it in front of the message; it is
    // still empty if reading the name fails.
    std::string name;
    try {
        name = parameter.GetName();
        VariantHandle value = VariantHandle::Create();
        // Reading first means that floats of the wrong count lead to the old value being set
        // again, not to a blank one.
        parameter.GetValue(value);
        if (parameter.HasUniformValue()) {
            ApplyFloats(parameter.GetType(), record.values, value);
        } else if (parameter.HasValueSource()) {
            // Made for its side effect: a texture of a known parameter rebinds the shared
            // texture view of its kind.
            IUnknown* texture = new VrelTexture2D(parameter, material);
            texture->Release();
        }
        ParameterHandle target = parameter;
        target.SetValue(value);
    } catch (...) {
        ReportCurrentException(name);
        return platform::E_FAIL;
    }
    return platform::S_OK;
}

void AssignNarrowFromWide(std::string& narrow, std::u16string_view wide) {
    std::optional<std::string> converted = platform::Utf16ToUtf8(wide);
    if (!converted) {
        ov::common::ThrowException(ov::common::STATUS_ERROR_INVALID_ARGUMENT, "Text is not valid UTF-16.", __FILE__,
                                   __LINE__);
    }
    // `narrow` is assigned only after the conversion has succeeded, so it keeps its text on
    // failure. Reaching this line with no result would be undefined, so ThrowException must not
    // return.
    narrow = std::move(*converted);
}

// Null counts as empty text; otherwise the text is read up to its terminating zero.
void AssignNarrowFromWide(std::string& narrow, const char16_t* wide) {
    AssignNarrowFromWide(narrow, wide != nullptr ? std::u16string_view(wide) : std::u16string_view());
}

std::u16string WideFromNarrow(std::string_view narrow) {
    std::optional<std::u16string> converted = platform::Utf8ToUtf16(narrow);
    if (!converted) {
        ov::common::ThrowException(ov::common::STATUS_ERROR_INVALID_ARGUMENT, "Text is not valid UTF-8.", __FILE__,
                                   __LINE__);
    }
    return std::move(*converted);
}

// Call this only from inside a catch block: it rethrows the current exception to learn its type,
// and with none active that would end the process. A name "A" and a message "failed" give "A:
// failed" and a line break.
void ReportCurrentException(std::string_view name) noexcept {
    try {
        std::string text;
        if (!name.empty()) {
            text.append(name);
            text.append(": ");
        }
        try {
            throw;
        } catch (const std::exception& failure) {
            text.append(failure.what());
        } catch (...) {
            text.append("Unknown failure.");
        }
        text.push_back('\n');
        platform::OutputDebugString(std::string_view(text));
    } catch (...) {
        // Out of memory while reporting: nothing more can be said.
    }
}

}  // namespace tovanel
