/*
 * Exercises the JSON output archive through its interface and compares the result with exact text.
 * A test fills a new archive with keyed Add calls in objects and Append calls in arrays, while
 * Begin and End calls move the current scope. Finalize then ends the adding and permits writing to
 * a string or a file, so the helpers finalize before they fetch text. Later tests pass that text
 * to the input archive to show that both sides share one nesting limit, and a fixture with a
 * temporary folder per test checks what a write leaves on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "JsonInputArchive.h"
#include "JsonOutputArchive.h"
#include "internal/ov/common/ImplementInterface.h"
#include "ov/common/api/IInterface.h"
#include "internal/ov/common/Variant.h"
#include "ov/common/api/abi/ISerializable.h"

namespace {

using namespace ov::common;
namespace oabi = ov::common::abi;
using oabi::IInterface;
using oabi::IVariant;
using oabi::v1_3s::IInputArchive;
using oabi::v1_3s::IOutputArchive;
using oabi::v1_3s::ISerializable;
namespace fs = std::filesystem;


// Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
// that returns one. The arguments must agree with kRoot, which spells out the members they
// produce.
InterfaceRef<IOutputArchive> NewArchive() {
    InterfaceRef<IOutputArchive> archive;
    EXPECT_EQ(detail::CreateJsonOutputArchive(1000, "1.3.2.160121", "VrelArchive", archive.Put()), STATUS_OK);
    return archive;
}

// The document text of a finalized archive, through WriteToString.
std::string Text(IOutputArchive* archive, Status expected = STATUS_OK) {
    InterfaceRef<oabi::impl_1_3s::Variant> text(oabi::impl_1_3s::Variant::Create());
    // WriteToString fills a variant the caller supplies, so the pointer it receives must already
    // lead to one; a null there is refused.
    IVariant* out = text.Get();
    EXPECT_EQ(archive->WriteToString(nullptr, 0, &out), expected);
    const char* data = nullptr;
    size_t length = 0;
    // After a failed write there may be no string to view. The marker matches no expected
    // document, so a comparison fails with a readable message instead of using a null pointer.
    if (text->ViewString(&data, &length) != STATUS_OK) return "<no text>";
    return std::string(data, length);
}

// Callers may leave scopes open, since Finalize ends them. The archive takes no further adds
// afterwards, so this belongs at the end of a test's building steps.
std::string Finished(IOutputArchive* archive) {
    EXPECT_EQ(archive->Finalize(), STATUS_OK);
    return Text(archive);
}

// Stops before the closing brace, so a test can go on with "\n}\n" for an otherwise empty document
// or with ",\n" and further members.
constexpr char kRoot[] = "{\n    \"Format\": \"VrelArchive\",\n    \"Version\": 1000,\n    \"Version String\": \"1.3.2.160121\"";

// Yields a pointer and a byte length, which fits keys as well as string values:
// AddString(KEY("Name"), KEY("Stone")) passes four arguments. KEY("") has length 0, which is a
// valid value but not a valid key in an object.
#define KEY(text) text, sizeof(text) - 1

TEST(JsonOutputArchive, FreshArchivePrintsTheThreeRootMembersAndAFinalNewline) {
    auto archive = NewArchive();
    EXPECT_EQ(Finished(archive.Get()), std::string(kRoot) + "\n}\n");
}

TEST(JsonOutputArchive, CreateRefusesANullOut) {
    EXPECT_EQ(detail::CreateJsonOutputArchive(1000, "v", "f", nullptr), STATUS_ERROR_INVALID_ARGUMENT);
}

TEST(JsonOutputArchive, VersionIsWrittenAsUnsigned32Bits) {
    InterfaceRef<IOutputArchive> archive;
    ASSERT_EQ(detail::CreateJsonOutputArchive(-1, "v", "f", archive.Put()), STATUS_OK);
    // -1 taken as 32 unsigned bits is 2^32 - 1 = 4294967295. The comma in the searched text makes
    // sure the number ends there.
    EXPECT_NE(Finished(archive.Get()).find("\"Version\": 4294967295,"), std::string::npos);
}

TEST(JsonOutputArchive, ClassNameIdAndInterfaces) {
    auto archive = NewArchive();
    const char* name = nullptr;
    size_t length = 0;
    ASSERT_EQ(archive->GetClassNameString(&name, &length), STATUS_OK);
    EXPECT_EQ(std::string(name, length), "ov::common::impl::JsonOutputArchive");
    Uuid id;
    ASSERT_EQ(archive->GetClassUUID(&id), STATUS_OK);
    // The class answers with the id of the interface it implements, not with one of its own.
    EXPECT_EQ(id, IOutputArchive::InterfaceId);
    bool supported = false;
    ASSERT_EQ(archive->SupportsInterface(IInterface::InterfaceId, &supported), STATUS_OK);
    EXPECT_TRUE(supported);
    // An unsupported interface is still a successful query; the answer is in the flag. The flag is
    // true from the call before, so reading false proves that it was written.
    ASSERT_EQ(archive->SupportsInterface(IInputArchive::InterfaceId, &supported), STATUS_OK);
    EXPECT_FALSE(supported);
}

// One document exercising key order, in-place replacement, empty scopes and arrays, the
// two forms of 64-bit unsigned values, float digits and nested scopes.
TEST(JsonOutputArchive, GoldenDocument) {
    auto archive = NewArchive();
    ASSERT_EQ(archive->BeginArrayScope(KEY("Materials")), STATUS_OK);
    // Elements of an array have no key, so a null key of length zero is accepted here, though it
    // would be refused inside an object.
    ASSERT_EQ(archive->BeginObjectScope(nullptr, 0), STATUS_OK);
    ASSERT_EQ(archive->AddString(KEY("Name"), KEY("Gr\xc3\xbcn")), STATUS_OK);
    ASSERT_EQ(archive->AddIntegral(KEY("Count"), TYPE_INT32, 1), STATUS_OK);
    ASSERT_EQ(archive->BeginObjectScope(KEY("Parameters")), STATUS_OK);
    // The scope ends with nothing in it and therefore prints as null, not as {}.
    ASSERT_EQ(archive->EndScope(), STATUS_OK);
    ASSERT_EQ(archive->AddIntegral(KEY("Count"), TYPE_INT32, 2), STATUS_OK);  // replaced in place
    ASSERT_EQ(archive->EndScope(), STATUS_OK);
    ASSERT_EQ(archive->EndScope(), STATUS_OK);

    const float three[3] = {0.5f, 0.25f, 1.0f};
    const uint64_t allBits = std::numeric_limits<uint64_t>::max();
    // A count of zero also prints null, even though the element pointer is valid.
    ASSERT_EQ(archive->AddArray(KEY("Empty"), TYPE_ARRAY_FLOAT, three, 0), STATUS_OK);
    ASSERT_EQ(archive->AddArray(KEY("Colour"), TYPE_COLOR3_FLOAT, three, 3), STATUS_OK);
    // The same 64 set bits print differently by route: as a scalar they give 18446744073709551615,
    // as an array element on the next line they give -1.
    ASSERT_EQ(archive->AddIntegral(KEY("Scalar"), TYPE_UINT64, static_cast<int64_t>(allBits)), STATUS_OK);
    ASSERT_EQ(archive->AddArray(KEY("Elements"), TYPE_ARRAY_UINT64, &allBits, 1), STATUS_OK);
    // The float is widened first and printed with the digits of the double, so 0.05f appears as
    // 0.05000000074505806 and not as 0.05.
    ASSERT_EQ(archive->AddFloatingPointNumber(KEY("Roughness"), TYPE_FLOAT, double(0.05f)), STATUS_OK);
    ASSERT_EQ(archive->AddFloatingPointNumber(KEY("Gloss"), TYPE_FLOAT, double(0.8f)), STATUS_OK);
    ASSERT_EQ(archive->AddFloatingPointNumber(KEY("Tiny"), TYPE_DOUBLE, 1e-7), STATUS_OK);
    ASSERT_EQ(archive->AddFloatingPointNumber(KEY("Zero"), TYPE_DOUBLE, -0.0), STATUS_OK);
    // The type decides nothing visible here beyond acceptance: -1 as a char stays negative and 255
    // as a byte stays positive.
    ASSERT_EQ(archive->AddIntegral(KEY("Char"), TYPE_CHAR, -1), STATUS_OK);
    ASSERT_EQ(archive->AddIntegral(KEY("Byte"), TYPE_BYTE, 255), STATUS_OK);
    ASSERT_EQ(archive->AddBool(KEY("Flag"), true), STATUS_OK);
    ASSERT_EQ(archive->AddNull(KEY("Nothing")), STATUS_OK);
    ASSERT_EQ(archive->AddIntegral(KEY("Version"), TYPE_UINT32, 1001), STATUS_OK);  // second place kept
    ASSERT_EQ(archive->BeginArrayScope(KEY("Nested")), STATUS_OK);
    ASSERT_EQ(archive->BeginArrayScope(nullptr, 0), STATUS_OK);
    ASSERT_EQ(archive->AppendIntegral(TYPE_INT64, -5), STATUS_OK);
    ASSERT_EQ(archive->AppendString(KEY("")), STATUS_OK);
    ASSERT_EQ(archive->EndScope(), STATUS_OK);
    // The current scope is an array, so the key is dropped and the empty object becomes a null
    // element.
    ASSERT_EQ(archive->BeginObjectScope(KEY("ignored key")), STATUS_OK);
    ASSERT_EQ(archive->EndScope(), STATUS_OK);
    // left open: Finalize ends it

    EXPECT_EQ(Finished(archive.Get()),
              "{\n"
              "    \"Format\": \"VrelArchive\",\n"
              "    \"Version\": 1001,\n"
              "    \"Version String\": \"1.3.2.160121\",\n"
              "    \"Materials\": [\n"
              "        {\n"
              "            \"Name\": \"Gr\xc3\xbcn\",\n"
              "            \"Count\": 2,\n"
              "            \"Parameters\": null\n"
              "        }\n"
              "    ],\n"
              "    \"Empty\": null,\n"
              "    \"Colour\": [\n"
              "        0.5,\n"
              "        0.25,\n"
              "        1.0\n"
              "    ],\n"
              "    \"Scalar\": 18446744073709551615,\n"
              "    \"Elements\": [\n"
              "        -1\n"
              "    ],\n"
              "    \"Roughness\": 0.05000000074505806,\n"
              "    \"Gloss\": 0.800000011920929,\n"
              "    \"Tiny\": 1e-07,\n"
              "    \"Zero\": -0.0,\n"
              "    \"Char\": -1,\n"
              "    \"Byte\": 255,\n"
              "    \"Flag\": true,\n"
              "    \"Nothing\": null,\n"
              "    \"Nested\": [\n"
              "        [\n"
              "            -5,\n"
              "            \"\"\n"
              "        ],\n"
              "        null\n"
              "    ]\n"
              "}\n");
}

TEST(JsonOutputArchive, StringsAndKeysAreEscapedAsJsonRequires) {
    std::string text;
    // Adds every control character from 0x00 to 0x1f one at a time, because appending a literal
    // would stop at the leading NUL.
    for (int c = 0; c < 0x20; ++c) text += static_cast<char>(c);
    text += "\"\\/\x7f\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 end";
    auto archive = NewArchive();
    ASSERT_EQ(archive->AddString(KEY("k\"\n\xc3\xa9"), text.data(), text.size()), STATUS_OK);
    EXPECT_EQ(Finished(archive.Get()),
              std::string(kRoot) +
                  ",\n    \"k\\\"\\n\xc3\xa9\": "
                  R"("\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f\u0010\u0011)"
                  R"(\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f\"\\/)"
                  "\x7f\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 end\"\n}\n");
}

TEST(JsonOutputArchive, ArrayElementKinds) {
    struct Case {
        // Tells the archive how to read the raw bytes; the buffer itself carries no type.
        DataType type;
        std::vector<unsigned char> bytes;  // the element buffer
        // Counts elements, not bytes: the two int32 values below fill 8 bytes and have a count of
        // 2.
        uint64_t count;
        const char* expected;              // the array on one line, elements joined by ","
    };
    // Copies the in-memory bytes of a typed vector, so that one table can hold elements of
    // different types in the form AppendArray reads them.
    auto bytesOf = [](const auto& values) {
        const auto* p = reinterpret_cast<const unsigned char*>(values.data());
        return std::vector<unsigned char>(p, p + values.size() * sizeof(values[0]));
    };
    // Rules the table pins down: a nonzero byte is true, so 2 prints true; chars are signed, so
    // 0x80 prints -128; string bytes print as numbers; unsigned 64-bit elements print as signed,
    // so 2^63 becomes -9223372036854775808, while unsigned 32-bit elements keep their value.
    const Case cases[] = {
        {TYPE_VEC3_BOOL, {1, 0, 2}, 3, "[true,false,true]"},
        {TYPE_VEC3_CHAR, {0xff, 0x7f, 0x80}, 3, "[-1,127,-128]"},
        {TYPE_STRING, {'a', 'b'}, 2, "[97,98]"},
        {TYPE_VEC2_INT32, bytesOf(std::vector<int32_t>{-2147483647 - 1, 7}), 2, "[-2147483648,7]"},
        {TYPE_POINT2_UINT32, bytesOf(std::vector<uint32_t>{4294967295u, 0}), 2, "[4294967295,0]"},
        {TYPE_VEC2_UINT64, bytesOf(std::vector<uint64_t>{9223372036854775808ull, 1}), 2,
         "[-9223372036854775808,1]"},
        {TYPE_POINT2_INT64, bytesOf(std::vector<int64_t>{-3, 4}), 2, "[-3,4]"},
        {TYPE_MATRIX3_DOUBLE, bytesOf(std::vector<double>{0.1, 2, 3, 4, 5, 6, 7, 8, 9}), 9,
         "[0.1,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0]"},
        {TYPE_ARRAY_FLOAT, bytesOf(std::vector<float>{0.1f}), 1, "[0.10000000149011612]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DataTypeFullName(c.type));
        auto archive = NewArchive();
        ASSERT_EQ(archive->BeginArrayScope(KEY("A")), STATUS_OK);
        // The whole buffer becomes a single element of A, an array inside the array.
        ASSERT_EQ(archive->AppendArray(c.type, c.bytes.data(), c.count), STATUS_OK);
        std::string text = Finished(archive.Get());
        std::string compact;
        // The six skipped characters are "A": [ with its quotes, so the remaining text starts at
        // the inner array's bracket. Dropping blanks and newlines is harmless to the values, as
        // none of them contains any.
        for (char ch : text.substr(text.find("\"A\": [") + 6)) {
            if (ch != ' ' && ch != '\n') compact += ch;
        }
        // Cuts after the first closing bracket, which ends the inner array: [true,false,true]]}
        // becomes [true,false,true].
        EXPECT_EQ(compact.substr(0, compact.find(']') + 1), c.expected);
    }
}

// Every refused call answers its status and leaves the document as it was.
TEST(JsonOutputArchive, RefusedCallsLeaveTheDocumentUnchanged) {
    const float nan[1] = {std::numeric_limits<float>::quiet_NaN()};
    // The infinity comes second, so a check of the first element alone would miss it, and the
    // valid 1.0 before it must not stay in the document.
    const double inf[2] = {1.0, std::numeric_limits<double>::infinity()};
    const int32_t one[1] = {1};
    struct Case {
        const char* name;
        bool inArray;  // inside an array scope "A"
        Status expected;
        // A std::function rather than a plain function pointer, since some of the calls capture
        // the buffers above.
        std::function<Status(IOutputArchive*)> call;
    };
    // Statuses are given as numbers: 3 where an argument is wrong (key, type, value or pointer)
    // and 4 where the call does not fit the archive's state. Cases about keys run at the root,
    // because an array would ignore the key; cases about appended values run in an array, so that
    // the value is the only thing wrong.
    const Case cases[] = {
        {"AddNull with empty key", false, 3, [](IOutputArchive* a) { return a->AddNull("x", 0); }},
        {"AddNull with null key", false, 3, [](IOutputArchive* a) { return a->AddNull(nullptr, 0); }},
        {"AppendNull at the root", false, 4, [](IOutputArchive* a) { return a->AppendNull(); }},
        {"AppendBool in no array", false, 4, [](IOutputArchive* a) { return a->AppendBool(true); }},
        {"AddIntegral of FLOAT", false, 3, [](IOutputArchive* a) { return a->AddIntegral(KEY("k"), TYPE_FLOAT, 1); }},
        {"AppendIntegral of BOOL", true, 3, [](IOutputArchive* a) { return a->AppendIntegral(TYPE_BOOL, 1); }},
        {"AddFloatingPointNumber of INT32", false, 3,
         [](IOutputArchive* a) { return a->AddFloatingPointNumber(KEY("k"), TYPE_INT32, 1); }},
        {"AddFloatingPointNumber NaN", false, 3,
         [](IOutputArchive* a) { return a->AddFloatingPointNumber(KEY("k"), TYPE_DOUBLE, std::nan("")); }},
        {"AppendFloatingPointNumber infinity", true, 3,
         [](IOutputArchive* a) { return a->AppendFloatingPointNumber(TYPE_FLOAT, -HUGE_VAL); }},
        {"AddString null text", false, 3, [](IOutputArchive* a) { return a->AddString(KEY("k"), nullptr, 0); }},
        {"AddArray of INTERFACE", false, 3,
         [&](IOutputArchive* a) { return a->AddArray(KEY("k"), TYPE_INTERFACE, one, 1); }},
        {"AddArray of ARRAY_STRING", false, 3,
         [&](IOutputArchive* a) { return a->AddArray(KEY("k"), TYPE_ARRAY_STRING, one, 1); }},
        {"AddArray without key", false, 3,
         [&](IOutputArchive* a) { return a->AddArray(nullptr, 0, TYPE_ARRAY_INT32, one, 1); }},
        {"AddArray null elements", false, 3,
         [](IOutputArchive* a) { return a->AddArray(KEY("k"), TYPE_ARRAY_INT32, nullptr, 2); }},
        {"AddArray NaN element", false, 3,
         [&](IOutputArchive* a) { return a->AddArray(KEY("k"), TYPE_VEC2_FLOAT, nan, 1); }},
        {"AppendArray infinite element", true, 3,
         [&](IOutputArchive* a) { return a->AppendArray(TYPE_ARRAY_DOUBLE, inf, 2); }},
        {"AppendArray at the root", false, 4,
         [&](IOutputArchive* a) { return a->AppendArray(TYPE_ARRAY_INT32, one, 1); }},
        {"BeginObjectScope empty key", false, 3, [](IOutputArchive* a) { return a->BeginObjectScope("k", 0); }},
        {"BeginArrayScope null key", false, 3, [](IOutputArchive* a) { return a->BeginArrayScope(nullptr, 0); }},
        {"AddVariant null object", false, 3, [](IOutputArchive* a) { return a->AddVariant(KEY("k"), nullptr); }},
        {"WriteToFile while open", false, 4, [](IOutputArchive* a) { return a->WriteToFile(KEY("/tmp/x.vrel")); }},
        {"IsCurrentObject null", false, 3, [](IOutputArchive* a) { return a->IsCurrentObject(nullptr); }},
        {"IsCurrentArray null", false, 3, [](IOutputArchive* a) { return a->IsCurrentArray(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own archive, so one that wrongly changes the document cannot affect
        // the next.
        auto archive = NewArchive();
        if (c.inArray) {
            ASSERT_EQ(archive->BeginArrayScope(KEY("A")), STATUS_OK);
        }
        EXPECT_EQ(c.call(archive.Get()), c.expected);
        // Unchanged means the bare root members, or, with the scope open, an array A that is still
        // empty and so prints null.
        EXPECT_EQ(Finished(archive.Get()), std::string(kRoot) + (c.inArray ? ",\n    \"A\": null\n}\n" : "\n}\n"));
    }
}

TEST(JsonOutputArchive, KeyedCallsInAnArrayAppendAndIgnoreTheKey) {
    auto archive = NewArchive();
    ASSERT_EQ(archive->BeginArrayScope(KEY("A")), STATUS_OK);
    // A zero-length key, and a null one on the next line, would be refused in an object.
    EXPECT_EQ(archive->AddNull("k", 0), STATUS_OK);
    EXPECT_EQ(archive->AddBool(nullptr, 0, false), STATUS_OK);
    // Both flags start at the opposite of the expected answer, so a call that succeeded without
    // writing its result would be noticed.
    bool isArray = false, isObject = true;
    EXPECT_EQ(archive->IsCurrentArray(&isArray), STATUS_OK);
    EXPECT_EQ(archive->IsCurrentObject(&isObject), STATUS_OK);
    EXPECT_TRUE(isArray);
    EXPECT_FALSE(isObject);
    EXPECT_NE(Finished(archive.Get()).find("\"A\": [\n        null,\n        false\n    ]"), std::string::npos);
}

TEST(JsonOutputArchive, FinalizeGatesAddsAndOpensWriting) {
    auto archive = NewArchive();
    EXPECT_EQ(archive->EndScope(), STATUS_OK);  // nothing open: nothing to do
    InterfaceRef<oabi::impl_1_3s::Variant> text(oabi::impl_1_3s::Variant::Create());
    IVariant* out = text.Get();
    // Writing needs a finalized archive, so the same kind of call that succeeds later is refused
    // here.
    EXPECT_EQ(archive->WriteToString(nullptr, 0, &out), STATUS_ERROR_INVALID_OPERATION);
    ASSERT_EQ(archive->Finalize(), STATUS_OK);
    // Finalizing again is harmless and succeeds.
    EXPECT_EQ(archive->Finalize(), STATUS_OK);
    EXPECT_EQ(archive->AddNull(KEY("k")), STATUS_ERROR_INVALID_OPERATION);
    EXPECT_EQ(archive->AddArray(KEY("k"), TYPE_ARRAY_INT32, nullptr, 0), STATUS_ERROR_INVALID_OPERATION);
    EXPECT_EQ(archive->BeginObjectScope(KEY("k")), STATUS_ERROR_INVALID_OPERATION);
    // Ending a scope with none open succeeded above, but after Finalize it is refused like the
    // adds.
    EXPECT_EQ(archive->EndScope(), STATUS_ERROR_INVALID_OPERATION);
    EXPECT_EQ(archive->AddVariant(KEY("k"), static_cast<IVariant*>(text.Get())), STATUS_ERROR_INVALID_OPERATION);
    bool isObject = false;
    // Questions about the current scope still work on a finalized archive, and the answer is the
    // root object.
    EXPECT_EQ(archive->IsCurrentObject(&isObject), STATUS_OK);
    EXPECT_TRUE(isObject);
    EXPECT_EQ(archive->WriteToString(nullptr, 0, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    // The second way to pass no destination: the outer pointer is valid but leads to no variant.
    // The archive does not create one itself.
    IVariant* none = nullptr;
    EXPECT_EQ(archive->WriteToString(nullptr, 0, &none), STATUS_ERROR_INVALID_ARGUMENT);
    // Written any number of times, always the same text.
    EXPECT_EQ(Text(archive.Get()), Text(archive.Get()));
}

TEST(JsonOutputArchive, InvalidUtf8FailsTheWholeWrite) {
    // Four kinds of malformed text: a byte that UTF-8 never uses, an overlong form of the slash,
    // an encoded surrogate, and a three-byte character cut off after two bytes.
    for (const char* bad : {"\xff", "\xc0\xaf", "\xed\xa0\x80", "ab\xe2\x82"}) {
        for (bool asKey : {false, true}) {
            auto archive = NewArchive();
            if (asKey) {
                // The add accepts the bytes as they are. Text is checked only when the document is
                // written, so a caller learns of a bad key or value at that point.
                ASSERT_EQ(archive->AddNull(bad, std::strlen(bad)), STATUS_OK);
            } else {
                ASSERT_EQ(archive->AddString(KEY("k"), bad, std::strlen(bad)), STATUS_OK);
            }
            ASSERT_EQ(archive->Finalize(), STATUS_OK);
            // Only the status matters here and Text compares it itself, so the returned string is
            // dropped.
            Text(archive.Get(), STATUS_ERROR);
        }
    }
}

// Serializable test objects: each writes "Value"; one also opens a scope it never closes,
// one fails after writing.
class Writer final : public ImplementInterface<Writer, detail::InterfaceList<ISerializable>> {
public:
    static constexpr std::string_view ClassNameString = "test::Writer";
    enum Mode { Plain, LeavesScopeOpen, Fails };
    explicit Writer(Mode mode) : m_mode(mode) {}
    // AddVariant and AppendVariant open an object scope before calling this, so the keyed adds
    // land in that object and not in the scope of the caller.
    Status Serialize(IOutputArchive* archive) noexcept override {
        archive->AddIntegral(KEY("Value"), TYPE_INT32, 7);
        if (m_mode == LeavesScopeOpen) {
            // Returning with this array open makes the archive end two scopes, the array and then
            // the object around it.
            archive->BeginArrayScope(KEY("Open"));
            archive->AppendBool(true);
        }
        // The failure comes after the value was added, which shows whether an error removes what
        // was already written.
        return m_mode == Fails ? STATUS_ERROR_NOT_FOUND : STATUS_OK;
    }
    Status Deserialize(IInputArchive*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status IsTransient(bool* out) noexcept override {
        *out = false;
        return STATUS_OK;
    }

private:
    Mode m_mode;
};

TEST(JsonOutputArchive, VariantsWriteThemselvesIntoAnEndedObjectScope) {
    InterfaceRef<Writer> plain(new Writer(Writer::Plain)), open(new Writer(Writer::LeavesScopeOpen)),
        failing(new Writer(Writer::Fails));
    auto archive = NewArchive();
    EXPECT_EQ(archive->AddVariant(KEY("P"), plain.Get()), STATUS_OK);
    EXPECT_EQ(archive->AddVariant(KEY("O"), open.Get()), STATUS_OK);
    // The status from Serialize reaches the caller unchanged, yet the member F stays in the
    // document with the value written before the failure.
    EXPECT_EQ(archive->AddVariant(KEY("F"), failing.Get()), STATUS_ERROR_NOT_FOUND);
    // The current scope is the root object, so there is no array to append to.
    EXPECT_EQ(archive->AppendVariant(plain.Get()), STATUS_ERROR_INVALID_OPERATION);
    ASSERT_EQ(archive->BeginArrayScope(KEY("L")), STATUS_OK);
    EXPECT_EQ(archive->AppendVariant(plain.Get()), STATUS_OK);
    // Inside an array the missing key is ignored and the object is appended.
    EXPECT_EQ(archive->AddVariant(nullptr, 0, plain.Get()), STATUS_OK);
    bool isArray = false;
    EXPECT_EQ(archive->IsCurrentArray(&isArray), STATUS_OK);
    EXPECT_TRUE(isArray);  // the object's scope is closed again
    ASSERT_EQ(archive->EndScope(), STATUS_OK);
    // The archive writes the object out during the call and holds no reference to it afterwards.
    EXPECT_EQ(plain->GetRefCount(), 1u);

    const std::string text = Finished(archive.Get());
    // The search runs to the end of the document, so it also shows that the refused append added
    // nothing after L. In O the open array is closed before its object.
    EXPECT_NE(text.find("\"P\": {\n        \"Value\": 7\n    },\n"
                        "    \"O\": {\n        \"Value\": 7,\n        \"Open\": [\n            true\n        ]\n    },\n"
                        "    \"F\": {\n        \"Value\": 7\n    },\n"
                        "    \"L\": [\n        {\n            \"Value\": 7\n        },\n"
                        "        {\n            \"Value\": 7\n        }\n    ]\n}\n"),
              std::string::npos)
        << text;
}

// ---- nesting depth ---------------------------------------------------------------------

constexpr size_t kMaxDepth = detail::MAX_INPUT_SCOPE_DEPTH;

// Finalizes the archive and parses its text, so nothing can be added to the archive afterwards.
// Callers check the returned reference before using it.
InterfaceRef<IInputArchive> Reopen(IOutputArchive* archive) {
    const std::string text = Finished(archive);
    InterfaceRef<IInputArchive> input;
    EXPECT_EQ(detail::CreateJsonInputArchiveFromString(text, 0, input.Put()), STATUS_OK);
    return input;
}

TEST(JsonOutputArchive, ScopesNestAsDeepAsTheReaderEntersAndNoDeeper) {
    auto archive = NewArchive();
    ASSERT_EQ(archive->BeginArrayScope(KEY("Deep")), STATUS_OK);
    // Deep is level 1 and this loop opens levels 2 to kMaxDepth - 1, which leaves one level for
    // the object below. With a limit of 4 it would run twice, and the object would be level 4.
    for (size_t depth = 2; depth < kMaxDepth; ++depth) ASSERT_EQ(archive->BeginArrayScope(nullptr, 0), STATUS_OK);
    ASSERT_EQ(archive->BeginObjectScope(nullptr, 0), STATUS_OK);  // the deepest scope
    ASSERT_EQ(archive->AddIntegral(KEY("x"), TYPE_INT32, 7), STATUS_OK);
    const float data[3] = {1, 2, 3};
    // An array of plain values opens no scope in the archive, so it still fits at the deepest
    // level.
    ASSERT_EQ(archive->AddArray(KEY("Data"), TYPE_ARRAY_FLOAT, data, 3), STATUS_OK);

    // One level further is refused, whatever opens it, and nothing changes.
    InterfaceRef<Writer> writer(new Writer(Writer::Plain));
    EXPECT_EQ(archive->BeginObjectScope(KEY("k")), STATUS_ERROR);
    EXPECT_EQ(archive->BeginArrayScope(KEY("k")), STATUS_ERROR);
    // A variant needs an object scope of its own and therefore meets the same limit. The count on
    // the next line shows that the refusal kept no reference.
    EXPECT_EQ(archive->AddVariant(KEY("k"), writer.Get()), STATUS_ERROR);
    EXPECT_EQ(writer->GetRefCount(), 1u);
    bool isObject = false;
    EXPECT_EQ(archive->IsCurrentObject(&isObject), STATUS_OK);
    EXPECT_TRUE(isObject);
    // Back in the innermost array, at level kMaxDepth - 1, an appended object takes the last
    // permitted level.
    ASSERT_EQ(archive->EndScope(), STATUS_OK);
    EXPECT_EQ(archive->AppendVariant(writer.Get()), STATUS_OK) << "one level up there is room again";

    // The reader walks down to the deepest scope, reads it, and refuses to go further.
    auto input = Reopen(archive.Get());
    ASSERT_TRUE(input);
    ASSERT_EQ(input->Begin(KEY("Deep")), STATUS_OK);
    // Index 0 leads down the chain at each step; in the innermost array the object appended later
    // is at index 1. Begin above entered level 1, so these steps end at level kMaxDepth.
    for (size_t depth = 2; depth <= kMaxDepth; ++depth) ASSERT_EQ(input->BeginAt(0), STATUS_OK) << depth;
    int32_t x = 0;
    EXPECT_EQ(input->GetScalar(KEY("x"), TYPE_INT32, &x), STATUS_OK);
    EXPECT_EQ(x, 7);
    float read[3] = {};
    uint64_t size = 3;
    EXPECT_EQ(input->GetArray(KEY("Data"), TYPE_ARRAY_FLOAT, read, &size), STATUS_OK);
    EXPECT_EQ(read[2], 3.0f);
    // GetArray reads the same data without entering it, while Begin would make it level kMaxDepth
    // + 1.
    EXPECT_EQ(input->Begin(KEY("Data")), STATUS_ERROR);
}

// A serializable object nested in itself `levels` times through AddVariant, read back
// level by level through GetVariant.
class Chain final : public ImplementInterface<Chain, detail::InterfaceList<ISerializable>> {
public:
    static constexpr std::string_view ClassNameString = "test::Chain";
    explicit Chain(size_t levels) : m_levels(levels) {}
    Status Serialize(IOutputArchive* archive) noexcept override {
        // The counter goes up before it is written, so the outermost record is level 1 and the
        // count equals the number of Serialize calls that began.
        if (archive->AddIntegral(KEY("Level"), TYPE_INT64, int64_t(++written)) != STATUS_OK) return STATUS_ERROR;
        // The same object serializes itself again through AddVariant until m_levels records exist.
        // The status of an inner record is returned as it is, so a refusal at the bottom reaches
        // the first caller.
        return written < m_levels ? archive->AddVariant(KEY("Inner"), static_cast<ISerializable*>(this)) : STATUS_OK;
    }
    // Follows the document and not m_levels: the recursion ends at the first record without an
    // Inner member. The flag starts false, so a failed lookup ends it too.
    Status Deserialize(IInputArchive* archive) noexcept override {
        ++read;
        bool inner = false;
        archive->HasKey(KEY("Inner"), &inner);
        return inner ? archive->GetVariant(KEY("Inner"), static_cast<ISerializable*>(this)) : STATUS_OK;
    }
    Status IsTransient(bool* out) noexcept override {
        *out = false;
        return STATUS_OK;
    }
    // The counters are never reset, so one Chain serves for one write and one read.
    size_t written = 0;
    size_t read = 0;

private:
    size_t m_levels;
};

TEST(JsonOutputArchive, NestedRecordsStopWhereTheReaderStops) {
    // The first round just fits the limit and the second asks for one record too many.
    for (const size_t levels : {kMaxDepth, kMaxDepth + 1}) {
        SCOPED_TRACE(levels);
        InterfaceRef<Chain> chain(new Chain(levels));
        auto archive = NewArchive();
        const Status status = archive->AddVariant(KEY("Chain"), static_cast<ISerializable*>(chain.Get()));
        EXPECT_EQ(status, levels <= kMaxDepth ? STATUS_OK : STATUS_ERROR);
        // The same in both rounds, because the extra record is refused before its Serialize runs.
        // With a limit of 4 and 5 levels, the fourth record calls AddVariant, is refused, and the
        // count stays 4.
        EXPECT_EQ(chain->written, kMaxDepth);
        EXPECT_EQ(chain->GetRefCount(), 1u);
        EXPECT_EQ(archive->AddNull(KEY("After")), STATUS_OK) << "every scope was ended";

        auto input = Reopen(archive.Get());
        ASSERT_TRUE(input);
        EXPECT_EQ(input->GetVariant(KEY("Chain"), static_cast<ISerializable*>(chain.Get())), STATUS_OK);
        // The refused record left no Inner member behind. Otherwise the deepest record would try
        // to read one more level.
        EXPECT_EQ(chain->read, kMaxDepth);
        // Finding After at the root is what proves that the scopes were ended; an add into a
        // leftover object scope would have succeeded as well.
        EXPECT_EQ(input->IsNull(KEY("After")), STATUS_OK);
    }
}

TEST(JsonOutputArchive, AnObjectWithoutSerializableIsRefused) {
    // An archive has no ISerializable.
    auto other = NewArchive();
    auto archive = NewArchive();
    // Unlike a null object, which is a wrong argument, an object that lacks the interface gives
    // the general error.
    EXPECT_EQ(archive->AddVariant(KEY("k"), other.Get()), STATUS_ERROR);
    ASSERT_EQ(archive->BeginArrayScope(KEY("A")), STATUS_OK);
    EXPECT_EQ(archive->AppendVariant(other.Get()), STATUS_ERROR);
    // Neither refusal left a trace: there is no member k, and A has no element and prints null.
    EXPECT_EQ(Finished(archive.Get()), std::string(kRoot) + ",\n    \"A\": null\n}\n");
    EXPECT_EQ(other->GetRefCount(), 1u);
}

TEST(JsonOutputArchive, ReleasingAnOpenArchiveFinalizesAndFreesEverything) {
    auto archive = NewArchive();
    ASSERT_EQ(archive->BeginObjectScope(KEY("A")), STATUS_OK);
    ASSERT_EQ(archive->BeginArrayScope(KEY("B")), STATUS_OK);
    ASSERT_EQ(archive->AppendString(KEY("a long string that does not fit in place")), STATUS_OK);
    // Detach gives up the reference without releasing it, so this explicit Release is the last one
    // and must return 0. Both scopes are still open at that moment.
    EXPECT_EQ(archive.Detach()->Release(), 0u);  // the sanitizers report anything left behind
}

// ---- files ---------------------------------------------------------------------------

class JsonOutputArchiveFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place with a unique suffix, so the pattern has to
        // be a writable array.
        char pattern[] = "/tmp/ov-output-archive-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the caller goes on.
    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // Passes the length along with the pointer, so a path with a NUL inside reaches the archive
    // whole.
    static Status WriteTo(IOutputArchive* archive, const std::string& path) {
        return archive->WriteToFile(path.data(), path.size());
    }
    // Counts the direct entries of the folder; the empty braces make the end iterator. A file left
    // over from writing would raise the number.
    size_t EntryCount() const { return static_cast<size_t>(std::distance(fs::directory_iterator(m_folder), {})); }

    fs::path m_folder;
};

TEST_F(JsonOutputArchiveFile, WritesTheSameTextAsTheStringAndReplacesAnOldFile) {
    const fs::path target = m_folder / "Material.vrel";
    Write(target, "old contents that are longer than the new document will ever be ............");
    ::chmod(target.c_str(), 0640);
    auto archive = NewArchive();
    ASSERT_EQ(archive->AddString(KEY("Name"), KEY("Stone")), STATUS_OK);
    ASSERT_EQ(archive->Finalize(), STATUS_OK);
    ASSERT_EQ(WriteTo(archive.Get(), target), STATUS_OK);
    EXPECT_EQ(Read(target), Text(archive.Get()));
    EXPECT_EQ(EntryCount(), 1u);  // no temporary file left behind
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type bits, leaving only the permissions set above for comparison.
    EXPECT_EQ(info.st_mode & 0777, 0640u);  // the old file's permissions are kept

    const fs::path fresh = m_folder / "New.vrel";
    // The same finalized archive is written a second time, now to a path where no file exists yet.
    ASSERT_EQ(WriteTo(archive.Get(), fresh), STATUS_OK);
    EXPECT_EQ(Read(fresh), Text(archive.Get()));
}

TEST_F(JsonOutputArchiveFile, SavingThroughALinkReplacesTheLinkedFile) {
    const fs::path real = m_folder / "Real.vrel";
    const fs::path link = m_folder / "Link.vrel";
    Write(real, "old");
    fs::create_symlink(real, link);
    auto archive = NewArchive();
    ASSERT_EQ(archive->Finalize(), STATUS_OK);
    ASSERT_EQ(WriteTo(archive.Get(), link.string()), STATUS_OK);
    // Renaming a new file onto the link would replace the link itself, so the archive has to find
    // the real file first. Both entries must survive, with the new text in the linked one.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(real), Text(archive.Get()));
    EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(JsonOutputArchiveFile, FailedWritesAnswer1AndKeepTheOldFile) {
    const fs::path target = m_folder / "Material.vrel";
    const std::string old = "{\"Version\": 1000}\n";
    Write(target, old);
    // A folder in the place of a file gives a target that exists but cannot be replaced by a
    // document.
    fs::create_directory(m_folder / "Folder.vrel");

    auto good = NewArchive();
    ASSERT_EQ(good->Finalize(), STATUS_OK);
    auto badText = NewArchive();
    // The add accepts the malformed byte, so this archive finalizes normally and fails only when
    // written.
    ASSERT_EQ(badText->AddString(KEY("Name"), KEY("\xff")), STATUS_OK);
    ASSERT_EQ(badText->Finalize(), STATUS_OK);

    // A missing parent folder is an error; the next line checks that it was not created along the
    // way.
    EXPECT_EQ(WriteTo(good.Get(), (m_folder / "missing" / "Material.vrel").string()), STATUS_ERROR);
    EXPECT_FALSE(fs::exists(m_folder / "missing"));
    EXPECT_EQ(WriteTo(good.Get(), (m_folder / "Folder.vrel").string()), STATUS_ERROR);
    EXPECT_TRUE(fs::is_directory(m_folder / "Folder.vrel"));
    EXPECT_TRUE(fs::is_empty(m_folder / "Folder.vrel"));
    // The path is valid and only the text is bad, so the old contents must survive a failure that
    // comes from producing the document.
    EXPECT_EQ(WriteTo(badText.Get(), target.string()), STATUS_ERROR);
    EXPECT_EQ(Read(target), old);
    // The byte 0xe9 followed by a plain letter is not valid UTF-8, and such a path is refused.
    const std::string badPath = (m_folder / "Mat\xe9rial.vrel").string();
    EXPECT_EQ(WriteTo(good.Get(), badPath), STATUS_ERROR);
    // Adds a NUL and an x to the existing path. Cut at the NUL, it would name the old file and
    // overwrite it, which the comparison at the end would reveal.
    const std::string withZero = target.string() + std::string("\0x", 2);
    EXPECT_EQ(WriteTo(good.Get(), withZero), STATUS_ERROR);
    // A null or empty path is a wrong argument and has its own status, apart from the general
    // error for paths that cannot be written.
    EXPECT_EQ(good->WriteToFile(nullptr, 4), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(good->WriteToFile("x", 0), STATUS_ERROR_INVALID_ARGUMENT);

    EXPECT_EQ(Read(target), old);
    EXPECT_EQ(EntryCount(), 2u);  // the old file and the folder, nothing else
}

}  // namespace
