#pragma once
// Helpers of the COM wrapper tests: materials wrapped in a VrelMaterial, library objects
// connected to parameters, owned COM pointers, the debugger output captured, and a
// fixture that checks every COM object made by a test is gone at its end.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ComObject.h"
#include "ParameterVariant.h"
#include "VrelMaterial.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/Variant.h"
#include "ov/vrel/api/LibraryObjects.h"
#include "ov/vrel/api/MaterialView.h"
#include "ov/vrel/api/Views.h"
#include "platform/DebugOutput.h"

namespace tovanel::testing {

using ov::common::ParameterHandle;
using ov::common::VariantHandle;

// Owns one reference of a COM object.
template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    explicit ComPtr(T* object) noexcept : m_object(object) {}
    ComPtr(ComPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }
    T** put() noexcept {
        reset();
        return &m_object;
    }
    void reset() noexcept {
        if (T* object = std::exchange(m_object, nullptr)) object->Release();
    }

private:
    T* m_object = nullptr;
};

// Interface I of a record's object, with a reference of its own; null when the record
// holds no object or the object lacks I.
template <class I>
ComPtr<I> ObjectAs(const ParameterVariant& record, const platform::IID& iid) {
    ComPtr<I> face;
    if (record.object != nullptr) {
        void* out = nullptr;
        if (record.object->QueryInterface(iid, &out) == platform::S_OK) face = ComPtr<I>(static_cast<I*>(out));
    }
    return face;
}

// A new library material from the process-wide factory, wrapped (count 1).
inline ComPtr<VrelMaterial> NewMaterial() {
    namespace abi = ov::vrel::abi;
    const ov::common::InterfaceRef<ov::common::abi::IInterface> object(
        ov::vrel::CreateLibraryObject(abi::IMaterialFactory::InterfaceId));
    auto* factory = object.As<abi::IMaterialFactory>();
    abi::IMaterial* material = nullptr;
    EXPECT_EQ(factory->CreateMaterial(nullptr, 0, nullptr, 0, &material), ov::common::STATUS_OK);
    return ComPtr<VrelMaterial>(new VrelMaterial(ov::vrel::MaterialView(material)));
}

// A view over a new library object of the view's class.
template <class View>
View NewLibraryObject() {
    using Interface = typename View::InterfaceType;
    const ov::common::InterfaceRef<ov::common::abi::IInterface> object(
        ov::vrel::CreateLibraryObject(Interface::InterfaceId));
    return View(ov::common::InterfaceRef<Interface>::QueryFrom(object));
}

// Connects the view's object as the parameter's value (an empty view sets null).
template <class View>
void Connect(ParameterHandle& parameter, const View& object) {
    parameter.SetValueAs(object);
}

// A new library object of the view's class, connected as the parameter's value.
template <class View>
View ConnectNew(ParameterHandle& parameter) {
    View object = NewLibraryObject<View>();
    Connect(parameter, object);
    return object;
}

inline std::vector<float> Floats(std::initializer_list<float> values) { return std::vector<float>(values); }

// A record carrying only floats, as a host writes one.
inline ParameterVariant FloatRecord(std::vector<float> values) {
    ParameterVariant record;
    record.values = std::move(values);
    return record;
}

// Collects the debugger output while it lives.
class DebugCapture {
public:
    DebugCapture() {
        m_previous = platform::SetDebugOutputHook([this](std::string_view text) { m_text.append(text); });
    }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;
    ~DebugCapture() { platform::SetDebugOutputHook(std::move(m_previous)); }

    const std::string& Text() const noexcept { return m_text; }
    void Clear() { m_text.clear(); }

private:
    std::string m_text;
    platform::DebugOutputHook m_previous;
};

// A new material per test; at the end every COM object the test made, the material
// included, must be gone.
class WrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_liveAtStart = LiveObjectCount;
        material = NewMaterial();
    }
    void TearDown() override {
        material.reset();
        EXPECT_EQ(LiveObjectCount, m_liveAtStart);
    }

    ov::vrel::MaterialView& View() { return material->View(); }

    ComPtr<VrelMaterial> material;
    DebugCapture debug;

private:
    int32_t m_liveAtStart = 0;
};

}  // namespace tovanel::testing
