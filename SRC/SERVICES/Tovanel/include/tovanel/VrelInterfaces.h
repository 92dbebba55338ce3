/*
 * Declares the calls by which a host gets from a repository to materials, from a material to its
 * parameters, and from a parameter to the objects behind a value that is not uniform. Simple
 * values cross as numbers and strings, the rest as ParameterVariant, whose object field leads on
 * to the next interface through QueryInterface. The records and list entries defined after the
 * interfaces own the references they carry: a copy adds one, a move hands it over and a destructor
 * gives it back. ComString applies the same idea to a shared string.
 */
#pragma once
// The COM interfaces of the service and the values they pass. Host and service are built
// against this one header with the same compiler and standard library, so both sides
// share every declaration and layout. Every slot is noexcept: nothing is thrown across.
#include <cstddef>
#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ov/common/api/Uuid.h"
#include "platform/Bstr.h"
#include "platform/Com.h"
#include "platform/Types.h"
#include "platform/Variant.h"
#include "tovanel/VrelIds.h"

namespace tovanel {

using platform::HRESULT;
using platform::IUnknown;
using platform::REFIID;

// The interfaces only name these types in signatures, for which a declaration is enough. The
// definitions have to follow the interfaces, because their inline members convert interface
// pointers to IUnknown and so need the complete classes.
struct ParameterVariant;
struct MaterialListEntry;
struct ParameterListEntry;
struct MaterialIdRecord;
class ComString;

// Option map of the repository: option key to value, walked in key order.
using OptionMap = std::map<int32_t, platform::VARIANT>;

class IVrelParameter;

// Callers reach each method by its place in the virtual table, so reordering, inserting or
// removing a method here shifts the ones after it and breaks a host built against the earlier
// order. The same holds for the other interfaces.
class IVrelMaterial : public IUnknown {
public:
    virtual bool IsValid() noexcept = 0;
    virtual std::string GetName() noexcept = 0;
    virtual HRESULT SetName(const char16_t* name) noexcept = 0;
    virtual ComString GetType() noexcept = 0;
    virtual MaterialIdRecord GetMaterialID() noexcept = 0;
    virtual HRESULT GetParameterByName(const char16_t* name, IVrelParameter** out) noexcept = 0;
    virtual HRESULT GetParameterByIndex(int32_t index, IVrelParameter** out) noexcept = 0;
    virtual HRESULT LoadParameterEntry(ParameterListEntry& entry) noexcept = 0;
    // The material report passes 0 as flags and then uses only the names of the entries, fetching
    // each value through GetParameterValueByName.
    virtual HRESULT GetParameters(std::vector<ParameterListEntry>& list, uint32_t flags) noexcept = 0;
    virtual ParameterVariant GetParameterValueByIndexEx(int32_t index, uint32_t flags) noexcept = 0;
    virtual ParameterVariant GetParameterValueByNameEx(const char16_t* name, uint32_t flags) noexcept = 0;
    // The returned record owns the reference in its object field. A caller that uses the object
    // must keep the record alive or take a reference of its own first, as a temporary record
    // releases the object at the end of the statement.
    virtual ParameterVariant GetParameterValueByIndex(int32_t index) noexcept = 0;
    virtual ParameterVariant GetParameterValueByName(const char16_t* name) noexcept = 0;
    virtual HRESULT Commit() noexcept = 0;

protected:
    // Protected, so that a holder of the interface cannot delete the object and has to call
    // Release. Being non-virtual, it also adds no entry to the virtual table.
    ~IVrelMaterial() = default;
};

class IVrelParameter : public IUnknown {
public:
    virtual bool IsValid() noexcept = 0;
    virtual ComString GetName() noexcept = 0;
    virtual int32_t GetType() noexcept = 0;
    virtual ComString GetDescription() noexcept = 0;
    virtual uint32_t GetIndex() noexcept = 0;
    virtual ParameterVariant GetValue() noexcept = 0;
    virtual HRESULT SetValue(const ParameterVariant& value) noexcept = 0;
    virtual bool HasValueSource() noexcept = 0;
    virtual bool HasUniformValue() noexcept = 0;
    virtual bool IsSetToDefaultValue() noexcept = 0;
    virtual ParameterVariant GetDefaultValue() noexcept = 0;
    virtual HRESULT ResetValueToDefault() noexcept = 0;
    virtual bool HasRange() noexcept = 0;
    virtual ParameterVariant GetRangeMinimum() noexcept = 0;
    virtual ParameterVariant GetRangeMaximum() noexcept = 0;
    virtual bool IsModified() noexcept = 0;
    virtual bool HasChanges() noexcept = 0;

protected:
    ~IVrelParameter() = default;
};

class IVrelRepository : public IUnknown {
public:
    virtual HRESULT ScanMaterials(const char16_t* folder, std::vector<MaterialListEntry>& list,
                                  uint32_t flags) noexcept = 0;
    virtual HRESULT DumpMaterials(const char16_t* path) noexcept = 0;
    virtual HRESULT ClearMaterials() noexcept = 0;
    virtual HRESULT LoadMaterialEntry(MaterialListEntry& entry) noexcept = 0;
    virtual HRESULT LoadMaterialEntries(std::vector<MaterialListEntry>& entries) noexcept = 0;
    virtual HRESULT CreateMaterialWithType(const char16_t* name, const char16_t* type,
                                           IVrelMaterial** out) noexcept = 0;
    virtual HRESULT CreateMaterial(const char16_t* name, IVrelMaterial** out) noexcept = 0;
    virtual HRESULT ReadMaterialFromFile(const char16_t* path, IVrelMaterial** out) noexcept = 0;
    virtual HRESULT ReadMaterialFromWideString(const char16_t* text, IVrelMaterial** out) noexcept = 0;
    virtual HRESULT ReadMaterialFromString(const char* text, IVrelMaterial** out) noexcept = 0;
    virtual HRESULT FindMaterial(const char16_t* pattern, IVrelMaterial** out) noexcept = 0;
    // The material comes in as a plain IUnknown, so an implementation has to ask it for the
    // interface it needs instead of relying on the static type.
    virtual HRESULT WriteMaterialToFile(IUnknown* material, const char16_t* path) noexcept = 0;
    virtual HRESULT WriteMaterialToString(IUnknown* material, std::string& text) noexcept = 0;
    virtual HRESULT GetOptions(OptionMap& options) noexcept = 0;
    virtual HRESULT SetOptions(OptionMap& options) noexcept = 0;
    virtual const char16_t* MapStyleName(const char16_t* name) noexcept = 0;

protected:
    ~IVrelRepository() = default;
};

class IVrelTexture2D : public IUnknown {
public:
    virtual int32_t IsValid() noexcept = 0;
    // The material report leaves out the column of a texture whose file name is empty.
    virtual std::string GetFilename() noexcept = 0;
    virtual HRESULT SetFilename(const char16_t* name) noexcept = 0;
    // The report asks the record's object for IVrelTextureSpace2D; when there is no such object,
    // the space fields of its column keep their defaults.
    virtual ParameterVariant GetTextureSpace() noexcept = 0;
    virtual HRESULT SetTextureSpace(const ParameterVariant& value) noexcept = 0;
    virtual int32_t GetFlipU() noexcept = 0;
    virtual HRESULT SetFlipU(int32_t flag) noexcept = 0;
    virtual int32_t GetFlipV() noexcept = 0;
    virtual HRESULT SetFlipV(int32_t flag) noexcept = 0;
    virtual int32_t GetWrapU() noexcept = 0;
    virtual HRESULT SetWrapU(int32_t flag) noexcept = 0;
    virtual int32_t GetWrapV() noexcept = 0;
    virtual HRESULT SetWrapV(int32_t flag) noexcept = 0;
    virtual ParameterVariant GetColorScale() noexcept = 0;
    virtual HRESULT SetColorScale(const ParameterVariant& value) noexcept = 0;
    virtual ParameterVariant GetColorOffset() noexcept = 0;
    virtual HRESULT SetColorOffset(const ParameterVariant& value) noexcept = 0;
    virtual ParameterVariant GetColorFilter() noexcept = 0;
    virtual HRESULT SetColorFilter(const ParameterVariant& value) noexcept = 0;
    virtual int32_t GetConversionMode() noexcept = 0;
    virtual HRESULT SetConversionMode(int32_t mode) noexcept = 0;
    virtual float GetAmplitude() noexcept = 0;
    virtual HRESULT SetAmplitude(float value) noexcept = 0;
    virtual float GetGamma() noexcept = 0;
    virtual HRESULT SetGamma(float value) noexcept = 0;

protected:
    ~IVrelTexture2D() = default;
};

class IVrelTextureSpace2D : public IUnknown {
public:
    // The report prints -1 as INVALID, 0 as NONE, 1 as LOCAL, 2 as GLOBAL and other numbers as
    // UNKNOWN, so a new kind needs a case in FormatTextureInfo too.
    virtual int32_t GetKind() noexcept = 0;
    virtual HRESULT SetKind(int32_t kind) noexcept = 0;
    virtual ParameterVariant GetScale() noexcept = 0;
    virtual HRESULT SetScale(const ParameterVariant& value) noexcept = 0;
    virtual ParameterVariant GetTranslation() noexcept = 0;
    virtual HRESULT SetTranslation(const ParameterVariant& value) noexcept = 0;
    virtual float GetRotation() noexcept = 0;
    virtual HRESULT SetRotation(float value) noexcept = 0;
    virtual ParameterVariant GetOrigin() noexcept = 0;
    virtual HRESULT SetOrigin(const ParameterVariant& value) noexcept = 0;
    virtual ParameterVariant GetTextureCoordinatesSource() noexcept = 0;
    virtual HRESULT SetTextureCoordinatesSource(const ParameterVariant& value) noexcept = 0;
    virtual int32_t GetOverrideGlobalTransform() noexcept = 0;
    virtual HRESULT SetOverrideGlobalTransform(int32_t flag) noexcept = 0;

protected:
    ~IVrelTextureSpace2D() = default;
};

class IVrelTextureCoordinatesSource : public IUnknown {
public:
    // These codes are separate from those of IVrelTextureSpace2D: the report prints 0 as NONE, 1
    // as UV, 2 as BOX, 3 as PLANAR, 4 as SPHERICAL and 5 as CYLINDRICAL.
    virtual int32_t GetKind() noexcept = 0;
    virtual HRESULT SetKind(int32_t kind) noexcept = 0;
    virtual int32_t GetChannel() noexcept = 0;
    virtual HRESULT SetChannel(int32_t channel) noexcept = 0;
    virtual ParameterVariant GetScale() noexcept = 0;
    virtual HRESULT SetScale(const ParameterVariant& value) noexcept = 0;
    virtual ParameterVariant GetUp() noexcept = 0;
    virtual HRESULT SetUp(const ParameterVariant& value) noexcept = 0;
    virtual ParameterVariant GetOrigin() noexcept = 0;
    virtual HRESULT SetOrigin(const ParameterVariant& value) noexcept = 0;
    virtual ParameterVariant GetNormal() noexcept = 0;
    virtual HRESULT SetNormal(const ParameterVariant& value) noexcept = 0;
    virtual ParameterVariant GetCoordinateSpace() noexcept = 0;
    virtual HRESULT SetCoordinateSpace(const ParameterVariant& value) noexcept = 0;

protected:
    ~IVrelTextureCoordinatesSource() = default;
};

class IVrelEmissionDistribution : public IUnknown {
public:
    virtual int32_t GetKind() noexcept = 0;
    virtual HRESULT SetKind(int32_t kind) noexcept = 0;
    virtual float GetIntensity() noexcept = 0;
    virtual HRESULT SetIntensity(float value) noexcept = 0;
    virtual int32_t GetIntensityUnits() noexcept = 0;
    virtual HRESULT SetIntensityUnits(int32_t units) noexcept = 0;
    virtual int32_t GetColorAdapt() noexcept = 0;
    virtual HRESULT SetColorAdapt(int32_t flag) noexcept = 0;
    virtual std::string GetLightProfile() noexcept = 0;
    virtual HRESULT SetLightProfile(const char16_t* profile) noexcept = 0;
    virtual ParameterVariant GetProfileRotation() noexcept = 0;
    virtual HRESULT SetProfileRotation(const ParameterVariant& value) noexcept = 0;
    virtual int32_t GetNormalizeProfile() noexcept = 0;
    virtual HRESULT SetNormalizeProfile(int32_t flag) noexcept = 0;

protected:
    ~IVrelEmissionDistribution() = default;
};

// Adds a reference to an object that may be null, and gives one back.
inline void AddRefIfAny(IUnknown* object) noexcept {
    if (object != nullptr) object->AddRef();
}
// Release may destroy the object and run its destructor, so the assignments below put the new
// pointer in place before they pass the old one here.
inline void ReleaseIfAny(IUnknown* object) noexcept {
    if (object != nullptr) object->Release();
}

// The record every parameter value crosses the boundary in: the data type code
// (TYPE_INTERFACE when `object` is a wrapper of this server, 0 in an empty record), the
// parameter's name, a text ("[UNDEFINED]" after a failed conversion), the wrapper of the
// parameter's value source with one reference, and the components of a uniform value.
struct ParameterVariant {
    // Holds a number of ov::common::DataType, cast to a plain integer.
    int32_t type = 0;
    std::string name;
    // The report prints this text only when `values` is empty.
    std::string text;
    // Owning, though a bare pointer. Code that stores into it directly hands over a reference it
    // already has, without AddRef, and must not overwrite a pointer that is still set, or that
    // reference is lost.
    IUnknown* object = nullptr;
    // The count tells the shape: a scalar gives one float and a three-component colour three. The
    // report writes one value bare and several in brackets.
    std::vector<float> values;

    ParameterVariant() = default;
    // The reference is added in the body, after the strings and the vector have been copied. If
    // one of those copies throws, the body does not run and the count is unchanged.
    ParameterVariant(const ParameterVariant& other)
        : type(other.type), name(other.name), text(other.text), object(other.object), values(other.values) {
        AddRefIfAny(object);
    }
    // Taking the pointer and leaving null behind means that the destructor of `other` releases
    // nothing, so the count need not change.
    ParameterVariant(ParameterVariant&& other) noexcept
        : type(other.type),
          name(std::move(other.name)),
          text(std::move(other.text)),
          object(std::exchange(other.object, nullptr)),
          values(std::move(other.values)) {}
    ParameterVariant& operator=(const ParameterVariant& other) {
        // The copy is made in a temporary, which then goes to the move assignment below. If
        // copying throws, this record still has its old contents.
        if (this != &other) *this = ParameterVariant(other);
        return *this;
    }
    ParameterVariant& operator=(ParameterVariant&& other) noexcept {
        // Moving a string or a vector onto itself leaves its contents unspecified, so a self-move
        // has to stop here.
        if (this == &other) return *this;
        type = other.type;
        name = std::move(other.name);
        text = std::move(other.text);
        // Works from the inside out: `other` gives up its pointer, this record stores it, and the
        // pointer held before is released last. With A here and B in `other`, this record ends
        // with B, `other` with null, and A loses one reference.
        ReleaseIfAny(std::exchange(object, std::exchange(other.object, nullptr)));
        values = std::move(other.values);
        return *this;
    }
    ~ParameterVariant() { ReleaseIfAny(object); }
};

// One material file of a scan: its name (the file name without ".vrel", or its mapped
// text), its full path, and its material once loaded (one reference).
struct MaterialListEntry {
    std::u16string name;
    std::u16string path;
    // Null until the material has been loaded. The report writes an empty line for such an entry.
    IVrelMaterial* material = nullptr;

    MaterialListEntry() = default;
    MaterialListEntry(std::u16string entryName, std::u16string entryPath)
        : name(std::move(entryName)), path(std::move(entryPath)) {}
    MaterialListEntry(const MaterialListEntry& other) : name(other.name), path(other.path), material(other.material) {
        AddRefIfAny(material);
    }
    MaterialListEntry(MaterialListEntry&& other) noexcept
        : name(std::move(other.name)), path(std::move(other.path)), material(std::exchange(other.material, nullptr)) {}
    MaterialListEntry& operator=(const MaterialListEntry& other) {
        if (this == &other) return *this;
        // The texts come first because copying them may throw; the pointer and the reference
        // counts are touched only after both have succeeded.
        name = other.name;
        path = other.path;
        // The new reference is added before the old one is dropped, so the object cannot vanish in
        // between. If both entries hold the same material with two references, the count goes 2,
        // 3, 2.
        AddRefIfAny(other.material);
        ReleaseIfAny(std::exchange(material, other.material));
        return *this;
    }
    MaterialListEntry& operator=(MaterialListEntry&& other) noexcept {
        if (this == &other) return *this;
        name = std::move(other.name);
        path = std::move(other.path);
        // No AddRef is needed here, because the reference of `other` changes owner; only the
        // material held before is released.
        ReleaseIfAny(std::exchange(material, std::exchange(other.material, nullptr)));
        return *this;
    }
    ~MaterialListEntry() { ReleaseIfAny(material); }
};

// One parameter of a material's list: its name and, when asked for, its parameter object
// (one reference).
struct ParameterListEntry {
    std::u16string name;
    // Null when the list was filled with names only, so test it before use.
    IVrelParameter* parameter = nullptr;

    ParameterListEntry() = default;
    explicit ParameterListEntry(std::u16string entryName) : name(std::move(entryName)) {}
    ParameterListEntry(const ParameterListEntry& other) : name(other.name), parameter(other.parameter) {
        AddRefIfAny(parameter);
    }
    ParameterListEntry(ParameterListEntry&& other) noexcept
        : name(std::move(other.name)), parameter(std::exchange(other.parameter, nullptr)) {}
    ParameterListEntry& operator=(const ParameterListEntry& other) {
        if (this == &other) return *this;
        name = other.name;
        // Same order as in MaterialListEntry: add first, release last, with the text copied before
        // either.
        AddRefIfAny(other.parameter);
        ReleaseIfAny(std::exchange(parameter, other.parameter));
        return *this;
    }
    ParameterListEntry& operator=(ParameterListEntry&& other) noexcept {
        if (this == &other) return *this;
        name = std::move(other.name);
        ReleaseIfAny(std::exchange(parameter, std::exchange(other.parameter, nullptr)));
        return *this;
    }
    ~ParameterListEntry() { ReleaseIfAny(parameter); }
};

// A material ID: the uuid in the library's byte order (text order) and its 32-bit value.
struct MaterialIdRecord {
    // The report reads the first four groups of these bytes as little-endian numbers, so its text
    // differs from the library's: leading bytes 01 02 03 04 are printed as 04030201.
    ov::common::Uuid uuid;
    uint32_t value = 0;
};

// A counted holder of one BSTR: copies share the string, the last holder frees it.
class ComString {
public:
    ComString() noexcept = default;
    // A copy of the text; an empty holder when memory runs out.
    explicit ComString(std::u16string_view text) {
        // The length is passed explicitly, so the text needs no terminating zero and may hold
        // zeros inside.
        platform::BSTR string =
            platform::SysAllocStringLen(text.data(), static_cast<platform::UINT>(text.size()));
        if (string == nullptr) return;
        // The non-throwing new reports failure as null, which lets the next line free the string
        // that no holder would own. The count starts at 1 for this holder.
        m_shared = new (std::nothrow) Shared{string, 1};
        if (m_shared == nullptr) platform::SysFreeString(string);
    }
    ComString(const ComString& other) noexcept : m_shared(other.m_shared) {
        // The count is a plain integer without locking, so holders that share a string must not be
        // copied or destroyed on several threads at once.
        if (m_shared != nullptr) ++m_shared->count;
    }
    ComString(ComString&& other) noexcept : m_shared(std::exchange(other.m_shared, nullptr)) {}
    // The argument is already a copy or a moved holder, so swapping is enough: the string held
    // before leaves with the parameter. Assigning a holder to itself takes the count from 1 to 2
    // and back.
    ComString& operator=(ComString other) noexcept {
        std::swap(m_shared, other.m_shared);
        return *this;
    }
    ~ComString() {
        // With three holders the count goes 3, 2, 1, 0, and only the last step goes on to free
        // anything. An emptied or moved-from holder stops at the null test.
        if (m_shared == nullptr || --m_shared->count != 0) return;
        // The string has to go first, as its pointer is stored in the record deleted next.
        platform::SysFreeString(m_shared->text);
        delete m_shared;
    }

    // The string, null for an empty holder.
    platform::BSTR Get() const noexcept { return m_shared != nullptr ? m_shared->text : nullptr; }
    // The length comes from the BSTR itself, so zeros inside the text are kept. The view does not
    // own the text and is valid only while some holder of the string lives.
    std::u16string_view View() const noexcept {
        return m_shared != nullptr ? std::u16string_view(m_shared->text, platform::SysStringLen(m_shared->text))
                                   : std::u16string_view();
    }

private:
    // One such record exists per string and all its holders point to it, which is how they see the
    // same count.
    struct Shared {
        platform::BSTR text;
        int32_t count;
    };
    Shared* m_shared = nullptr;
};

}  // namespace tovanel
