/*
 * Declares the binary contract for saving and loading structured documents. A factory yields an
 * input or output archive; the caller then moves through nested scopes and reads or writes values,
 * addressed by key in the Add and Get forms and by position in the Append and At forms. Results
 * come back through out parameters, and success or failure through the returned Status, since no
 * method may throw. The order and signatures of the virtual methods fix the layout that callers
 * are built against, so changing them under an existing interface id breaks those callers.
 */
#pragma once
// Archives: keyed and indexed scopes of a document, read and written through typed
// operations; factories that open them; object factories that re-create objects.
#include "ov/common/api/DataType.h"
#include "ov/common/api/abi/IInterface.h"

namespace ov::common::abi {
// Declared in abi, not in v1_3s, so that the IVariant named further down resolves to the enclosing
// namespace's type. A declaration inside v1_3s would create a different, unrelated class.
class IVariant;
}

namespace ov::common::abi::v1_3s {

// How an input archive treats documents newer than the current format.
enum class ArchiveCompatibility : uint32_t { Lenient = 0, Strict = 1, NoNewerVersions = 2 };

// The seven numbers are the parts of the interface id and the last argument is the base interface.
class IObjectFactory
    : public DeclareInterface<0x00eacdca, 0x1f2a, 0x5314, 0x9d, 0xa9, 0xe2bb, 0x39b830a7, IInterface> {
public:
    // The class is described both by name and by id. The name travels with its length, so it need
    // not be null-terminated.
    virtual Status CreateObject(const char* className, size_t classNameLength, const Uuid& classId,
                                IInterface** out) noexcept = 0;

protected:
    // Protected and non-virtual, so outside code can't delete an object through this interface;
    // its lifetime goes by its reference count.
    ~IObjectFactory() = default;
};

// Derives from IObjectFactory, so an input archive can itself be passed wherever an object factory
// is expected, and CreateObject comes ahead of its own methods.
class IInputArchive
    : public DeclareInterface<0x00d3295b, 0xf54b, 0x51e4, 0xbe, 0x96, 0x377a, 0x70591fd9, IObjectFactory> {
public:
    virtual Status HasData(bool* out) noexcept = 0;
    virtual Status GetSize(uint64_t* out) noexcept = 0;
    virtual Status IsCurrentObject(bool* out) noexcept = 0;
    virtual Status IsCurrentArray(bool* out) noexcept = 0;
    virtual Status Begin(const char* key, size_t keyLength) noexcept = 0;
    virtual Status BeginAt(uint64_t index) noexcept = 0;
    // Closes a scope opened by either Begin or BeginAt.
    virtual Status End(bool* isRoot) noexcept = 0;
    virtual Status GetVersion(int32_t* out) noexcept = 0;
    // Gives a plain uint32_t, the underlying type of ArchiveCompatibility, so callers cast between
    // the two.
    virtual Status GetCompatibilityMode(uint32_t* out) noexcept = 0;
    virtual Status RegisterObjectFactory(IObjectFactory* factory) noexcept = 0;
    virtual Status HasKey(const char* key, size_t keyLength, bool* out) noexcept = 0;
    virtual Status HasValue(const char* key, size_t keyLength, bool* out) noexcept = 0;
    virtual Status HasValueAt(uint64_t index, bool* out) noexcept = 0;
    // Has no out flag, unlike HasKey and HasValue: the Status is the one channel for the answer.
    virtual Status IsNull(const char* key, size_t keyLength) noexcept = 0;
    virtual Status IsNullAt(uint64_t index) noexcept = 0;
    // The destination is untyped, so the compiler can't check it against dataType. Derive the code
    // from the variable's own type with DataTypeFromTypeV to keep the two in step.
    virtual Status GetScalar(const char* key, size_t keyLength, DataType dataType, void* out) noexcept = 0;
    virtual Status GetScalarAt(uint64_t index, DataType dataType, void* out) noexcept = 0;
    // Yields a 64-bit integer, whereas AddPointer takes an address.
    virtual Status GetPointer(const char* key, size_t keyLength, uint64_t* out) noexcept = 0;
    virtual Status GetPointerAt(uint64_t index, uint64_t* out) noexcept = 0;
    // The caller supplies no buffer and receives a pointer into storage it doesn't own; use the
    // length rather than look for a terminator.
    virtual Status GetStringView(const char* key, size_t keyLength, const char** data, size_t* length) noexcept = 0;
    virtual Status GetStringViewAt(uint64_t index, const char** data, size_t* length) noexcept = 0;
    // The destination must hold the whole value: TYPE_MATRIX4_DOUBLE needs 16 doubles, or 128
    // bytes.
    virtual Status GetAggregate(const char* key, size_t keyLength, DataType dataType, void* out) noexcept = 0;
    virtual Status GetAggregateAt(uint64_t index, DataType dataType, void* out) noexcept = 0;
    // Two-phase read: with a null destination the size receives the element count; with a
    // destination the size gives its capacity on entry.
    virtual Status GetArray(const char* key, size_t keyLength, DataType dataType, void* destination,
                            uint64_t* size) noexcept = 0;
    // An empty vector's data() may be null, which would turn an intended read into a count query.
    virtual Status GetArrayAt(uint64_t index, DataType dataType, void* destination, uint64_t* size) noexcept = 0;
    // Takes a single pointer, so the object to fill must exist before the call; no new object can
    // come back through it.
    virtual Status GetVariant(const char* key, size_t keyLength, IInterface* object) noexcept = 0;
    virtual Status GetVariantAt(uint64_t index, IInterface* object) noexcept = 0;

protected:
    ~IInputArchive() = default;
};

class IOutputArchive
    : public DeclareInterface<0x01ea2a73, 0x9ea3, 0x52d2, 0xb4, 0xd5, 0x0807, 0x83cad261, IInterface> {
public:
    virtual Status Finalize() noexcept = 0;
    virtual Status IsCurrentObject(bool* out) noexcept = 0;
    virtual Status IsCurrentArray(bool* out) noexcept = 0;
    // Scopes have no Append form, unlike values.
    virtual Status BeginArrayScope(const char* key, size_t keyLength) noexcept = 0;
    virtual Status BeginObjectScope(const char* key, size_t keyLength) noexcept = 0;
    virtual Status EndScope() noexcept = 0;
    virtual Status AddNull(const char* key, size_t keyLength) noexcept = 0;
    virtual Status AppendNull() noexcept = 0;
    virtual Status AddBool(const char* key, size_t keyLength, bool value) noexcept = 0;
    virtual Status AppendBool(bool value) noexcept = 0;
    // Integers of all widths pass through int64_t. A uint64_t of 2^64 - 1 arrives as -1, so
    // dataType is needed to recover the value.
    virtual Status AddIntegral(const char* key, size_t keyLength, DataType dataType, int64_t value) noexcept = 0;
    virtual Status AppendIntegral(DataType dataType, int64_t value) noexcept = 0;
    virtual Status AddPointer(const char* key, size_t keyLength, const void* pointer) noexcept = 0;
    virtual Status AppendPointer(const void* pointer) noexcept = 0;
    // A float widens to double without loss; dataType keeps the original width known.
    virtual Status AddFloatingPointNumber(const char* key, size_t keyLength, DataType dataType,
                                          double value) noexcept = 0;
    virtual Status AppendFloatingPointNumber(DataType dataType, double value) noexcept = 0;
    virtual Status AddString(const char* key, size_t keyLength, const char* text, size_t length) noexcept = 0;
    virtual Status AppendString(const char* text, size_t length) noexcept = 0;
    virtual Status AddArray(const char* key, size_t keyLength, DataType dataType, const void* elements,
                            uint64_t count) noexcept = 0;
    virtual Status AppendArray(DataType dataType, const void* elements, uint64_t count) noexcept = 0;
    virtual Status AddVariant(const char* key, size_t keyLength, IInterface* object) noexcept = 0;
    virtual Status AppendVariant(IInterface* object) noexcept = 0;
    virtual Status WriteToFile(const char* path, size_t pathLength) noexcept = 0;
    // The text is delivered in a Variant object, not in a caller's buffer.
    virtual Status WriteToString(void* reserved, size_t reservedSize, IVariant** out) noexcept = 0;

protected:
    ~IOutputArchive() = default;
};

class IInputArchiveFactory
    : public DeclareInterface<0x0ac39686, 0x4f62, 0x5188, 0xa1, 0xdd, 0x8ca7, 0xbe1e888c, IInterface> {
public:
    virtual Status CreateFromFile(const char* path, size_t pathLength, uint32_t compatibilityMode,
                                  IInputArchive** out) noexcept = 0;
    virtual Status CreateFromString(const char* text, size_t length, uint32_t compatibilityMode,
                                    IInputArchive** out) noexcept = 0;

protected:
    ~IInputArchiveFactory() = default;
};

class IOutputArchiveFactory
    : public DeclareInterface<0x01d91f2c, 0x9791, 0x5261, 0x9e, 0xad, 0x43ca, 0x9d28d134, IInterface> {
public:
    // Both strings carry their own length, and each length must stay next to its string: swapped
    // size_t arguments would still compile.
    virtual Status CreateArchive(int32_t version, const char* versionString, size_t versionStringLength,
                                 const char* formatName, size_t formatNameLength, IOutputArchive** out) noexcept = 0;

protected:
    ~IOutputArchiveFactory() = default;
};

}  // namespace ov::common::abi::v1_3s
