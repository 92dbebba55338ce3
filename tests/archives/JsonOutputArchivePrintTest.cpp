// The archive prints documents with its own writer; its text must be exactly what
// nlohmann-json prints for the same document (4-space indentation, insertion order,
// its float digits and string escapes), so the files stay those of the format.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "JsonOutputArchive.h"
#include "internal/ov/common/Variant.h"
#include "ov/common/api/IInterface.h"

namespace {

using namespace ov::common;
namespace oabi = ov::common::abi;
using oabi::IVariant;
using oabi::v1_3s::IOutputArchive;

// Expands to two arguments, the literal and its byte length without the closing NUL, so
// KEY("Floats") becomes "Floats", 6. It needs a literal or a char array: with a pointer, sizeof
// would give the size of the pointer.
#define KEY(text) text, sizeof(text) - 1

// Finalizes first because WriteToString answers an error on an archive that is still open. The
// text is copied into a std::string, as the variant that holds it is released when this function
// returns.
std::string Print(IOutputArchive* archive) {
    EXPECT_EQ(archive->Finalize(), STATUS_OK);
    InterfaceRef<oabi::impl_1_3s::Variant> text(oabi::impl_1_3s::Variant::Create());
    IVariant* out = text.Get();
    EXPECT_EQ(archive->WriteToString(nullptr, 0, &out), STATUS_OK);
    const char* data = nullptr;
    size_t length = 0;
    EXPECT_EQ(text->ViewString(&data, &length), STATUS_OK);
    return std::string(data, length);
}

std::string AsNlohmannPrintsIt(const std::string& text) {
    return nlohmann::ordered_json::parse(text).dump(4, ' ', false, nlohmann::json::error_handler_t::strict) + "\n";
}

TEST(JsonOutputArchivePrint, NumbersPrintAsNlohmannPrintsThem) {
    InterfaceRef<IOutputArchive> archive;
    ASSERT_EQ(detail::CreateJsonOutputArchive(1000, "1.3.2.160121", "VrelArchive", archive.Put()), STATUS_OK);
    // A fixed seed gives the same numbers on every run, so a mismatch can be reproduced.
    std::mt19937_64 random(20261221);
    ASSERT_EQ(archive->BeginArrayScope(KEY("Floats")), STATUS_OK);
    for (int i = 0; i < 4000; ++i) {
        // Random bit patterns reach tiny, huge and denormal values alike, where a uniform range
        // would hardly leave the large exponents.
        uint32_t bits = static_cast<uint32_t>(random());
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // NaN and the infinities have no JSON form and the archive refuses them, which would end
        // the test at the assertion.
        if (!std::isfinite(value)) continue;
        ASSERT_EQ(archive->AppendFloatingPointNumber(TYPE_FLOAT, value), STATUS_OK);
    }
    // Edge cases that random bits hardly hit: a whole number that must keep its ".0", negative
    // zero, a value printed with an exponent, and both ends of the float range.
    for (float value : {0.05f, 0.8f, 1.0f, -0.0f, 1e-7f, std::numeric_limits<float>::max(),
                        std::numeric_limits<float>::denorm_min()}) {
        ASSERT_EQ(archive->AppendFloatingPointNumber(TYPE_FLOAT, value), STATUS_OK);
    }
    ASSERT_EQ(archive->EndScope(), STATUS_OK);
    ASSERT_EQ(archive->BeginArrayScope(KEY("Doubles")), STATUS_OK);
    for (int i = 0; i < 4000; ++i) {
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) continue;
        ASSERT_EQ(archive->AppendFloatingPointNumber(TYPE_DOUBLE, value), STATUS_OK);
    }
    ASSERT_EQ(archive->EndScope(), STATUS_OK);
    ASSERT_EQ(archive->BeginArrayScope(KEY("Integers")), STATUS_OK);
    // Both ends of the range would lose digits if they went through a double; 2^53 is where
    // doubles stop holding every integer.
    for (int64_t value : {int64_t{0}, int64_t{-1}, std::numeric_limits<int64_t>::min(),
                          std::numeric_limits<int64_t>::max(), int64_t{1} << 53}) {
        ASSERT_EQ(archive->AppendIntegral(TYPE_INT64, value), STATUS_OK);
    }
    ASSERT_EQ(archive->EndScope(), STATUS_OK);
    // The signed parameter carries the bits of an unsigned value: -1 with this type stands for
    // 18446744073709551615.
    ASSERT_EQ(archive->AddIntegral(KEY("Unsigned"), TYPE_UINT64, -1), STATUS_OK);

    const std::string text = Print(archive.Get());
    EXPECT_EQ(text, AsNlohmannPrintsIt(text));
}

TEST(JsonOutputArchivePrint, StringsAndNestingPrintAsNlohmannPrintsThem) {
    InterfaceRef<IOutputArchive> archive;
    ASSERT_EQ(detail::CreateJsonOutputArchive(1000, "1.3.2.160121", "VrelArchive", archive.Put()), STATUS_OK);
    const std::string texts[] = {
        std::string("plain"),
        std::string("quote \" backslash \\ slash / tab \t newline \n return \r"),
        std::string("controls \x01\x02\x1f\x7f bell \b formfeed \f"),
        std::string("nul \0 inside", 13),
        std::string("utf-8 \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xe2\x80\xa8"),
        std::string(),
    };
    ASSERT_EQ(archive->BeginObjectScope(KEY("Materials")), STATUS_OK);
    ASSERT_EQ(archive->BeginArrayScope(KEY("Texts")), STATUS_OK);
    for (const std::string& text : texts) ASSERT_EQ(archive->AppendString(text.data(), text.size()), STATUS_OK);
    ASSERT_EQ(archive->EndScope(), STATUS_OK);
    ASSERT_EQ(archive->BeginObjectScope(KEY("Nested")), STATUS_OK);
    ASSERT_EQ(archive->AddBool(KEY("Yes"), true), STATUS_OK);
    ASSERT_EQ(archive->AddNull(KEY("Nothing")), STATUS_OK);
    ASSERT_EQ(archive->BeginArrayScope(KEY("Rows")), STATUS_OK);
    const float row[3] = {0.1f, 0.2f, 0.3f};
    ASSERT_EQ(archive->AppendArray(TYPE_ARRAY_FLOAT, row, 3), STATUS_OK);
    ASSERT_EQ(archive->AppendArray(TYPE_ARRAY_FLOAT, row, 0), STATUS_OK);
    ASSERT_EQ(archive->EndScope(), STATUS_OK);
    ASSERT_EQ(archive->EndScope(), STATUS_OK);
    // Keys are escaped like values. The scope calls above have closed Rows and then Nested, so
    // this member lands in Materials.
    ASSERT_EQ(archive->AddString(KEY("Key \xc3\xa9 \"quoted\""), "v", 1), STATUS_OK);
    ASSERT_EQ(archive->EndScope(), STATUS_OK);

    const std::string text = Print(archive.Get());
    EXPECT_EQ(text, AsNlohmannPrintsIt(text));
}

}  // namespace
