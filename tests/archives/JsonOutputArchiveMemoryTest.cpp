// The output archive when memory runs out while a scope is ended: the call answers 1 and
// the document stays as it was, with the scope still open. This program replaces the
// global operator new so that a test can make allocations fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "JsonOutputArchive.h"
#include "internal/ov/common/Variant.h"
#include "ov/common/api/IInterface.h"

namespace {
bool g_failAllocations = false;
}

// The replacements pair malloc with free by design; g++ cannot see that they belong together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (g_failAllocations) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return g_failAllocations ? nullptr : std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace ov::common;
namespace oabi = ov::common::abi;
using oabi::IVariant;
using oabi::v1_3s::IOutputArchive;

#define KEY(text) text, sizeof(text) - 1

// Allocations fail while one of these lives.
struct NoMemory {
    NoMemory() { g_failAllocations = true; }
    ~NoMemory() { g_failAllocations = false; }
};

std::string Text(IOutputArchive* archive) {
    InterfaceRef<oabi::impl_1_3s::Variant> text(oabi::impl_1_3s::Variant::Create());
    IVariant* out = text.Get();
    EXPECT_EQ(archive->WriteToString(nullptr, 0, &out), STATUS_OK);
    const char* data = nullptr;
    size_t length = 0;
    if (text->ViewString(&data, &length) != STATUS_OK) return "<no text>";
    return std::string(data, length);
}

// A new archive with `extra` more members at the root. Somewhere in a run of such counts
// the root's member list is full, so that placing one more member must allocate.
InterfaceRef<IOutputArchive> ArchiveWithRootMembers(int extra) {
    InterfaceRef<IOutputArchive> archive;
    EXPECT_EQ(detail::CreateJsonOutputArchive(1000, "1.3.2.160121", "VrelArchive", archive.Put()), STATUS_OK);
    for (int i = 0; i < extra; ++i) {
        std::string key = std::to_string(i);
        key.insert(key.begin(), 'k');
        EXPECT_EQ(archive->AddNull(key.data(), key.size()), STATUS_OK);
    }
    return archive;
}

constexpr int kExtraMembers = 40;

TEST(JsonOutputArchiveMemory, AFailedEndScopeKeepsTheScopeOpen) {
    int failures = 0;
    for (int extra = 0; extra < kExtraMembers; ++extra) {
        SCOPED_TRACE(extra);
        auto archive = ArchiveWithRootMembers(extra);
        ASSERT_EQ(archive->BeginArrayScope(KEY("Materials")), STATUS_OK);
        ASSERT_EQ(archive->BeginObjectScope(nullptr, 0), STATUS_OK);
        ASSERT_EQ(archive->AddString(KEY("Name"), KEY("Stone")), STATUS_OK);
        ASSERT_EQ(archive->EndScope(), STATUS_OK);
        Status status;
        {
            NoMemory noMemory;
            status = archive->EndScope();
        }
        bool isArray = false;
        ASSERT_EQ(archive->IsCurrentArray(&isArray), STATUS_OK);
        if (status != STATUS_OK) {
            ++failures;
            EXPECT_EQ(status, STATUS_ERROR);
            EXPECT_TRUE(isArray) << "the array scope is still open";
            ASSERT_EQ(archive->EndScope(), STATUS_OK);
        } else {
            EXPECT_FALSE(isArray);
        }
        ASSERT_EQ(archive->Finalize(), STATUS_OK);
        EXPECT_NE(Text(archive.Get()).find("    \"Materials\": [\n        {\n            \"Name\": \"Stone\"\n"
                                           "        }\n    ]\n}\n"),
                  std::string::npos);
    }
    EXPECT_GT(failures, 0) << "no run had to allocate";
}

TEST(JsonOutputArchiveMemory, FinalizeWithoutMemoryDropsWhatCannotBePlaced) {
    int drops = 0;
    for (int extra = 0; extra < kExtraMembers; ++extra) {
        SCOPED_TRACE(extra);
        auto before = ArchiveWithRootMembers(extra);
        ASSERT_EQ(before->Finalize(), STATUS_OK);
        const std::string rootOnly = Text(before.Get());

        auto archive = ArchiveWithRootMembers(extra);
        ASSERT_EQ(archive->BeginObjectScope(KEY("Outer")), STATUS_OK);
        ASSERT_EQ(archive->AddIntegral(KEY("x"), TYPE_INT32, 1), STATUS_OK);
        {
            NoMemory noMemory;
            EXPECT_EQ(archive->Finalize(), STATUS_OK);
        }
        const std::string text = Text(archive.Get());
        if (text.find("\"Outer\"") == std::string::npos) {
            ++drops;
            EXPECT_EQ(text, rootOnly) << "the rest of the document is whole";
        } else {
            EXPECT_NE(text.find("    \"Outer\": {\n        \"x\": 1\n    }\n}\n"), std::string::npos) << text;
        }
    }
    EXPECT_GT(drops, 0) << "no run had to allocate";
}

}  // namespace
