#include "JsonOutputArchive.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "ArchiveFactories.h"
#include "JsonInputArchive.h"
#include "internal/ov/common/ImplementInterface.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/common/api/abi/IVariant.h"
#include "platform/SafeSave.h"

namespace ov::common::abi::impl_1_3s {

namespace {

// How AddArray reads one element of a data type's buffer and what JSON value it makes.
enum class ElementKind { None, Float, Double, Bool, Char, Int32, UInt32, Int64 };

ElementKind ElementKindOf(DataType type) noexcept {
    switch (type) {
    case TYPE_VEC2_FLOAT: case TYPE_VEC3_FLOAT: case TYPE_VEC4_FLOAT:
    case TYPE_POINT2_FLOAT: case TYPE_POINT3_FLOAT: case TYPE_POINT4_FLOAT:
    case TYPE_NORMAL_FLOAT: case TYPE_COLOR3_FLOAT: case TYPE_COLOR4_FLOAT:
    case TYPE_MATRIX3_FLOAT: case TYPE_MATRIX4_FLOAT: case TYPE_ARRAY_FLOAT:
        return ElementKind::Float;
    case TYPE_VEC2_DOUBLE: case TYPE_VEC3_DOUBLE: case TYPE_VEC4_DOUBLE:
    case TYPE_POINT2_DOUBLE: case TYPE_POINT3_DOUBLE: case TYPE_POINT4_DOUBLE:
    case TYPE_NORMAL_DOUBLE: case TYPE_COLOR3_DOUBLE: case TYPE_COLOR4_DOUBLE:
    case TYPE_MATRIX3_DOUBLE: case TYPE_MATRIX4_DOUBLE: case TYPE_ARRAY_DOUBLE:
        return ElementKind::Double;
    case TYPE_VEC2_BOOL: case TYPE_VEC3_BOOL: case TYPE_VEC4_BOOL:
        return ElementKind::Bool;
    case TYPE_VEC2_CHAR: case TYPE_VEC3_CHAR: case TYPE_VEC4_CHAR: case TYPE_STRING:
        return ElementKind::Char;
    case TYPE_VEC2_INT32: case TYPE_VEC3_INT32: case TYPE_VEC4_INT32:
    case TYPE_POINT2_INT32: case TYPE_ARRAY_INT32:
        return ElementKind::Int32;
    case TYPE_VEC2_UINT32: case TYPE_VEC3_UINT32: case TYPE_VEC4_UINT32:
    case TYPE_POINT2_UINT32: case TYPE_ARRAY_UINT32:
        return ElementKind::UInt32;
    case TYPE_VEC2_INT64: case TYPE_VEC3_INT64: case TYPE_VEC4_INT64:
    case TYPE_VEC2_UINT64: case TYPE_VEC3_UINT64: case TYPE_VEC4_UINT64:
    case TYPE_POINT2_INT64: case TYPE_POINT2_UINT64: case TYPE_ARRAY_INT64: case TYPE_ARRAY_UINT64:
        return ElementKind::Int64;
    default:
        return ElementKind::None;
    }
}

// The length of the UTF-8 sequence at p (at most `available` bytes), or 0 when it is not
// valid: strict UTF-8 has no overlong forms, no surrogates and nothing above U+10FFFF.
size_t Utf8SequenceLength(const unsigned char* p, size_t available) noexcept {
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (available < length) return 0;
    if (p[1] < low || p[1] > high) return 0;
    for (size_t k = 2; k < length; ++k) {
        if (p[k] < 0x80 || p[k] > 0xBF) return 0;
    }
    return length;
}

// ---- the document ---------------------------------------------------------------------
//
// Values live in flat lists rather than in a tree of separately allocated nodes: the bytes
// of every key and string in one text store, the members of every finished object and
// array in one member store (each container a contiguous range of it). Building a document
// thus costs a few growing buffers instead of an allocation per value.

enum class Kind : uint8_t { Null, Boolean, Signed, Unsigned, Float, String, Array, Object };

struct Value {
    Kind kind = Kind::Null;
    bool boolean = false;
    size_t size = 0;  // String: bytes; Array, Object: members
    union {
        uint64_t bits = 0;  // Signed (two's complement) and Unsigned
        double number;      // Float
        size_t offset;      // String: into the text store; Array, Object: into the member store
    };

    static Value Boolean(bool b) noexcept {
        Value v;
        v.kind = Kind::Boolean;
        v.boolean = b;
        return v;
    }
    static Value Signed(int64_t i) noexcept {
        Value v;
        v.kind = Kind::Signed;
        v.bits = static_cast<uint64_t>(i);
        return v;
    }
    static Value Unsigned(uint64_t u) noexcept {
        Value v;
        v.kind = Kind::Unsigned;
        v.bits = u;
        return v;
    }
    static Value Float(double d) noexcept {
        Value v;
        v.kind = Kind::Float;
        v.number = d;
        return v;
    }
    static Value Range(Kind kind, size_t offset, size_t size) noexcept {
        Value v;
        v.kind = kind;
        v.offset = offset;
        v.size = size;
        return v;
    }
};

// A member of an object (key in the text store) or an element of an array (no key).
struct Member {
    size_t keyOffset = 0;
    size_t keyLength = 0;
    Value value;
};

using Members = std::vector<Member>;

// Prints a finished document in the JSON library's pretty form: members and elements one
// per line, indented by 4 spaces a level, "key": value, empty containers as {} and [],
// floats in the library's own shortest round-trip digits, strings as UTF-8 with only the
// quote, the backslash and control characters escaped. Iterative, so no nesting depth can
// overflow the stack.
class Printer {
public:
    Printer(const std::string& text, const Members& members, std::string& out) noexcept
        : m_text(text), m_members(members), m_out(out) {}

    // False when a key or string is not valid UTF-8 (nothing usable is printed then).
    bool PrintRoot(const Members& root) {
        struct Frame {
            const Member* next;
            const Member* end;
            bool isObject;
        };
        std::vector<Frame> stack;
        stack.reserve(16);
        if (root.empty()) {
            m_out += "{}";
            return true;
        }
        m_out += '{';
        stack.push_back({root.data(), root.data() + root.size(), true});
        bool first = true;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const size_t level = stack.size();
            if (frame.next == frame.end) {
                m_out += '\n';
                m_out.append((level - 1) * 4, ' ');
                m_out += frame.isObject ? '}' : ']';
                stack.pop_back();
                first = false;
                continue;
            }
            const Member& member = *frame.next++;
            m_out += first ? "\n" : ",\n";
            first = false;
            m_out.append(level * 4, ' ');
            if (frame.isObject) {
                m_out += '"';
                if (!Escape(m_text.data() + member.keyOffset, member.keyLength)) return false;
                m_out += "\": ";
            }
            const Value& value = member.value;
            if ((value.kind == Kind::Array || value.kind == Kind::Object) && value.size != 0) {
                const bool isObject = value.kind == Kind::Object;
                m_out += isObject ? '{' : '[';
                const Member* begin = m_members.data() + value.offset;
                stack.push_back({begin, begin + value.size, isObject});  // `frame` is not used again
                first = true;
            } else if (!PrintScalar(value)) {
                return false;
            }
        }
        return true;
    }

private:
    bool PrintScalar(const Value& value) {
        char buffer[64];
        switch (value.kind) {
        case Kind::Null:
            m_out += "null";
            return true;
        case Kind::Boolean:
            m_out += value.boolean ? "true" : "false";
            return true;
        case Kind::Signed: {
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(value.bits)).ptr;
            m_out.append(buffer, static_cast<size_t>(end - buffer));
            return true;
        }
        case Kind::Unsigned: {
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.bits).ptr;
            m_out.append(buffer, static_cast<size_t>(end - buffer));
            return true;
        }
        case Kind::Float: {
            // The JSON library's own digits (finite numbers only reach the document).
            const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value.number);
            m_out.append(buffer, static_cast<size_t>(end - buffer));
            return true;
        }
        case Kind::String:
            m_out += '"';
            if (!Escape(m_text.data() + value.offset, value.size)) return false;
            m_out += '"';
            return true;
        case Kind::Array:
            m_out += "[]";
            return true;
        case Kind::Object:
            m_out += "{}";
            return true;
        }
        return true;
    }

    // Copies the bytes, escaping what JSON requires; false at the first invalid UTF-8 sequence.
    bool Escape(const char* text, size_t size) {
        static constexpr char kHex[] = "0123456789abcdef";
        const auto* p = reinterpret_cast<const unsigned char*>(text);
        size_t start = 0;  // first byte not yet copied
        size_t i = 0;
        while (i < size) {
            const unsigned char c = p[i];
            if (c >= 0x80) {
                const size_t length = Utf8SequenceLength(p + i, size - i);
                if (length == 0) return false;
                i += length;
                continue;
            }
            if (c >= 0x20 && c != '"' && c != '\\') {
                ++i;
                continue;
            }
            m_out.append(text + start, i - start);
            switch (c) {
            case '"': m_out += "\\\""; break;
            case '\\': m_out += "\\\\"; break;
            case '\b': m_out += "\\b"; break;
            case '\t': m_out += "\\t"; break;
            case '\n': m_out += "\\n"; break;
            case '\f': m_out += "\\f"; break;
            case '\r': m_out += "\\r"; break;
            default: {
                const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                m_out.append(escape, sizeof escape);
            }
            }
            start = ++i;
        }
        m_out.append(text + start, size - start);
        return true;
    }

    const std::string& m_text;
    const Members& m_members;
    std::string& m_out;
};

bool ValidKey(const char* key, size_t keyLength) noexcept { return key != nullptr && keyLength != 0; }

}  // namespace


class JsonOutputArchive final
    : public ImplementInterface<JsonOutputArchive, common::detail::InterfaceList<v1_3s::IOutputArchive>> {
public:
    static constexpr std::string_view ClassNameString = "ov::common::impl::JsonOutputArchive";

    JsonOutputArchive(int32_t version, std::string_view versionString, std::string_view formatName)
        : m_versionString(versionString), m_formatName(formatName) {
        m_text.reserve(4096);
        m_members.reserve(256);
        m_scopes.reserve(16);
        m_rootMembers.reserve(8);
        PutMember(m_rootMembers, "Format", MakeString(m_formatName.data(), m_formatName.size()));
        PutMember(m_rootMembers, "Version", Value::Unsigned(static_cast<uint32_t>(version)));
        PutMember(m_rootMembers, "Version String", MakeString(m_versionString.data(), m_versionString.size()));
    }

    Status Finalize() noexcept override {
        if (!m_open) return STATUS_OK;
        EndScopesDownTo(0);
        m_open = false;
        m_scopes = std::vector<Scope>();
        return STATUS_OK;
    }

    Status IsCurrentObject(bool* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = !InArrayContext();
        return STATUS_OK;
    }

    Status IsCurrentArray(bool* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = InArrayContext();
        return STATUS_OK;
    }

    Status BeginArrayScope(const char* key, size_t keyLength) noexcept override {
        return GuardedCall([&] { return BeginScope(true, key, keyLength); });
    }

    Status BeginObjectScope(const char* key, size_t keyLength) noexcept override {
        return GuardedCall([&] { return BeginScope(false, key, keyLength); });
    }

    Status EndScope() noexcept override {
        if (!m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (m_depth == 0) return STATUS_OK;
        return GuardedCall([&] { return EndInnermostScope(); });
    }

    Status AddNull(const char* key, size_t keyLength) noexcept override {
        return GuardedCall([&] { return Add(key, keyLength, [] { return Value(); }); });
    }

    Status AppendNull() noexcept override {
        return GuardedCall([&] { return Append([] { return Value(); }); });
    }

    Status AddBool(const char* key, size_t keyLength, bool value) noexcept override {
        return GuardedCall([&] { return Add(key, keyLength, [&] { return Value::Boolean(value); }); });
    }

    Status AppendBool(bool value) noexcept override {
        return GuardedCall([&] { return Append([&] { return Value::Boolean(value); }); });
    }

    Status AddIntegral(const char* key, size_t keyLength, DataType dataType, int64_t value) noexcept override {
        if (!m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (!IsIntegralType(dataType)) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&] { return Add(key, keyLength, [&] { return MakeIntegral(dataType, value); }); });
    }

    Status AppendIntegral(DataType dataType, int64_t value) noexcept override {
        if (!m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (!IsIntegralType(dataType)) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&] { return Append([&] { return MakeIntegral(dataType, value); }); });
    }

    Status AddPointer(const char* key, size_t keyLength, const void* pointer) noexcept override {
        return GuardedCall([&] { return Add(key, keyLength, [&] { return MakePointer(pointer); }); });
    }

    Status AppendPointer(const void* pointer) noexcept override {
        return GuardedCall([&] { return Append([&] { return MakePointer(pointer); }); });
    }

    Status AddFloatingPointNumber(const char* key, size_t keyLength, DataType dataType,
                                  double value) noexcept override {
        if (!m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (const Status s = CheckFloatingPoint(dataType, value); s != STATUS_OK) return s;
        return GuardedCall([&] { return Add(key, keyLength, [&] { return Value::Float(value); }); });
    }

    Status AppendFloatingPointNumber(DataType dataType, double value) noexcept override {
        if (!m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (const Status s = CheckFloatingPoint(dataType, value); s != STATUS_OK) return s;
        return GuardedCall([&] { return Append([&] { return Value::Float(value); }); });
    }

    Status AddString(const char* key, size_t keyLength, const char* text, size_t length) noexcept override {
        if (!m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (text == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&] { return Add(key, keyLength, [&] { return MakeString(text, length); }); });
    }

    Status AppendString(const char* text, size_t length) noexcept override {
        if (!m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (text == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&] { return Append([&] { return MakeString(text, length); }); });
    }

    Status AddArray(const char* key, size_t keyLength, DataType dataType, const void* elements,
                    uint64_t count) noexcept override {
        if (!m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (const Status s = CheckArray(dataType, elements, count); s != STATUS_OK) return s;
        return GuardedCall([&] { return Add(key, keyLength, [&] { return MakeArray(dataType, elements, count); }); });
    }

    Status AppendArray(DataType dataType, const void* elements, uint64_t count) noexcept override {
        if (!m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (const Status s = CheckArray(dataType, elements, count); s != STATUS_OK) return s;
        return GuardedCall([&] { return Append([&] { return MakeArray(dataType, elements, count); }); });
    }

    Status AddVariant(const char* key, size_t keyLength, IInterface* object) noexcept override {
        if (!m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (object == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        if (!InArrayContext() && !ValidKey(key, keyLength)) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&] { return WriteObject(object, false, key, keyLength); });
    }

    Status AppendVariant(IInterface* object) noexcept override {
        if (!m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (object == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&] { return WriteObject(object, true, nullptr, 0); });
    }

    Status WriteToFile(const char* path, size_t pathLength) noexcept override {
        if (m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (path == nullptr || pathLength == 0) return STATUS_ERROR_INVALID_ARGUMENT;
        // Too long, not UTF-8, or holding a zero byte (which would cut the path short): refused.
        if (!common::detail::IsValidUtf8Path(std::string_view(path, pathLength))) return STATUS_ERROR;
        return GuardedCall([&] {
            // The whole text first: invalid UTF-8 in the document fails before any file is touched.
            std::string text;
            if (!PrintDocument(text)) return STATUS_ERROR;
            const std::string_view pieces[] = {text};
            return platform::SaveByReplacing(std::string(path, pathLength), pieces) ? STATUS_OK : STATUS_ERROR;
        });
    }

    Status WriteToString(void*, size_t, IVariant** out) noexcept override {
        if (m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (out == nullptr || *out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&] {
            std::string text;
            if (!PrintDocument(text)) return STATUS_ERROR;
            return (*out)->SetString(text.data(), text.size());
        });
    }

    virtual ~JsonOutputArchive() { Finalize(); }

private:
    // One open scope: its kind, the key it goes under in its parent (in the text store) and
    // what was put into it so far; nothing put in gives null when it ends.
    struct Scope {
        bool isArray = false;
        size_t keyOffset = 0;
        size_t keyLength = 0;
        Members items;
    };

    static bool IsIntegralType(DataType type) noexcept {
        switch (type) {
        case TYPE_CHAR: case TYPE_INT32: case TYPE_INT64: case TYPE_BYTE: case TYPE_UINT32: case TYPE_UINT64:
            return true;
        default:
            return false;
        }
    }

    static Value MakeIntegral(DataType type, int64_t value) noexcept {
        if (type == TYPE_BYTE || type == TYPE_UINT32 || type == TYPE_UINT64) {
            return Value::Unsigned(static_cast<uint64_t>(value));
        }
        return Value::Signed(value);
    }

    static Value MakePointer(const void* pointer) noexcept {
        return Value::Unsigned(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)));
    }

    // Non-finite numbers would print as null and never read back as numbers: refused.
    static Status CheckFloatingPoint(DataType type, double value) noexcept {
        if (type != TYPE_FLOAT && type != TYPE_DOUBLE) return STATUS_ERROR_INVALID_ARGUMENT;
        if (!std::isfinite(value)) return STATUS_ERROR_INVALID_ARGUMENT;
        return STATUS_OK;
    }

    static Status CheckArray(DataType type, const void* elements, uint64_t count) noexcept {
        const ElementKind kind = ElementKindOf(type);
        if (kind == ElementKind::None) return STATUS_ERROR_INVALID_ARGUMENT;
        if (count == 0) return STATUS_OK;
        if (elements == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        if (kind == ElementKind::Float) {
            const auto* p = static_cast<const float*>(elements);
            for (uint64_t i = 0; i < count; ++i) {
                if (!std::isfinite(p[i])) return STATUS_ERROR_INVALID_ARGUMENT;
            }
        } else if (kind == ElementKind::Double) {
            const auto* p = static_cast<const double*>(elements);
            for (uint64_t i = 0; i < count; ++i) {
                if (!std::isfinite(p[i])) return STATUS_ERROR_INVALID_ARGUMENT;
            }
        }
        return STATUS_OK;
    }

    Value MakeString(const char* text, size_t length) {
        const size_t offset = m_text.size();
        m_text.append(text, length);
        return Value::Range(Kind::String, offset, length);
    }

    template <class Element, class Convert>
    Value MakeElements(const void* elements, uint64_t count, Convert convert) {
        const size_t offset = m_members.size();
        m_members.resize(offset + static_cast<size_t>(count));
        const auto* p = static_cast<const Element*>(elements);
        for (uint64_t i = 0; i < count; ++i) m_members[offset + i].value = convert(p[i]);
        return Value::Range(Kind::Array, offset, static_cast<size_t>(count));
    }

    // The elements as one array, straight into the member store; no elements make null,
    // like a scope left empty.
    Value MakeArray(DataType type, const void* elements, uint64_t count) {
        if (count == 0) return Value();
        switch (ElementKindOf(type)) {
        case ElementKind::Float:
            return MakeElements<float>(elements, count, [](float v) { return Value::Float(v); });
        case ElementKind::Double:
            return MakeElements<double>(elements, count, [](double v) { return Value::Float(v); });
        case ElementKind::Bool:
            return MakeElements<unsigned char>(elements, count, [](unsigned char v) { return Value::Boolean(v != 0); });
        case ElementKind::Char:
            return MakeElements<signed char>(elements, count, [](signed char v) { return Value::Signed(v); });
        case ElementKind::Int32:
            return MakeElements<int32_t>(elements, count, [](int32_t v) { return Value::Signed(v); });
        case ElementKind::UInt32:
            return MakeElements<uint32_t>(elements, count, [](uint32_t v) { return Value::Unsigned(v); });
        case ElementKind::Int64:
            return MakeElements<int64_t>(elements, count, [](int64_t v) { return Value::Signed(v); });
        case ElementKind::None:
            break;
        }
        return Value();
    }

    bool InArrayContext() const noexcept { return m_depth != 0 && m_scopes[m_depth - 1].isArray; }

    Members& CurrentMembers() noexcept { return m_depth == 0 ? m_rootMembers : m_scopes[m_depth - 1].items; }

    // The member of that key, by exact bytes; null when there is none.
    Member* FindMember(Members& members, const char* key, size_t keyLength) noexcept {
        for (Member& member : members) {
            if (member.keyLength == keyLength && std::memcmp(m_text.data() + member.keyOffset, key, keyLength) == 0) {
                return &member;
            }
        }
        return nullptr;
    }

    // Stores the value under a key given by the caller, replacing an existing member where
    // it stands, else appending a new one.
    void PutMember(Members& members, std::string_view key, Value value) {
        if (Member* existing = FindMember(members, key.data(), key.size())) {
            existing->value = value;
            return;
        }
        const size_t keyOffset = m_text.size();
        m_text.append(key);
        members.push_back({keyOffset, key.size(), value});
    }

    // The same for a key already in the text store (a scope's key).
    void PutStoredMember(Members& members, size_t keyOffset, size_t keyLength, Value value) {
        if (Member* existing = FindMember(members, m_text.data() + keyOffset, keyLength)) {
            existing->value = value;
            return;
        }
        members.push_back({keyOffset, keyLength, value});
    }

    // An Add form: appended in array context, else stored under the key.
    template <class Make>
    Status Add(const char* key, size_t keyLength, Make&& make) {
        if (!m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (InArrayContext()) {
            const Value value = make();
            m_scopes[m_depth - 1].items.push_back({0, 0, value});
            return STATUS_OK;
        }
        if (!ValidKey(key, keyLength)) return STATUS_ERROR_INVALID_ARGUMENT;
        const Value value = make();
        PutMember(CurrentMembers(), std::string_view(key, keyLength), value);
        return STATUS_OK;
    }

    // An Append form: array context only.
    template <class Make>
    Status Append(Make&& make) {
        if (!m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (!InArrayContext()) return STATUS_ERROR_INVALID_OPERATION;
        const Value value = make();
        m_scopes[m_depth - 1].items.push_back({0, 0, value});
        return STATUS_OK;
    }

    // Scopes nest no deeper than an input archive enters, so that every document written
    // can be read back; the scope that would go one level further is refused.
    Status BeginScope(bool isArray, const char* key, size_t keyLength) {
        if (!m_open) return STATUS_ERROR_INVALID_OPERATION;
        const bool inArray = InArrayContext();
        if (!inArray && !ValidKey(key, keyLength)) return STATUS_ERROR_INVALID_ARGUMENT;
        if (m_depth >= common::detail::MAX_INPUT_SCOPE_DEPTH) return STATUS_ERROR;
        if (m_depth == m_scopes.size()) m_scopes.emplace_back();
        Scope& scope = m_scopes[m_depth];
        scope.isArray = isArray;
        scope.keyOffset = m_text.size();
        scope.keyLength = inArray || key == nullptr ? 0 : keyLength;
        m_text.append(key == nullptr ? "" : key, scope.keyLength);
        ++m_depth;
        return STATUS_OK;
    }

    // Places the innermost scope's value into its parent and closes the scope. A scope into
    // which nothing was put gives null. Closed slots keep their lists' capacity for reuse.
    // Should placing fail (memory), the scope stays open as it was.
    Status EndInnermostScope() {
        Scope& scope = m_scopes[m_depth - 1];
        Value value;
        if (!scope.items.empty()) {
            value = Value::Range(scope.isArray ? Kind::Array : Kind::Object, m_members.size(), scope.items.size());
            m_members.insert(m_members.end(), scope.items.begin(), scope.items.end());
        }
        const size_t parentDepth = m_depth - 1;
        if (parentDepth == 0) {
            PutStoredMember(m_rootMembers, scope.keyOffset, scope.keyLength, value);
        } else if (Scope& parent = m_scopes[parentDepth - 1]; parent.isArray) {
            parent.items.push_back({0, 0, value});
        } else {
            PutStoredMember(parent.items, scope.keyOffset, scope.keyLength, value);
        }
        scope.items.clear();
        m_depth = parentDepth;
        return STATUS_OK;
    }

    // Ends scopes from the innermost outward until `depth` remain; a scope that cannot be
    // placed (memory) is dropped.
    void EndScopesDownTo(size_t depth) noexcept {
        while (m_depth > depth) {
            if (GuardedCall([&] { return EndInnermostScope(); }) != STATUS_OK) {
                m_scopes[m_depth - 1].items.clear();
                --m_depth;
            }
        }
    }

    // AddVariant and AppendVariant: the object writes itself into a new object scope.
    Status WriteObject(IInterface* object, bool appending, const char* key, size_t keyLength) {
        v1_3s::ISerializable* serializable = nullptr;
        if (object->QueryInterface(v1_3s::ISerializable::InterfaceId, reinterpret_cast<void**>(&serializable)) !=
                STATUS_OK ||
            serializable == nullptr) {
            return STATUS_ERROR;
        }
        if (appending && !InArrayContext()) {
            serializable->Release();
            return STATUS_ERROR_INVALID_OPERATION;
        }
        const size_t depth = m_depth;
        Status status;
        try {
            status = BeginScope(false, appending ? nullptr : key, appending ? 0 : keyLength);
        } catch (...) {
            serializable->Release();
            throw;
        }
        if (status == STATUS_OK) {
            status = serializable->Serialize(this);
            // Close our scope, and any the object left open inside it.
            if (m_open) EndScopesDownTo(depth);
        }
        serializable->Release();
        return status;
    }

    // The document text with its final line feed; false when a key or string is not UTF-8.
    bool PrintDocument(std::string& text) const {
        text.reserve(m_text.size() + (m_members.size() + m_rootMembers.size()) * 40 + 64);
        if (!Printer(m_text, m_members, text).PrintRoot(m_rootMembers)) return false;
        text += '\n';
        return true;
    }

    // The document builder: open scopes are the first m_depth slots of m_scopes (closed
    // slots stay for their capacity); the root's members; the text and member stores.
    std::vector<Scope> m_scopes;
    size_t m_depth = 0;
    Members m_rootMembers;
    std::string m_text;
    Members m_members;
    std::string m_versionString;
    std::string m_formatName;
    bool m_open = true;
};

}  // namespace ov::common::abi::impl_1_3s

namespace ov::common::detail {

Status CreateJsonOutputArchive(int32_t version, std::string_view versionString, std::string_view formatName,
                               abi::v1_3s::IOutputArchive** out) noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    return GuardedCall([&] {
        *out = new abi::impl_1_3s::JsonOutputArchive(version, versionString, formatName);
        return STATUS_OK;
    });
}

}  // namespace ov::common::detail
