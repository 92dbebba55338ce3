#pragma once
// Small helpers for the host's side of the COM boundary: a counted holder, HRESULT names,
// text conversions and the printed form of values.
#include <string>
#include <string_view>
#include <utility>

#include "tovanel/VrelInterfaces.h"

namespace vrelhost {

using platform::HRESULT;
using platform::IUnknown;

// Holds one reference to an interface and releases it when it goes.
template <class Interface>
class ComPtr {
public:
    ComPtr() noexcept = default;
    // Takes over a reference the caller already owns.
    static ComPtr Adopt(Interface* object) noexcept {
        ComPtr held;
        held.m_object = object;
        return held;
    }
    // The object's face for `iid` (a new reference), or an empty holder.
    static ComPtr Query(IUnknown* object, platform::REFIID iid) noexcept {
        void* face = nullptr;
        if (object == nullptr || platform::FAILED(object->QueryInterface(iid, &face))) return {};
        return Adopt(static_cast<Interface*>(face));
    }
    ComPtr(const ComPtr& other) noexcept : m_object(other.m_object) {
        if (m_object != nullptr) m_object->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset() noexcept {
        if (m_object != nullptr) std::exchange(m_object, nullptr)->Release();
    }
    Interface* Get() const noexcept { return m_object; }
    Interface* operator->() const noexcept { return m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }
    // For out arguments: empties the holder and answers the place to store into.
    Interface** Out() noexcept {
        Reset();
        return &m_object;
    }

private:
    Interface* m_object = nullptr;
};

// "E_FAIL (0x80004005)"; an unknown code shows only its number.
std::string HResultText(HRESULT result);

std::u16string Widen(std::string_view text);  // throws CommandError on invalid UTF-8
std::string Narrow(std::u16string_view text);  // unpaired surrogates become U+FFFD

// A float as the report and every other output of the host show it (0.8, 1, 0.05).
std::string FormatFloat(float value);
// "0.05", "(0.8 0.8 0.8)" or "()" for none.
std::string FormatFloats(const std::vector<float>& values);
// A record's value and data type: "0.05 [FLOAT]", "(0.8 0.8 0.8) [COLOR3_FLOAT]",
// "<texture> [INTERFACE]", "[UNDEFINED] [VOID]", "(no value) [VOID]".
std::string FormatRecord(const tovanel::ParameterVariant& record);
// The short name of a data type code ("FLOAT"), or its number when unknown.
std::string DataTypeName(int32_t type);

}  // namespace vrelhost
