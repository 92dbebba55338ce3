/*
 * Turns HRESULTs, text and parameter records into the strings the host prints. FormatRecord builds
 * on the rest: it picks the value's printed form through ObjectKind or FormatFloats and adds the
 * type from DataTypeName. Widen and Narrow convert between UTF-8 and UTF-16, and of the two only
 * Widen rejects bad input by throwing.
 */
#include "Com.h"

#include <cstdio>
#include <locale>
#include <sstream>

#include "Failure.h"
#include "ov/common/api/DataType.h"
#include "platform/Unicode.h"

namespace vrelhost {

std::string HResultText(HRESULT result) {
    struct Named {
        HRESULT code;
        const char* name;
    };
    static constexpr Named kNames[] = {
        {platform::S_OK, "S_OK"},
        {platform::S_FALSE, "S_FALSE"},
        {platform::E_NOTIMPL, "E_NOTIMPL (not implemented)"},
        {platform::E_NOINTERFACE, "E_NOINTERFACE"},
        {platform::E_POINTER, "E_POINTER"},
        {platform::E_FAIL, "E_FAIL"},
        {platform::E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {platform::E_INVALIDARG, "E_INVALIDARG (invalid argument)"},
        {platform::CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
        {platform::CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
    };
    char number[16];
    // Ten characters and the terminator fit in the 16 bytes. The cast to unsigned prints a
    // negative code as its 32-bit pattern.
    std::snprintf(number, sizeof number, "0x%08x", unsigned(result));
    for (const Named& named : kNames) {
        if (named.code == result) return std::string(named.name) + " " + number;
    }
    return number;
}

std::u16string Widen(std::string_view text) {
    std::optional<std::u16string> wide = platform::Utf8ToUtf16(text);
    if (!wide) UsageError("the text is not valid UTF-8: " + std::string(text));
    return *std::move(wide);
}

std::string Narrow(std::u16string_view text) {
    return platform::Utf16ToUtf8(text).value_or("<text that is not valid UTF-16>");
}

std::string FormatFloat(float value) {
    std::ostringstream out;
    // The classic locale keeps the decimal point whatever the global locale is; the stream's
    // default of six significant digits prints 0.8f as 0.8.
    out.imbue(std::locale::classic());
    out << value;
    return std::move(out).str();
}

std::string FormatFloats(const std::vector<float>& values) {
    if (values.size() == 1) return FormatFloat(values.front());
    std::string text = "(";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i != 0) text += ' ';
        text += FormatFloat(values[i]);
    }
    return text + ")";
}

namespace {

// What kind of wrapper a record's object is.
std::string ObjectKind(IUnknown* object) {
    struct Kind {
        const platform::IID* iid;
        const char* name;
    };
    static constexpr Kind kKinds[] = {
        {&tovanel::IID_IVrelTexture2D, "<texture>"},
        {&tovanel::IID_IVrelTextureSpace2D, "<texture space>"},
        {&tovanel::IID_IVrelTextureCoordinatesSource, "<coordinates source>"},
        {&tovanel::IID_IVrelEmissionDistribution, "<emission>"},
        {&tovanel::IID_IVrelMaterial, "<material>"},
        {&tovanel::IID_IVrelParameter, "<parameter>"},
    };
    for (const Kind& kind : kKinds) {
        // The temporary holder releases the queried reference at once, so the probe leaves the
        // object's count unchanged.
        if (ComPtr<IUnknown>::Query(object, *kind.iid)) return kind.name;
    }
    return "<object>";
}

}  // namespace

std::string DataTypeName(int32_t type) {
    const std::string_view full = ov::common::DataTypeFullName(static_cast<uint32_t>(type));
    if (full.empty() || type < 0) return std::to_string(type);
    // find gives npos for a name without an underscore, and npos + 1 is 0, so such a name is kept
    // whole.
    return std::string(full.substr(full.find('_') + 1));
}

std::string FormatRecord(const tovanel::ParameterVariant& record) {
    std::string value;
    // The order decides: an object hides any floats in the same record, and floats hide its text.
    if (record.object != nullptr) {
        value = ObjectKind(record.object);
    } else if (!record.values.empty()) {
        value = FormatFloats(record.values);
    } else if (!record.text.empty()) {
        value = record.text;
    } else {
        value = "(no value)";
    }
    return value + " [" + DataTypeName(record.type) + "]";
}

}  // namespace vrelhost
