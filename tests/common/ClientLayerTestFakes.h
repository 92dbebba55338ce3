/*
 * Supplies objects that a test can steer and inspect in place of the ones the client handles
 * normally call. The fakes share FakeInterface for counting, interface queries and class identity,
 * and add the slots of a variant, a parameter, a collection, a value source and the two archives.
 * Values travel as raw bytes: FakeVariant stores what a setter receives and serves it to the
 * matching getter, while FakeParameter moves values between its own variant and the caller's
 * through CopyFrom. A test first sets the public fields that select answers and statuses, then
 * calls through a handle, and finally reads the recorded counts, logs and last arguments. TinyView
 * sits on the client side and turns a value source into two parameter handles.
 */
#pragma once
// Small hand-made objects behind the interfaces, for testing the client layer on its own:
// each counts its references without deleting itself (the test owns it) and can be told
// to fail its operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <vector>

#include "ov/common/api/DataType.h"
#include "ov/common/api/ParameterCollection.h"
#include "ov/common/api/ValueTypes.h"
#include "ov/common/api/abi/IArchive.h"
#include "ov/common/api/abi/IInterface.h"
#include "ov/common/api/abi/IParameter.h"
#include "ov/common/api/abi/IParameterCollection.h"
#include "ov/common/api/abi/IValueSource.h"
#include "ov/common/api/abi/IVariant.h"

namespace ov::common::testing {

// Runs a call that must throw Exception and answers the exception.
template <class F>
Exception CatchException(F&& call) {
    try {
        call();
    } catch (const Exception& e) {
        // Returned by value, because the caught object ends with the handler.
        return e;
    }
    // ADD_FAILURE records the failure without leaving the function, so something must still be
    // returned. An exception holding STATUS_OK then also fails a caller's check for an error
    // status.
    ADD_FAILURE() << "no Exception thrown";
    return Exception(STATUS_OK);
}


// The common slots over one interface chain `I`. Reference counting is observed, not
// acted on: the count reaching 0 marks the object released.
template <class I>
class FakeInterface : public I {
public:
    // Like Release, answers the count after the change: the first AddRef on a new fake answers 2.
    uint32_t AddRef() noexcept override { return ++refCount; }
    uint32_t Release() noexcept override {
        // An extra Release is counted apart instead of wrapping the unsigned count from 0 to its
        // maximum, so a test can tell a double release from a correct one.
        if (refCount == 0) {
            ++overReleases;
            return 0;
        }
        // Counts arrivals at 0, not releases: going 2, 1, 0 adds one. A further Release at 0 goes
        // to overReleases and leaves this number alone.
        if (--refCount == 0) ++timesReleasedToZero;
        return refCount;
    }
    uint32_t GetRefCount() noexcept override { return refCount; }

    // Answers for the interface chain of `I` first, and only for an id outside it tries extraFace.
    // The output is cleared before the status checks, so a failed query leaves null rather than
    // the caller's old pointer.
    Status QueryInterface(const Uuid& id, void** out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = nullptr;
        // A forced status wins over the id check, so even a supported interface can be refused.
        if (queryStatus != STATUS_OK) return queryStatus;
        if (!I::IsA(id)) {
            if (extraFace != nullptr && extraFaceId == id) {
                *out = extraFace;
                // The reference is counted on the object that is handed out, not on this one,
                // because the caller will call Release through that pointer.
                extraFace->AddRef();
                return STATUS_OK;
            }
            return STATUS_ERROR_INTERFACE_NOT_SUPPORTED;
        }
        *out = static_cast<I*>(this);
        // The caller owns this reference and must release it; a successful query on a new fake
        // therefore takes refCount from 1 to 2.
        AddRef();
        return STATUS_OK;
    }

    // Looks at the chain of `I` alone: extraFaceId is answered false here although QueryInterface
    // serves it, and queryStatus has no effect.
    Status SupportsInterface(const Uuid& id, bool* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = I::IsA(id);
        return STATUS_OK;
    }

    // STATUS_ERROR_NOT_IMPLEMENTED marks slots without behaviour in all of these fakes, so a
    // client call that lands in the wrong slot shows up as an error instead of passing unnoticed.
    Status Reserved() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }

    // Both outputs are optional. The name points into the characters behind className, which need
    // not end in a NUL, so a reader has to use the length and those characters must outlive the
    // use.
    Status GetClassNameString(const char** name, size_t* length) noexcept override {
        if (classStatus != STATUS_OK) return classStatus;
        if (name != nullptr) *name = className.data();
        if (length != nullptr) *length = className.size();
        return STATUS_OK;
    }

    // classStatus is checked before the null test, so a forced failure is answered even for a null
    // output. The id is that of `I`, the most derived interface of the fake.
    Status GetClassUUID(Uuid* out) noexcept override {
        if (classStatus != STATUS_OK) return classStatus;
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = I::InterfaceId;
        return STATUS_OK;
    }

    // Starts at 1 for the reference the test itself holds, so expected counts are 1 plus the
    // references held by handles and variants.
    uint32_t refCount = 1;
    int timesReleasedToZero = 0;
    int overReleases = 0;
    // Also blocks the extraFace answer, since QueryInterface returns it before looking at any id.
    Status queryStatus = STATUS_OK;  // answered by every query when not 0
    Status classStatus = STATUS_OK;  // answered by slots 6 and 7 when not 0
    std::string_view className = "ov::test::Fake";
    // One further face answered for extraFaceId (another object standing in for it).
    abi::IInterface* extraFace = nullptr;
    Uuid extraFaceId{};
};

// Implements nothing beyond the base interface, so a query for a more specific one, such as
// abi::IValueSource, is answered with STATUS_ERROR_INTERFACE_NOT_SUPPORTED unless extraFace is
// set.
class FakeObject final : public FakeInterface<abi::IInterface> {};

// A Variant stand-in: one value of one type, raw bytes for everything of fixed size or
// sequence, text for strings, a counted interface value. Every typed slot answers
// `failStatus` when it is not 0, and a getter of another type answers 4.
class FakeVariant final : public FakeInterface<abi::IVariant> {
public:
    // Gives back the reference to a held interface value, so that object must still exist when the
    // variant is destroyed.
    ~FakeVariant() { SetObject(nullptr); }

    Status Clone(abi::IVariant**) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    // Depends on the type alone: an interface value holding null, or an empty string, still counts
    // as a value.
    Status HasValue(bool* out) noexcept override {
        *out = type != TYPE_VOID;
        return STATUS_OK;
    }
    // Bytes, text and pointer keep their old contents, but the getters test `type` first and so
    // refuse to serve them. The held object is different: its reference has to be given back at
    // once.
    Status Reset() noexcept override {
        SetObject(nullptr);
        type = TYPE_VOID;
        return STATUS_OK;
    }
    // Answers typeStatus and ignores failStatus, so a test can make the type query fail while the
    // value slots work, or the other way round.
    Status GetType(DataType* out) noexcept override {
        if (typeStatus != STATUS_OK) return typeStatus;
        *out = type;
        return STATUS_OK;
    }
    Status GetElementCount(size_t* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        // The count has three sources. Text is kept outside `bytes`, so strings are tested first;
        // sequences divide the stored bytes by the element size, so three int64_t values give 24 /
        // 8 = 3; every other type has its count fixed by its shape.
        const DataTypeShape shape = GetDataTypeShape(type);
        if (type == TYPE_STRING) {
            *out = text.size();
        } else if (shape.variableLength) {
            *out = bytes.size() / shape.elementSize;
        } else {
            *out = shape.fixedElementCount;
        }
        return STATUS_OK;
    }
    Status GetElementSize(size_t*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status GetByteSize(size_t*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status MakeCopy(abi::IVariant**) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    // Takes over type and contents, and shares a held interface object instead of duplicating it.
    // copyStatus is tested before anything is written, so a refused copy leaves this variant as it
    // was.
    Status CopyFrom(abi::IVariant* source) noexcept override {
        if (source == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        if (copyStatus != STATUS_OK) return copyStatus;
        // The cast is unchecked: the source has to be a FakeVariant, because its fields are read
        // directly and not through the interface.
        const auto& other = static_cast<const FakeVariant&>(*source);
        type = other.type;
        bytes = other.bytes;
        text = other.text;
        pointer = other.pointer;
        // Goes through SetObject rather than a plain assignment, so each of the two variants holds
        // a counted reference of its own.
        SetObject(other.object);
        return STATUS_OK;
    }
    Status CloneFrom(abi::IVariant*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status MoveFrom(abi::IVariant*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }

// Defines one getter and one setter for a scalar type. The setter passes the address of its own
// parameter, which works because Write copies the bytes before it returns.
#define OV_FAKE_SCALAR(Name, Code, Type)                                    \
    Status Get##Name(Type* out) noexcept override { return Read(Code, out, sizeof(Type)); } \
    Status Set##Name(Type value) noexcept override { return Write(Code, &value, sizeof(Type)); }
    // Expands the pair for each entry of the list, which keeps the overrides in step with the
    // interface's scalar slots. SetFloat(2.5f), for example, stores TYPE_FLOAT and sizeof(float)
    // bytes.
    OV_SCALAR_TYPES(OV_FAKE_SCALAR)
#undef OV_FAKE_SCALAR

    Status GetPointer(void** out) noexcept override {
        if (failStatus != STATUS_OK) return failStatus;
        if (type != TYPE_POINTER) return STATUS_ERROR_INVALID_OPERATION;
        *out = pointer;
        return STATUS_OK;
    }
    // The pointer is stored as given and neither counted nor followed; it has its own field
    // instead of going into `bytes`.
    Status SetPointer(void* value) noexcept override {
        if (failStatus != STATUS_OK) return failStatus;
        type = TYPE_POINTER;
        pointer = value;
        return STATUS_OK;
    }
    // A null object is a valid answer with STATUS_OK as long as the type is TYPE_INTERFACE; only
    // another type gives STATUS_ERROR_INVALID_OPERATION.
    Status GetInterfacePointer(abi::IInterface** out) noexcept override {
        if (failStatus != STATUS_OK) return failStatus;
        if (type != TYPE_INTERFACE) return STATUS_ERROR_INVALID_OPERATION;
        *out = object;
        // This reference belongs to the caller, in addition to the one the variant keeps.
        if (object != nullptr) object->AddRef();
        return STATUS_OK;
    }
    // Setting null releases the former object but leaves the type at TYPE_INTERFACE, so a later
    // read answers null instead of a type error.
    Status SetInterfacePointer(abi::IInterface* value) noexcept override {
        if (failStatus != STATUS_OK) return failStatus;
        type = TYPE_INTERFACE;
        SetObject(value);
        return STATUS_OK;
    }

// Defines the pair for a type made of `Count` equal components. The caller passes a pointer to the
// first component, and the size is worked out from the component: a vector of three floats moves 3
// * 4 = 12 bytes.
#define OV_FAKE_AGGREGATE(Name, Code, ValueType, Component, Count)                                       \
    Status Get##Name(Component* out) noexcept override { return Read(Code, out, sizeof(Component) * Count); } \
    Status Set##Name(const Component* value) noexcept override {                                         \
        return Write(Code, value, sizeof(Component) * Count);                                            \
    }
    OV_AGGREGATE_TYPES(OV_FAKE_AGGREGATE)
#undef OV_FAKE_AGGREGATE

    Status GetString(char* destination, size_t* length) noexcept override {
        if (failStatus != STATUS_OK) return failStatus;
        if (type != TYPE_STRING) return STATUS_ERROR_INVALID_OPERATION;
        // Copies the characters without adding a terminator. The destination needs room for
        // text.size() characters, the number GetElementCount answers for a string.
        std::memcpy(destination, text.data(), text.size());
        if (length != nullptr) *length = text.size();
        return STATUS_OK;
    }
    // Hands out the variant's own characters without copying, so the view holds until `text` is
    // changed or the variant goes.
    Status ViewString(const char** data, size_t* length) noexcept override {
        if (failStatus != STATUS_OK) return failStatus;
        if (type != TYPE_STRING) return STATUS_ERROR_INVALID_OPERATION;
        *data = text.data();
        if (length != nullptr) *length = text.size();
        return STATUS_OK;
    }
    Status SetString(const char* data, size_t length) noexcept override {
        if (failStatus != STATUS_OK) return failStatus;
        type = TYPE_STRING;
        // Takes the length as given and does not look for a NUL, so characters after an embedded
        // NUL are kept.
        text.assign(data, length);
        return STATUS_OK;
    }

// Defines get, view and set for a sequence. Get copies the whole sequence, so the destination
// needs room for the count GetElementCount answers. Memcpy is skipped for an empty sequence, whose
// source and destination may be null. View answers null and 0 for an empty sequence, and otherwise
// a pointer into `bytes` that the next write can invalidate.
#define OV_FAKE_SEQUENCE(Name, Code, Element)                                               \
    Status Get##Name(Element* destination, size_t* count) noexcept override {               \
        if (failStatus != STATUS_OK) return failStatus;                                     \
        if (type != Code) return STATUS_ERROR_INVALID_OPERATION;                            \
        if (!bytes.empty()) std::memcpy(destination, bytes.data(), bytes.size());           \
        if (count != nullptr) *count = bytes.size() / sizeof(Element);                      \
        return STATUS_OK;                                                                   \
    }                                                                                       \
    Status View##Name(const Element** data, size_t* count) noexcept override {              \
        if (failStatus != STATUS_OK) return failStatus;                                     \
        if (type != Code) return STATUS_ERROR_INVALID_OPERATION;                            \
        *data = bytes.empty() ? nullptr : reinterpret_cast<const Element*>(bytes.data());   \
        if (count != nullptr) *count = bytes.size() / sizeof(Element);                      \
        return STATUS_OK;                                                                   \
    }                                                                                       \
    Status Set##Name(const Element* data, size_t count) noexcept override {                 \
        return Write(Code, data, count * sizeof(Element));                                  \
    }
    // Expands to three overrides for each sequence type. SetInt64Array with three values, for
    // example, writes 3 * 8 = 24 bytes, from which the getters work the 3 out again.
    OV_SEQUENCE_TYPES(OV_FAKE_SEQUENCE)
#undef OV_FAKE_SEQUENCE

    void SetObject(abi::IInterface* value) noexcept {
        // Adds before it releases. Setting the object already held then moves a count of 1 to 2
        // and back to 1; in the other order it would touch 0 and be recorded as released.
        if (value != nullptr) value->AddRef();
        if (object != nullptr) object->Release();
        object = value;
    }

    // Decides which store is current: `text`, `pointer` and `object` each belong to one type, and
    // `bytes` serves the scalar, aggregate and sequence types.
    DataType type = TYPE_VOID;
    std::vector<unsigned char> bytes;
    std::string text;
    void* pointer = nullptr;
    abi::IInterface* object = nullptr;  // counted
    // Tested first by the typed getters and setters, so a setter that fails leaves the stored
    // value unchanged.
    Status failStatus = STATUS_OK;
    Status typeStatus = STATUS_OK;
    // Answered by CopyFrom alone, which lets a test fail the transfer of a value and not the
    // access to it.
    Status copyStatus = STATUS_OK;

private:
    // Serves the scalar and aggregate getters. The forced status comes first, then the null check,
    // then the match of type and size.
    Status Read(DataType code, void* out, size_t size) const noexcept {
        if (failStatus != STATUS_OK) return failStatus;
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        // The fields are public, so a test can set `type` without matching bytes. Requiring the
        // exact size keeps the copy below from reading past the vector.
        if (type != code || bytes.size() != size) return STATUS_ERROR_INVALID_OPERATION;
        std::memcpy(out, bytes.data(), size);
        return STATUS_OK;
    }
    // Shared by the scalar, aggregate and sequence setters: replaces the value with a copy of
    // `size` bytes, so the caller's data is free again after the call. A size of 0 leaves `bytes`
    // empty.
    Status Write(DataType code, const void* data, size_t size) noexcept {
        if (failStatus != STATUS_OK) return failStatus;
        // A value made of bytes replaces an interface value, so the reference to the old object is
        // given back now and not when the variant is destroyed.
        SetObject(nullptr);
        type = code;
        const auto* first = static_cast<const unsigned char*>(data);
        bytes.assign(first, first + size);
        return STATUS_OK;
    }
};

// A parameter stand-in over a value it is given (any IVariant that can copy from and
// into the Variants the test passes).
class FakeParameter final : public FakeInterface<abi::IParameter> {
public:
    // Writes the name before answering failStatus, as several slots here do. A caller has to judge
    // by the status, since a filled output is no sign of success.
    Status GetName(const char** text, size_t* length) noexcept override {
        if (text == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *text = name.data();
        if (length != nullptr) *length = name.size();
        return failStatus;
    }
    Status GetType(DataType* dataType, DataType* valueSourceType) noexcept override {
        if (dataType != nullptr) *dataType = type;
        if (valueSourceType != nullptr) *valueSourceType = TYPE_INTERFACE;
        // Records whether the caller wanted the second answer, so a test can check that a client
        // asking for the type alone passes null.
        typeAskedForValueSourceType = valueSourceType != nullptr;
        return failStatus;
    }
    Status GetValueSourceType(DataType* out) noexcept override {
        *out = TYPE_INTERFACE;
        return failStatus;
    }
    Status GetCollection(abi::IParameterCollection**) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    // Has its own uniformStatus and leaves the output untouched on failure, whereas HasValueSource
    // fills its output and then answers failStatus. Both record the selector they were given.
    Status HasUniformValue(int32_t selector, bool* out) noexcept override {
        lastSelector = selector;
        if (uniformStatus != STATUS_OK) return uniformStatus;
        *out = uniform;
        return STATUS_OK;
    }
    Status HasValueSource(int32_t selector, bool* out) noexcept override {
        lastSelector = selector;
        *out = hasValueSource;
        return failStatus;
    }
    Status GetValue(abi::IVariant* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        if (failStatus != STATUS_OK) return failStatus;
        // The destination does the copying, so its own copy status is what the caller sees.
        // `value` stays unchanged.
        return out->CopyFrom(value);
    }
    Status SetValue(const abi::IVariant* in) noexcept override {
        if (in == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        if (failStatus != STATUS_OK) return failStatus;
        // CopyFrom takes a non-const source although FakeVariant only reads it, hence the
        // const_cast. `value` must be set before this point is reached.
        return value->CopyFrom(const_cast<abi::IVariant*>(in));
    }
    Status GetCommittedValue(abi::IVariant*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status GetDefaultValue(abi::IVariant*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status IsSetToDefaultValue(bool* out) noexcept override {
        *out = true;
        return failStatus;
    }
    // Counts the call before answering, so failed resets are included in `resets`.
    Status ResetValueToDefault() noexcept override {
        ++resets;
        return failStatus;
    }
    // Answers the stored number, not a position in a collection. A test that puts parameters into
    // a collection has to set `index` to match the position itself.
    Status GetIndex(uint64_t* out) noexcept override {
        *out = index;
        return indexStatus;
    }
    // The fixed true here and the fixed false of HasChanges tell the two slots apart if a client
    // calls the wrong one.
    Status IsModified(bool* out) noexcept override {
        *out = true;
        return failStatus;
    }
    Status HasChanges(bool* out) noexcept override {
        *out = false;
        return failStatus;
    }
    // A missing description is a null text of length 0 with failStatus as the status, so by
    // default it is not an error.
    Status GetDescription(const char** text, size_t* length) noexcept override {
        if (text == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *text = nullptr;
        if (length != nullptr) *length = 0;
        return failStatus;
    }
    Status HasRange(bool* out) noexcept override {
        *out = false;
        return failStatus;
    }
    Status Reserved25() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status Reserved26() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status Reserved27() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status Destroy() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }

    std::string name = "Param";
    DataType type = TYPE_FLOAT;
    uint64_t index = 0;
    bool uniform = true;
    bool hasValueSource = false;
    // Has to be set before a successful SetValue and must outlive the parameter's use of it; no
    // reference is counted.
    abi::IVariant* value = nullptr;  // not owned
    Status failStatus = STATUS_OK;
    Status uniformStatus = STATUS_OK;
    Status indexStatus = STATUS_OK;
    // Stays -1 until HasUniformValue or HasValueSource is called.
    int32_t lastSelector = -1;
    // Starts true, so a false proves that GetType was called with a null second output.
    bool typeAskedForValueSourceType = true;
    int resets = 0;
};

// A collection of given parameters (not owned), found by index or by name.
template <class I = abi::IParameterCollection>
class FakeCollectionOf : public FakeInterface<I> {
public:
    // The count is written even when countStatus is an error.
    Status GetParameterCount(uint64_t* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = parameters.size();
        return countStatus;
    }
    Status Reserved9() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status Reserved10() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    // Hands out the stored pointer without adding a reference, so a caller that releases it must
    // first take one. With two parameters, indices 0 and 1 are served and index 2 answers
    // STATUS_ERROR_NOT_FOUND.
    Status GetParameter(uint64_t index, abi::IParameter** out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = nullptr;
        if (parameterStatus != STATUS_OK) return parameterStatus;
        if (index >= parameters.size()) return STATUS_ERROR_NOT_FOUND;
        *out = parameters[index];
        return STATUS_OK;
    }
    // Searches in order, so the first of two parameters with the same name wins. An empty name is
    // an invalid argument and not a failed search. parameterStatus affects the lookup by index
    // only.
    Status GetParameter(const char* name, uint64_t length, abi::IParameter** out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = nullptr;
        if (name == nullptr || length == 0) return STATUS_ERROR_INVALID_ARGUMENT;
        for (abi::IParameter* p : parameters) {
            const char* text = nullptr;
            size_t textLength = 0;
            // Null entries and parameters whose GetName fails are passed over. Comparing views
            // takes the length into account, so "Par" does not find "Param", and the name needs no
            // terminator.
            if (p != nullptr && p->GetName(&text, &textLength) == STATUS_OK &&
                std::string_view(text, textLength) == std::string_view(name, length)) {
                *out = p;
                return STATUS_OK;
            }
        }
        return STATUS_ERROR_NOT_FOUND;
    }
    Status IsModified(bool*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status HasChanges(bool*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status Reserved15() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }

    std::vector<abi::IParameter*> parameters;
    Status countStatus = STATUS_OK;
    Status parameterStatus = STATUS_OK;
};

using FakeCollection = FakeCollectionOf<>;

// A value source: a collection with a type name.
class FakeValueSource final : public FakeCollectionOf<abi::IValueSource> {
public:
    // Needs both outputs, unlike FakeParameter::GetName where the length is optional. The type
    // name is written even when typeNameStatus is an error.
    Status GetTypeName(const char** name, uint64_t* length) noexcept override {
        if (name == nullptr || length == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *name = typeName.data();
        *length = typeName.size();
        return typeNameStatus;
    }
    Status GetOwner(abi::IParameter**) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }

    std::string_view typeName = "BoxTextureSpace";
    Status typeNameStatus = STATUS_OK;
};

// An input archive stand-in: answers `answer` from every operation (End answers
// `endStatus`), logs the keyed calls, and serves the bytes of `value` to the typed reads.
class FakeInputArchive final : public FakeInterface<abi::v1_3s::IInputArchive> {
public:
    // Logs the class name, keeps the class id in lastClassId and hands out `created`, which the
    // test has to provide.
    Status CreateObject(const char* className, size_t classNameLength, const Uuid& classId,
                        abi::IInterface** out) noexcept override {
        log.push_back("CreateObject:" + std::string(className, classNameLength));
        lastClassId = classId;
        *out = created;
        // The caller receives a reference of its own, whatever `answer` says.
        if (created != nullptr) created->AddRef();
        return answer;
    }
    // The questions without a key answer `flag` and leave no log entry, so they do not disturb a
    // test that compares the log.
    Status HasData(bool* out) noexcept override { return Flag(out); }
    Status GetSize(uint64_t*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status IsCurrentObject(bool* out) noexcept override { return Flag(out); }
    Status IsCurrentArray(bool* out) noexcept override { return Flag(out); }
    Status Begin(const char* key, size_t keyLength) noexcept override { return Log("Begin", key, keyLength); }
    Status BeginAt(uint64_t index) noexcept override {
        log.push_back("BeginAt:" + std::to_string(index));
        return answer;
    }
    // Has its own endStatus, so a test can let a scope open and be read and then fail at its
    // closing. `flag` doubles as the isRoot answer.
    Status End(bool* isRoot) noexcept override {
        log.push_back("End");
        if (isRoot != nullptr) *isRoot = flag;
        return endStatus;
    }
    Status GetVersion(int32_t* out) noexcept override {
        *out = 1042;
        return answer;
    }
    Status GetCompatibilityMode(uint32_t* out) noexcept override {
        *out = 2;
        return answer;
    }
    Status RegisterObjectFactory(abi::v1_3s::IObjectFactory* factory) noexcept override {
        registered = factory;
        return answer;
    }
    Status HasKey(const char*, size_t, bool*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    // The status from Log can be dropped, because Flag answers the same `answer`.
    Status HasValue(const char* key, size_t keyLength, bool* out) noexcept override {
        Log("HasValue", key, keyLength);
        return Flag(out);
    }
    Status HasValueAt(uint64_t, bool*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status IsNull(const char*, size_t) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status IsNullAt(uint64_t) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status GetScalar(const char* key, size_t keyLength, DataType dataType, void* out) noexcept override {
        Log("GetScalar", key, keyLength);
        return Fixed(dataType, out);
    }
    Status GetScalarAt(uint64_t, DataType, void*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status GetPointer(const char*, size_t, uint64_t*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status GetPointerAt(uint64_t, uint64_t*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    // Points into `value`, so the view holds until the test changes those bytes.
    Status GetStringView(const char* key, size_t keyLength, const char** data, size_t* length) noexcept override {
        Log("GetStringView", key, keyLength);
        *data = reinterpret_cast<const char*>(value.data());
        *length = value.size();
        return answer;
    }
    Status GetStringViewAt(uint64_t, const char**, size_t*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status GetAggregate(const char* key, size_t keyLength, DataType dataType, void* out) noexcept override {
        Log("GetAggregate", key, keyLength);
        return Fixed(dataType, out);
    }
    Status GetAggregateAt(uint64_t, DataType, void*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    // Two phases: a null destination answers the element count; otherwise at most the
    // capacity given in `size` is written and `size` receives the count written.
    Status GetArray(const char* key, size_t keyLength, DataType dataType, void* destination,
                    uint64_t* size) noexcept override {
        // The two phases get different log names, so a test can see that the size was asked for
        // before the elements.
        Log(destination == nullptr ? "GetArraySize" : "GetArray", key, keyLength);
        lastType = dataType;
        const size_t elementSize = GetDataTypeShape(dataType).elementSize;
        // The number of elements follows from the requested type, whose element size must not be
        // 0. Twelve stored bytes are 3 elements of size 4.
        const uint64_t count = value.size() / elementSize;
        if (destination == nullptr) {
            *size = count;
        } else {
            // With 3 elements stored, a capacity of 2 writes 2 and answers 2, while a capacity of
            // 5 writes 3 and answers 3.
            const uint64_t written = count < *size ? count : *size;
            if (written != 0) std::memcpy(destination, value.data(), written * elementSize);
            *size = written;
        }
        return answer;
    }
    Status GetArrayAt(uint64_t, DataType, void*, uint64_t*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    // Records which object the client passed and leaves it unfilled. The pointer is not counted,
    // so it serves for comparison and must not be relied on after the object goes.
    Status GetVariant(const char* key, size_t keyLength, abi::IInterface* object) noexcept override {
        Log("GetVariant", key, keyLength);
        lastObject = object;
        return answer;
    }
    Status GetVariantAt(uint64_t, abi::IInterface*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }

    // Replaces the bytes that the typed reads serve. `T` should be a plain type whose bytes can be
    // copied, and the count is in elements: 3 floats store 12 bytes.
    template <class T>
    void SetValue(const T* data, size_t count) {
        const auto* first = reinterpret_cast<const unsigned char*>(data);
        value.assign(first, first + count * sizeof(T));
    }

    // Holds entries in call order, written as the call, a colon and the key, such as "Begin:name".
    // They are added whether or not `answer` is an error.
    std::vector<std::string> log;
    std::vector<unsigned char> value;
    Status answer = STATUS_OK;
    Status endStatus = STATUS_OK;
    bool flag = true;
    DataType lastType = TYPE_VOID;
    Uuid lastClassId{};
    abi::IInterface* created = nullptr;
    abi::IInterface* lastObject = nullptr;
    // Kept for comparison only; neither called nor counted.
    abi::v1_3s::IObjectFactory* registered = nullptr;

private:
    Status Flag(bool* out) noexcept {
        *out = flag;
        return answer;
    }
    // A null key is logged as empty text, giving "Begin:", because a std::string must not be built
    // from a null pointer.
    Status Log(const char* what, const char* key, size_t keyLength) {
        log.push_back(std::string(what) + ":" + std::string(key == nullptr ? "" : std::string(key, keyLength)));
        return answer;
    }
    // Copies all of `value` regardless of the requested type, so the test must have stored exactly
    // one value of the size the caller's output can hold.
    Status Fixed(DataType dataType, void* out) noexcept {
        lastType = dataType;
        if (!value.empty()) std::memcpy(out, value.data(), value.size());
        return answer;
    }
};

// An output archive stand-in: logs every call with its arguments; answers `answer`
// (EndScope answers `endScopeStatus`).
class FakeOutputArchive final : public FakeInterface<abi::v1_3s::IOutputArchive> {
public:
    Status Finalize() noexcept override { return Log("Finalize"); }
    Status IsCurrentObject(bool* out) noexcept override {
        *out = true;
        return Log("IsCurrentObject");
    }
    Status IsCurrentArray(bool*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    // Entries begin with the name of the call, so an array scope and an object scope under the
    // same key stay distinct in the log.
    Status BeginArrayScope(const char* key, size_t keyLength) noexcept override {
        return Log("BeginArrayScope:" + Key(key, keyLength));
    }
    Status BeginObjectScope(const char* key, size_t keyLength) noexcept override {
        return Log("BeginObjectScope:" + Key(key, keyLength));
    }
    // Writes to the log directly because Log would answer `answer` instead of endScopeStatus.
    Status EndScope() noexcept override {
        log.push_back("EndScope");
        return endScopeStatus;
    }
    Status AddNull(const char* key, size_t keyLength) noexcept override { return Log("AddNull:" + Key(key, keyLength)); }
    Status AppendNull() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status AddBool(const char* key, size_t keyLength, bool value) noexcept override {
        return Log("AddBool:" + Key(key, keyLength) + "=" + (value ? "true" : "false"));
    }
    Status AppendBool(bool) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    // The entry holds the key, the number of the data type and the value. The type is included
    // because every integral type arrives widened to int64_t and could not be told apart by value.
    Status AddIntegral(const char* key, size_t keyLength, DataType dataType, int64_t value) noexcept override {
        return Log("AddIntegral:" + Key(key, keyLength) + ":" + std::to_string(dataType) + "=" + std::to_string(value));
    }
    Status AppendIntegral(DataType, int64_t) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    // The address is kept in lastPointer and left out of the log, since it can differ from run to
    // run and would make the text unpredictable.
    Status AddPointer(const char* key, size_t keyLength, const void* pointer) noexcept override {
        lastPointer = pointer;
        return Log("AddPointer:" + Key(key, keyLength));
    }
    Status AppendPointer(const void*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status AddFloatingPointNumber(const char* key, size_t keyLength, DataType dataType,
                                  double value) noexcept override {
        // Kept as a number for exact comparison, as std::to_string would round it to six decimals.
        lastDouble = value;
        return Log("AddFloatingPointNumber:" + Key(key, keyLength) + ":" + std::to_string(dataType));
    }
    Status AppendFloatingPointNumber(DataType, double) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status AddString(const char* key, size_t keyLength, const char* text, size_t length) noexcept override {
        return Log("AddString:" + Key(key, keyLength) + "=" + std::string(text, length));
    }
    Status AppendString(const char*, size_t) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status AddArray(const char* key, size_t keyLength, DataType dataType, const void* elements,
                    uint64_t count) noexcept override {
        // Only the pointer is kept, so the elements may be read through it no longer than the
        // caller's array lives. The log entry carries type and count, ending in "x3" for three
        // elements.
        lastElements = elements;
        return Log("AddArray:" + Key(key, keyLength) + ":" + std::to_string(dataType) + "x" + std::to_string(count));
    }
    Status AppendArray(DataType, const void*, uint64_t) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status AddVariant(const char* key, size_t keyLength, abi::IInterface* object) noexcept override {
        lastObject = object;
        return Log("AddVariant:" + Key(key, keyLength));
    }
    Status AppendVariant(abi::IInterface*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status WriteToFile(const char*, size_t) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status WriteToString(void*, size_t, abi::IVariant**) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }

    std::vector<std::string> log;
    Status answer = STATUS_OK;
    Status endScopeStatus = STATUS_OK;
    const void* lastPointer = nullptr;
    const void* lastElements = nullptr;
    double lastDouble = 0;
    abi::IInterface* lastObject = nullptr;

private:
    // Turns a key into text by its length, so it needs no terminator; a null key becomes empty
    // text.
    static std::string Key(const char* key, size_t keyLength) {
        return key == nullptr ? std::string() : std::string(key, keyLength);
    }
    // Adds the entry before answering, so a call that is told to fail still appears in the log.
    Status Log(const std::string& entry) {
        log.push_back(entry);
        return answer;
    }
};

// A typed view of two parameters over a value source, built the way the material
// model's views are: the object as a collection, one handle per parameter by position.
class TinyView : public ParameterCollectionHandle {
public:
    using InterfaceType = abi::IValueSource;

    TinyView() = default;
    // Adopts the caller's reference.
    explicit TinyView(abi::IValueSource* object) : ParameterCollectionHandle(object) { FillHandles(); }
    // Adds a reference of its own.
    explicit TinyView(const InterfaceRef<abi::IValueSource>& object)
        : ParameterCollectionHandle(object.Get(), Borrow) {
        // The base already holds its reference here. If filling throws, the language destroys the
        // base part and that reference is given back, although the view's own constructor never
        // finished.
        FillHandles();
    }

    ParameterHandle first;
    ParameterHandle second;

private:
    // Relies on position: parameter 0 becomes `first` and parameter 1 becomes `second`. Each
    // parameter's own index has to agree with the position asked for, otherwise the fetch throws.
    void FillHandles() {
        first = FetchParameterHandle<TinyView>(0);
        second = FetchParameterHandle<TinyView>(1);
    }
};

}  // namespace ov::common::testing
