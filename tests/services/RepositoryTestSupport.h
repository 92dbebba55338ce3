#pragma once
// Helpers of the repository tests: a temporary folder, the debugger output captured, an
// installed registry, a holder of one COM reference, and a fixture with a fresh repository.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "ComObject.h"
#include "VrelRepository.h"
#include "platform/Com.h"
#include "platform/DebugOutput.h"
#include "platform/RegistryStore.h"
#include "platform/Unicode.h"

namespace tovanel::testing {

namespace fs = std::filesystem;

inline std::u16string Wide(std::string_view text) { return platform::Utf8ToUtf16(text).value(); }
inline std::string Narrow(std::u16string_view text) { return platform::Utf16ToUtf8(text).value(); }

// A fresh folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "ov-repository-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& Path() const { return m_path; }
    std::u16string Wide() const { return testing::Wide(m_path.string()); }

    // Writes `bytes` to the file at `relative`, making its folders.
    fs::path Write(const fs::path& relative, std::string_view bytes) const {
        const fs::path path = m_path / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }

private:
    fs::path m_path;
};

// Everything written to the debugger output while it lives.
class DebugCapture {
public:
    DebugCapture() {
        m_previous = platform::SetDebugOutputHook([this](std::string_view text) { m_text += text; });
    }
    ~DebugCapture() { platform::SetDebugOutputHook(std::move(m_previous)); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    const std::string& Text() const { return m_text; }
    void Clear() { m_text.clear(); }

private:
    std::string m_text;
    platform::DebugOutputHook m_previous;
};

// The registry the routines read while it lives (empty unless filled).
class InstalledRegistry {
public:
    explicit InstalledRegistry(platform::RegistryStore store = {}) {
        platform::InstallRegistryStore(std::move(store));
    }
    ~InstalledRegistry() { platform::ClearRegistryStore(); }
    InstalledRegistry(const InstalledRegistry&) = delete;
    InstalledRegistry& operator=(const InstalledRegistry&) = delete;
};

// One counted reference to a COM object, released at the end.
template <class T>
class ComRef {
public:
    ComRef() = default;
    explicit ComRef(T* adopted) : m_object(adopted) {}
    ~ComRef() { Reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    T** Put() {
        Reset();
        return &m_object;
    }
    void Reset() {
        if (m_object != nullptr) std::exchange(m_object, nullptr)->Release();
    }

private:
    T* m_object = nullptr;
};

// A fresh repository, as a class factory makes one (count 1); at the end it is released and
// every COM object the test made must be gone with it.
class RepositoryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_liveAtStart = LiveObjectCount;
        m_repository = VrelRepository::New();
        ASSERT_NE(m_repository, nullptr);
    }
    void TearDown() override {
        if (m_repository != nullptr) m_repository->Release();
        EXPECT_EQ(LiveObjectCount, m_liveAtStart);
    }

    VrelRepository* m_repository = nullptr;
    int32_t m_liveAtStart = 0;
};

}  // namespace tovanel::testing
