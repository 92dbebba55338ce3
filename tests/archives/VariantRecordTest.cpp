/*
 * Checks that a Variant is stored as a JSON record of a type name and its data, and that it reads
 * back to the same value or is refused without being changed. Most tests go through RecordOf,
 * which writes a variant into a new output archive and returns the compacted record, and
 * ReadRecord, which wraps a record in a small document and reads it. The golden cases feed both
 * these tests and the last one, which calls the value policies directly, so the two routes are
 * held to the same text. For interface values, Factory creates the objects and g_liveObjects shows
 * whether they were released.
 */
#include "internal/ov/common/VariantRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "JsonInputArchive.h"
#include "JsonOutputArchive.h"
#include "internal/ov/common/ImplementInterface.h"
#include "ov/common/api/IInterface.h"
#include "internal/ov/common/ValuePolicy.h"
#include "internal/ov/common/Variant.h"
#include "ov/common/api/UuidText.h"
#include "ov/common/api/abi/ISerializable.h"

namespace {

using namespace ov::common;
namespace oabi = ov::common::abi;
using oabi::IInterface;
using oabi::IVariant;
using oabi::impl_1_3s::Variant;
using oabi::v1_3s::IInputArchive;
using oabi::v1_3s::IObjectFactory;
using oabi::v1_3s::IOutputArchive;
using oabi::v1_3s::ISerializable;

// Expands to two arguments, the text and its length without the closing zero, so KEY("Type")
// passes "Type", 4. It works for string literals only, as sizeof of a pointer would give the size
// of the pointer.
#define KEY(text) text, sizeof(text) - 1


// The pointer comes with one reference that the caller has to take over, either by wrapping it in
// an InterfaceRef or by handing it on, as Factory does.
Variant* NewVariant() { return Variant::Create(); }
// Converts to the IVariant base, so the address that is stored in a variant or compared with
// another one is that of the IVariant part.
IVariant* Face(Variant* v) { return v; }

// The JSON text without the whitespace outside strings.
std::string Compact(const std::string& text) {
    // Walks the text once and remembers whether it is inside a string. Outside, spaces and
    // newlines are dropped; inside, everything is kept, so a blank that belongs to a value still
    // counts in a comparison.
    std::string out;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            out += c;
            if (c == '\\') {
                // Copies the escaped character together with its backslash. Without this step the
                // quote in \" would end the string early, and blanks after it would be lost.
                out += text[++i];
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
            out += c;
        } else if (c != ' ' && c != '\n') {
            out += c;
        }
    }
    return out;
}

// The beginning of each compacted document that RecordOf produces, up to the colon after "R". It
// fixes the order of the header members as well as their values, and its length is used to cut the
// record out.
constexpr char kRootPrefix[] = "{\"Format\":\"VrelArchive\",\"Version\":1000,\"Version String\":\"v\",\"R\":";

// The record that the variant writes under "R", compacted; status through `status`.
std::string RecordOf(IVariant* variant, Status* status = nullptr) {
    InterfaceRef<IOutputArchive> archive;
    EXPECT_EQ(detail::CreateJsonOutputArchive(1000, "v", "VrelArchive", archive.Put()), STATUS_OK);
    const Status s = archive->AddVariant(KEY("R"), variant);
    // A caller that passes `status` wants to judge the result itself, so a refused write is then
    // not counted as a test failure here.
    if (status != nullptr) {
        *status = s;
    } else {
        EXPECT_EQ(s, STATUS_OK);
    }
    // The archive has to be finalized before its text is taken. This also happens after a refused
    // write, and the checks below still expect the document to start with the usual prefix in that
    // case.
    archive->Finalize();
    InterfaceRef<Variant> text(NewVariant());
    IVariant* out = text.Get();
    EXPECT_EQ(archive->WriteToString(nullptr, 0, &out), STATUS_OK);
    const char* data = nullptr;
    size_t length = 0;
    EXPECT_EQ(text->ViewString(&data, &length), STATUS_OK);
    std::string document = Compact(std::string(data, length));
    EXPECT_EQ(document.rfind(kRootPrefix, 0), 0u) << document;
    // sizeof counts the closing zero, so the prefix is sizeof - 1 characters long. Taking off
    // sizeof characters in all removes the prefix and one more, the brace that closes the root
    // object, and leaves the record alone.
    return document.substr(sizeof(kRootPrefix) - 1, document.size() - sizeof(kRootPrefix));
}

// Reads {"Version": 1000, "R": record} into the variant, with the given object factories.
Status ReadRecord(const std::string& record, IVariant* variant, std::vector<IObjectFactory*> factories = {}) {
    const std::string document = "{\"Version\": 1000, \"R\": " + record + "}";
    InterfaceRef<IInputArchive> archive;
    EXPECT_EQ(detail::CreateJsonInputArchiveFromString(document, 0, archive.Put()), STATUS_OK);
    // Tells a document that did not load from a record that was refused. Many tests expect
    // STATUS_ERROR, and without this check a typing mistake in the JSON could make them pass for
    // the wrong reason.
    bool hasData = false;
    EXPECT_EQ(archive->HasData(&hasData), STATUS_OK);
    EXPECT_TRUE(hasData) << document;
    // Factories are registered in the order given, which matters because the one registered last
    // is asked first.
    for (IObjectFactory* factory : factories) EXPECT_EQ(archive->RegisterObjectFactory(factory), STATUS_OK);
    return archive->GetVariant(KEY("R"), variant);
}

// ---- type names ------------------------------------------------------------------------

TEST(VariantRecordNames, CodesAndTexts) {
    EXPECT_EQ(DataTypeToName(TYPE_VOID), "TYPE_VOID");
    EXPECT_EQ(DataTypeToName(TYPE_ARRAY_STRING), "TYPE_ARRAY_STRING");
    EXPECT_EQ(DataTypeToName(65), "");
    EXPECT_EQ(DataTypeToName(0xffffffffu), "");
    // Going from code to name and back also proves that the names are distinct: if two codes
    // shared a name, one of them would come back as the other.
    for (uint32_t code = 0; code < DATA_TYPE_COUNT; ++code) {
        const std::string_view name = StripTypePrefix(DataTypeToName(code));
        ASSERT_EQ(DataTypeFromName(name), static_cast<DataType>(code)) << name;
    }
    EXPECT_EQ(DataTypeFromName("COLOR3_FLOAT"), TYPE_COLOR3_FLOAT);
    // The match is exact: no change of case, no trimming, no partial names. The full "TYPE_FLOAT"
    // is refused too, so the prefix has to be stripped before the lookup.
    for (const char* text : {"", "TYPE_FLOAT", "float", "Float", " FLOAT", "FLOAT ", "FLOA", "TYPE_"}) {
        EXPECT_FALSE(DataTypeFromName(text).has_value()) << text;
    }
}

TEST(VariantRecordNames, StripTypePrefix) {
    // Only the whole prefix with its underscore is removed, and only in capitals. "TYPE_"
    // therefore becomes empty while "TYPE" stays as it is.
    EXPECT_EQ(StripTypePrefix("TYPE_BOOL"), "BOOL");
    EXPECT_EQ(StripTypePrefix("TYPE_"), "");
    EXPECT_EQ(StripTypePrefix("TYPE"), "TYPE");
    EXPECT_EQ(StripTypePrefix("type_BOOL"), "type_BOOL");
    EXPECT_EQ(StripTypePrefix("BOOL"), "BOOL");
    EXPECT_EQ(StripTypePrefix(""), "");
}

// ---- values ------------------------------------------------------------------------------

struct ValueCase {
    const char* name;
    // Called on a newly created variant. The void case does nothing at all, so it relies on a new
    // variant being void.
    std::function<void(IVariant*)> set;
    const char* record;  // compact text
};

const std::vector<ValueCase>& GoldenCases() {
    // Built once, on first use, and shared by the tests. The texts show some rules that are easy
    // to miss: a float is written as the double it widens to, so 0.05f gives 0.05000000074505806,
    // and an empty string stays "" while an empty array becomes null.
    static const std::vector<ValueCase> cases = {
        {"void", [](IVariant*) {}, R"({"Type":"VOID","Data":null})"},
        {"bool", [](IVariant* v) { v->SetBool(true); }, R"({"Type":"BOOL","Data":true})"},
        {"char", [](IVariant* v) { v->SetChar(static_cast<char>(-1)); }, R"({"Type":"CHAR","Data":-1})"},
        {"int32", [](IVariant* v) { v->SetInt32(std::numeric_limits<int32_t>::min()); },
         R"({"Type":"INT32","Data":-2147483648})"},
        {"uint32", [](IVariant* v) { v->SetUInt32(4294967295u); }, R"({"Type":"UINT32","Data":4294967295})"},
        {"int64", [](IVariant* v) { v->SetInt64(std::numeric_limits<int64_t>::min()); },
         R"({"Type":"INT64","Data":-9223372036854775808})"},
        {"uint64", [](IVariant* v) { v->SetUInt64(std::numeric_limits<uint64_t>::max()); },
         R"({"Type":"UINT64","Data":18446744073709551615})"},
        {"float", [](IVariant* v) { v->SetFloat(0.05f); }, R"({"Type":"FLOAT","Data":0.05000000074505806})"},
        {"double", [](IVariant* v) { v->SetDouble(0.1); }, R"({"Type":"DOUBLE","Data":0.1})"},
        {"byte", [](IVariant* v) { v->SetByte(255); }, R"({"Type":"BYTE","Data":255})"},
        {"vec3 bool",
         [](IVariant* v) {
             const bool b[3] = {true, false, true};
             v->SetVec3b(b);
         },
         R"({"Type":"VEC3_BOOL","Data":[true,false,true]})"},
        {"vec2 char",
         [](IVariant* v) {
             // Chars are stored as signed numbers and not as text, so the two ends of the range
             // come out as -128 and 127.
             const char c[2] = {static_cast<char>(-128), 127};
             v->SetVec2c(c);
         },
         R"({"Type":"VEC2_CHAR","Data":[-128,127]})"},
        {"vec3 uint32",
         [](IVariant* v) {
             const uint32_t u[3] = {0, 1, 4294967295u};
             v->SetVec3ui(u);
         },
         R"({"Type":"VEC3_UINT32","Data":[0,1,4294967295]})"},
        {"point2 uint64",
         [](IVariant* v) {
             // Inside an aggregate, 64-bit unsigned components are written as signed numbers with
             // the same bits: the maximum becomes -1 and 9223372036854775808 becomes
             // -9223372036854775808. A single UINT64, as in the case further up, is written
             // unsigned.
             const uint64_t u[2] = {std::numeric_limits<uint64_t>::max(), 9223372036854775808ull};
             v->SetPoint2ul(u);
         },
         R"({"Type":"POINT2_UINT64","Data":[-1,-9223372036854775808]})"},
        {"color3 float",
         [](IVariant* v) {
             const float c[3] = {0.5f, 0.25f, 1.0f};
             v->SetColor3f(c);
         },
         R"({"Type":"COLOR3_FLOAT","Data":[0.5,0.25,1.0]})"},
        {"matrix3 float",
         [](IVariant* v) {
             // The last element is the interesting one. The others are whole numbers, while 0.8f
             // is not exact and shows its widened value, 0.800000011920929.
             const float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 0.8f};
             v->SetMatrix3f(m);
         },
         R"({"Type":"MATRIX3_FLOAT","Data":[1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,0.800000011920929]})"},
        {"string", [](IVariant* v) { v->SetString(KEY("Gr\xc3\xbcn \"x\"")); },
         R"({"Type":"STRING","Data":"Grün \"x\""})"},
        {"empty string", [](IVariant* v) { v->SetString(nullptr, 0); }, R"({"Type":"STRING","Data":""})"},
        {"array uint64",
         [](IVariant* v) {
             // Arrays follow the same signed form as aggregates, so the maximum is written as -1
             // here as well.
             const uint64_t u[2] = {std::numeric_limits<uint64_t>::max(), 2};
             v->SetUInt64Array(u, 2);
         },
         R"({"Type":"ARRAY_UINT64","Data":[-1,2]})"},
        {"array float",
         [](IVariant* v) {
             // The sign of a negative zero has to survive, although -0.0 and 0.0 compare as equal.
             // Comparing the text catches its loss where comparing numbers would not.
             const float f[2] = {0.8f, -0.0f};
             v->SetFloatArray(f, 2);
         },
         R"({"Type":"ARRAY_FLOAT","Data":[0.800000011920929,-0.0]})"},
        {"variant in variant",
         [](IVariant* v) {
             // The local reference ends with the lambda, so the outer variant has to hold the
             // inner one itself. The inner "Type" and "Data" stand next to "$Class" and "$UUID" in
             // one object, without a further level.
             InterfaceRef<Variant> inner(NewVariant());
             inner->SetInt32(5);
             v->SetInterfacePointer(Face(inner.Get()));
         },
         R"({"Type":"INTERFACE","Data":{"$Class":"ov::common::Variant","$UUID":"0a3929f3-009e-5689-945c-24e70fecc5c2","Type":"INT32","Data":5}})"},
        {"empty array double", [](IVariant* v) { v->SetDoubleArray(nullptr, 0); },
         R"({"Type":"ARRAY_DOUBLE","Data":null})"},
    };
    return cases;
}

TEST(VariantRecord, GoldenRecordsReadBackToTheSameValue) {
    for (const ValueCase& c : GoldenCases()) {
        SCOPED_TRACE(c.name);
        InterfaceRef<Variant> original(NewVariant());
        c.set(original.Get());
        EXPECT_EQ(RecordOf(original.Get()), c.record);

        InterfaceRef<Variant> copy(NewVariant());
        copy->SetInt32(99);  // the record's type replaces whatever was there
        // No factory is passed here, yet the case of a variant in a variant has to succeed, so an
        // inner Variant can be created without a registered factory.
        ASSERT_EQ(ReadRecord(c.record, copy.Get()), STATUS_OK);
        DataType a = TYPE_ENUM, b = TYPE_ENUM;
        original->GetType(&a);
        copy->GetType(&b);
        EXPECT_EQ(a, b);
        // Writing the copy again compares the value through its text. This covers all types with
        // one check and needs no getter per type.
        EXPECT_EQ(RecordOf(copy.Get()), c.record);
    }
}

// Every fixed-size and sequence type, with values that differ per component.
TEST(VariantRecord, EveryValueTypeRoundTrips) {
// Derives the value from the type code, so most types get a number of their own: code 3 gives 3 *
// 7 + 1 = 22. For bool the result is simply true.
#define OV_SCALAR_CASE(Name, Code, Type) {#Name, [](IVariant* v) { v->Set##Name(static_cast<Type>(Code * 7 + 1)); }},
// Bools alternate between true and false, starting with true. The other components start at 1 and
// differ from their neighbours, so a shift by one place or a swap of neighbours changes the
// record.
#define OV_AGGREGATE_CASE(Name, Code, ValueType, Component, Count)                                 \
    {#Name, [](IVariant* v) {                                                                      \
         Component c[Count];                                                                       \
         for (size_t i = 0; i < Count; ++i) {                                                      \
             c[i] = static_cast<Component>(std::is_same_v<Component, bool> ? (i % 2 == 0)          \
                                                                           : (i * 3 + 1) * (i % 2 ? -1 : 1)); \
         }                                                                                         \
         v->Set##Name(c);                                                                          \
     }},
// The three elements are converted to the element type: 0.5 becomes 0 in an integer array, and -2
// wraps to a large number in an unsigned one.
#define OV_SEQUENCE_CASE(Name, Code, Element)                                                      \
    {#Name, [](IVariant* v) {                                                                      \
         const Element e[3] = {static_cast<Element>(1), static_cast<Element>(-2), static_cast<Element>(0.5)}; \
         v->Set##Name(e, 3);                                                                       \
     }},
    // The type lists expand into one entry per type, named after its setter. The two fractions are
    // added because a third has no finite binary or decimal form, so the text needs enough digits
    // to give back the same bits.
    const std::vector<std::pair<std::string, std::function<void(IVariant*)>>> setters = {
        OV_SCALAR_TYPES(OV_SCALAR_CASE) OV_AGGREGATE_TYPES(OV_AGGREGATE_CASE) OV_SEQUENCE_TYPES(OV_SEQUENCE_CASE)
        {"Float fraction", [](IVariant* v) { v->SetFloat(1.0f / 3.0f); }},
        {"Double fraction", [](IVariant* v) { v->SetDouble(1.0 / 3.0); }},
    };
#undef OV_SCALAR_CASE
#undef OV_AGGREGATE_CASE
#undef OV_SEQUENCE_CASE
    // Guards against a list that shrinks or grows unnoticed: 9 scalars, 44 aggregates, 6 sequences
    // and the 2 fractions make 61. Whoever adds a type to a list has to raise the matching number.
    ASSERT_EQ(setters.size(), 9u + 44u + 6u + 2u);

    for (const auto& [name, set] : setters) {
        SCOPED_TRACE(name);
        InterfaceRef<Variant> original(NewVariant());
        set(original.Get());
        const std::string record = RecordOf(original.Get());
        InterfaceRef<Variant> copy(NewVariant());
        ASSERT_EQ(ReadRecord(record, copy.Get()), STATUS_OK) << record;
        EXPECT_EQ(RecordOf(copy.Get()), record);
        // The two sizes start out different, so they cannot look equal merely because neither call
        // stored anything.
        size_t bytes = 0, copyBytes = 1;
        original->GetByteSize(&bytes);
        copy->GetByteSize(&copyBytes);
        EXPECT_EQ(bytes, copyBytes);
    }
}

TEST(VariantRecord, EmptyArraysReadBackAsEmptyArraysOfTheirType) {
// The data of an empty array holds no elements to tell its kind, so the type has to come from
// "Type" alone. The copy starts as an INT32 and count starts at 9, which means both must really be
// replaced for the checks to pass.
#define OV_EMPTY_CASE(Name, Code, Element)                                   \
    {                                                                        \
        InterfaceRef<Variant> original(NewVariant());                                 \
        original->Set##Name(nullptr, 0);                                     \
        InterfaceRef<Variant> copy(NewVariant());                                     \
        copy->SetInt32(1);                                                   \
        ASSERT_EQ(ReadRecord(RecordOf(original.Get()), copy.Get()), STATUS_OK) << #Name; \
        DataType type = TYPE_VOID;                                           \
        size_t count = 9;                                                    \
        copy->GetType(&type);                                                \
        copy->GetElementCount(&count);                                       \
        EXPECT_EQ(type, Code);                                               \
        EXPECT_EQ(count, 0u);                                                \
    }
    OV_SEQUENCE_TYPES(OV_EMPTY_CASE)
#undef OV_EMPTY_CASE
}

TEST(VariantRecord, PointersAreWrittenAsAddressesAndReadBackAsNull) {
    int target = 0;
    InterfaceRef<Variant> v(NewVariant());
    v->SetPointer(&target);
    EXPECT_EQ(RecordOf(v.Get()),
              "{\"Type\":\"POINTER\",\"Data\":" + std::to_string(reinterpret_cast<uintptr_t>(&target)) + "}");
    // The stored address is not used on reading. A number, a string and a missing "Data" all give
    // a null pointer, since an address from another run would mean nothing.
    for (const char* record : {R"({"Type":"POINTER","Data":12345})", R"({"Type":"POINTER","Data":"x"})",
                               R"({"Type":"POINTER"})"}) {
        InterfaceRef<Variant> copy(NewVariant());
        ASSERT_EQ(ReadRecord(record, copy.Get()), STATUS_OK) << record;
        // Starts as a valid address, so the null that is checked below must have been stored by
        // GetPointer.
        void* pointer = &target;
        ASSERT_EQ(copy->GetPointer(&pointer), STATUS_OK);
        EXPECT_EQ(pointer, nullptr);
    }
}

TEST(VariantRecord, ReadingAcceptsLooseButValidRecords) {
    struct Case {
        const char* record;
        const char* expected;  // the record the variant writes afterwards
    };
    // What reading tolerates: members in another order, unknown members, and more components than
    // needed, where the fourth number of the COLOR3_FLOAT is dropped. Numbers are fitted to the
    // type, so 0.1 is rounded to the nearest float and -1 wraps to the largest UINT64. Bool
    // components accept numbers, 0 as false and 5 as true, although a single BOOL refuses them.
    const Case cases[] = {
        {R"({"Type":"INT32","Data":7})", R"({"Type":"INT32","Data":7})"},
        {R"({"Data":[1,2,3,4],"Extra":{"a":1},"Type":"COLOR3_FLOAT"})", R"({"Type":"COLOR3_FLOAT","Data":[1.0,2.0,3.0]})"},
        {R"({"Type":"FLOAT","Data":0.1})", R"({"Type":"FLOAT","Data":0.10000000149011612})"},
        {R"({"Type":"VEC2_BOOL","Data":[0,5]})", R"({"Type":"VEC2_BOOL","Data":[false,true]})"},
        {R"({"Type":"MATRIX3_FLOAT","Data":[1,2,3,4,5,6,7,8,9]})",
         R"({"Type":"MATRIX3_FLOAT","Data":[1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0]})"},
        {R"({"Type":"UINT64","Data":-1})", R"({"Type":"UINT64","Data":18446744073709551615})"},
        {R"({"Type":"VOID","Data":null})", R"({"Type":"VOID","Data":null})"},
    };
    for (const Case& c : cases) {
        InterfaceRef<Variant> v(NewVariant());
        v->SetFloat(1.5f);
        ASSERT_EQ(ReadRecord(c.record, v.Get()), STATUS_OK) << c.record;
        EXPECT_EQ(RecordOf(v.Get()), c.expected);
    }
    // The unused components of a 3x3 matrix stay zero.
    InterfaceRef<Variant> m(NewVariant());
    ASSERT_EQ(ReadRecord(R"({"Type":"MATRIX3_FLOAT","Data":[1,2,3,4,5,6,7,8,9]})", m.Get()), STATUS_OK);
    float values[9] = {};
    ASSERT_EQ(m->GetMatrix3f(values), STATUS_OK);
    // The ninth number comes back in the last place, so the nine values are returned one after the
    // other without gaps between the rows.
    EXPECT_EQ(values[8], 9.0f);
}

TEST(VariantRecord, FailedReadsAnswer1AndLeaveTheVariantAsItWas) {
    // The groups are type names that do not match exactly, types a record cannot hold, a missing
    // or non-text "Type", and data that does not fit. VOID needs an explicit null, so leaving
    // "Data" out is refused there. Bool and number do not stand in for each other as single
    // values. The arrays with one bad element check that a read that fails halfway stores nothing.
    const char* records[] = {
        R"({"Type":"float","Data":1})",     R"({"Type":"Float","Data":1})",
        R"({"Type":"TYPE_FLOAT","Data":1})", R"({"Type":" FLOAT","Data":1})",
        R"({"Type":"","Data":1})",          R"({"Type":"ENUM","Data":1})",
        R"({"Type":"ARRAY_STRING","Data":["a"]})", R"({"Data":1})",
        R"({"Type":7,"Data":1})",           R"({"Type":"VOID"})",
        R"({"Type":"VOID","Data":0})",      R"({"Type":"INT32"})",
        R"({"Type":"BOOL","Data":1})",      R"({"Type":"INT32","Data":true})",
        R"({"Type":"COLOR3_FLOAT","Data":[1,2]})", R"({"Type":"COLOR3_FLOAT","Data":[1,"2",3]})",
        R"({"Type":"STRING","Data":[97,98]})", R"({"Type":"STRING","Data":null})",
        R"({"Type":"ARRAY_INT32","Data":"abc"})", R"({"Type":"ARRAY_INT32","Data":[1,"x"]})",
        R"({"Type":"INTERFACE","Data":7})",
    };
    for (const char* record : records) {
        InterfaceRef<Variant> v(NewVariant());
        const float colour[3] = {0.5f, 0.25f, 1.0f};
        v->SetColor3f(colour);
        // The text from before the read is kept, so the comparison afterwards covers the type and
        // all three components at once.
        const std::string before = RecordOf(v.Get());
        EXPECT_EQ(ReadRecord(record, v.Get()), STATUS_ERROR) << record;
        EXPECT_EQ(RecordOf(v.Get()), before) << record;
    }
}

TEST(VariantRecord, NullArchivesAndFinalizedArchives) {
    InterfaceRef<Variant> v(NewVariant());
    EXPECT_EQ(detail::SerializeVariantRecord(*v.Get(), nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(detail::DeserializeVariantRecord(*v.Get(), nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    InterfaceRef<IOutputArchive> archive;
    ASSERT_EQ(detail::CreateJsonOutputArchive(1000, "v", "f", archive.Put()), STATUS_OK);
    archive->Finalize();
    EXPECT_EQ(detail::SerializeVariantRecord(*v.Get(), archive.Get()), STATUS_ERROR);
    // A refused call must not keep a reference to the archive, so the local one is still the only
    // one.
    EXPECT_EQ(archive->GetRefCount(), 1u);
}

// Non-finite numbers never reach a document: it could not be read back.
TEST(VariantRecord, NonFiniteFloatsAreRefused) {
    InterfaceRef<Variant> v(NewVariant());
    v->SetDouble(std::numeric_limits<double>::quiet_NaN());
    // Starts as success, so the error that is checked below must have come from the write.
    // RecordOf is called for this status only and its text is ignored.
    Status status = STATUS_OK;
    RecordOf(v.Get(), &status);
    EXPECT_EQ(status, STATUS_ERROR);
    // The first component is valid and the second is not. One bad component is enough to refuse
    // the whole value.
    const float values[2] = {1.0f, std::numeric_limits<float>::infinity()};
    v->SetVec2f(values);
    RecordOf(v.Get(), &status);
    EXPECT_EQ(status, STATUS_ERROR);
}

// Forwards every call to a real input archive and logs the keyed reads, so a test can see
// which operation each type's record is read with.
class LoggingInputArchive final : public ImplementInterface<LoggingInputArchive, detail::InterfaceList<IInputArchive>> {
public:
    static constexpr std::string_view ClassNameString = "test::LoggingInputArchive";
    // Borrow makes this object take a reference of its own. The test keeps using and later
    // releases its own reference, so it cannot be taken over here.
    explicit LoggingInputArchive(IInputArchive* inner) : m_inner(inner, Borrow) {}
    std::vector<std::string> log;

    Status CreateObject(const char* n, size_t l, const Uuid& id, IInterface** out) noexcept override {
        return m_inner->CreateObject(n, l, id, out);
    }
    Status HasData(bool* out) noexcept override { return m_inner->HasData(out); }
    Status GetSize(uint64_t* out) noexcept override { return m_inner->GetSize(out); }
    Status IsCurrentObject(bool* out) noexcept override { return m_inner->IsCurrentObject(out); }
    Status IsCurrentArray(bool* out) noexcept override { return m_inner->IsCurrentArray(out); }
    // The comma runs the log entry first and then returns the inner archive's answer. The other
    // keyed reads do the same, while calls by index and calls without a key are passed on without
    // a trace.
    Status Begin(const char* k, size_t l) noexcept override { return Log("Begin", k, l), m_inner->Begin(k, l); }
    Status BeginAt(uint64_t i) noexcept override { return m_inner->BeginAt(i); }
    Status End(bool* isRoot) noexcept override { return m_inner->End(isRoot); }
    Status GetVersion(int32_t* out) noexcept override { return m_inner->GetVersion(out); }
    Status GetCompatibilityMode(uint32_t* out) noexcept override { return m_inner->GetCompatibilityMode(out); }
    Status RegisterObjectFactory(IObjectFactory* f) noexcept override { return m_inner->RegisterObjectFactory(f); }
    Status HasKey(const char* k, size_t l, bool* out) noexcept override {
        return Log("HasKey", k, l), m_inner->HasKey(k, l, out);
    }
    Status HasValue(const char* k, size_t l, bool* out) noexcept override {
        return Log("HasValue", k, l), m_inner->HasValue(k, l, out);
    }
    Status HasValueAt(uint64_t i, bool* out) noexcept override { return m_inner->HasValueAt(i, out); }
    Status IsNull(const char* k, size_t l) noexcept override { return Log("IsNull", k, l), m_inner->IsNull(k, l); }
    Status IsNullAt(uint64_t i) noexcept override { return m_inner->IsNullAt(i); }
    Status GetScalar(const char* k, size_t l, DataType t, void* out) noexcept override {
        return Log("GetScalar", k, l, t), m_inner->GetScalar(k, l, t, out);
    }
    Status GetScalarAt(uint64_t i, DataType t, void* out) noexcept override { return m_inner->GetScalarAt(i, t, out); }
    Status GetPointer(const char* k, size_t l, uint64_t* out) noexcept override {
        return Log("GetPointer", k, l), m_inner->GetPointer(k, l, out);
    }
    Status GetPointerAt(uint64_t i, uint64_t* out) noexcept override { return m_inner->GetPointerAt(i, out); }
    Status GetStringView(const char* k, size_t l, const char** d, size_t* n) noexcept override {
        return Log("GetStringView", k, l), m_inner->GetStringView(k, l, d, n);
    }
    Status GetStringViewAt(uint64_t i, const char** d, size_t* n) noexcept override {
        return m_inner->GetStringViewAt(i, d, n);
    }
    Status GetAggregate(const char* k, size_t l, DataType t, void* out) noexcept override {
        return Log("GetAggregate", k, l, t), m_inner->GetAggregate(k, l, t, out);
    }
    Status GetAggregateAt(uint64_t i, DataType t, void* out) noexcept override {
        return m_inner->GetAggregateAt(i, t, out);
    }
    Status GetArray(const char* k, size_t l, DataType t, void* d, uint64_t* size) noexcept override {
        // The capacity has to be logged before the call, because the inner archive may overwrite
        // *size with the actual count. With no buffer the call only asks for the count, so *size
        // is not looked at.
        Log("GetArray", k, l, t, d == nullptr ? " no buffer" : " capacity " + std::to_string(*size));
        return m_inner->GetArray(k, l, t, d, size);
    }
    Status GetArrayAt(uint64_t i, DataType t, void* d, uint64_t* size) noexcept override {
        return m_inner->GetArrayAt(i, t, d, size);
    }
    Status GetVariant(const char* k, size_t l, IInterface* o) noexcept override {
        return Log("GetVariant", k, l), m_inner->GetVariant(k, l, o);
    }
    Status GetVariantAt(uint64_t i, IInterface* o) noexcept override { return m_inner->GetVariantAt(i, o); }

private:
    // Builds one line from the operation, the key, the type name if there is one, and the tail,
    // such as "GetArray Data STRING capacity 3". The key is taken with its length because it need
    // not end in a zero.
    void Log(const char* operation, const char* key, size_t length, std::optional<DataType> type = {},
             const std::string& tail = {}) {
        std::string line = std::string(operation) + " " + std::string(key, length);
        if (type) line += " " + std::string(StripTypePrefix(DataTypeToName(*type)));
        log.push_back(line + tail);
    }
    InterfaceRef<IInputArchive> m_inner;
};

// Each row of the record reads "Data" with its own archive operation: strings and arrays in
// two phases (the count, then the elements into a buffer of that size).
TEST(VariantRecord, EachTypeReadsDataWithItsOwnOperation) {
    struct Case {
        const char* record;
        std::vector<std::string> reads;  // after GetStringView Type
    };
    // An empty string stops after the count, since there is nothing to fetch. A POINTER does not
    // touch "Data" at all, and a null INTERFACE is settled by HasValue alone.
    const Case cases[] = {
        {R"({"Type":"STRING","Data":"abc"})", {"GetArray Data STRING no buffer", "GetArray Data STRING capacity 3"}},
        {R"({"Type":"STRING","Data":""})", {"GetArray Data STRING no buffer"}},
        {R"({"Type":"ARRAY_INT64","Data":[1,2]})",
         {"GetArray Data ARRAY_INT64 no buffer", "GetArray Data ARRAY_INT64 capacity 2"}},
        {R"({"Type":"FLOAT","Data":1})", {"GetScalar Data FLOAT"}},
        {R"({"Type":"BOOL","Data":true})", {"GetScalar Data BOOL"}},
        {R"({"Type":"POINT2_UINT64","Data":[1,2]})", {"GetAggregate Data POINT2_UINT64"}},
        {R"({"Type":"VOID","Data":null})", {"IsNull Data"}},
        {R"({"Type":"POINTER","Data":1})", {}},
        {R"({"Type":"INTERFACE","Data":null})", {"HasValue Data"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        const std::string document = std::string("{\"Version\": 1000, \"R\": ") + c.record + "}";
        InterfaceRef<IInputArchive> in;
        ASSERT_EQ(detail::CreateJsonInputArchiveFromString(document, 0, in.Put()), STATUS_OK);
        // The record is entered on the real archive before the logging one is put in front, so
        // this Begin does not appear in the log.
        ASSERT_EQ(in->Begin(KEY("R")), STATUS_OK);
        InterfaceRef<LoggingInputArchive> logging(new LoggingInputArchive(in.Get()));
        InterfaceRef<Variant> v(NewVariant());
        ASSERT_EQ(detail::DeserializeVariantRecord(*v.Get(), logging.Get()), STATUS_OK);
        // The type is read first in each case, because it decides which operation is right for
        // "Data".
        std::vector<std::string> expected = {"GetStringView Type"};
        expected.insert(expected.end(), c.reads.begin(), c.reads.end());
        EXPECT_EQ(logging->log, expected);
    }
}

// ---- interface values --------------------------------------------------------------------

class ITestProbe : public oabi::DeclareInterface<0x7e570001, 0x1111, 0x5222, 0x83, 0x33, 0x4444, 0x55556666, IInterface> {
public:
    // Tells which factory made the object, as each Factory passes on its own tag.
    virtual int Tag() noexcept = 0;
    virtual int Value() noexcept = 0;

protected:
    // Protected and not virtual, so an object cannot be deleted through this interface. Its life
    // ends through Release only.
    ~ITestProbe() = default;
};

class ITestPlain : public oabi::DeclareInterface<0x7e570002, 0x1111, 0x5222, 0x83, 0x33, 0x4444, 0x55556666, IInterface> {
protected:
    ~ITestPlain() = default;
};

// Counts the Probe and Plain objects that exist; Variants are not included. Several tests compare
// it with zero, so an object leaked by one test would also fail later ones.
int g_liveObjects = 0;

// Writes "Value"; reads it back (a missing "Value" fails with 6).
class Probe final : public ImplementInterface<Probe, detail::InterfaceList<ITestProbe, ISerializable>> {
public:
    static constexpr std::string_view ClassNameString = "test::Probe";
    Probe(int tag, int value) : m_tag(tag), m_value(value) { ++g_liveObjects; }
    ~Probe() override { --g_liveObjects; }
    int Tag() noexcept override { return m_tag; }
    int Value() noexcept override { return m_value; }
    Status Serialize(IOutputArchive* archive) noexcept override {
        return archive->AddIntegral(KEY("Value"), TYPE_INT32, m_value);
    }
    Status Deserialize(IInputArchive* archive) noexcept override {
        int32_t value = 0;
        // Reads into a local first, so a failed read leaves m_value alone. The answer differs from
        // the plain STATUS_ERROR of a bad record, which lets a test see that the object's own
        // status gets through.
        if (archive->GetScalar(KEY("Value"), TYPE_INT32, &value) != STATUS_OK) return STATUS_ERROR_NOT_FOUND;
        m_value = value;
        return STATUS_OK;
    }
    Status IsTransient(bool* out) noexcept override {
        *out = false;
        return STATUS_OK;
    }

private:
    int m_tag;
    int m_value;
};

// Has no ISerializable on purpose. Such an object can be written with its class, id and address
// only, and its record cannot be read back although Factory is able to make one.
class Plain final : public ImplementInterface<Plain, detail::InterfaceList<ITestPlain>> {
public:
    static constexpr std::string_view ClassNameString = "test::Plain";
    Plain() { ++g_liveObjects; }
    ~Plain() override { --g_liveObjects; }
};

// Makes probes (marked with its tag), plain objects and Variants; counts its calls.
class Factory final : public ImplementInterface<Factory, detail::InterfaceList<IObjectFactory>> {
public:
    static constexpr std::string_view ClassNameString = "test::Factory";
    explicit Factory(int tag) : m_tag(tag) {}
    // The id alone chooses the class; the name is just noted for the tests. The call is counted
    // before the id is looked at, so refused requests count too.
    Status CreateObject(const char* name, size_t length, const Uuid& id, IInterface** out) noexcept override {
        ++calls;
        lastName.assign(name, length);
        // Probe has two interfaces, so the cast settles which one is handed out. It matches the id
        // that was asked for.
        if (id == ITestProbe::InterfaceId) {
            *out = static_cast<ITestProbe*>(new Probe(m_tag, 0));
        } else if (id == ITestPlain::InterfaceId) {
            *out = new Plain();
        } else if (id == IVariant::InterfaceId) {
            *out = Face(NewVariant());
        } else {
            return STATUS_ERROR_INTERFACE_NOT_SUPPORTED;
        }
        return STATUS_OK;
    }
    int calls = 0;
    std::string lastName;

private:
    int m_tag;
};

const std::string kProbeId = UuidToString(ITestProbe::InterfaceId);

// `extra` follows directly after the id, so it has to bring its own leading comma. Passing an
// empty text gives a record without "Value", which Probe then refuses to read.
std::string ProbeRecord(const std::string& id, const std::string& extra = R"(,"Value":7)") {
    return R"({"Type":"INTERFACE","Data":{"$Class":"test::Probe","$UUID":")" + id + "\"" + extra + "}}";
}

// The probe a variant holds, or null.
ITestProbe* HeldProbe(IVariant* v) {
    // GetInterfacePointer and QueryInterface each hand out a reference, and both are given back
    // here. The result is therefore a borrowed pointer that is valid only as long as the variant
    // keeps the object. An object of another kind leaves probe null.
    IInterface* object = nullptr;
    if (v->GetInterfacePointer(&object) != STATUS_OK || object == nullptr) return nullptr;
    ITestProbe* probe = nullptr;
    object->QueryInterface(ITestProbe::InterfaceId, reinterpret_cast<void**>(&probe));
    object->Release();
    if (probe != nullptr) probe->Release();  // the variant keeps it alive
    return probe;
}

TEST(VariantRecordInterface, NullValues) {
    InterfaceRef<Variant> v(NewVariant());
    v->SetInterfacePointer(nullptr);
    EXPECT_EQ(RecordOf(v.Get()), R"({"Type":"INTERFACE","Data":null})");
    // For an interface a missing "Data" means the same as null, whereas INT32 or VOID records
    // without "Data" are refused. The variant still gets the type INTERFACE in both cases.
    for (const char* record : {R"({"Type":"INTERFACE","Data":null})", R"({"Type":"INTERFACE"})"}) {
        InterfaceRef<Variant> copy(NewVariant());
        ASSERT_EQ(ReadRecord(record, copy.Get()), STATUS_OK) << record;
        DataType type = TYPE_VOID;
        copy->GetType(&type);
        EXPECT_EQ(type, TYPE_INTERFACE);
        EXPECT_EQ(HeldProbe(copy.Get()), nullptr);
    }
}

TEST(VariantRecordInterface, AnObjectIsWrittenWithClassAndIdAndReadBackAsANewObject) {
    {
        // The inner block drops all references before the count of live objects is checked at the
        // end.
        InterfaceRef<Probe> probe(new Probe(0, 7));
        InterfaceRef<Variant> v(NewVariant());
        v->SetInterfacePointer(static_cast<ITestProbe*>(probe.Get()));
        EXPECT_EQ(RecordOf(v.Get()), ProbeRecord(kProbeId));

        InterfaceRef<Factory> factory(new Factory(1));
        InterfaceRef<Variant> copy(NewVariant());
        ASSERT_EQ(ReadRecord(ProbeRecord(kProbeId), copy.Get(), {factory.Get()}), STATUS_OK);
        ITestProbe* read = HeldProbe(copy.Get());
        ASSERT_NE(read, nullptr);
        EXPECT_NE(read, static_cast<ITestProbe*>(probe.Get()));
        EXPECT_EQ(read->Value(), 7);
        // The factory's reference went over to the variant and HeldProbe has returned its own. A
        // count of 2 would mean that the read kept one too many.
        EXPECT_EQ(read->GetRefCount(), 1u);  // only the variant holds it
        EXPECT_EQ(factory->lastName, "test::Probe");
    }
    EXPECT_EQ(g_liveObjects, 0);
}

TEST(VariantRecordInterface, IdTextsInBracesAreAccepted) {
    InterfaceRef<Factory> factory(new Factory(1));
    // One brace on either side is optional, and the two need not come as a pair. Doubled braces
    // are refused, as the next test shows.
    for (const std::string& id : {"{" + kProbeId + "}", "{" + kProbeId, kProbeId + "}"}) {
        InterfaceRef<Variant> v(NewVariant());
        EXPECT_EQ(ReadRecord(ProbeRecord(id), v.Get(), {factory.Get()}), STATUS_OK) << id;
        EXPECT_NE(HeldProbe(v.Get()), nullptr);
    }
}

TEST(VariantRecordInterface, UnusableRecordsAnswer1AndLeaveTheVariant) {
    std::string upper = kProbeId;
    // The cast to unsigned char is needed because toupper is not defined for negative values other
    // than EOF, and char may be signed.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string badLetter = kProbeId;
    badLetter[0] = 'g';
    // The cases go from the outside in: ids that are refused, then a "$Class" or "$UUID" that is
    // missing, empty or not a text, then "Data" that is not an object. The last one gets furthest:
    // the factory does make the Plain, but it cannot read itself, so it has to be released again.
    const std::string cases[] = {
        ProbeRecord("00000000-0000-0000-0000-000000000000"),
        ProbeRecord(kProbeId.substr(1)),
        ProbeRecord(badLetter),
        ProbeRecord("{{" + kProbeId + "}}"),
        ProbeRecord(UuidToString(MakeUuid(1, 2, 3, 4, 5, 6, 7))),  // no factory makes it
        R"({"Type":"INTERFACE","Data":{"$Class":"test::Probe","Value":7}})",
        R"({"Type":"INTERFACE","Data":{"$UUID":")" + kProbeId + R"(","Value":7}})",
        R"({"Type":"INTERFACE","Data":{"$Class":"","$UUID":")" + kProbeId + R"(","Value":7}})",
        R"({"Type":"INTERFACE","Data":{"$Class":1,"$UUID":")" + kProbeId + R"(","Value":7}})",
        R"({"Type":"INTERFACE","Data":[1]})",
        R"({"Type":"INTERFACE","Data":"x"})",
        R"({"Type":"INTERFACE","Data":1.5})",
        R"({"Type":"INTERFACE","Data":{"$Class":"test::Plain","$UUID":")" + UuidToString(ITestPlain::InterfaceId) +
            R"(","$Addr":1234}})",
    };
    InterfaceRef<Factory> factory(new Factory(1));
    for (const std::string& record : cases) {
        InterfaceRef<Variant> v(NewVariant());
        v->SetInt32(5);
        EXPECT_EQ(ReadRecord(record, v.Get(), {factory.Get()}), STATUS_ERROR) << record;
        EXPECT_EQ(RecordOf(v.Get()), R"({"Type":"INT32","Data":5})") << record;
        EXPECT_EQ(g_liveObjects, 0) << record;  // objects made on the way were released
    }
    // Upper-case hex digits parse.
    InterfaceRef<Variant> v(NewVariant());
    // The same record with the id in capitals is accepted, so the refusals above are not a matter
    // of upper or lower case.
    EXPECT_EQ(ReadRecord(ProbeRecord(upper), v.Get(), {factory.Get()}), STATUS_OK);
}

TEST(VariantRecordInterface, TheObjectsOwnReadFailureIsPassedOn) {
    InterfaceRef<Factory> factory(new Factory(1));
    InterfaceRef<Variant> v(NewVariant());
    v->SetInt32(5);
    // The empty `extra` leaves out "Value", so the probe is created and then fails with its own
    // STATUS_ERROR_NOT_FOUND. That status must come through unchanged and not be turned into the
    // general STATUS_ERROR.
    EXPECT_EQ(ReadRecord(ProbeRecord(kProbeId, ""), v.Get(), {factory.Get()}), STATUS_ERROR_NOT_FOUND);
    EXPECT_EQ(RecordOf(v.Get()), R"({"Type":"INT32","Data":5})");
    // The probe was created before its read failed, so it has to be released on this way out too.
    EXPECT_EQ(g_liveObjects, 0);
}

TEST(VariantRecordInterface, TheNewestFactoryWins) {
    InterfaceRef<Factory> older(new Factory(1)), newer(new Factory(2));
    InterfaceRef<Variant> v(NewVariant());
    ASSERT_EQ(ReadRecord(ProbeRecord(kProbeId), v.Get(), {older.Get(), newer.Get()}), STATUS_OK);
    ASSERT_NE(HeldProbe(v.Get()), nullptr);
    EXPECT_EQ(HeldProbe(v.Get())->Tag(), 2);
    // The search starts with the factory registered last and stops at the first success, so the
    // older one is not even asked.
    EXPECT_EQ(older->calls, 0);
}

TEST(VariantRecordInterface, AnObjectWithoutSerializableIsWrittenWithItsAddress) {
    InterfaceRef<Plain> plain(new Plain());
    InterfaceRef<Variant> v(NewVariant());
    v->SetInterfacePointer(plain.Get());
    // The address is that of the IInterface base, written as a decimal number. It identifies the
    // object within this run only, and a record of this kind is refused on reading.
    EXPECT_EQ(RecordOf(v.Get()), R"({"Type":"INTERFACE","Data":{"$Class":"test::Plain","$UUID":")" +
                                 UuidToString(ITestPlain::InterfaceId) + R"(","$Addr":)" +
                                 std::to_string(reinterpret_cast<uintptr_t>(static_cast<IInterface*>(plain.Get()))) +
                                 "}}");
}

TEST(VariantRecordInterface, TwoReferencesToOneObjectReadBackAsTwoObjects) {
    InterfaceRef<Probe> probe(new Probe(0, 3));
    InterfaceRef<Variant> first(NewVariant()), second(NewVariant());
    first->SetInterfacePointer(static_cast<ITestProbe*>(probe.Get()));
    second->SetInterfacePointer(static_cast<ITestProbe*>(probe.Get()));

    InterfaceRef<IOutputArchive> out;
    ASSERT_EQ(detail::CreateJsonOutputArchive(1000, "v", "f", out.Put()), STATUS_OK);
    // Both variants hold the same probe, and each writes it out in full under its own key. The
    // text has nothing that links the two.
    ASSERT_EQ(out->AddVariant(KEY("A"), Face(first.Get())), STATUS_OK);
    ASSERT_EQ(out->AddVariant(KEY("B"), Face(second.Get())), STATUS_OK);
    out->Finalize();
    InterfaceRef<Variant> text(NewVariant());
    IVariant* textFace = text.Get();
    ASSERT_EQ(out->WriteToString(nullptr, 0, &textFace), STATUS_OK);
    const char* data = nullptr;
    size_t length = 0;
    text->ViewString(&data, &length);

    InterfaceRef<IInputArchive> in;
    ASSERT_EQ(detail::CreateJsonInputArchiveFromString(std::string_view(data, length), 0, in.Put()), STATUS_OK);
    InterfaceRef<Factory> factory(new Factory(1));
    in->RegisterObjectFactory(factory.Get());
    InterfaceRef<Variant> a(NewVariant()), b(NewVariant());
    ASSERT_EQ(in->GetVariant(KEY("A"), Face(a.Get())), STATUS_OK);
    ASSERT_EQ(in->GetVariant(KEY("B"), Face(b.Get())), STATUS_OK);
    ASSERT_NE(HeldProbe(a.Get()), nullptr);
    ASSERT_NE(HeldProbe(b.Get()), nullptr);
    // Sharing is lost on the way: each record creates its own object. The values are equal, but a
    // change to one would no longer be seen through the other.
    EXPECT_NE(HeldProbe(a.Get()), HeldProbe(b.Get()));
    EXPECT_EQ(HeldProbe(a.Get())->Value(), 3);
    EXPECT_EQ(HeldProbe(b.Get())->Value(), 3);
}

TEST(VariantRecordInterface, AVariantInsideAVariant) {
    InterfaceRef<Variant> inner(NewVariant()), outer(NewVariant());
    inner->SetInt32(5);
    outer->SetInterfacePointer(Face(inner.Get()));
    const std::string record = RecordOf(outer.Get());
    EXPECT_EQ(record, R"({"Type":"INTERFACE","Data":{"$Class":"ov::common::Variant","$UUID":"0a3929f3-009e-5689-945c-24e70fecc5c2","Type":"INT32","Data":5}})");

    InterfaceRef<Factory> factory(new Factory(1));
    InterfaceRef<Variant> copy(NewVariant());
    ASSERT_EQ(ReadRecord(record, copy.Get(), {factory.Get()}), STATUS_OK);
    IInterface* object = nullptr;
    ASSERT_EQ(copy->GetInterfacePointer(&object), STATUS_OK);
    ASSERT_NE(object, nullptr);
    InterfaceRef<IVariant> readInner;
    ASSERT_EQ(object->QueryInterface(IVariant::InterfaceId, reinterpret_cast<void**>(readInner.Put())), STATUS_OK);
    // GetInterfacePointer gave out a reference, and the query above took a second one for
    // readInner. The first is returned here, and the inner variant stays alive through the others.
    object->Release();
    EXPECT_NE(readInner.Get(), Face(inner.Get()));
    int32_t value = 0;
    EXPECT_EQ(readInner->GetInt32(&value), STATUS_OK);
    EXPECT_EQ(value, 5);
}

// Nesting beyond the limit fails instead of recursing without bound, on both sides.
TEST(VariantRecordInterface, NestingIsBounded) {
    // A Variant that holds itself.
    InterfaceRef<Variant> self(NewVariant());
    // Writing this variant leads back to itself without end, so only the nesting limit can stop
    // it. The variant also holds a reference to itself and would not be freed by releasing the
    // local one.
    self->SetInterfacePointer(Face(self.Get()));
    Status status = STATUS_OK;
    RecordOf(self.Get(), &status);
    EXPECT_EQ(status, STATUS_ERROR);
    self->Reset();  // breaks the cycle

    const std::string variantId = UuidToString(IVariant::InterfaceId);
    // Builds the members without their outer braces, because an inner variant's "Type" and "Data"
    // stand in the same object as its "$Class" and "$UUID". Each step wraps the members so far as
    // the "Data" of a new INTERFACE. The outer braces are added once at the end, so a depth of 0
    // is a plain INT32 record.
    auto nested = [&](int depth) {
        std::string keys = R"("Type":"INT32","Data":1)";
        for (int i = 0; i < depth; ++i) {
            keys = R"("Type":"INTERFACE","Data":{"$Class":"ov::common::Variant","$UUID":")" + variantId + "\"," +
                   keys + "}";
        }
        return "{" + keys + "}";
    };
    InterfaceRef<Factory> factory(new Factory(1));
    InterfaceRef<Variant> v(NewVariant());
    // The limit lies somewhere between the two depths. The test does not fix it more closely, so
    // it can be moved within that range without touching this code.
    EXPECT_EQ(ReadRecord(nested(20), v.Get(), {factory.Get()}), STATUS_OK);
    EXPECT_EQ(ReadRecord(nested(1000), v.Get(), {factory.Get()}), STATUS_ERROR);
}

// ---- the value policies' archive operations (the same forms over a Variant's storage) --

TEST(VariantRecordPolicies, PolicyWriteAndReadGiveTheSameRecords) {
    for (const ValueCase& c : GoldenCases()) {
        SCOPED_TRACE(c.name);
        InterfaceRef<Variant> original(NewVariant());
        c.set(original.Get());
        const DataType type = original->Type();

        InterfaceRef<IOutputArchive> archive;
        ASSERT_EQ(detail::CreateJsonOutputArchive(1000, "v", "VrelArchive", archive.Put()), STATUS_OK);
        // A policy handles "Data" only. Opening the object and writing "Type" is left to the
        // caller, so the test does here what the record writer otherwise does.
        ASSERT_EQ(archive->BeginObjectScope(KEY("R")), STATUS_OK);
        const std::string_view name = StripTypePrefix(DataTypeToName(type));
        ASSERT_EQ(archive->AddString(KEY("Type"), name.data(), name.size()), STATUS_OK);
        ASSERT_EQ(oabi::impl_1_3s::GetPolicy(type)->Write(archive.Get(), type, original->Storage()), STATUS_OK);
        // The scope of "R" is still open at this point. Finalize has to close it, as the text
        // expected below ends with the braces of both the record and the root.
        archive->Finalize();
        InterfaceRef<Variant> text(NewVariant());
        IVariant* out = text.Get();
        ASSERT_EQ(archive->WriteToString(nullptr, 0, &out), STATUS_OK);
        const char* data = nullptr;
        size_t length = 0;
        text->ViewString(&data, &length);
        EXPECT_EQ(Compact(std::string(data, length)), std::string(kRootPrefix) + c.record + "}");

        const std::string document = std::string("{\"Version\": 1000, \"R\": ") + c.record + "}";
        InterfaceRef<IInputArchive> in;
        ASSERT_EQ(detail::CreateJsonInputArchiveFromString(document, 0, in.Put()), STATUS_OK);
        // The policy looks for "Data" at the current position, so the record has to be entered
        // first.
        ASSERT_EQ(in->Begin(KEY("R")), STATUS_OK);
        oabi::impl_1_3s::VariantStorage fresh;
        ASSERT_EQ(oabi::impl_1_3s::GetPolicy(type)->Read(in.Get(), type, fresh), STATUS_OK);
        InterfaceRef<Variant> copy(NewVariant());
        // The storage alone does not say what it holds, so the type goes along with it. Writing
        // the copy as a full record then checks what the policy has read.
        copy->ReplaceValue(type, fresh);
        EXPECT_EQ(RecordOf(copy.Get()), c.record);
    }
}

}  // namespace
