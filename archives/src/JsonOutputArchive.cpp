#include "JsonOutputArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "internal/ov/common/ImplementInterface.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/common/api/abi/IVariant.h"

namespace ov::common::abi::impl_1_3s {

namespace {

using Json = nlohmann::ordered_json;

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

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const unsigned char* p, size_t n) noexcept {
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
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
            return false;
        }
        if (n - i < length) return false;
        if (p[i + 1] < low || p[i + 1] > high) return false;
        for (size_t k = 2; k < length; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
        }
        i += length;
    }
    return true;
}

// Writes all bytes, retrying on interruption and short writes.
bool WriteAll(int fd, const char* data, size_t size) noexcept {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Replaces the file at path by the given text: writes a new file beside it and renames it
// over the target, so a failure at any step leaves the old file as it was.
bool ReplaceFile(const std::string& path, const std::string& text) {
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return false;  // a folder or a device stays alone

    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);

    // A hidden name in the same folder (the folder scan skips names beginning with "."),
    // made unique by O_EXCL and a per-process counter.
    static std::atomic<uint64_t> counter{0};
    const auto stamp = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = folder + ".vrel-" + std::to_string(::getpid()) + "-" +
               std::to_string(stamp ^ counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = WriteAll(fd, text.data(), text.size());
    if (ok && exists) ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool ValidKey(const char* key, size_t keyLength) noexcept { return key != nullptr && keyLength != 0; }

}  // namespace

class JsonOutputArchive final
    : public ImplementInterface<JsonOutputArchive, common::detail::InterfaceList<v1_3s::IOutputArchive>> {
public:
    static constexpr std::string_view ClassNameString = "ov::common::impl::JsonOutputArchive";

    JsonOutputArchive(int32_t version, std::string_view versionString, std::string_view formatName)
        : m_versionString(versionString), m_formatName(formatName), m_version(version) {
        m_rootMembers.reserve(8);
        m_rootMembers.emplace_back("Format", Json(m_formatName));
        m_rootMembers.emplace_back("Version", Json(static_cast<uint64_t>(static_cast<uint32_t>(version))));
        m_rootMembers.emplace_back("Version String", Json(m_versionString));
        m_scopes.reserve(16);
    }

    Status Finalize() noexcept override {
        if (!m_open) return STATUS_OK;
        EndScopesDownTo(0);
        m_open = false;
        // The root becomes one JSON object only now; a failure (memory) leaves it null,
        // which writing then reports.
        GuardedCall([&] {
            m_root = MakeObject(m_rootMembers);
            return STATUS_OK;
        });
        m_rootMembers = Members();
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
        return GuardedCall([&] { return Add(key, keyLength, [] { return Json(nullptr); }); });
    }

    Status AppendNull() noexcept override {
        return GuardedCall([&] { return Append([] { return Json(nullptr); }); });
    }

    Status AddBool(const char* key, size_t keyLength, bool value) noexcept override {
        return GuardedCall([&] { return Add(key, keyLength, [&] { return Json(value); }); });
    }

    Status AppendBool(bool value) noexcept override {
        return GuardedCall([&] { return Append([&] { return Json(value); }); });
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
        return GuardedCall([&] { return Add(key, keyLength, [&] { return Json(value); }); });
    }

    Status AppendFloatingPointNumber(DataType dataType, double value) noexcept override {
        if (!m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (const Status s = CheckFloatingPoint(dataType, value); s != STATUS_OK) return s;
        return GuardedCall([&] { return Append([&] { return Json(value); }); });
    }

    Status AddString(const char* key, size_t keyLength, const char* text, size_t length) noexcept override {
        if (!m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (text == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&] { return Add(key, keyLength, [&] { return Json(std::string(text, length)); }); });
    }

    Status AppendString(const char* text, size_t length) noexcept override {
        if (!m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (text == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&] { return Append([&] { return Json(std::string(text, length)); }); });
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
        if (pathLength > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return STATUS_ERROR;
        // Not UTF-8, or holding a zero byte (which would cut the path short): refused.
        if (!IsValidUtf8(reinterpret_cast<const unsigned char*>(path), pathLength) ||
            std::memchr(path, '\0', pathLength) != nullptr) {
            return STATUS_ERROR;
        }
        return GuardedCall([&] {
            // The whole text first: invalid UTF-8 in the document fails before any file is touched.
            const std::string text = PrintDocument();
            return ReplaceFile(std::string(path, pathLength), text) ? STATUS_OK : STATUS_ERROR;
        });
    }

    Status WriteToString(void*, size_t, IVariant** out) noexcept override {
        if (m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (out == nullptr || *out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&] {
            const std::string text = PrintDocument();
            return (*out)->SetString(text.data(), text.size());
        });
    }

    virtual ~JsonOutputArchive() { Finalize(); }

private:
    // One open scope: its kind, the key it goes under in its parent, and what was put in it
    // (nothing until the first value; then it becomes an object or an array).
    // Members of an object being built. Keys are not const here (unlike in the JSON
    // object), so growing the list moves members instead of copying whole subtrees.
    using Members = std::vector<std::pair<std::string, Json>>;

    struct Scope {
        bool isArray = false;
        std::string key;
        Members members;         // an object scope's content
        Json::array_t elements;  // an array scope's content
    };

    static bool IsIntegralType(DataType type) noexcept {
        switch (type) {
        case TYPE_CHAR: case TYPE_INT32: case TYPE_INT64: case TYPE_BYTE: case TYPE_UINT32: case TYPE_UINT64:
            return true;
        default:
            return false;
        }
    }

    static Json MakeIntegral(DataType type, int64_t value) {
        if (type == TYPE_BYTE || type == TYPE_UINT32 || type == TYPE_UINT64) return Json(static_cast<uint64_t>(value));
        return Json(value);
    }

    static Json MakePointer(const void* pointer) {
        return Json(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)));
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

    template <class Element, class Convert>
    static Json MakeElements(const void* elements, uint64_t count, Convert convert) {
        Json result = Json::array();
        auto& items = result.get_ref<Json::array_t&>();
        items.reserve(static_cast<size_t>(count));
        const auto* p = static_cast<const Element*>(elements);
        for (uint64_t i = 0; i < count; ++i) items.emplace_back(convert(p[i]));
        return result;
    }

    // The elements as one JSON array; no elements make null, like a scope left empty.
    static Json MakeArray(DataType type, const void* elements, uint64_t count) {
        if (count == 0) return Json(nullptr);
        switch (ElementKindOf(type)) {
        case ElementKind::Float:
            return MakeElements<float>(elements, count, [](float v) { return static_cast<double>(v); });
        case ElementKind::Double:
            return MakeElements<double>(elements, count, [](double v) { return v; });
        case ElementKind::Bool:
            return MakeElements<unsigned char>(elements, count, [](unsigned char v) { return v != 0; });
        case ElementKind::Char:
            return MakeElements<signed char>(elements, count, [](signed char v) { return static_cast<int64_t>(v); });
        case ElementKind::Int32:
            return MakeElements<int32_t>(elements, count, [](int32_t v) { return static_cast<int64_t>(v); });
        case ElementKind::UInt32:
            return MakeElements<uint32_t>(elements, count, [](uint32_t v) { return static_cast<uint64_t>(v); });
        case ElementKind::Int64:
            return MakeElements<int64_t>(elements, count, [](int64_t v) { return v; });
        case ElementKind::None:
            break;
        }
        return Json(nullptr);
    }

    bool InArrayContext() const noexcept { return m_depth != 0 && m_scopes[m_depth - 1].isArray; }

    // Stores the value under the key, replacing an existing member where it stands.
    template <class Key>
    static void PutMember(Members& members, Key&& key, Json&& value) {
        const std::string_view name(key);
        for (auto& member : members) {
            if (member.first.size() == name.size() && std::memcmp(member.first.data(), name.data(), name.size()) == 0) {
                member.second = std::move(value);
                return;
            }
        }
        members.emplace_back(std::string(std::forward<Key>(key)), std::move(value));
    }

    // A JSON object of the members in their order, allocated once at its final size. The
    // members are left empty (their capacity is kept for the next scope in this slot).
    static Json MakeObject(Members& members) {
        Json object(Json::value_t::object);
        auto& target = object.get_ref<Json::object_t&>();
        target.reserve(members.size());
        for (auto& member : members) target.emplace_back(std::move(member.first), std::move(member.second));
        members.clear();
        return object;
    }

    static Json MakeArrayValue(Json::array_t& elements) {
        Json array(Json::value_t::array);
        auto& target = array.get_ref<Json::array_t&>();
        target.reserve(elements.size());
        for (auto& element : elements) target.push_back(std::move(element));
        elements.clear();
        return array;
    }

    Members& CurrentMembers() noexcept { return m_depth == 0 ? m_rootMembers : m_scopes[m_depth - 1].members; }

    // An Add form: appended in array context, else stored under the key.
    template <class Make>
    Status Add(const char* key, size_t keyLength, Make&& make) {
        if (!m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (InArrayContext()) {
            m_scopes[m_depth - 1].elements.push_back(make());
            return STATUS_OK;
        }
        if (!ValidKey(key, keyLength)) return STATUS_ERROR_INVALID_ARGUMENT;
        PutMember(CurrentMembers(), std::string_view(key, keyLength), make());
        return STATUS_OK;
    }

    // An Append form: array context only.
    template <class Make>
    Status Append(Make&& make) {
        if (!m_open) return STATUS_ERROR_INVALID_OPERATION;
        if (!InArrayContext()) return STATUS_ERROR_INVALID_OPERATION;
        m_scopes[m_depth - 1].elements.push_back(make());
        return STATUS_OK;
    }

    Status BeginScope(bool isArray, const char* key, size_t keyLength) {
        if (!m_open) return STATUS_ERROR_INVALID_OPERATION;
        const bool inArray = InArrayContext();
        if (!inArray && !ValidKey(key, keyLength)) return STATUS_ERROR_INVALID_ARGUMENT;
        if (m_depth == m_scopes.size()) m_scopes.emplace_back();
        Scope& scope = m_scopes[m_depth];
        scope.isArray = isArray;
        if (key == nullptr) {
            scope.key.clear();
        } else {
            scope.key.assign(key, keyLength);
        }
        ++m_depth;
        return STATUS_OK;
    }

    // Places the innermost scope's value into its parent and closes the scope. A scope into
    // which nothing was put gives null.
    Status EndInnermostScope() {
        Scope& scope = m_scopes[m_depth - 1];
        Json value;
        if (scope.isArray) {
            if (!scope.elements.empty()) value = MakeArrayValue(scope.elements);
        } else if (!scope.members.empty()) {
            value = MakeObject(scope.members);
        }
        --m_depth;
        if (m_depth == 0) {
            PutMember(m_rootMembers, std::move(scope.key), std::move(value));
        } else if (Scope& parent = m_scopes[m_depth - 1]; parent.isArray) {
            parent.elements.push_back(std::move(value));
        } else {
            PutMember(parent.members, std::move(scope.key), std::move(value));
        }
        return STATUS_OK;
    }

    // Ends scopes from the innermost outward until `depth` remain; a scope that cannot be
    // placed (memory) is dropped.
    void EndScopesDownTo(size_t depth) noexcept {
        while (m_depth > depth) {
            if (GuardedCall([&] { return EndInnermostScope(); }) != STATUS_OK) {
                Scope& scope = m_scopes[m_depth - 1];
                scope.members.clear();
                scope.elements.clear();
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

    std::string PrintDocument() const {
        std::string text = m_root.dump(4, ' ', false, Json::error_handler_t::strict);
        text.push_back('\n');
        return text;
    }

    // Open scopes are the first m_depth slots; closed slots stay for the capacity of their
    // lists. The root's members are gathered in m_rootMembers and become m_root at Finalize.
    std::vector<Scope> m_scopes;
    size_t m_depth = 0;
    Members m_rootMembers;
    Json m_root;
    std::string m_versionString;
    std::string m_formatName;
    int32_t m_version;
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
