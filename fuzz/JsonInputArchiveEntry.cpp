/*
 * Drives a JSON input archive through its getters with arbitrary text and ignores most answers,
 * since the aim is to run the code, not to judge results. ReadJsonDocumentIntoVariants opens the
 * input from memory and then from a file, and passes an archive to ReadArchive. Walk and Visit
 * recurse through the scopes, with a Slot naming the current member or element, and ReadSlot tries
 * the getters on it. The archive itself holds the current scope, so each successful Enter must be
 * matched by an End before the next sibling is read. Variants that were read go through WriteBack.
 */
#include "JsonInputArchiveEntry.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "ov/common/api/CommonObjects.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/abi/IArchive.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/common/api/abi/IVariant.h"

namespace ov::fuzz {
namespace {

using common::DataType;
using common::Status;
using common::STATUS_OK;
using common::abi::IInterface;
using common::abi::ISerializable;
using common::abi::IVariant;
using common::abi::v1_3s::IInputArchive;
using common::abi::v1_3s::IInputArchiveFactory;
using common::abi::v1_3s::IOutputArchive;
using common::abi::v1_3s::IOutputArchiveFactory;

// The keys that documents of this system use, plus a few short ones for the fuzzer to find.
constexpr std::string_view kKeys[] = {
    "Version",   "Format", "Version String", "Materials", "Name",     "MID",           "Versions",
    "Parameters", "Type",  "Data",           "$Class",    "$UUID",    "$Addr",         "Albedo",
    "Roughness", "Metallic", "Emission",     "Texture Space", "a",    "p",             "x",
    "inner",
};
// Elements looked at per array; every node is visited at most once, so the work stays
// linear in the document's size.
constexpr uint64_t kElementsPerArray = 128;
// Elements read by the second phase of an array read.
constexpr uint64_t kMaxArrayRead = 4096;
// The loop in ReadSlot includes this value, so the getters also meet a type code that is not
// valid.
constexpr uint32_t kLastTypeTried = common::DATA_TYPE_COUNT;  // one beyond the last code

template <class T>
using Ref = common::InterfaceRef<T>;

// Creates the object through its base interface and then asks it for T. The result can be empty,
// so callers test it before use.
template <class T>
Ref<T> Make() {
    Ref<IInterface> object(common::CreateCommonObject(T::InterfaceId));
    return Ref<T>::TryQueryFrom(object.Get());
}

// One member (by key) or one element (by index) of the current scope.
struct Slot {
    // Since empty means by index, a member whose name is the empty string cannot be reached by key
    // through a Slot.
    std::string_view key;  // empty: by index
    uint64_t index = 0;

    // This and the methods below choose between the keyed getter and its At form in the same way,
    // so ReadSlot needs no separate code for objects and arrays.
    Status Scalar(IInputArchive* a, DataType t, void* out) const {
        return key.empty() ? a->GetScalarAt(index, t, out) : a->GetScalar(key.data(), key.size(), t, out);
    }
    Status Aggregate(IInputArchive* a, DataType t, void* out) const {
        return key.empty() ? a->GetAggregateAt(index, t, out) : a->GetAggregate(key.data(), key.size(), t, out);
    }
    Status Array(IInputArchive* a, DataType t, void* destination, uint64_t* size) const {
        return key.empty() ? a->GetArrayAt(index, t, destination, size)
                           : a->GetArray(key.data(), key.size(), t, destination, size);
    }
    Status Pointer(IInputArchive* a, uint64_t* out) const {
        return key.empty() ? a->GetPointerAt(index, out) : a->GetPointer(key.data(), key.size(), out);
    }
    Status StringView(IInputArchive* a, const char** data, size_t* length) const {
        return key.empty() ? a->GetStringViewAt(index, data, length)
                           : a->GetStringView(key.data(), key.size(), data, length);
    }
    Status Variant(IInputArchive* a, IInterface* object) const {
        return key.empty() ? a->GetVariantAt(index, object) : a->GetVariant(key.data(), key.size(), object);
    }
    Status Enter(IInputArchive* a) const { return key.empty() ? a->BeginAt(index) : a->Begin(key.data(), key.size()); }
    // Folds the status into a bool: an error counts as not null, just as a plain no does.
    bool IsNull(IInputArchive* a) const {
        return (key.empty() ? a->IsNullAt(index) : a->IsNull(key.data(), key.size())) == STATUS_OK;
    }
};

// Writes the Variant into a new output archive and prints it.
void WriteBack(IVariant* variant) {
    auto factory = Make<IOutputArchiveFactory>();
    if (!factory) return;
    Ref<IOutputArchive> archive;
    // The numbers 12 and 11 are the lengths of the strings before them, as 5 is for "Value" below;
    // change text and length together.
    if (factory->CreateArchive(1000, "1.3.2.160121", 12, "VrelArchive", 11, archive.Put()) != STATUS_OK) return;
    archive->AddVariant("Value", 5, variant);
    // The archive is finalized after its last value is added and before it is printed.
    archive->Finalize();
    auto text = Make<IVariant>();
    IVariant* raw = text.Get();
    if (raw != nullptr) archive->WriteToString(nullptr, 0, &raw);
}

void ReadSlot(IInputArchive* archive, const Slot& slot) {
    // Room for 16 doubles, 128 bytes aligned to 8, because one buffer takes the scalar and
    // aggregate results of whichever type code is tried.
    alignas(8) unsigned char buffer[16 * sizeof(double)];
    for (uint32_t code = 0; code <= kLastTypeTried; ++code) {
        const auto type = static_cast<DataType>(code);
        slot.Scalar(archive, type, buffer);
        slot.Aggregate(archive, type, buffer);
        uint64_t count = 0;
        // A null destination asks only for the element count. The reads that follow pass a real
        // buffer along with its capacity in elements.
        if (slot.Array(archive, type, nullptr, &count) == STATUS_OK) {
            // The count comes from the document, so it is capped before it sizes an allocation. A
            // count of 10000 gives 4096 slots of 8 bytes each, whatever the element type.
            std::vector<uint64_t> elements(static_cast<size_t>(std::min(count, kMaxArrayRead)));
            uint64_t size = elements.size();
            slot.Array(archive, type, elements.data(), &size);
            // Reads again with half the capacity, so an array that fitted before now meets a
            // destination too small for it: 10 elements are offered room for 5. With one element
            // or none the capacity is 0.
            size = elements.size() / 2;
            slot.Array(archive, type, elements.data(), &size);
        }
    }
    uint64_t address = 0;
    slot.Pointer(archive, &address);
    const char* text = nullptr;
    size_t length = 0;
    slot.StringView(archive, &text, &length);
    slot.IsNull(archive);

    auto variant = Make<IVariant>();
    if (variant && slot.Variant(archive, variant.Get()) == STATUS_OK) WriteBack(variant.Get());
}

// Declared ahead because Visit and Walk call each other.
void Walk(IInputArchive* archive);

void Visit(IInputArchive* archive, const Slot& slot) {
    ReadSlot(archive, slot);
    // End runs only after a successful Enter. An extra End would leave the parent's scope, and a
    // missing one would make the caller's next key or index apply to the child.
    if (slot.Enter(archive) == STATUS_OK) {
        Walk(archive);
        bool isRoot = false;
        archive->End(&isRoot);
    }
}

// Recursion is bounded by the archive's own scope-depth limit.
void Walk(IInputArchive* archive) {
    // Both flags start false, so if the archive sets neither, nothing is visited.
    bool isObject = false;
    bool isArray = false;
    archive->IsCurrentObject(&isObject);
    archive->IsCurrentArray(&isArray);
    uint64_t size = 0;
    archive->GetSize(&size);
    if (isObject) {
        for (std::string_view key : kKeys) {
            bool present = false;
            archive->HasKey(key.data(), key.size(), &present);
            bool hasValue = false;
            // Asked for absent keys as well, so the lookup also runs on a miss; only present keys
            // are visited.
            archive->HasValue(key.data(), key.size(), &hasValue);
            if (present) Visit(archive, Slot{key, 0});
        }
    } else if (isArray) {
        // An array of 300 elements has indexes 0 to 127 visited; an empty one skips the loop.
        for (uint64_t i = 0; i < std::min(size, kElementsPerArray); ++i) {
            bool hasValue = false;
            archive->HasValueAt(i, &hasValue);
            Visit(archive, Slot{{}, i});
        }
        bool ignored = false;
        // The index equal to the size is the first one past the end, so this asks about an element
        // that does not exist.
        archive->HasValueAt(size, &ignored);
    }
}

// One scratch file per process for the file form of the factory, removed at exit.
class ScratchFile {
public:
    // The process id keeps fuzzers running side by side from overwriting each other's file.
    ScratchFile()
        : m_path((std::filesystem::temp_directory_path() / ("ov-fuzz-json-" + std::to_string(getpid()))).string()) {}
    ~ScratchFile() { std::remove(m_path.c_str()); }
    // Opening with "wb" empties the file, so nothing of a longer earlier input remains. The path
    // is returned even when the file cannot be opened.
    const std::string& Write(const uint8_t* data, size_t size) const {
        if (std::FILE* file = std::fopen(m_path.c_str(), "wb")) {
            if (size != 0) std::fwrite(data, 1, size, file);
            std::fclose(file);
        }
        return m_path;
    }

private:
    std::string m_path;
};

void ReadArchive(IInputArchive* archive) {
    bool hasData = false;
    archive->HasData(&hasData);
    int32_t version = 0;
    archive->GetVersion(&version);
    Walk(archive);
    // The root read as a Variant record itself, as a Variant reads the object it stands in.
    auto variant = Make<IVariant>();
    ISerializable* serializable = nullptr;
    if (!variant ||
        variant->QueryInterface(ISerializable::InterfaceId, reinterpret_cast<void**>(&serializable)) != STATUS_OK)
        return;
    const Status status = serializable->Deserialize(archive);
    // The raw pointer from QueryInterface has no owner to release it, so this is done by hand
    // before the status is looked at.
    serializable->Release();
    if (status == STATUS_OK) WriteBack(variant.Get());
}

// A null archive and a failed query both count as no data, so the two forms can be compared even
// when one was not created.
bool HasData(IInputArchive* archive) {
    bool hasData = false;
    return archive != nullptr && archive->HasData(&hasData) == STATUS_OK && hasData;
}

}  // namespace

void ReadJsonDocumentIntoVariants(const uint8_t* data, size_t size) {
    auto factory = Make<IInputArchiveFactory>();
    if (!factory) return;
    Ref<IInputArchive> fromString;
    // Empty input skips the string form and leaves fromString null; the file form still gets an
    // empty file.
    if (size != 0) factory->CreateFromString(reinterpret_cast<const char*>(data), size, 0, fromString.Put());
    if (fromString) ReadArchive(fromString.Get());

    // The file form also accepts text after the document; walk it when that made a difference.
    static const ScratchFile scratch;
    const std::string& path = scratch.Write(data, size);
    Ref<IInputArchive> fromFile;
    factory->CreateFromFile(path.data(), path.size(), 0, fromFile.Put());
    // If both forms hold data or neither does, the file form is not walked, which saves a second
    // pass over the same document.
    if (fromFile && HasData(fromFile.Get()) != HasData(fromString.Get())) ReadArchive(fromFile.Get());
}

}  // namespace ov::fuzz
