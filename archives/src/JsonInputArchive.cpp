/*
 * Reads a JSON document through the input archive interface. The two functions at the end parse a
 * whole file or string up front and hand the result to a new archive, which keeps it only if the
 * root passes a version check; a failed parse still gives a usable archive, one without data.
 * Readers then walk the document with a stack of scopes: entering pushes a pointer into the parsed
 * tree, and lookups by key or index apply to the innermost scope. Each getter checks its
 * arguments, finds the JSON value and passes it to the typed conversion helpers. Nested objects
 * read themselves by calling back into the same archive, so the scope stack is shared through the
 * whole recursion.
 */
#include "JsonInputArchive.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ArchiveFactories.h"
#include "platform/DebugOutput.h"
#include "internal/ov/common/ImplementInterface.h"
#include "ov/common/api/CommonObjects.h"
#include "ov/common/api/ValueTypes.h"
#include "ov/common/api/abi/ISerializable.h"

namespace ov::common::impl {
namespace {

using abi::IInterface;
using abi::v1_3s::IInputArchive;
using abi::v1_3s::IObjectFactory;
using abi::v1_3s::ISerializable;
// Objects are sorted maps: member lookup is by exact key.
using Json = nlohmann::json;

// The length is explicit, so the key needs no terminator. An empty key is refused as an argument
// error, so a member whose name is empty cannot be reached by key.
bool ValidKey(const char* key, size_t keyLength) noexcept { return key != nullptr && keyLength != 0; }

// ---- Number conversions -------------------------------------------------------------

// The number as a 64-bit integer: an unsigned number gives its bit pattern, a
// floating-point number is truncated toward zero and must lie inside the int64 range.
bool NumberToIntegerBits(const Json& value, uint64_t& bits) {
    if (value.is_number_unsigned()) {
        bits = value.get<uint64_t>();
        return true;
    }
    // In this library the integer test is also true for unsigned numbers, but those have already
    // returned; what is left here is negative in a parsed document. -1 gives 0xFFFFFFFFFFFFFFFF.
    if (value.is_number_integer()) {
        bits = static_cast<uint64_t>(value.get<int64_t>());
        return true;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The upper bound is exclusive because 2^63 is a double but not an int64, while -2^63 is
        // both. The negated form also turns away NaN, for which both comparisons are false.
        // Casting a number outside this range would be undefined. -1.9 passes and becomes -1.
        if (!(number >= -0x1p63 && number < 0x1p63)) return false;
        bits = static_cast<uint64_t>(static_cast<int64_t>(number));
        return true;
    }
    return false;
}

// Integers above 2^53 may be rounded to the nearest double. The unsigned test must come first: the
// integer test also matches unsigned numbers, and reading 18446744073709551615 as int64 would turn
// it into -1.0.
bool NumberToDouble(const Json& value, double& number) {
    if (value.is_number_unsigned()) {
        number = static_cast<double>(value.get<uint64_t>());
        return true;
    }
    if (value.is_number_integer()) {
        number = static_cast<double>(value.get<int64_t>());
        return true;
    }
    if (value.is_number_float()) {
        number = value.get<double>();
        return true;
    }
    return false;
}

// Doubles at or beyond this round to an infinite float: FLT_MAX plus half its last step.
// Below it, the nearest float is finite (3.4028235e38, the shortest text of FLT_MAX, is
// FLT_MAX).
constexpr double kFloatRoundingLimit = 0x1.ffffffp+127;

// One number into a numeric target: integers keep the low bytes of the 64-bit value,
// floats take the number as double and must round to a finite float.
template <class T>
bool ConvertNumber(const Json& value, T& out) {
    if constexpr (std::is_floating_point_v<T>) {
        double number = 0;
        if (!NumberToDouble(value, number)) return false;
        if constexpr (std::is_same_v<T, float>) {
            // Written as a negated comparison so that NaN fails along with the infinities. 1e39 is
            // refused here, while 3.4028235e38 passes although as a double it lies slightly above
            // FLT_MAX.
            if (!(std::fabs(number) < kFloatRoundingLimit)) return false;
            // Between FLT_MAX and the limit the nearest float is FLT_MAX.
            if (std::fabs(number) > double(FLT_MAX)) number = std::copysign(double(FLT_MAX), number);
        }
        // For float the number now lies within the finite range, so the cast is well defined. Tiny
        // numbers are not an error: 1e-50 becomes 0.
        out = static_cast<T>(number);
    } else {
        uint64_t bits = 0;
        if (!NumberToIntegerBits(value, bits)) return false;
        // No range check is made: 300 read as uint8_t gives 44, and -1 read as uint32_t gives
        // 4294967295.
        out = static_cast<T>(bits);
    }
    return true;
}

// One component of an aggregate: bool components also take numbers (true when not 0).
template <class T>
bool ConvertComponent(const Json& value, T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        if (value.is_boolean()) {
            out = value.get<bool>();
            return true;
        }
        // Numbers take the integer route, so the fraction is dropped before the comparison: 2 and
        // -1 give true, 0.5 gives false. A floating-point number outside the int64 range fails.
        uint64_t bits = 0;
        if (!NumberToIntegerBits(value, bits)) return false;
        out = bits != 0;
        return true;
    } else {
        return ConvertNumber(value, out);
    }
}

// T fixes how many bytes are written. The value is converted into a local first, so a failure
// leaves the destination untouched, and the byte copy puts no alignment demand on the caller's
// pointer.
template <class T>
Status WriteScalar(const Json& value, void* out) {
    T converted{};
    if (!ConvertNumber(value, converted)) return STATUS_ERROR;
    std::memcpy(out, &converted, sizeof converted);
    return STATUS_OK;
}

// The type code alone decides how many bytes land in the destination, so the caller's buffer must
// match it.
Status ReadScalar(const Json& value, DataType dataType, void* out) {
    switch (dataType) {
        case TYPE_BOOL: {
            // A scalar bool must be a JSON true or false; the number 1 fails here, although
            // ConvertComponent takes it inside an aggregate.
            if (!value.is_boolean()) return STATUS_ERROR;
            // The result is written as one byte holding 0 or 1, whatever size the compiler gives
            // bool.
            const uint8_t byte = value.get<bool>() ? 1 : 0;
            std::memcpy(out, &byte, 1);
            return STATUS_OK;
        }
        case TYPE_CHAR: return WriteScalar<int8_t>(value, out);
        case TYPE_BYTE: return WriteScalar<uint8_t>(value, out);
        case TYPE_INT32: return WriteScalar<int32_t>(value, out);
        case TYPE_UINT32: return WriteScalar<uint32_t>(value, out);
        case TYPE_INT64: return WriteScalar<int64_t>(value, out);
        case TYPE_UINT64: return WriteScalar<uint64_t>(value, out);
        case TYPE_FLOAT: return WriteScalar<float>(value, out);
        case TYPE_DOUBLE: return WriteScalar<double>(value, out);
        default: return STATUS_ERROR_INVALID_ARGUMENT;
    }
}

// The first Count elements of an array into Count components; the destination is written
// only when every one converted.
template <class Component, size_t Count>
Status ReadAggregateComponents(const Json& value, void* out) {
    // A longer array is accepted and its tail ignored: for three components, [1,2,3,4] gives 1, 2,
    // 3 and [1,2] fails. The size test also keeps the indexing below within bounds.
    if (!value.is_array() || value.size() < Count) return STATUS_ERROR;
    Component components[Count]{};
    for (size_t i = 0; i < Count; ++i) {
        if (!ConvertComponent(value[i], components[i])) return STATUS_ERROR;
    }
    std::memcpy(out, components, sizeof components);
    return STATUS_OK;
}

// A plain range test, so it relies on the numeric order of the type codes. A code inside the range
// that has no case in ReadAggregate still ends in that function's default branch.
bool IsAggregateType(DataType dataType) { return dataType >= TYPE_VEC2_FLOAT && dataType <= TYPE_MATRIX4_DOUBLE; }

// The type list expands to one case per aggregate type, each fixing the component type and count.
// A type added to the list is picked up here by itself, but its code must also fall inside the
// range of IsAggregateType.
Status ReadAggregate(const Json& value, DataType dataType, void* out) {
    switch (dataType) {
#define OV_READ_AGGREGATE(Name, Code, ValueType, Component, Count) \
    case Code: return ReadAggregateComponents<Component, Count>(value, out);
        OV_AGGREGATE_TYPES(OV_READ_AGGREGATE)
#undef OV_READ_AGGREGATE
        default: return STATUS_ERROR_INVALID_ARGUMENT;
    }
}

// The range starts at the string type, so strings are read through the same GetArray calls as
// numeric sequences.
bool IsArrayType(DataType dataType) { return dataType >= TYPE_STRING && dataType <= TYPE_ARRAY_DOUBLE; }

// Two-phase read of a sequence. A null member is an empty sequence: that is how the output
// archive stores one.
template <class Element>
Status ReadSequence(const Json& value, void* destination, uint64_t* size) {
    // A missing member never gets here; the callers answer STATUS_ERROR for it. Only a member that
    // is present and null counts as empty.
    if (!value.is_array() && !value.is_null()) return STATUS_ERROR;
    const uint64_t count = value.is_array() ? value.size() : 0;
    // First phase: without a destination the count is reported in elements, not bytes. The
    // elements are not looked at yet, so [1,"a"] reports 2 here and fails in the second phase.
    if (destination == nullptr) {
        *size = count;
        return STATUS_OK;
    }
    // Second phase: *size comes in as the room in the destination and goes out as the number of
    // elements written. With room for 2, [7,8,9] writes 7 and 8, sets *size to 2 and still answers
    // STATUS_OK, so a caller that needs everything must ask for the count first.
    const uint64_t taken = std::min(*size, count);
    // Elements are gathered in a temporary so that one that does not convert leaves both the
    // destination and *size as they were. The allocation is bounded by the array's real length,
    // not by the room the caller claims.
    std::vector<Element> elements(static_cast<size_t>(taken));
    for (size_t i = 0; i < elements.size(); ++i) {
        if (!ConvertNumber(value[i], elements[i])) return STATUS_ERROR;
    }
    // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!elements.empty()) std::memcpy(destination, elements.data(), elements.size() * sizeof(Element));
    *size = taken;
    return STATUS_OK;
}

// The same two phases as ReadSequence, counted in bytes rather than characters. Unlike a sequence,
// a null member is an error here, not an empty string.
Status ReadStringBytes(const Json& value, void* destination, uint64_t* size) {
    if (!value.is_string()) return STATUS_ERROR;
    const std::string& text = value.get_ref<const std::string&>();
    if (destination == nullptr) {
        *size = text.size();
        return STATUS_OK;
    }
    // No terminator is written or counted: "abc" reports 3, and room for 2 receives "ab" with
    // *size set to 2.
    const uint64_t taken = std::min<uint64_t>(*size, text.size());
    if (taken != 0) std::memcpy(destination, text.data(), static_cast<size_t>(taken));
    *size = taken;
    return STATUS_OK;
}

// *size is in bytes for a string and in elements for every other type, for input and output alike.
Status ReadArray(const Json& value, DataType dataType, void* destination, uint64_t* size) {
    switch (dataType) {
        case TYPE_STRING: return ReadStringBytes(value, destination, size);
#define OV_READ_SEQUENCE(Name, Code, Element) \
    case Code: return ReadSequence<Element>(value, destination, size);
        OV_SEQUENCE_TYPES(OV_READ_SEQUENCE)
#undef OV_READ_SEQUENCE
        default: return STATUS_ERROR_INVALID_ARGUMENT;
    }
}

// ---- The archive ----------------------------------------------------------------------

class JsonInputArchive final
    : public ImplementInterface<JsonInputArchive, common::detail::InterfaceList<IInputArchive>> {
public:
    static constexpr std::string_view ClassNameString = "ov::common::impl::JsonInputArchive";

    // The document starts as JSON null with no data, so an archive that never accepts a document
    // still answers queries: the size is 0 and every lookup misses.
    explicit JsonInputArchive(uint32_t compatibilityMode) noexcept : m_compatibilityMode(compatibilityMode) {}

    // Keeps the parsed value as the document when it is an object with an unsigned
    // "Version"; drops it otherwise.
    void Accept(Json&& parsed) noexcept {
        // Runs before the archive is handed out, when no scope is open. Replacing the document
        // later would leave the pointers in m_scopes dangling.
        if (!parsed.is_object()) return;
        const auto version = parsed.find("Version");
        // The parser stores an integer without a minus sign as unsigned, so "Version": 3 passes,
        // while -3, 3.0 and "3" leave the archive without data.
        if (version == parsed.end() || !version->is_number_unsigned()) return;
        // Only the low 32 bits are kept, so 4294967295 reads back as -1. This must come before the
        // move, because the iterator refers to the object being moved away.
        m_version = static_cast<int32_t>(static_cast<uint32_t>(version->get<uint64_t>()));
        m_document = std::move(parsed);
        m_hasData = true;
    }

    Status CreateObject(const char* className, size_t classNameLength, const Uuid& classId,
                        IInterface** out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = nullptr;
        if (className == nullptr || classNameLength == 0) return STATUS_ERROR_INVALID_ARGUMENT;
        // Newest first; indices stay valid if a factory registers another one meanwhile.
        for (size_t i = m_factories.size(); i-- > 0;) {
            // A factory's error status only means that the next one is tried. Success with a null
            // object is passed over in the same way, so the caller gets STATUS_OK only together
            // with an object.
            IInterface* object = nullptr;
            if (m_factories[i]->CreateObject(className, classNameLength, classId, &object) == STATUS_OK &&
                object != nullptr) {
                *out = object;
                return STATUS_OK;
            }
        }
        // The built-in objects come last and are chosen by the id alone, so a registered factory
        // can take over an id that is also built in.
        IInterface* object = CreateCommonObject(classId);
        if (object == nullptr) return STATUS_ERROR_INTERFACE_NOT_SUPPORTED;
        *out = object;
        return STATUS_OK;
    }

    // False means that parsing failed or that Accept refused the root. Creation reports success in
    // those cases, so this is how a caller tells them from a real document.
    Status HasData(bool* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = m_hasData;
        return STATUS_OK;
    }

    Status GetSize(uint64_t* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        // The kind is tested because the library gives a number or string the size 1 and not 0. At
        // the root the count includes "Version" and any other header members.
        const Json& current = Current();
        *out = current.is_object() || current.is_array() ? current.size() : 0;
        return STATUS_OK;
    }

    Status IsCurrentObject(bool* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = Current().is_object();
        return STATUS_OK;
    }

    Status IsCurrentArray(bool* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = Current().is_array();
        return STATUS_OK;
    }

    Status Begin(const char* key, size_t keyLength) noexcept override {
        // Entering a scope can allocate and therefore throw, and this method is noexcept, so the
        // work runs inside GuardedCall.
        return GuardedCall([&] {
            if (!ValidKey(key, keyLength)) return STATUS_ERROR_INVALID_ARGUMENT;
            // A missing key gives a null pointer, which Enter answers with STATUS_ERROR. A failed
            // Begin pushes nothing, so it must not be paired with End, which would close the scope
            // around it instead.
            return Enter(Member(key, keyLength));
        });
    }

    Status BeginAt(uint64_t index) noexcept override {
        return GuardedCall([&] { return Enter(Element(index)); });
    }

    Status End(bool* isRoot) noexcept override {
        // Checked before the pop, so a call with a null argument leaves the scope open.
        if (isRoot == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        // Ending at the root is harmless: nothing is popped and the answer is again that the root
        // is current.
        if (!m_scopes.empty()) m_scopes.pop_back();
        *isRoot = m_scopes.empty();
        return STATUS_OK;
    }

    Status GetVersion(int32_t* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = m_version;
        return STATUS_OK;
    }

    Status GetCompatibilityMode(uint32_t* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = m_compatibilityMode;
        return STATUS_OK;
    }

    Status RegisterObjectFactory(IObjectFactory* factory) noexcept override {
        if (factory == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&] {
            // Room is made first because the allocation may throw. After that push_back cannot
            // fail, so no reference is taken that the destructor would not release. Registering a
            // factory twice stores it twice, with a reference for each.
            m_factories.reserve(m_factories.size() + 1);
            factory->AddRef();
            m_factories.push_back(factory);
            return STATUS_OK;
        });
    }

    // A member whose value is null counts as present here; HasValue is the one that leaves it out.
    // The output is optional, and a missing key is STATUS_OK with false, whereas a scope that is
    // not an object is STATUS_ERROR.
    Status HasKey(const char* key, size_t keyLength, bool* out) noexcept override {
        return GuardedCall([&] {
            if (out != nullptr) *out = false;
            if (!ValidKey(key, keyLength)) return STATUS_ERROR_INVALID_ARGUMENT;
            if (!Current().is_object()) return STATUS_ERROR;
            if (out != nullptr) *out = Member(key, keyLength) != nullptr;
            return STATUS_OK;
        });
    }

    Status HasValue(const char* key, size_t keyLength, bool* out) noexcept override {
        return GuardedCall([&] {
            if (out != nullptr) *out = false;
            if (!ValidKey(key, keyLength)) return STATUS_ERROR_INVALID_ARGUMENT;
            if (!Current().is_object()) return STATUS_ERROR;
            const Json* member = Member(key, keyLength);
            if (out != nullptr) *out = member != nullptr && !member->is_null();
            return STATUS_OK;
        });
    }

    Status HasValueAt(uint64_t index, bool* out) noexcept override {
        if (out != nullptr) *out = false;
        if (!Current().is_array()) return STATUS_ERROR;
        // An index past the end gives a null element, so it answers STATUS_OK with false and not
        // an error.
        const Json* element = Element(index);
        if (out != nullptr) *out = element != nullptr && !element->is_null();
        return STATUS_OK;
    }

    // The status itself is the answer. STATUS_ERROR covers a value that is not null, a missing
    // member and a scope that is not an object, so it does not prove that a value exists.
    Status IsNull(const char* key, size_t keyLength) noexcept override {
        return GuardedCall([&] {
            if (!ValidKey(key, keyLength)) return STATUS_ERROR_INVALID_ARGUMENT;
            const Json* member = Member(key, keyLength);
            return member != nullptr && member->is_null() ? STATUS_OK : STATUS_ERROR;
        });
    }

    Status IsNullAt(uint64_t index) noexcept override {
        const Json* element = Element(index);
        return element != nullptr && element->is_null() ? STATUS_OK : STATUS_ERROR;
    }

    Status GetScalar(const char* key, size_t keyLength, DataType dataType, void* out) noexcept override {
        return GuardedCall([&] {
            // Arguments are judged before the lookup, so a bad type code is reported as such even
            // when the key is missing too.
            if (out == nullptr || !ValidKey(key, keyLength) || !IsScalarType(dataType))
                return STATUS_ERROR_INVALID_ARGUMENT;
            const Json* member = Member(key, keyLength);
            return member == nullptr ? STATUS_ERROR : ReadScalar(*member, dataType, out);
        });
    }

    Status GetScalarAt(uint64_t index, DataType dataType, void* out) noexcept override {
        return GuardedCall([&] {
            if (out == nullptr || !IsScalarType(dataType)) return STATUS_ERROR_INVALID_ARGUMENT;
            const Json* element = Element(index);
            return element == nullptr ? STATUS_ERROR : ReadScalar(*element, dataType, out);
        });
    }

    // The value is delivered as a plain 64-bit number; nothing is dereferenced or resolved here.
    Status GetPointer(const char* key, size_t keyLength, uint64_t* out) noexcept override {
        return GuardedCall([&] {
            if (out == nullptr || !ValidKey(key, keyLength)) return STATUS_ERROR_INVALID_ARGUMENT;
            return ReadPointer(Member(key, keyLength), out);
        });
    }

    Status GetPointerAt(uint64_t index, uint64_t* out) noexcept override {
        return GuardedCall([&] {
            if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
            return ReadPointer(Element(index), out);
        });
    }

    Status GetStringView(const char* key, size_t keyLength, const char** data, size_t* length) noexcept override {
        return GuardedCall([&] {
            // Whichever outputs were given are cleared before any check, so a failed call cannot
            // leave an old view behind.
            if (data != nullptr) *data = nullptr;
            if (length != nullptr) *length = 0;
            if (data == nullptr || length == nullptr || !ValidKey(key, keyLength))
                return STATUS_ERROR_INVALID_ARGUMENT;
            // The view points straight into the parsed document and is not a copy, so it must not
            // be used after the archive is destroyed.
            return ViewString(Member(key, keyLength), data, length);
        });
    }

    Status GetStringViewAt(uint64_t index, const char** data, size_t* length) noexcept override {
        return GuardedCall([&] {
            if (data != nullptr) *data = nullptr;
            if (length != nullptr) *length = 0;
            if (data == nullptr || length == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
            return ViewString(Element(index), data, length);
        });
    }

    Status GetAggregate(const char* key, size_t keyLength, DataType dataType, void* out) noexcept override {
        return GuardedCall([&] {
            if (out == nullptr || !ValidKey(key, keyLength) || !IsAggregateType(dataType))
                return STATUS_ERROR_INVALID_ARGUMENT;
            const Json* member = Member(key, keyLength);
            return member == nullptr ? STATUS_ERROR : ReadAggregate(*member, dataType, out);
        });
    }

    Status GetAggregateAt(uint64_t index, DataType dataType, void* out) noexcept override {
        return GuardedCall([&] {
            if (out == nullptr || !IsAggregateType(dataType)) return STATUS_ERROR_INVALID_ARGUMENT;
            const Json* element = Element(index);
            return element == nullptr ? STATUS_ERROR : ReadAggregate(*element, dataType, out);
        });
    }

    Status GetArray(const char* key, size_t keyLength, DataType dataType, void* destination,
                    uint64_t* size) noexcept override {
        return GuardedCall([&] {
            // The size is required in both phases, while the destination may be null: that is the
            // request for the count.
            if (size == nullptr || !ValidKey(key, keyLength) || !IsArrayType(dataType))
                return STATUS_ERROR_INVALID_ARGUMENT;
            const Json* member = Member(key, keyLength);
            return member == nullptr ? STATUS_ERROR : ReadArray(*member, dataType, destination, size);
        });
    }

    Status GetArrayAt(uint64_t index, DataType dataType, void* destination, uint64_t* size) noexcept override {
        return GuardedCall([&] {
            if (size == nullptr || !IsArrayType(dataType)) return STATUS_ERROR_INVALID_ARGUMENT;
            const Json* element = Element(index);
            return element == nullptr ? STATUS_ERROR : ReadArray(*element, dataType, destination, size);
        });
    }

    // The caller supplies the object, and its state is filled in place; nothing is created here. A
    // null or missing member is STATUS_ERROR, so an optional object is best tested with HasValue
    // first.
    Status GetVariant(const char* key, size_t keyLength, IInterface* object) noexcept override {
        return GuardedCall([&] {
            if (object == nullptr || !ValidKey(key, keyLength)) return STATUS_ERROR_INVALID_ARGUMENT;
            return ReadObject(Member(key, keyLength), object);
        });
    }

    Status GetVariantAt(uint64_t index, IInterface* object) noexcept override {
        return GuardedCall([&] {
            if (object == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
            return ReadObject(Element(index), object);
        });
    }

    // Gives back the reference that RegisterObjectFactory took for each entry.
    ~JsonInputArchive() override {
        for (IObjectFactory* factory : m_factories) factory->Release();
    }

private:
    static bool IsScalarType(DataType dataType) { return dataType >= TYPE_BOOL && dataType <= TYPE_BYTE; }

    // The root is not on the stack; an empty stack stands for it.
    const Json& Current() const noexcept { return m_scopes.empty() ? m_document : *m_scopes.back(); }

    // The member under the key in the current scope; null when the scope is not an object
    // or holds no such member.
    const Json* Member(const char* key, size_t keyLength) const {
        const Json& current = Current();
        if (!current.is_object()) return nullptr;
        // Looked up with the explicit length, so a key may contain any bytes, and upper and lower
        // case count as different.
        const auto found = current.find(std::string_view(key, keyLength));
        return found == current.end() ? nullptr : &*found;
    }

    // The element at the index of the current scope; null when the scope is not an array
    // or the index is not below its count.
    const Json* Element(uint64_t index) const noexcept {
        const Json& current = Current();
        // Both tests are needed before the indexing: the library's constant subscript throws on a
        // value that is not an array and does not check the index.
        if (!current.is_array() || index >= current.size()) return nullptr;
        return &current[static_cast<size_t>(index)];
    }

    Status Enter(const Json* value) {
        // Only containers can become a scope, so Current is an object or array everywhere below
        // the root.
        if (value == nullptr || !(value->is_object() || value->is_array())) return STATUS_ERROR;
        // The root is not counted: 256 nested scopes can be open and the 257th is refused.
        // ReadObject enters through here too, which is what bounds the recursion of nested
        // objects.
        if (m_scopes.size() >= common::detail::MAX_INPUT_SCOPE_DEPTH) return STATUS_ERROR;
        m_scopes.push_back(value);
        return STATUS_OK;
    }

    static Status ReadPointer(const Json* value, uint64_t* out) {
        // The integer test covers signed and unsigned numbers. Floating-point values are refused,
        // so 16.0 fails here although GetScalar would accept it for an integer type.
        if (value == nullptr || !value->is_number_integer()) return STATUS_ERROR;
        *out = value->is_number_unsigned() ? value->get<uint64_t>() : static_cast<uint64_t>(value->get<int64_t>());
        return STATUS_OK;
    }

    static Status ViewString(const Json* value, const char** data, size_t* length) {
        if (value == nullptr || !value->is_string()) return STATUS_ERROR;
        // Must stay a reference: a copy would die on return and leave the caller with a dangling
        // pointer. The length matters because a JSON string may contain NUL characters.
        const std::string& text = value->get_ref<const std::string&>();
        *data = text.data();
        *length = text.size();
        return STATUS_OK;
    }

    // Lets the object read itself from the JSON object value, standing inside it; exactly
    // one scope level is left afterwards.
    Status ReadObject(const Json* value, IInterface* object) {
        if (value == nullptr || !value->is_object()) return STATUS_ERROR;
        // The scope is opened first, so every later way out has to close it again.
        const Status entered = Enter(value);
        if (entered != STATUS_OK) return entered;
        ISerializable* serializable = nullptr;
        if (object->QueryInterface(ISerializable::InterfaceId, reinterpret_cast<void**>(&serializable)) !=
                STATUS_OK ||
            serializable == nullptr) {
            m_scopes.pop_back();
            return STATUS_ERROR_INVALID_ARGUMENT;
        }
        // The object calls back into this archive with keys relative to its own JSON object, and
        // its nested objects come through GetVariant to this function again. It must pair its own
        // Begin and End calls, since just one level is closed afterwards.
        const Status status = serializable->Deserialize(this);
        serializable->Release();
        // The test guards against popping an empty stack when the object has ended more scopes
        // than it began. The scope is closed on failure as well, so the caller can go on reading
        // its other members.
        if (!m_scopes.empty()) m_scopes.pop_back();
        return status;
    }

    // Owned references, oldest first; CreateObject walks them from the back.
    std::vector<IObjectFactory*> m_factories;
    // The open scopes, outermost first. The pointers are not owned and lead into m_document, which
    // therefore must not change while any scope is open.
    std::vector<const Json*> m_scopes;
    Json m_document;
    int32_t m_version = 0;
    uint32_t m_compatibilityMode;
    bool m_hasData = false;
};

// Reads the whole file; an empty text when it cannot be opened or read.
std::string ReadFileText(const std::string& path) {
    std::string text;
    // Binary mode keeps the bytes as they are, with no newline translation.
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file) return text;
    char chunk[1 << 16];
    // The last read usually comes up short and sets the failure state, so the byte count has to be
    // tested too or the tail would be lost. A file of 70000 bytes gives 65536, then 4464, and the
    // third read ends the loop.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(file.gcount()));
    }
    return text;
}

// "<path> is not a JSON document: <reason>", the reason cut short: the parser quotes the last
// token it read, which may be a whole unterminated string of the file.
void ReportParseError(std::string_view path, std::string_view reason) {
    // Counted in bytes. If a two-byte character occupies bytes 299 and 300, the cut steps back to
    // 299 and the character is dropped whole.
    constexpr size_t kMaxReason = 300;
    std::string line(path);
    line += " is not a JSON document: ";
    if (reason.size() > kMaxReason) {
        size_t cut = kMaxReason;
        while (cut > 0 && (static_cast<unsigned char>(reason[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        line.append(reason.substr(0, cut));
        line += "...";
    } else {
        line.append(reason);
    }
    line += '\n';
    platform::OutputDebugString(line);
}

// The first JSON value of the text, ignoring what follows it.
bool ParseFirstValue(const std::string& text, Json& result) {
    // The flag makes the builder throw on a syntax error, which is how the file reader gets the
    // parser's reason.
    nlohmann::detail::json_sax_dom_parser<Json> builder(result, true);
    // The first false switches off the demand that the input ends after the value, so
    // {"Version":1} followed by other text parses. The second keeps comments in the JSON a syntax
    // error.
    return Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, false, false);
}

}  // namespace
}  // namespace ov::common::impl

namespace ov::common::detail {

Status CreateJsonInputArchiveFromFile(std::string_view path, uint32_t compatibilityMode,
                                      abi::v1_3s::IInputArchive** out) noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    return GuardedCall([&] {
        auto* archive = new impl::JsonInputArchive(compatibilityMode);
        abi::v1_3s::IInputArchive* face = archive;
        // A bad path is the one failure reported as STATUS_ERROR along with a null output; an
        // unreadable file goes on to the parser as an empty text.
        if (!IsValidUtf8Path(path)) {
            // Gives up the creating reference, since the archive is not handed out.
            face->Release();
            return STATUS_ERROR;
        }
        try {
            impl::Json parsed;
            // Parsing goes into a local value, so a document that breaks off halfway never reaches
            // the archive.
            if (impl::ParseFirstValue(impl::ReadFileText(std::string(path)), parsed)) archive->Accept(std::move(parsed));
        } catch (const impl::Json::parse_error& error) {
            // A malformed document gives an archive without data; the parser's reason goes to the
            // debugger output, so that a host can tell the user why the file is not a document.
            impl::ReportParseError(path, error.what());
        } catch (...) {
            // Unreadable documents give an archive without data.
        }
        *out = face;
        return STATUS_OK;
    });
}

Status CreateJsonInputArchiveFromString(std::string_view text, uint32_t compatibilityMode,
                                        abi::v1_3s::IInputArchive** out) noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    return GuardedCall([&] {
        auto* archive = new impl::JsonInputArchive(compatibilityMode);
        try {
            // Unlike the file reader, this parse demands that nothing but whitespace follows the
            // value, and a failure is not reported to the debugger output. Text that parses but
            // lacks a suitable "Version" is dropped by Accept without an exception.
            archive->Accept(impl::Json::parse(text.begin(), text.end()));
        } catch (...) {
            // A text that is not exactly one JSON value gives an archive without data.
        }
        *out = archive;
        return STATUS_OK;
    });
}

}  // namespace ov::common::detail
