// The JSON input archive: scopes, presence tests, every conversion of the typed getters,
// object re-creation through registered factories, and deep nesting.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "JsonInputArchive.h"
#include "internal/ov/common/ImplementInterface.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/common/api/abi/IVariant.h"

namespace ov::common {
namespace {

using abi::IInterface;
using abi::v1_3s::IInputArchive;
using abi::v1_3s::IObjectFactory;
using abi::v1_3s::IOutputArchive;
using abi::v1_3s::ISerializable;
using testing::OpenText;
using testing::Ref;

using Bytes = std::vector<uint8_t>;

// Checks the input archive over JSON text through its public interface. Tests open a small
// document, move the current scope with Begin, BeginAt and End, and read members by key or
// elements by index. The conversion tests run over tables that give JSON text, a data type, the
// expected status and the destination bytes, which BytesOf builds from typed values; buffers
// filled with 0xab beforehand show what a read left alone. Recorder and TestFactory play the
// caller's side, one reading itself from the archive and the other making objects on request. The
// last tests drive both plain scopes and nested records into the depth limit.
template <class T>
Bytes BytesOf(T value) {
    Bytes bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// Joins the bytes of the values without padding, in the byte order of the machine. The element
// type sets the width, so literals must match the data type under test: BytesOf({1, 2}) gives 8
// bytes for int32, and BytesOf({0.1, 2.0}) gives 16 for doubles.
template <class T>
Bytes BytesOf(std::initializer_list<T> values) {
    Bytes bytes;
    for (T value : values) {
        const Bytes one = BytesOf(value);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

// Places the JSON value as member "v" beside a version, because a root without "Version" would
// give an archive without data.
Ref<IInputArchive> OpenValue(const std::string& json) { return OpenText(R"({"Version": 1000, "v": )" + json + "}"); }

bool CurrentIsObject(IInputArchive* archive) {
    bool is = false;
    archive->IsCurrentObject(&is);
    return is;
}

// Starts at 99, which no test expects, so a size that is never written does not pass.
uint64_t SizeOf(IInputArchive* archive) {
    uint64_t size = 99;
    EXPECT_EQ(archive->GetSize(&size), STATUS_OK);
    return size;
}

// ---- Without data, identity ------------------------------------------------------------

TEST(JsonInputArchive, ArchiveWithoutDataActsAsNullRoot) {
    // Valid JSON, but its root is no object, so the archive is made without data. The calls below
    // must then behave as if the root were null, not as if it were this array of three.
    auto archive = OpenText("[1, 2, 3]");
    ASSERT_TRUE(archive);
    bool flag = true;
    EXPECT_EQ(archive->HasData(&flag), STATUS_OK);
    EXPECT_FALSE(flag);
    int32_t version = 5;
    EXPECT_EQ(archive->GetVersion(&version), STATUS_OK);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(archive->Begin(KEY("Materials")), STATUS_ERROR);
    // The size of a null scope is 0 with STATUS_OK, not a failure.
    EXPECT_EQ(SizeOf(archive.Get()), 0u);
    // The lookup fails because the scope is no object, yet the output is still cleared; End
    // earlier or later does not change that.
    EXPECT_EQ(archive->HasKey(KEY("Version"), &flag), STATUS_ERROR);
    EXPECT_FALSE(flag);
    EXPECT_EQ(archive->IsCurrentObject(&flag), STATUS_OK);
    EXPECT_FALSE(flag);
    // With no scope entered, End succeeds and reports that the current scope is the root.
    EXPECT_EQ(archive->End(&flag), STATUS_OK);
    EXPECT_TRUE(flag);
}

TEST(JsonInputArchive, AnswersItsInterfacesClassNameAndId) {
    auto archive = OpenText(R"({"Version": 1})", 7);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->GetRefCount(), 1u);
    // The archive is an object factory as well, which is how CreateObject can be reached from it.
    for (const Uuid& id : {IInputArchive::InterfaceId, IObjectFactory::InterfaceId, IInterface::InterfaceId}) {
        bool supported = false;
        EXPECT_EQ(archive->SupportsInterface(id, &supported), STATUS_OK);
        EXPECT_TRUE(supported);
    }
    // Set to true beforehand, so that only a written answer can make it false.
    bool supported = true;
    archive->SupportsInterface(IOutputArchive::InterfaceId, &supported);
    EXPECT_FALSE(supported);
    const char* name = nullptr;
    size_t length = 0;
    ASSERT_EQ(archive->GetClassNameString(&name, &length), STATUS_OK);
    EXPECT_EQ(std::string(name, length), "ov::common::impl::JsonInputArchive");
    Uuid id;
    ASSERT_EQ(archive->GetClassUUID(&id), STATUS_OK);
    EXPECT_TRUE(id == IInputArchive::InterfaceId);
    uint32_t mode = 0;
    EXPECT_EQ(archive->GetCompatibilityMode(&mode), STATUS_OK);
    EXPECT_EQ(mode, 7u);
}

TEST(JsonInputArchive, NullOutPointersAreArgumentFaults) {
    // The member "v" exists and is a number, so the scalar call below would succeed with a real
    // destination and its fault can come only from the null pointer.
    auto archive = OpenValue("1");
    EXPECT_EQ(archive->HasData(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(archive->GetSize(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(archive->IsCurrentObject(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(archive->IsCurrentArray(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(archive->End(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(archive->GetVersion(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(archive->GetCompatibilityMode(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(archive->RegisterObjectFactory(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(archive->GetScalar(KEY("v"), TYPE_INT32, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(archive->GetPointer(KEY("v"), nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(archive->GetAggregate(KEY("v"), TYPE_VEC2_FLOAT, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    // A null destination alone is the counting phase of an array read, so it is the null size that
    // makes this a fault.
    EXPECT_EQ(archive->GetArray(KEY("v"), TYPE_ARRAY_INT32, nullptr, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(archive->GetVariant(KEY("v"), nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(archive->GetVariantAt(0, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    int32_t value = 0;
    // The output is valid from here on and the key is at fault: a null pointer with a length, then
    // a pointer with length 0.
    EXPECT_EQ(archive->GetScalar(nullptr, 1, TYPE_INT32, &value), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(archive->GetScalar("v", 0, TYPE_INT32, &value), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(archive->IsNull("v", 0), STATUS_ERROR_INVALID_ARGUMENT);
    // The null output is no fault for HasKey, as the presence test below shows, so this status
    // comes from the key.
    EXPECT_EQ(archive->HasKey(nullptr, 0, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
}

// ---- Scopes ----------------------------------------------------------------------------

TEST(JsonInputArchive, BeginEntersOnlyObjectsAndArrays) {
    auto archive = OpenText(R"({"Version": 1, "n": 3, "s": "x", "z": null, "o": {"a": 1, "b": 2}, "l": [1, {"c": 3}]})");
    ASSERT_TRUE(testing::HasData(archive.Get()));
    EXPECT_EQ(SizeOf(archive.Get()), 6u);
    // A number, a string, a null and an absent key are all refused in the same way. The size of 6
    // afterwards shows that the failed Begin did not move the scope.
    for (const char* key : {"n", "s", "z", "missing"}) {
        EXPECT_EQ(archive->Begin(key, std::strlen(key)), STATUS_ERROR) << key;
        EXPECT_EQ(SizeOf(archive.Get()), 6u) << "scope unchanged after " << key;
    }
    // A zero length is an argument fault and not a failed lookup, although the pointer names an
    // existing member.
    EXPECT_EQ(archive->Begin("o", 0), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(archive->BeginAt(0), STATUS_ERROR) << "the root is not an array";

    ASSERT_EQ(archive->Begin(KEY("o")), STATUS_OK);
    EXPECT_EQ(SizeOf(archive.Get()), 2u);
    bool isRoot = false;
    // End reports whether the scope it has returned to is the root, not whether the scope it left
    // was one.
    ASSERT_EQ(archive->End(&isRoot), STATUS_OK);
    EXPECT_TRUE(isRoot);

    ASSERT_EQ(archive->Begin(KEY("l")), STATUS_OK);
    bool isArray = false;
    // Inside "l" the two kind tests must disagree: the scope is an array and so not an object.
    archive->IsCurrentArray(&isArray);
    EXPECT_TRUE(isArray);
    EXPECT_FALSE(CurrentIsObject(archive.Get()));
    EXPECT_EQ(archive->Begin(KEY("c")), STATUS_ERROR) << "keyed Begin inside an array";
    EXPECT_EQ(archive->BeginAt(0), STATUS_ERROR) << "element 0 is a number";
    EXPECT_EQ(archive->BeginAt(2), STATUS_ERROR) << "beyond the count";
    // Two scopes are open now, "l" and its element 1, so the first End below lands in the array
    // and reports false, and the second reaches the root.
    ASSERT_EQ(archive->BeginAt(1), STATUS_OK);
    int32_t c = 0;
    EXPECT_EQ(archive->GetScalar(KEY("c"), TYPE_INT32, &c), STATUS_OK);
    EXPECT_EQ(c, 3);
    ASSERT_EQ(archive->End(&isRoot), STATUS_OK);
    EXPECT_FALSE(isRoot);
    ASSERT_EQ(archive->End(&isRoot), STATUS_OK);
    EXPECT_TRUE(isRoot);
    ASSERT_EQ(archive->End(&isRoot), STATUS_OK) << "End at the root does nothing";
    EXPECT_TRUE(isRoot);
    EXPECT_EQ(SizeOf(archive.Get()), 6u);
}

// ---- Presence --------------------------------------------------------------------------

TEST(JsonInputArchive, PresenceTestsTellMissingNullAndValues) {
    auto archive = OpenText(R"({"Version": 1, "z": null, "n": 0, "l": [null, 0]})");
    // HasKey asks whether the member exists and HasValue whether it holds something other than
    // null, so "z" passes the first test and fails the second. An absent key is an answer, false
    // with STATUS_OK, and not an error.
    bool has = true;
    EXPECT_EQ(archive->HasKey(KEY("z"), &has), STATUS_OK);
    EXPECT_TRUE(has);
    EXPECT_EQ(archive->HasKey(KEY("missing"), &has), STATUS_OK);
    EXPECT_FALSE(has);
    // The output pointer is optional here, unlike those of the kind and size queries.
    EXPECT_EQ(archive->HasKey(KEY("n"), nullptr), STATUS_OK);
    EXPECT_EQ(archive->HasValue(KEY("z"), &has), STATUS_OK);
    EXPECT_FALSE(has);
    EXPECT_EQ(archive->HasValue(KEY("n"), &has), STATUS_OK);
    EXPECT_TRUE(has);
    // IsNull answers through its status alone. STATUS_ERROR covers both a member with a value and
    // an absent one, so a caller who must tell them apart needs HasKey.
    EXPECT_EQ(archive->IsNull(KEY("z")), STATUS_OK);
    EXPECT_EQ(archive->IsNull(KEY("n")), STATUS_ERROR);
    EXPECT_EQ(archive->IsNull(KEY("missing")), STATUS_ERROR);
    // In a scope that is no array the indexed test itself fails, while an index past the end of a
    // real array, below, is answered with false.
    EXPECT_EQ(archive->HasValueAt(0, &has), STATUS_ERROR) << "the root is not an array";
    EXPECT_EQ(archive->IsNullAt(0), STATUS_ERROR);

    ASSERT_EQ(archive->Begin(KEY("l")), STATUS_OK);
    EXPECT_EQ(archive->HasValueAt(0, &has), STATUS_OK);
    EXPECT_FALSE(has);
    EXPECT_EQ(archive->HasValueAt(1, &has), STATUS_OK);
    EXPECT_TRUE(has);
    // Index 2 is one past the end of [null, 0]. HasValueAt answers false with STATUS_OK, but
    // IsNullAt reports STATUS_ERROR for the same index, since an absent element is not a null one.
    EXPECT_EQ(archive->HasValueAt(2, &has), STATUS_OK);
    EXPECT_FALSE(has);
    EXPECT_EQ(archive->IsNullAt(0), STATUS_OK);
    EXPECT_EQ(archive->IsNullAt(1), STATUS_ERROR);
    EXPECT_EQ(archive->IsNullAt(2), STATUS_ERROR);
    EXPECT_EQ(archive->HasValue(KEY("z"), &has), STATUS_ERROR) << "keyed test inside an array";
}

// ---- Conversions -----------------------------------------------------------------------

struct ConversionCase {
    const char* json;
    DataType type;
    Status status;
    Bytes bytes;  // what the destination holds afterwards (only on success)
};

// Names the failing row by its JSON text and target type, since the rows carry no names of their
// own.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.json << " as " << DataTypeFullName(c.type); }

class ScalarConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ScalarConversion, ReadsKeyedAndIndexed) {
    const ConversionCase& c = GetParam();
    // The same JSON text stands once as member "v" and once as the only element of "l", so one row
    // checks the keyed and the indexed getter against the same expectation.
    auto archive = OpenText(std::string(R"({"Version": 1, "v": )") + c.json + ", \"l\": [" + c.json + "]}");
    ASSERT_TRUE(testing::HasData(archive.Get()));
    uint8_t buffer[8];
    std::memset(buffer, 0xab, sizeof buffer);
    EXPECT_EQ(archive->GetScalar(KEY("v"), c.type, buffer), c.status);
    // After a success only the bytes of the target type are compared. After a failure all 8 bytes
    // must still hold the fill, so a refused conversion may not write even part of a value.
    const Bytes expected = c.status == STATUS_OK ? c.bytes : Bytes(8, 0xab);
    EXPECT_EQ(Bytes(buffer, buffer + expected.size()), expected);

    ASSERT_EQ(archive->Begin(KEY("l")), STATUS_OK);
    // Filled again, because the keyed read above may have left the right bytes in the buffer.
    std::memset(buffer, 0xab, sizeof buffer);
    EXPECT_EQ(archive->GetScalarAt(0, c.type, buffer), c.status);
    EXPECT_EQ(Bytes(buffer, buffer + expected.size()), expected);
}

// Integers keep their low bits: 300 is 256 + 44 and becomes 0x2c as a char, and 4294967297 is 2^32
// + 1 and becomes 1 as an int32. Fractions are cut toward zero, so -2.9 gives -2. A floating-point
// number must fit int64 first, whatever the target, which is why 1e19 fails even for a char. A
// float target takes a double that rounds to a finite float, so the two neighbours near
// 3.4028235677973362e38 fall on different sides. Types that are not scalars are argument faults.
INSTANTIATE_TEST_SUITE_P(
    JsonInputArchive, ScalarConversion,
    ::testing::Values(
        ConversionCase{"true", TYPE_BOOL, STATUS_OK, {1}}, ConversionCase{"false", TYPE_BOOL, STATUS_OK, {0}},
        ConversionCase{"1", TYPE_BOOL, STATUS_ERROR, {}}, ConversionCase{"true", TYPE_INT32, STATUS_ERROR, {}},
        ConversionCase{"2.9", TYPE_INT32, STATUS_OK, BytesOf(int32_t(2))},
        ConversionCase{"-2.9", TYPE_INT32, STATUS_OK, BytesOf(int32_t(-2))},
        ConversionCase{"-1", TYPE_CHAR, STATUS_OK, {0xff}}, ConversionCase{"300", TYPE_CHAR, STATUS_OK, {0x2c}},
        ConversionCase{"255", TYPE_BYTE, STATUS_OK, {0xff}}, ConversionCase{"-1", TYPE_UINT32, STATUS_OK, BytesOf(~0u)},
        ConversionCase{"4294967297", TYPE_INT32, STATUS_OK, BytesOf(int32_t(1))},
        ConversionCase{"18446744073709551615", TYPE_UINT64, STATUS_OK, BytesOf(~uint64_t(0))},
        ConversionCase{"18446744073709551615", TYPE_INT64, STATUS_OK, BytesOf(int64_t(-1))},
        ConversionCase{"-9223372036854775808", TYPE_INT64, STATUS_OK, BytesOf(INT64_MIN)},
        ConversionCase{"-9223372036854775808.0", TYPE_INT64, STATUS_OK, BytesOf(INT64_MIN)},
        ConversionCase{"9.2e18", TYPE_INT64, STATUS_OK, BytesOf(int64_t(9200000000000000000))},
        // Floating-point numbers beyond the int64 range have no integer value.
        ConversionCase{"9.3e18", TYPE_INT64, STATUS_ERROR, {}}, ConversionCase{"-9.3e18", TYPE_INT64, STATUS_ERROR, {}},
        ConversionCase{"1e300", TYPE_UINT64, STATUS_ERROR, {}}, ConversionCase{"1e19", TYPE_CHAR, STATUS_ERROR, {}},
        ConversionCase{"0.1", TYPE_FLOAT, STATUS_OK, BytesOf(0.1f)},
        ConversionCase{"7", TYPE_FLOAT, STATUS_OK, BytesOf(7.0f)},
        ConversionCase{"3.4028234663852886e38", TYPE_FLOAT, STATUS_OK, BytesOf(FLT_MAX)},
        // The shortest text of FLT_MAX is a little above it and still rounds to it.
        ConversionCase{"3.4028235e38", TYPE_FLOAT, STATUS_OK, BytesOf(FLT_MAX)},
        ConversionCase{"-3.4028235677973362e38", TYPE_FLOAT, STATUS_OK, BytesOf(-FLT_MAX)},
        // A double that rounds to an infinite float has no float value.
        ConversionCase{"3.4028235677973366e38", TYPE_FLOAT, STATUS_ERROR, {}},
        ConversionCase{"3.5e38", TYPE_FLOAT, STATUS_ERROR, {}}, ConversionCase{"-1e300", TYPE_FLOAT, STATUS_ERROR, {}},
        ConversionCase{"1e300", TYPE_DOUBLE, STATUS_OK, BytesOf(1e300)},
        ConversionCase{"18446744073709551615", TYPE_DOUBLE, STATUS_OK, BytesOf(18446744073709551615.0)},
        ConversionCase{"-0.0", TYPE_DOUBLE, STATUS_OK, BytesOf(-0.0)},
        // A boolean is no number for any numeric type, and a number is no boolean.
        ConversionCase{"false", TYPE_CHAR, STATUS_ERROR, {}}, ConversionCase{"true", TYPE_BYTE, STATUS_ERROR, {}},
        ConversionCase{"true", TYPE_UINT32, STATUS_ERROR, {}}, ConversionCase{"true", TYPE_INT64, STATUS_ERROR, {}},
        ConversionCase{"true", TYPE_UINT64, STATUS_ERROR, {}}, ConversionCase{"true", TYPE_FLOAT, STATUS_ERROR, {}},
        ConversionCase{"false", TYPE_DOUBLE, STATUS_ERROR, {}}, ConversionCase{"0", TYPE_BOOL, STATUS_ERROR, {}},
        ConversionCase{"0.0", TYPE_BOOL, STATUS_ERROR, {}}, ConversionCase{"null", TYPE_BOOL, STATUS_ERROR, {}},
        ConversionCase{"2.9", TYPE_BYTE, STATUS_OK, {2}}, ConversionCase{"-0.5", TYPE_UINT32, STATUS_OK, BytesOf(0u)},
        ConversionCase{"3000000000", TYPE_UINT32, STATUS_OK, BytesOf(3000000000u)},
        ConversionCase{"-3", TYPE_INT64, STATUS_OK, BytesOf(int64_t(-3))},
        ConversionCase{"1.5", TYPE_UINT64, STATUS_OK, BytesOf(uint64_t(1))},
        ConversionCase{"18446744073709551615", TYPE_FLOAT, STATUS_OK, BytesOf(18446744073709551615.0f)},
        ConversionCase{"-5", TYPE_DOUBLE, STATUS_OK, BytesOf(-5.0)},
        ConversionCase{"\"7\"", TYPE_INT32, STATUS_ERROR, {}}, ConversionCase{"null", TYPE_DOUBLE, STATUS_ERROR, {}},
        ConversionCase{"[1]", TYPE_INT32, STATUS_ERROR, {}}, ConversionCase{"{}", TYPE_BOOL, STATUS_ERROR, {}},
        ConversionCase{"1", TYPE_VOID, STATUS_ERROR_INVALID_ARGUMENT, {}},
        ConversionCase{"1", TYPE_ENUM, STATUS_ERROR_INVALID_ARGUMENT, {}},
        ConversionCase{"1", TYPE_POINTER, STATUS_ERROR_INVALID_ARGUMENT, {}},
        ConversionCase{"1", TYPE_INTERFACE, STATUS_ERROR_INVALID_ARGUMENT, {}},
        ConversionCase{"1", TYPE_VEC2_FLOAT, STATUS_ERROR_INVALID_ARGUMENT, {}}));

TEST(JsonInputArchive, DataTypeIsTestedBeforeTheScope) {
    // This text does not parse, so the archive has no data and a lookup cannot succeed.
    auto archive = OpenText("not json");
    int32_t value = 0;
    // The unsupported type wins over the absent member, so a caller's wrong type is reported the
    // same way whatever the document holds.
    EXPECT_EQ(archive->GetScalar(KEY("v"), TYPE_ENUM, &value), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(archive->GetScalar(KEY("v"), TYPE_INT32, &value), STATUS_ERROR);
    EXPECT_EQ(archive->GetScalarAt(0, TYPE_INT32, &value), STATUS_ERROR);
}

class AggregateConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(AggregateConversion, ReadsKeyedAndIndexed) {
    const ConversionCase& c = GetParam();
    auto archive = OpenText(std::string(R"({"Version": 1, "v": )") + c.json + ", \"l\": [" + c.json + "]}");
    ASSERT_TRUE(testing::HasData(archive.Get()));
    // Room for the largest aggregate in the table, a 4 by 4 matrix of 8-byte components.
    uint8_t buffer[16 * 8];
    std::memset(buffer, 0xab, sizeof buffer);
    EXPECT_EQ(archive->GetAggregate(KEY("v"), c.type, buffer), c.status);
    // A failure expects no bytes at all, so the whole buffer must keep its fill. For [0.5, 1e300,
    // 0] as three floats the first component converts and the second does not, and 0.5 must not
    // have been written.
    Bytes expected = c.status == STATUS_OK ? c.bytes : Bytes();
    expected.resize(sizeof buffer, 0xab);  // nothing beyond the components is touched
    EXPECT_EQ(Bytes(buffer, buffer + sizeof buffer), expected);

    ASSERT_EQ(archive->Begin(KEY("l")), STATUS_OK);
    // Filled again so that bytes left by the keyed read cannot satisfy the indexed one.
    std::memset(buffer, 0xab, sizeof buffer);
    EXPECT_EQ(archive->GetAggregateAt(0, c.type, buffer), c.status);
    EXPECT_EQ(Bytes(buffer, buffer + sizeof buffer), expected);
}

INSTANTIATE_TEST_SUITE_P(
    JsonInputArchive, AggregateConversion,
    ::testing::Values(
        ConversionCase{"[1, 2]", TYPE_VEC3_FLOAT, STATUS_ERROR, {}},
        ConversionCase{"[1, 2, 3, 4]", TYPE_VEC3_FLOAT, STATUS_OK, BytesOf({1.0f, 2.0f, 3.0f})},
        ConversionCase{"[0.1, 2]", TYPE_POINT2_FLOAT, STATUS_OK, BytesOf({0.1f, 2.0f})},
        ConversionCase{"[0.1, 2, 3]", TYPE_NORMAL_DOUBLE, STATUS_OK, BytesOf({0.1, 2.0, 3.0})},
        ConversionCase{"[0.5, 1e300, 0]", TYPE_COLOR3_FLOAT, STATUS_ERROR, {}},
        ConversionCase{"[0.5, 1e300, 0]", TYPE_COLOR3_DOUBLE, STATUS_OK, BytesOf({0.5, 1e300, 0.0})},
        ConversionCase{"[true, false]", TYPE_VEC2_BOOL, STATUS_OK, {1, 0}},
        ConversionCase{"[0, 5, -0.5, 2.5]", TYPE_VEC4_BOOL, STATUS_OK, {0, 1, 0, 1}},
        ConversionCase{"[1e300, 1]", TYPE_VEC2_BOOL, STATUS_ERROR, {}},
        ConversionCase{"[null, 1]", TYPE_VEC2_BOOL, STATUS_ERROR, {}},
        ConversionCase{"[true, 1]", TYPE_VEC2_INT32, STATUS_ERROR, {}},
        ConversionCase{"[-1, 200, 7.9]", TYPE_VEC3_CHAR, STATUS_OK, {0xff, 0xc8, 7}},
        ConversionCase{"[-1, 4294967295]", TYPE_POINT2_UINT32, STATUS_OK, BytesOf({~0u, ~0u})},
        ConversionCase{"[-1, 18446744073709551615]", TYPE_VEC2_UINT64, STATUS_OK, BytesOf({~uint64_t(0), ~uint64_t(0)})},
        ConversionCase{"[-2.5, 3]", TYPE_POINT2_INT64, STATUS_OK, BytesOf({int64_t(-2), int64_t(3)})},
        ConversionCase{"[1, 2, 3, 4, 5, 6, 7, 8, 9]", TYPE_MATRIX3_FLOAT, STATUS_OK,
                       BytesOf({1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f})},
        ConversionCase{"[1, 2, 3, 4, 5, 6, 7, 8]", TYPE_MATRIX3_DOUBLE, STATUS_ERROR, {}},
        ConversionCase{"[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, \"16\"]", TYPE_MATRIX4_DOUBLE, STATUS_ERROR, {}},
        ConversionCase{"{\"0\": 1, \"1\": 2}", TYPE_VEC2_FLOAT, STATUS_ERROR, {}},
        ConversionCase{"\"ab\"", TYPE_VEC2_CHAR, STATUS_ERROR, {}},
        ConversionCase{"[1, 2]", TYPE_INTERFACE, STATUS_ERROR_INVALID_ARGUMENT, {}},
        ConversionCase{"[1, 2]", TYPE_STRING, STATUS_ERROR_INVALID_ARGUMENT, {}}));

struct ArrayCase {
    const char* json;
    DataType type;
    // Counted in elements, not bytes: a capacity of 2 for int32 allows 8 bytes.
    uint64_t capacity;
    // The answer of the second phase. The first phase gives the same one unless elementFault is
    // set.
    Status status;
    uint64_t count;  // the size after the first phase (null destination)
    Bytes bytes;     // the destination after the second phase
    bool elementFault = false;  // the kind is right, so the count still reads
};

void PrintTo(const ArrayCase& c, std::ostream* os) { *os << c.json << " as " << DataTypeFullName(c.type); }

class ArrayConversion : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(ArrayConversion, ReadsInTwoPhases) {
    const ArrayCase& c = GetParam();
    auto archive = OpenText(std::string(R"({"Version": 1, "v": )") + c.json + ", \"l\": [" + c.json + "]}");
    ASSERT_TRUE(testing::HasData(archive.Get()));
    // The keyed pass has to come first. The indexed pass enters "l" and never leaves it, and from
    // inside that array the member "v" cannot be reached.
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "keyed");
        if (indexed) {
            ASSERT_EQ(archive->Begin(KEY("l")), STATUS_OK);
        }
        // Gives both getters one shape, so the two phases below are written once.
        auto read = [&](void* destination, uint64_t* size) {
            return indexed ? archive->GetArrayAt(0, c.type, destination, size)
                           : archive->GetArray(KEY("v"), c.type, destination, size);
        };
        uint64_t size = 12345;
        // With a null destination only the count is asked for and no element is converted. For [1,
        // true] as int32 this phase therefore answers 2 with STATUS_OK, and the fault appears only
        // when the elements are read.
        EXPECT_EQ(read(nullptr, &size), c.elementFault ? STATUS_OK : c.status);
        if (c.status == STATUS_OK || c.elementFault) {
            EXPECT_EQ(size, c.count);
        }
        // Enough for the largest capacity in the table, 8 elements, at the largest element size, 8
        // bytes.
        uint8_t buffer[64];
        std::memset(buffer, 0xab, sizeof buffer);
        // The size works both ways: going in it is the capacity, coming out of a successful read
        // it is the number of elements written.
        size = c.capacity;
        EXPECT_EQ(read(buffer, &size), c.status);
        Bytes expected = c.status == STATUS_OK ? c.bytes : Bytes();
        if (c.status == STATUS_OK) {
            // A read cut short by the capacity reports what it wrote and not what the document
            // holds. For [1, 2, 3] with capacity 2 the size is 2, and 2 times 4 bytes matches the
            // 8 expected bytes.
            EXPECT_EQ(size * GetDataTypeShape(c.type).elementSize, c.bytes.size());
        }
        // Past the expected bytes the fill must survive. After a failed read that means the whole
        // buffer, including the places of elements that came before the faulty one.
        expected.resize(sizeof buffer, 0xab);
        EXPECT_EQ(Bytes(buffer, buffer + sizeof buffer), expected);
    }
}

// Elements beyond the capacity are not converted, so [1, true] fails with room for 8 but succeeds
// with room for 1. Strings count their bytes without a terminator, and none is written: "abc" has
// size 3 and the byte after it keeps its fill. Null reads as an empty array for the numeric types
// but is refused for TYPE_STRING, which needs a real JSON string and does not take an array of
// character codes either. Fixed-size vectors and arrays of strings are argument faults here.
INSTANTIATE_TEST_SUITE_P(
    JsonInputArchive, ArrayConversion,
    ::testing::Values(
        ArrayCase{"[1, 2, 3]", TYPE_ARRAY_INT32, 2, STATUS_OK, 3, BytesOf({1, 2})},
        ArrayCase{"[1, 2, 3]", TYPE_ARRAY_INT32, 8, STATUS_OK, 3, BytesOf({1, 2, 3})},
        ArrayCase{"[1, 2, 3]", TYPE_ARRAY_INT32, 0, STATUS_OK, 3, {}},
        ArrayCase{"\"abc\"", TYPE_STRING, 8, STATUS_OK, 3, {'a', 'b', 'c'}},
        ArrayCase{"\"abc\"", TYPE_STRING, 2, STATUS_OK, 3, {'a', 'b'}},
        ArrayCase{"\"\"", TYPE_STRING, 8, STATUS_OK, 0, {}},
        ArrayCase{"[97, 98]", TYPE_STRING, 8, STATUS_ERROR, 0, {}},
        ArrayCase{"null", TYPE_STRING, 8, STATUS_ERROR, 0, {}},
        ArrayCase{"\"abc\"", TYPE_ARRAY_INT64, 8, STATUS_ERROR, 0, {}},
        // An empty array is stored as null and reads back as an empty array.
        ArrayCase{"null", TYPE_ARRAY_FLOAT, 8, STATUS_OK, 0, {}},
        ArrayCase{"[]", TYPE_ARRAY_DOUBLE, 8, STATUS_OK, 0, {}},
        ArrayCase{"[1, true]", TYPE_ARRAY_INT32, 8, STATUS_ERROR, 2, {}, true},
        ArrayCase{"[1, true]", TYPE_ARRAY_INT32, 1, STATUS_OK, 2, BytesOf({1})},
        ArrayCase{"[-1, 4294967296]", TYPE_ARRAY_UINT32, 8, STATUS_OK, 2, BytesOf({~0u, 0u})},
        ArrayCase{"[-1, 2.5]", TYPE_ARRAY_UINT64, 8, STATUS_OK, 2, BytesOf({~uint64_t(0), uint64_t(2)})},
        ArrayCase{"[18446744073709551615]", TYPE_ARRAY_INT64, 8, STATUS_OK, 1, BytesOf({int64_t(-1)})},
        ArrayCase{"[0.1, 1]", TYPE_ARRAY_FLOAT, 8, STATUS_OK, 2, BytesOf({0.1f, 1.0f})},
        ArrayCase{"[0.1, 1e39]", TYPE_ARRAY_FLOAT, 8, STATUS_ERROR, 2, {}, true},
        ArrayCase{"[0.1, 1e39]", TYPE_ARRAY_DOUBLE, 8, STATUS_OK, 2, BytesOf({0.1, 1e39})},
        ArrayCase{"[1e19]", TYPE_ARRAY_INT64, 8, STATUS_ERROR, 1, {}, true},
        ArrayCase{"{}", TYPE_ARRAY_INT32, 8, STATUS_ERROR, 0, {}},
        ArrayCase{"[1]", TYPE_VEC2_FLOAT, 8, STATUS_ERROR_INVALID_ARGUMENT, 0, {}},
        ArrayCase{"[1]", TYPE_ARRAY_STRING, 8, STATUS_ERROR_INVALID_ARGUMENT, 0, {}}));

TEST(JsonInputArchive, PointersAreIntegersOnly) {
    // The members cover an integer, a negative one, a float with a whole value and a boolean.
    // Unlike the integer scalars, which cut 2.9 to 2, a pointer read refuses 3.0 for being
    // floating-point at all.
    auto archive = OpenText(R"({"Version": 1, "p": 123, "n": -1, "f": 3.0, "b": true, "l": [18446744073709551615, 1.5]})");
    uint64_t address = 7;
    EXPECT_EQ(archive->GetPointer(KEY("p"), &address), STATUS_OK);
    EXPECT_EQ(address, 123u);
    EXPECT_EQ(archive->GetPointer(KEY("n"), &address), STATUS_OK);
    // The integer -1 is taken over as its 64-bit pattern, which has every bit set.
    EXPECT_EQ(address, ~uint64_t(0));
    // Set back to a known value, so that the check after the three failures shows that none of
    // them wrote to it.
    address = 7;
    EXPECT_EQ(archive->GetPointer(KEY("f"), &address), STATUS_ERROR);
    EXPECT_EQ(archive->GetPointer(KEY("b"), &address), STATUS_ERROR);
    EXPECT_EQ(archive->GetPointer(KEY("missing"), &address), STATUS_ERROR);
    EXPECT_EQ(address, 7u);
    ASSERT_EQ(archive->Begin(KEY("l")), STATUS_OK);
    EXPECT_EQ(archive->GetPointerAt(0, &address), STATUS_OK);
    EXPECT_EQ(address, ~uint64_t(0));
    EXPECT_EQ(archive->GetPointerAt(1, &address), STATUS_ERROR);
    EXPECT_EQ(archive->GetPointerAt(2, &address), STATUS_ERROR);
}

TEST(JsonInputArchive, StringViewsPointIntoTheDocument) {
    // The doubled backslashes leave the escapes to the JSON parser. The decoded string has 7
    // bytes: three letters, two bytes for the accented letter, a NUL and the final x.
    auto archive = OpenText("{\"Version\": 1, \"s\": \"caf\\u00e9\\u0000x\", \"n\": 1, \"l\": [\"\", 2]}");
    // Both outputs start with values that a failed read has to replace.
    const char* data = "old";
    size_t length = 9;
    ASSERT_EQ(archive->GetStringView(KEY("s"), &data, &length), STATUS_OK);
    // The NUL sits inside the string, so a reader must use the length and may not stop at the
    // first zero byte.
    EXPECT_EQ(std::string(data, length), std::string("caf\xc3\xa9\0x", 7));
    const char* again = nullptr;
    archive->GetStringView(KEY("s"), &again, &length);
    EXPECT_EQ(again, data) << "the same bytes, not a copy";

    // A failed string view clears both outputs, unlike the scalar and pointer getters, which leave
    // the destination as it was.
    EXPECT_EQ(archive->GetStringView(KEY("n"), &data, &length), STATUS_ERROR);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
    length = 5;
    EXPECT_EQ(archive->GetStringView(KEY("s"), nullptr, &length), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(length, 0u) << "cleared first";
    ASSERT_EQ(archive->Begin(KEY("l")), STATUS_OK);
    EXPECT_EQ(archive->GetStringViewAt(0, &data, &length), STATUS_OK);
    EXPECT_EQ(length, 0u);
    // An empty string gives a pointer that is not null and a length of 0, which sets it apart from
    // the cleared outputs of a failure.
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(archive->GetStringViewAt(1, &data, &length), STATUS_ERROR);
    EXPECT_EQ(archive->GetStringViewAt(2, &data, &length), STATUS_ERROR);
}

TEST(JsonInputArchive, KeysAreExactBytes) {
    // The raw literal passes the escape on to the JSON parser, so the last key has three bytes
    // with a NUL in the middle.
    auto archive = OpenText(R"({"Version": 1, "Name": 1, "name": 2, "a\u0000b": 3})");
    int32_t value = 0;
    EXPECT_EQ(archive->GetScalar(KEY("name"), TYPE_INT32, &value), STATUS_OK);
    EXPECT_EQ(value, 2);
    // Keys are compared with their case, so neither "Name" nor "name" answers to this one.
    EXPECT_EQ(archive->GetScalar(KEY("NAME"), TYPE_INT32, &value), STATUS_ERROR);
    EXPECT_EQ(archive->GetScalar("a\0b", 3, TYPE_INT32, &value), STATUS_OK);
    EXPECT_EQ(value, 3);
    // The key "a\0b" would match here if it were compared as a C string, since it would end after
    // its first byte.
    EXPECT_EQ(archive->GetScalar("a", 1, TYPE_INT32, &value), STATUS_ERROR);
}

// ---- Serializable objects --------------------------------------------------------------

// Reads "x" as an int32 and, when present, its nested record "inner" into a new object of
// its own class, as the Variant's record reader recurses into interface records.
class Recorder final
    : public ImplementInterface<Recorder, detail::InterfaceList<ISerializable>> {
public:
    static constexpr std::string_view ClassNameString = "test::Recorder";
    Status Serialize(IOutputArchive*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    // Nesting is followed by recursion: GetVariant makes "inner" the current scope, calls this
    // method on the new object and restores the scope. That is why "x" can be read from this
    // record afterwards.
    Status Deserialize(IInputArchive* archive) noexcept override {
        // Counted before anything can fail, so a test can tell a record that was refused by the
        // archive from one that the object itself refused.
        ++calls;
        bool hasInner = false;
        archive->HasKey(KEY("inner"), &hasInner);
        if (hasInner) {
            // The inner object is released at the end of this block, and only its depth is carried
            // outward.
            Ref<Recorder> inner(new Recorder);
            const Status status = archive->GetVariant(KEY("inner"), static_cast<ISerializable*>(inner.Get()));
            // Taken before the status is checked, so the number of levels survives a failure
            // further in. When the archive refuses the innermost member, that object was never
            // asked and still has depth 0, which makes this one 1.
            depth = inner->depth + 1;
            if (status != STATUS_OK) return status;
        }
        // An absent or unsuitable "x" makes this record fail, and its status becomes the answer of
        // the GetVariant call that led here.
        return archive->GetScalar(KEY("x"), TYPE_INT32, &x);
    }
    Status IsTransient(bool* out) noexcept override {
        *out = false;
        return STATUS_OK;
    }
    int calls = 0;
    int depth = 0;
    int32_t x = 0;
};

// Has no ISerializable.
class Plain final : public ImplementInterface<Plain, detail::InterfaceList<IInterface>> {
public:
    static constexpr std::string_view ClassNameString = "test::Plain";
};

TEST(JsonInputArchive, GetVariantLetsTheObjectReadTheMember) {
    auto archive = OpenText(R"({"Version": 1, "r": {"x": 42}, "l": [1, {"x": 7}], "a": [], "bad": {"y": 1}})");
    Ref<Recorder> recorder(new Recorder);
    IInterface* object = static_cast<ISerializable*>(recorder.Get());
    // The archive enters "r", has the object read itself there and leaves the scope again, so the
    // caller needs no Begin or End.
    EXPECT_EQ(archive->GetVariant(KEY("r"), object), STATUS_OK);
    EXPECT_EQ(recorder->x, 42);
    EXPECT_TRUE(CurrentIsObject(archive.Get()));
    EXPECT_EQ(SizeOf(archive.Get()), 5u) << "back at the root";

    // The record {"y": 1} has no "x", so Deserialize fails. The scope must still be restored,
    // which the size of the root confirms.
    EXPECT_EQ(archive->GetVariant(KEY("bad"), object), STATUS_ERROR) << "the object's own answer";
    EXPECT_EQ(SizeOf(archive.Get()), 5u);
    EXPECT_EQ(archive->GetVariant(KEY("a"), object), STATUS_ERROR) << "an array member";
    EXPECT_EQ(archive->GetVariant(KEY("missing"), object), STATUS_ERROR);
    EXPECT_EQ(archive->GetVariantAt(0, object), STATUS_ERROR) << "the root is not an array";
    // The calls for "r" and "bad" reached the object. The array, the absent member and the index
    // into the root were refused before Deserialize was called.
    EXPECT_EQ(recorder->calls, 2);

    Ref<Plain> plain(new Plain);
    // The member is a good record, so the fault lies with the object, which offers no
    // ISerializable.
    EXPECT_EQ(archive->GetVariant(KEY("r"), plain.Get()), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(SizeOf(archive.Get()), 5u) << "scope unchanged";

    ASSERT_EQ(archive->Begin(KEY("l")), STATUS_OK);
    EXPECT_EQ(archive->GetVariantAt(0, object), STATUS_ERROR) << "a number element";
    EXPECT_EQ(archive->GetVariantAt(2, object), STATUS_ERROR) << "beyond the count";
    // The same object may be read into again, and its value is then replaced: 42 from "r" becomes
    // 7.
    EXPECT_EQ(archive->GetVariantAt(1, object), STATUS_OK);
    EXPECT_EQ(recorder->x, 7);
    // The size of 2 is that of "l", so an indexed read returns to the array it started from and
    // not to the root.
    EXPECT_EQ(SizeOf(archive.Get()), 2u);
    EXPECT_EQ(archive->GetVariantAt(1, plain.Get()), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(recorder->GetRefCount(), 1u) << "the ISerializable reference was released";
}

// ---- Object creation -------------------------------------------------------------------

// Makes a Recorder for one class id, answering `status`, or answers `status` with no object.
class TestFactory final : public ImplementInterface<TestFactory, detail::InterfaceList<IObjectFactory>> {
public:
    static constexpr std::string_view ClassNameString = "test::TestFactory";
    // The status and the object are set independently, which allows a factory that reports success
    // and yet makes nothing.
    TestFactory(Status answer, bool makes) : status(answer), makesObject(makes) {}
    Status CreateObject(const char* name, size_t length, const Uuid& id, IInterface** out) noexcept override {
        ++calls;
        // The name is copied by its length, because the caller's buffer need not outlive the call.
        lastName.assign(name, length);
        lastId = id;
        if (makesObject) {
            // The new object's first reference passes to the caller through the output. The serial
            // is kept in x, so a test can later tell which factory made the object.
            auto* object = new Recorder;
            object->x = serial;
            *out = static_cast<ISerializable*>(object);
        }
        return status;
    }
    Status status;
    bool makesObject;
    int32_t serial = 0;
    int calls = 0;
    std::string lastName;
    Uuid lastId{};
};

// An id that the library's own objects do not answer to, so creating it succeeds only through a
// registered factory.
constexpr Uuid kSomeClassId = MakeUuid(0x12345678, 0x9abc, 0x5def, 0x81, 0x23, 0x4567, 0x89abcdef);

// Gives the serial of the factory that made the object, or -1 when the object has no
// ISerializable. The downcast is valid only for Recorder objects, so this may be used only on what
// a TestFactory made.
int32_t SerialOf(IInterface* object) {
    auto serializable = testing::QueryAs<ISerializable>(object);
    return serializable ? static_cast<Recorder*>(serializable.Get())->x : -1;
}

TEST(JsonInputArchive, CreateObjectAsksTheNewestFactoryFirst) {
    auto archive = OpenText(R"({"Version": 1})");
    Ref<TestFactory> first(new TestFactory(STATUS_OK, true));
    Ref<TestFactory> second(new TestFactory(STATUS_OK, true));
    Ref<TestFactory> failing(new TestFactory(STATUS_ERROR, false));
    Ref<TestFactory> empty(new TestFactory(STATUS_OK, false));
    first->serial = 1;
    second->serial = 2;
    // The order of this list is the order of registration, so the factory that makes nothing is
    // the newest and is asked first.
    for (TestFactory* f : {first.Get(), second.Get(), failing.Get(), empty.Get()}) {
        ASSERT_EQ(archive->RegisterObjectFactory(f), STATUS_OK);
        // One reference is held by the test and one by the archive.
        EXPECT_EQ(f->GetRefCount(), 2u) << "the archive holds a reference";
    }
    Ref<IInterface> object;
    // The factories are asked from newest to oldest. The empty one answers STATUS_OK without an
    // object and the failing one answers an error, and both are passed over. The second factory
    // delivers, so the first is never asked.
    ASSERT_EQ(archive->CreateObject(KEY("some::Class"), kSomeClassId, object.Put()), STATUS_OK);
    EXPECT_EQ(SerialOf(object.Get()), 2) << "registered last of the two that make it";
    // The object reaches the caller with a single reference, so the archive keeps none for itself.
    EXPECT_EQ(object->GetRefCount(), 1u);
    EXPECT_EQ(empty->calls, 1);
    EXPECT_EQ(failing->calls, 1);
    EXPECT_EQ(first->calls, 0);
    EXPECT_EQ(second->lastName, "some::Class");
    EXPECT_TRUE(second->lastId == kSomeClassId);

    // Assigning an empty Ref drops the last reference and destroys the archive, which must then
    // give back its factories.
    archive = Ref<IInputArchive>();
    EXPECT_EQ(first->GetRefCount(), 1u) << "factories are released with the archive";
    EXPECT_EQ(empty->GetRefCount(), 1u);
}

TEST(JsonInputArchive, CreateObjectFallsBackToCommonObjects) {
    auto archive = OpenText("{}");  // creation does not need data
    Ref<TestFactory> failing(new TestFactory(STATUS_ERROR_NOT_FOUND, false));
    archive->RegisterObjectFactory(failing.Get());
    Ref<IInterface> object;
    // The failing factory answered STATUS_ERROR_NOT_FOUND, but the caller sees the status of the
    // final fallback to the common objects, which do not know this id either.
    EXPECT_EQ(archive->CreateObject(KEY("any"), kSomeClassId, object.Put()), STATUS_ERROR_INTERFACE_NOT_SUPPORTED);
    EXPECT_FALSE(object);
    EXPECT_EQ(failing->calls, 1);

    // The common objects supply the Variant although no registered factory makes one.
    ASSERT_EQ(archive->CreateObject(KEY("ov::common::Variant"), abi::IVariant::InterfaceId, object.Put()), STATUS_OK);
    ASSERT_TRUE(object);
    Uuid id;
    object->GetClassUUID(&id);
    EXPECT_TRUE(id == abi::IVariant::InterfaceId);
    EXPECT_EQ(object->GetRefCount(), 1u);
    // The registered factory was asked first for this id too, so a caller's factory can take the
    // place of a common object.
    EXPECT_EQ(failing->calls, 2);
}

TEST(JsonInputArchive, CreateObjectChecksItsArguments) {
    auto archive = OpenText("{}");
    EXPECT_EQ(archive->CreateObject(KEY("a"), kSomeClassId, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    // A fake address that is never used as an object. It must be replaced by null even though the
    // call is refused, so that a caller cannot go on to use a stale pointer.
    IInterface* sentinel = reinterpret_cast<IInterface*>(uintptr_t(0x10));
    IInterface* out = sentinel;
    // The id is one that can be created, so only the empty name can be the reason for the refusal.
    EXPECT_EQ(archive->CreateObject("a", 0, abi::IVariant::InterfaceId, &out), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(out, nullptr);
    out = sentinel;
    EXPECT_EQ(archive->CreateObject(nullptr, 1, abi::IVariant::InterfaceId, &out), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(out, nullptr);
}

// ---- Deep nesting ----------------------------------------------------------------------

std::string NestedArrays(size_t depth) {
    // The value of "a" counts as the first level, so a depth of 3 gives [[[]]] and the innermost
    // array is empty.
    return R"({"Version": 1, "a": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// Wraps the given number of records around an innermost {"x": 1}, so there is one record more than
// the depth. A depth of 1 gives {"x": 1, "inner": {"x": 1}} as the value of "r".
std::string NestedRecords(size_t depth) {
    std::string text = R"({"Version": 1, "r": )";
    for (size_t i = 0; i < depth; ++i) text += R"({"x": 1, "inner": )";
    text += R"({"x": 1})";
    text += std::string(depth, '}');
    return text + "}";
}

TEST(JsonInputArchive, ScopesStopAtTheDepthLimit) {
    // The limit applies to entering scopes and not to parsing, so a document far deeper than the
    // limit still has data.
    auto archive = OpenText(NestedArrays(100000));
    ASSERT_TRUE(testing::HasData(archive.Get())) << "deep documents parse";
    ASSERT_EQ(archive->Begin(KEY("a")), STATUS_OK);
    // Starts at 1 for the Begin above. The root itself does not count toward the limit.
    size_t depth = 1;
    while (archive->BeginAt(0) == STATUS_OK) ++depth;
    EXPECT_EQ(depth, detail::MAX_INPUT_SCOPE_DEPTH);
    bool isRoot = false;
    // The refused BeginAt opened nothing, so as many End calls as there were successful entries
    // lead back to the root.
    for (size_t i = 0; i < depth; ++i) ASSERT_EQ(archive->End(&isRoot), STATUS_OK);
    EXPECT_TRUE(isRoot);

    // Just below the limit everything still reads.
    auto shallow = OpenText(NestedArrays(detail::MAX_INPUT_SCOPE_DEPTH));
    ASSERT_EQ(shallow->Begin(KEY("a")), STATUS_OK);
    // Starts at 1 because Begin has already used one level, which makes the last entry of this
    // loop the one that reaches the limit exactly.
    for (size_t i = 1; i < detail::MAX_INPUT_SCOPE_DEPTH; ++i) ASSERT_EQ(shallow->BeginAt(0), STATUS_OK) << i;
    // Fails on two grounds, since the limit is reached and the innermost array is empty.
    EXPECT_EQ(shallow->BeginAt(0), STATUS_ERROR);
}

TEST(JsonInputArchive, NestedRecordsStopAtTheDepthLimit) {
    // The middle value is the largest that fits: a nesting of the limit minus 1 means as many open
    // records as the limit allows, counting the innermost one.
    for (size_t nesting : {size_t(20), detail::MAX_INPUT_SCOPE_DEPTH - 1, size_t(100000)}) {
        SCOPED_TRACE(nesting);
        auto archive = OpenText(NestedRecords(nesting));
        ASSERT_TRUE(testing::HasData(archive.Get()));
        Ref<Recorder> recorder(new Recorder);
        // Each level adds a GetVariant and a Deserialize call to the stack, so the scope limit
        // also bounds this recursion for a document with 100000 levels.
        const Status status = archive->GetVariant(KEY("r"), static_cast<ISerializable*>(recorder.Get()));
        if (nesting < detail::MAX_INPUT_SCOPE_DEPTH) {
            EXPECT_EQ(status, STATUS_OK);
            // The outermost record counts the records inside it, and that number is the nesting.
            EXPECT_EQ(recorder->depth, int(nesting));
        } else {
            EXPECT_EQ(status, STATUS_ERROR);
            // As many records as the limit allows were entered. The deepest of them was refused
            // its inner record and has depth 1, and each level outward adds 1, so the outermost
            // arrives at the limit itself.
            EXPECT_EQ(recorder->depth, int(detail::MAX_INPUT_SCOPE_DEPTH));
        }
        // The root has two members, "Version" and "r". Seeing them again after a failure deep
        // inside shows that each level on the way out closed its own scope.
        EXPECT_EQ(SizeOf(archive.Get()), 2u) << "back at the root";
    }
}

}  // namespace
}  // namespace ov::common
