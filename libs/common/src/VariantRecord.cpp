/*
 * Saves a value as a record of two members, the type name under "Type" and the contents under
 * "Data", and reads it back. The type comes first, because WriteData and ReadData choose the
 * archive call and accessor from it. Both are templates over accessor names, so one switch serves
 * an IVariant as well as a bare VariantStorage wrapped in StorageReader or StorageWriter.
 * Interface values become a nested scope, with a per-thread depth count shared by reading and
 * writing. The storage entry points handle "Data" alone, so their caller supplies the type.
 */
#include "internal/ov/common/VariantRecord.h"

#include <array>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "internal/ov/common/ImplementInterface.h"
#include "internal/ov/common/Variant.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/UuidText.h"
#include "ov/common/api/abi/ISerializable.h"

namespace ov::common {

namespace {
constexpr std::string_view kTypePrefix = "TYPE_";
}

std::string_view DataTypeToName(uint32_t code) noexcept { return DataTypeFullName(code); }

// "TYPE_INT32" becomes "INT32"; text without the prefix comes back unchanged. The result is a view
// into the argument's characters, so it lives no longer than they do.
std::string_view StripTypePrefix(std::string_view text) noexcept {
    if (text.size() > 4 && text.substr(0, kTypePrefix.size()) == kTypePrefix) {
        return text.substr(kTypePrefix.size());
    }
    return text;
}

// Expects the short form in exact case: "INT32" can match, while "TYPE_INT32" is not stripped here
// and finds nothing.
std::optional<DataType> DataTypeFromName(std::string_view text) noexcept {
    // The 65 names without their prefix, made once; compared by length, then by bytes.
    static const std::array<std::string_view, DATA_TYPE_COUNT> names = [] {
        std::array<std::string_view, DATA_TYPE_COUNT> stripped{};
        for (uint32_t code = 0; code < DATA_TYPE_COUNT; ++code) stripped[code] = StripTypePrefix(DataTypeToName(code));
        return stripped;
    }();
    // Refused up front, so that an empty text cannot match a code whose stripped name is empty.
    if (text.empty()) return std::nullopt;
    for (uint32_t code = 0; code < DATA_TYPE_COUNT; ++code) {
        const std::string_view name = names[code];
        if (name.size() == text.size() && std::memcmp(name.data(), text.data(), text.size()) == 0) {
            return static_cast<DataType>(code);
        }
    }
    return std::nullopt;
}

}  // namespace ov::common

namespace ov::common::detail {

using abi::IInterface;
using abi::IVariant;
using abi::v1_3s::IInputArchive;
using abi::v1_3s::IOutputArchive;
using abi::v1_3s::ISerializable;

namespace {

constexpr char kType[] = "Type";
constexpr char kData[] = "Data";
// The keys from here on sit in the same scope as the members an object writes itself, so its own
// Serialize has to use other names.
constexpr char kClass[] = "$Class";
constexpr char kUuid[] = "$UUID";
constexpr char kAddr[] = "$Addr";

// The array length counts the closing zero, so "Data", an array of 5, gives 4.
template <size_t N>
constexpr size_t KeyLength(const char (&)[N]) noexcept {
    return N - 1;
}
#define OV_KEY(k) k, KeyLength(k)

// Counts nested interface records on this thread; refuses to go deeper than the limit.
class DepthGuard {
public:
    // With s_depth at the limit, the guard leaves the count alone and Entered answers false.
    // m_entered remembers this, so the destructor takes back only what was added.
    DepthGuard() noexcept : m_entered(s_depth < MAX_INTERFACE_RECORD_DEPTH) {
        if (m_entered) ++s_depth;
    }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    ~DepthGuard() {
        if (m_entered) --s_depth;
    }
    bool Entered() const noexcept { return m_entered; }

private:
    // Used by both WriteInterface and ReadInterface. An object that writes a nested Variant while
    // being serialized comes back one level deeper, so a loop of objects ends in an error instead
    // of using up the stack.
    static thread_local int s_depth;
    bool m_entered;
};
thread_local int DepthGuard::s_depth = 0;

// Folds any failure into STATUS_ERROR, so STATUS_ERROR_INVALID_ARGUMENT from an archive reaches
// the caller as STATUS_ERROR. Returns that do not go through here may carry the original code.
Status Failed(Status status) noexcept { return status == STATUS_OK ? STATUS_OK : STATUS_ERROR; }

// ---- writing -------------------------------------------------------------------------

template <class Source>
Status WriteInterface(Source& variant, IOutputArchive& archive) {
    // The object is written as class name, class id, then its own members if it implements
    // ISerializable, or else its address. Codes from the object's own methods are returned as they
    // are, while archive failures become STATUS_ERROR.
    InterfaceRef<IInterface> object;
    if (variant.GetInterfacePointer(object.Put()) != STATUS_OK) return STATUS_ERROR;
    // A null object is stored as a plain null with no scope, which ReadInterface recognises
    // through HasValue.
    if (object.Get() == nullptr) return Failed(archive.AddNull(OV_KEY(kData)));

    DepthGuard depth;
    if (!depth.Entered()) return STATUS_ERROR;
    if (archive.BeginObjectScope(OV_KEY(kData)) != STATUS_OK) return STATUS_ERROR;
    // Declared after the depth guard, so it is destroyed first: the scope is ended, then the depth
    // drops, on every return below.
    struct ScopeEnd {
        IOutputArchive& archive;
        ~ScopeEnd() { archive.EndScope(); }
    } scopeEnd{archive};

    const char* className = nullptr;
    size_t classNameLength = 0;
    if (const Status s = object->GetClassNameString(&className, &classNameLength); s != STATUS_OK) return s;
    Uuid classId;
    if (const Status s = object->GetClassUUID(&classId); s != STATUS_OK) return s;
    if (className == nullptr) className = "";
    if (archive.AddString(OV_KEY(kClass), className, classNameLength) != STATUS_OK) return STATUS_ERROR;

    char idText[UUID_TEXT_LENGTH];
    // UuidToString takes the address of a char pointer, and an array cannot serve as one, so a
    // separate cursor starts at its beginning. The text is passed on by length and needs no
    // terminator.
    char* cursor = idText;
    UuidToString(classId, &cursor);
    if (archive.AddString(OV_KEY(kUuid), idText, UUID_TEXT_LENGTH) != STATUS_OK) return STATUS_ERROR;

    InterfaceRef<ISerializable> serializable;
    if (object->QueryInterface(ISerializable::InterfaceId, reinterpret_cast<void**>(serializable.Put())) ==
            STATUS_OK &&
        serializable.Get() != nullptr) {
        // The object writes into the scope that is still open, so its members stand beside $Class
        // and $UUID.
        return serializable->Serialize(&archive);
    }
    // Without ISerializable the address takes the place of the members; ReadInterface does not
    // read this key.
    return Failed(archive.AddPointer(OV_KEY(kAddr), object.Get()));
}

// Picks getter and archive call by type, which must be the one the source holds: a getter that
// refuses it turns into STATUS_ERROR.
template <class Source>
Status WriteData(Source& variant, DataType type, IOutputArchive& archive) {
    switch (type) {
    case TYPE_VOID:
        return archive.AddNull(OV_KEY(kData));
    case TYPE_BOOL: {
        bool value = false;
        if (variant.GetBool(&value) != STATUS_OK) return STATUS_ERROR;
        return Failed(archive.AddBool(OV_KEY(kData), value));
    }
    case TYPE_CHAR: {
        char value = 0;
        if (variant.GetChar(&value) != STATUS_OK) return STATUS_ERROR;
        // Going through signed char makes the number the same whether plain char is signed or not:
        // the byte 0xFF is written as -1.
        return Failed(archive.AddIntegral(OV_KEY(kData), TYPE_CHAR, static_cast<signed char>(value)));
    }
    case TYPE_INT32: {
        int32_t value = 0;
        if (variant.GetInt32(&value) != STATUS_OK) return STATUS_ERROR;
        return Failed(archive.AddIntegral(OV_KEY(kData), TYPE_INT32, value));
    }
    case TYPE_UINT32: {
        uint32_t value = 0;
        if (variant.GetUInt32(&value) != STATUS_OK) return STATUS_ERROR;
        return Failed(archive.AddIntegral(OV_KEY(kData), TYPE_UINT32, static_cast<int64_t>(value)));
    }
    case TYPE_INT64: {
        int64_t value = 0;
        if (variant.GetInt64(&value) != STATUS_OK) return STATUS_ERROR;
        return Failed(archive.AddIntegral(OV_KEY(kData), TYPE_INT64, value));
    }
    case TYPE_UINT64: {
        uint64_t value = 0;
        if (variant.GetUInt64(&value) != STATUS_OK) return STATUS_ERROR;
        // The cast keeps the bits, so values above 9223372036854775807 go in as negative numbers:
        // 18446744073709551615 is passed as -1. The type code beside it tells the two readings
        // apart.
        return Failed(archive.AddIntegral(OV_KEY(kData), TYPE_UINT64, static_cast<int64_t>(value)));
    }
    case TYPE_FLOAT: {
        float value = 0;
        if (variant.GetFloat(&value) != STATUS_OK) return STATUS_ERROR;
        return Failed(archive.AddFloatingPointNumber(OV_KEY(kData), TYPE_FLOAT, static_cast<double>(value)));
    }
    case TYPE_DOUBLE: {
        double value = 0;
        if (variant.GetDouble(&value) != STATUS_OK) return STATUS_ERROR;
        return Failed(archive.AddFloatingPointNumber(OV_KEY(kData), TYPE_DOUBLE, value));
    }
    case TYPE_BYTE: {
        unsigned char value = 0;
        if (variant.GetByte(&value) != STATUS_OK) return STATUS_ERROR;
        return Failed(archive.AddIntegral(OV_KEY(kData), TYPE_BYTE, value));
    }
    case TYPE_POINTER: {
        void* value = nullptr;
        if (variant.GetPointer(&value) != STATUS_OK) return STATUS_ERROR;
        return Failed(archive.AddPointer(OV_KEY(kData), value));
    }
    case TYPE_INTERFACE:
        return WriteInterface(variant, archive);

#define OV_WRITE_AGGREGATE(Name, Code, ValueType, Component, Count)             \
    case Code: {                                                               \
        Component value[Count] = {};                                           \
        if (variant.Get##Name(value) != STATUS_OK) return STATUS_ERROR;        \
        return Failed(archive.AddArray(OV_KEY(kData), Code, value, Count));    \
    }
        OV_AGGREGATE_TYPES(OV_WRITE_AGGREGATE)
#undef OV_WRITE_AGGREGATE

    case TYPE_STRING: {
        const char* data = nullptr;
        size_t length = 0;
        if (variant.ViewString(&data, &length) != STATUS_OK) return STATUS_ERROR;
        // If the view comes back as null, the archive gets an empty string rather than a null
        // pointer.
        if (data == nullptr) {
            data = "";
            length = 0;
        }
        return Failed(archive.AddString(OV_KEY(kData), data, length));
    }

// Passes the held elements without copying them, so the source must keep its value until AddArray
// returns. An empty sequence arrives with count 0, and its pointer may be null.
#define OV_WRITE_SEQUENCE(Name, Code, Element)                                     \
    case Code: {                                                                   \
        const Element* data = nullptr;                                             \
        size_t count = 0;                                                          \
        if (variant.View##Name(&data, &count) != STATUS_OK) return STATUS_ERROR;   \
        return Failed(archive.AddArray(OV_KEY(kData), Code, data, count));         \
    }
        OV_SEQUENCE_TYPES(OV_WRITE_SEQUENCE)
#undef OV_WRITE_SEQUENCE

    default:  // TYPE_ENUM, TYPE_ARRAY_STRING: no Variant holds them
        return STATUS_ERROR;
    }
}

// ---- reading -------------------------------------------------------------------------

// Drops one leading "{" and one trailing "}" (each on its own) around an id text.
std::string_view StripBraces(std::string_view text) noexcept {
    // Either brace may be missing: "{ab}", "{ab" and "ab}" all give "ab". A lone "{" gives an
    // empty text, which is why emptiness is tested again before the second step.
    if (!text.empty() && text.front() == '{') text.remove_prefix(1);
    if (!text.empty() && text.back() == '}') text.remove_suffix(1);
    return text;
}

// Reverses WriteInterface: enters the scope, reads id and class name, has the archive create the
// object, then lets the object read its own members. The target is set last, so an earlier failure
// leaves it unchanged.
template <class Target>
Status ReadInterface(Target& variant, IInputArchive& archive) {
    bool hasValue = false;
    if (archive.HasValue(OV_KEY(kData), &hasValue) != STATUS_OK) return STATUS_ERROR;
    if (!hasValue) return Failed(variant.SetInterfacePointer(nullptr));

    DepthGuard depth;
    if (!depth.Entered()) return STATUS_ERROR;
    if (archive.Begin(OV_KEY(kData)) != STATUS_OK) return STATUS_ERROR;
    // Ends the scope once: Close is called by hand on success and by the destructor on early
    // returns, and armed turns a second call into nothing.
    struct ScopeEnd {
        IInputArchive& archive;
        bool armed = true;
        void Close() noexcept {
            if (!armed) return;
            armed = false;
            bool isRoot = false;
            archive.End(&isRoot);
        }
        ~ScopeEnd() { Close(); }
    } scopeEnd{archive};

    bool isObject = false;
    if (archive.IsCurrentObject(&isObject) != STATUS_OK || !isObject) return STATUS_ERROR;

    const char* idText = nullptr;
    size_t idLength = 0;
    if (archive.GetStringView(OV_KEY(kUuid), &idText, &idLength) != STATUS_OK) return STATUS_ERROR;
    const char* className = nullptr;
    size_t classNameLength = 0;
    if (archive.GetStringView(OV_KEY(kClass), &className, &classNameLength) != STATUS_OK) return STATUS_ERROR;

    const Uuid classId = UuidFromString(StripBraces(std::string_view(idText == nullptr ? "" : idText, idLength)));
    // An id equal to a default Uuid names no class here, so the read stops before the archive is
    // asked to create anything.
    if (classId == Uuid{}) return STATUS_ERROR;

    InterfaceRef<IInterface> object;
    if (archive.CreateObject(className, classNameLength, classId, object.Put()) != STATUS_OK) return STATUS_ERROR;
    if (object.Get() == nullptr) return STATUS_ERROR;

    InterfaceRef<ISerializable> serializable;
    // A created object that cannot read itself back is refused, since its members would be left
    // unread.
    if (object->QueryInterface(ISerializable::InterfaceId, reinterpret_cast<void**>(serializable.Put())) !=
            STATUS_OK ||
        serializable.Get() == nullptr) {
        return STATUS_ERROR;
    }
    if (const Status s = serializable->Deserialize(&archive); s != STATUS_OK) return s;

    // Leaves the nested scope before the target takes the object; the destructor then finds
    // nothing to do.
    scopeEnd.Close();
    return Failed(variant.SetInterfacePointer(object.Get()));
}

template <class T>
Status ReadScalar(IInputArchive& archive, DataType type, T* value) noexcept {
    return Failed(archive.GetScalar(OV_KEY(kData), type, value));
}

// The setter comes in as a callable because its name differs by type. The local array is gone
// after the return, so the setter has to copy the components.
template <class Component, size_t Count, class Setter>
Status ReadAggregate(IInputArchive& archive, DataType type, Setter&& set) {
    Component value[Count] = {};
    if constexpr (std::is_same_v<Component, bool>) {
        unsigned char raw[Count] = {};  // the archive writes bytes of 0 or 1
        if (archive.GetAggregate(OV_KEY(kData), type, raw) != STATUS_OK) return STATUS_ERROR;
        // Bytes are turned into bool one by one, since a bool whose memory holds something other
        // than 0 or 1 must not be read. Here 0, 1 and 2 become false, true and true.
        for (size_t i = 0; i < Count; ++i) value[i] = raw[i] != 0;
    } else {
        if (archive.GetAggregate(OV_KEY(kData), type, value) != STATUS_OK) return STATUS_ERROR;
    }
    return Failed(set(value));
}

// Two phases: the count with no buffer, then the elements into a zero-filled container of
// that size, which is cut to what was copied. Strings (std::string) and the arrays.
template <class Container>
Status ReadSequence(IInputArchive& archive, DataType type, Container& elements) {
    // The count serves as output and then as input: after a first answer of 4 the container holds
    // 4 elements, and if the second call reports 3 it is cut to 3.
    uint64_t count = 0;
    if (archive.GetArray(OV_KEY(kData), type, nullptr, &count) != STATUS_OK) return STATUS_ERROR;
    elements.resize(static_cast<size_t>(count));
    // An empty vector may give a null data pointer, which GetArray would take as another question
    // for the count, so the second call is left out.
    if (count != 0) {
        if (archive.GetArray(OV_KEY(kData), type, elements.data(), &count) != STATUS_OK) return STATUS_ERROR;
        elements.resize(static_cast<size_t>(count));
    }
    return STATUS_OK;
}

// Mirror of WriteData. Where a branch reads from the archive, it does so before calling the
// setter, so a failed read changes nothing in the target.
template <class Target>
Status ReadData(Target& variant, DataType type, IInputArchive& archive) {
    switch (type) {
    case TYPE_VOID:
        if (const Status s = archive.IsNull(OV_KEY(kData)); s != STATUS_OK) return s;
        return Failed(variant.Reset());
    case TYPE_BOOL: {
        unsigned char value = 0;  // the archive writes one byte, 0 or 1
        if (ReadScalar(archive, type, &value) != STATUS_OK) return STATUS_ERROR;
        return Failed(variant.SetBool(value != 0));
    }
#define OV_READ_SCALAR(Name, Code, Type)                                   \
    case Code: {                                                           \
        Type value{};                                                      \
        if (ReadScalar(archive, type, &value) != STATUS_OK) return STATUS_ERROR; \
        return Failed(variant.Set##Name(value));                           \
    }
        OV_READ_SCALAR(Char, TYPE_CHAR, char)
        OV_READ_SCALAR(Int32, TYPE_INT32, int32_t)
        OV_READ_SCALAR(UInt32, TYPE_UINT32, uint32_t)
        OV_READ_SCALAR(Int64, TYPE_INT64, int64_t)
        OV_READ_SCALAR(UInt64, TYPE_UINT64, uint64_t)
        OV_READ_SCALAR(Float, TYPE_FLOAT, float)
        OV_READ_SCALAR(Double, TYPE_DOUBLE, double)
        OV_READ_SCALAR(Byte, TYPE_BYTE, unsigned char)
#undef OV_READ_SCALAR
    case TYPE_POINTER:
        // An address means nothing in another process: it always reads back as null.
        return Failed(variant.SetPointer(nullptr));
    case TYPE_INTERFACE:
        return ReadInterface(variant, archive);

#define OV_READ_AGGREGATE(Name, Code, ValueType, Component, Count)                     \
    case Code:                                                                       \
        return ReadAggregate<Component, Count>(archive, Code, [&](const Component* value) { \
            return variant.Set##Name(value);                                         \
        });
        OV_AGGREGATE_TYPES(OV_READ_AGGREGATE)
#undef OV_READ_AGGREGATE

    case TYPE_STRING: {
        std::string text;
        if (ReadSequence(archive, type, text) != STATUS_OK) return STATUS_ERROR;
        // The size is passed separately, so zero characters inside the text are not taken as its
        // end.
        return Failed(variant.SetString(text.data(), text.size()));
    }

#define OV_READ_SEQUENCE(Name, Code, Element)                                         \
    case Code: {                                                                      \
        std::vector<Element> elements;                                                \
        if (ReadSequence(archive, type, elements) != STATUS_OK) return STATUS_ERROR;  \
        return Failed(variant.Set##Name(elements.data(), elements.size()));           \
    }
        OV_SEQUENCE_TYPES(OV_READ_SEQUENCE)
#undef OV_READ_SEQUENCE

    default:  // TYPE_ENUM, TYPE_ARRAY_STRING: no Variant can hold them
        return STATUS_ERROR;
    }
}

// ---- the storage of a Variant, seen through the same accessor names as IVariant --------

using abi::impl_1_3s::InterfaceReference;
using abi::impl_1_3s::VariantStorage;

// Reads a storage that holds the alternative of the type being written.
class StorageReader {
public:
    // Keeps a reference, not a copy, so the storage must outlive the reader; the same holds for
    // StorageWriter.
    explicit StorageReader(const VariantStorage& storage) noexcept : m_storage(storage) {}

// There is no type code to compare, unlike in Variant: a request that LoadScalar cannot serve from
// the held alternative answers STATUS_ERROR.
#define OV_STORAGE_GET_SCALAR(Name, Code, Type)                                                  \
    Status Get##Name(Type* out) const noexcept {                                                 \
        return abi::impl_1_3s::LoadScalar(m_storage, out) ? STATUS_OK : STATUS_ERROR;            \
    }
    OV_SCALAR_TYPES(OV_STORAGE_GET_SCALAR)
    OV_STORAGE_GET_SCALAR(Pointer, TYPE_POINTER, void*)
#undef OV_STORAGE_GET_SCALAR

    Status GetInterfacePointer(IInterface** out) const noexcept {
        const auto* held = std::get_if<InterfaceReference>(&m_storage.value);
        if (held == nullptr) return STATUS_ERROR;
        *out = held->Get();
        if (*out != nullptr) (*out)->AddRef();
        return STATUS_OK;
    }

#define OV_STORAGE_GET_AGGREGATE(Name, Code, ValueType, Component, Count)                         \
    Status Get##Name(Component* out) const noexcept {                                             \
        return abi::impl_1_3s::LoadAggregate<Component, Count>(m_storage, out) ? STATUS_OK : STATUS_ERROR; \
    }
    OV_AGGREGATE_TYPES(OV_STORAGE_GET_AGGREGATE)
#undef OV_STORAGE_GET_AGGREGATE

    Status ViewString(const char** data, size_t* length) const noexcept { return View(data, length); }
#define OV_STORAGE_VIEW_SEQUENCE(Name, Code, Element)                                             \
    Status View##Name(const Element** data, size_t* count) const noexcept { return View(data, count); }
    OV_SEQUENCE_TYPES(OV_STORAGE_VIEW_SEQUENCE)
#undef OV_STORAGE_VIEW_SEQUENCE

private:
    template <class Element>
    Status View(const Element** data, size_t* count) const noexcept {
        using Container = std::conditional_t<std::is_same_v<Element, char>, std::string, std::vector<Element>>;
        // Element char selects std::string and other elements a std::vector, so int32_t looks for
        // a vector of int32_t. If the storage holds something else, data and count stay untouched.
        const auto* held = std::get_if<Container>(&m_storage.value);
        if (held == nullptr) return STATUS_ERROR;
        *data = held->data();
        *count = held->size();
        return STATUS_OK;
    }

    const VariantStorage& m_storage;
};

// Fills a fresh storage with the value that was read.
class StorageWriter {
public:
    explicit StorageWriter(VariantStorage& storage) noexcept : m_storage(storage) {}

    Status Reset() noexcept {
        m_storage.value.emplace<std::monostate>();
        return STATUS_OK;
    }

#define OV_STORAGE_SET_SCALAR(Name, Code, Type)                                                  \
    Status Set##Name(Type value) noexcept {                                                      \
        abi::impl_1_3s::StoreScalar(m_storage, value);                                           \
        return STATUS_OK;                                                                        \
    }
    OV_SCALAR_TYPES(OV_STORAGE_SET_SCALAR)
    OV_STORAGE_SET_SCALAR(Pointer, TYPE_POINTER, void*)
#undef OV_STORAGE_SET_SCALAR

    Status SetInterfacePointer(IInterface* object) noexcept {
        // The storage needs a reference of its own, as ReadInterface drops its local one on
        // return.
        m_storage.value.emplace<InterfaceReference>(InterfaceReference::Share(object));
        return STATUS_OK;
    }

#define OV_STORAGE_SET_AGGREGATE(Name, Code, ValueType, Component, Count)                         \
    Status Set##Name(const Component* value) noexcept {                                           \
        abi::impl_1_3s::StoreAggregate<Component, Count>(m_storage, value);                       \
        return STATUS_OK;                                                                         \
    }
    OV_AGGREGATE_TYPES(OV_STORAGE_SET_AGGREGATE)
#undef OV_STORAGE_SET_AGGREGATE

    // May throw on memory exhaustion; the caller's guard answers 1.
    Status SetString(const char* data, size_t length) {
        m_storage.value.emplace<std::string>(data, length);
        return STATUS_OK;
    }
// With count 0 both ends of the range are equal, so the vector is empty even if data is null.
#define OV_STORAGE_SET_SEQUENCE(Name, Code, Element)                                              \
    Status Set##Name(const Element* data, size_t count) {                                         \
        m_storage.value.emplace<std::vector<Element>>(data, data + count);                        \
        return STATUS_OK;                                                                         \
    }
    OV_SEQUENCE_TYPES(OV_STORAGE_SET_SEQUENCE)
#undef OV_STORAGE_SET_SEQUENCE

private:
    VariantStorage& m_storage;
};

}  // namespace

Status SerializeVariantRecord(IVariant& variant, IOutputArchive* archive) noexcept {
    if (archive == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    const InterfaceRef<IOutputArchive> hold(archive, Borrow);
    return GuardedCall([&]() -> Status {
        DataType type = TYPE_VOID;
        if (variant.GetType(&type) != STATUS_OK) return STATUS_ERROR;
        // Types that cannot be held as a value are refused before anything is written, so no lone
        // "Type" member is left behind. A TYPE_INT32 value of 5 passes and gives "INT32" under
        // "Type" and 5 under "Data".
        if (!GetDataTypeShape(type).hasValue) return STATUS_ERROR;
        const std::string_view name = StripTypePrefix(DataTypeToName(type));
        if (archive->AddString(OV_KEY(kType), name.data(), name.size()) != STATUS_OK) return STATUS_ERROR;
        return WriteData(variant, type, *archive);
    });
}

Status DeserializeVariantRecord(IVariant& variant, IInputArchive* archive) noexcept {
    if (archive == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    const InterfaceRef<IInputArchive> hold(archive, Borrow);
    return GuardedCall([&]() -> Status {
        const char* text = nullptr;
        size_t length = 0;
        if (archive->GetStringView(OV_KEY(kType), &text, &length) != STATUS_OK) return STATUS_ERROR;
        const std::optional<DataType> type = DataTypeFromName(std::string_view(text == nullptr ? "" : text, length));
        // An unknown name and a type that cannot be held as a value are both rejected before
        // "Data" is touched, so the variant keeps its value.
        if (!type || !GetDataTypeShape(*type).hasValue) return STATUS_ERROR;
        return ReadData(variant, *type, *archive);
    });
}

}  // namespace ov::common::detail


namespace ov::common::detail {

// The type has to describe the alternative in storage: nothing here compares them up front, and a
// mismatch shows when a StorageReader getter fails.
Status WriteVariantData(IOutputArchive* archive, DataType type,
                        const abi::impl_1_3s::VariantStorage& storage) noexcept {
    if (archive == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    const InterfaceRef<IOutputArchive> hold(archive, Borrow);
    return GuardedCall([&]() -> Status {
        StorageReader reader(storage);
        return WriteData(reader, type, *archive);
    });
}

// Fills the storage for the type the caller names, which must be the one the data was written
// with. The type code is not stored here, so the caller keeps its own copy in step.
Status ReadVariantData(IInputArchive* archive, DataType type, abi::impl_1_3s::VariantStorage& storage) noexcept {
    if (archive == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    const InterfaceRef<IInputArchive> hold(archive, Borrow);
    return GuardedCall([&]() -> Status {
        StorageWriter writer(storage);
        return ReadData(writer, type, *archive);
    });
}

}  // namespace ov::common::detail
