/*
 * Turns material files and archive text into COM material objects for the host and writes them
 * back. A scan fills the repository's list with names and paths; materials are loaded during the
 * scan on request, or later by the load and find calls, and a find also remembers its result under
 * the material's own name. Library calls and text conversions may throw, so the COM methods run
 * them inside a guard that reports the failure and answers an error code. One shared instance, set
 * up with root folder and style map on first creation, serves each CreateInstance call.
 */
#include "VrelRepository.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <utility>

#include "DumpReport.h"
#include "VrelMaterial.h"
#include "platform/DebugOutput.h"
#include "platform/Folder.h"
#include "platform/Unicode.h"

namespace tovanel {

VrelRepository* RepositorySingleton = nullptr;

namespace {

using ArchiveCompatibility = ov::vrel::MaterialFactoryHandle::ArchiveCompatibility;

// Must stay lower-case ASCII: the extension tests fold only the letters of the file name, and the
// byte version casts these units to char.
constexpr std::u16string_view kMaterialExtension = u".vrel";
constexpr std::u16string_view kMaterialsFolder = u"Materials";

// A failure's text, then a line end, to the debugger output.
void ReportFailure(const char* text) noexcept {
    platform::OutputDebugString(text);
    platform::OutputDebugString("\n");
}

// Reports the exception being handled; called only inside a catch block.
void ReportCaught() noexcept {
    try {
        // Rethrowing gives the handlers below the exception's type back. With no exception in
        // flight, this statement would end the process.
        throw;
    } catch (const std::exception& failure) {
        ReportFailure(failure.what());
    } catch (...) {
        ReportFailure("Unknown failure.");
    }
}

// Runs `body` and answers its result; a failure it throws is reported and answers E_FAIL.
template <class Body>
HRESULT Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        ReportCaught();
    }
    return platform::E_FAIL;
}

// Throws on malformed UTF-16, so callers run it inside Guarded, which turns the failure into
// E_FAIL.
std::string Narrow(std::u16string_view text) {
    std::optional<std::string> narrow = platform::Utf16ToUtf8(text);
    if (!narrow) throw std::invalid_argument("Text is not valid UTF-16.");
    return std::move(*narrow);
}

// Keeps a null pointer distinct from an empty string: null gives no value, u"" gives a value of
// length zero.
std::optional<std::string> NarrowIfAny(const char16_t* text) {
    if (text == nullptr) return std::nullopt;
    return Narrow(text);
}

// Folds A to Z only. "Oak.VREL" has 8 units, its last 5 fold to ".vrel" and match; a bare ".vrel"
// is refused by the length test, which also keeps the subtraction below from wrapping.
bool HasMaterialExtension(std::u16string_view name) noexcept {
    if (name.size() <= kMaterialExtension.size()) return false;
    const std::u16string_view tail = name.substr(name.size() - kMaterialExtension.size());
    for (size_t i = 0; i < tail.size(); ++i) {
        const char16_t c = tail[i] >= u'A' && tail[i] <= u'Z' ? char16_t(tail[i] - u'A' + u'a') : tail[i];
        if (c != kMaterialExtension[i]) return false;
    }
    return true;
}

// The archive text of a string Variant, read through its own view of the text.
class ArchiveText : public ov::common::detail::InterfaceHandle<ov::common::abi::IVariant> {
public:
    using Self = ArchiveText;
    explicit ArchiveText(const ov::common::VariantHandle& variant)
        : InterfaceHandle(variant.Get(), ov::common::Borrow) {}

    // The view points at text it does not own, so the variant must outlive its use. A null text
    // becomes an empty view whatever length came with it.
    std::string_view View() const {
        const char* value = nullptr;
        size_t length = 0;
        OV_CHECK_STATUS(Interface<Self>()->ViewString(&value, &length));
        return value != nullptr ? std::string_view(value, length) : std::string_view();
    }
};

// The repository's own material behind an object the host passes, or null.
VrelMaterial* MaterialOf(IUnknown* object) noexcept {
    void* face = nullptr;
    if (object == nullptr || platform::FAILED(object->QueryInterface(IID_IVrelMaterial, &face)) ||
        face == nullptr) {
        return nullptr;
    }
    // The void pointer holds an IVrelMaterial face, so it must be cast to exactly that type before
    // dynamic_cast can look for the concrete class. An object that implements the interface in
    // another class yields null.
    auto* material = static_cast<IVrelMaterial*>(face);
    auto* own = dynamic_cast<VrelMaterial*>(material);
    // Gives back the reference QueryInterface added. The pointer returned is therefore borrowed
    // and valid only while the caller's object stays alive.
    material->Release();
    return own;
}

// The same test on a name's raw bytes, for names that are not UTF-8.
bool HasMaterialExtension(std::string_view name) noexcept {
    if (name.size() <= kMaterialExtension.size()) return false;
    const std::string_view tail = name.substr(name.size() - kMaterialExtension.size());
    for (size_t i = 0; i < tail.size(); ++i) {
        const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? char(tail[i] - 'A' + 'a') : tail[i];
        // Bytes are compared one by one without decoding, which works because the extension is
        // pure ASCII.
        if (c != static_cast<char>(kMaterialExtension[i])) return false;
    }
    return true;
}

// Tells the debugger output that `path` (a file, or a folder with all it holds) is not in
// the scan, and why.
void ReportLeftOut(std::u16string_view folder, std::string_view name, const char* reason) noexcept {
    try {
        std::string line = "Left out of the scan: ";
        line += platform::Utf16ToUtf8(folder).value_or("?");
        // An empty name means that the folder itself was left out, so no separator or name is
        // added. Undecodable bytes are escaped first to keep the line printable.
        if (!name.empty()) line.append(1, static_cast<char>(kPathSeparator)).append(platform::EscapedName(name));
        line.append(": ").append(reason).append("\n");
        platform::OutputDebugString(line);
    } catch (...) {
    }
}

// The entries whose names are not UTF-8 cannot be listed (an entry's name is UTF-16): the
// material files and folders among them are named in the debugger output instead.
void ReportUndecodable(std::u16string_view folder, const std::vector<platform::UndecodableFolderEntry>& entries) {
    for (const platform::UndecodableFolderEntry& entry : entries) {
        // Applies the same dot and extension rules as the scan, so that only entries the scan
        // would have considered are reported.
        if (entry.name.empty() || entry.name.front() == '.') continue;
        if (entry.type == platform::FolderEntryType::Directory) {
            ReportLeftOut(folder, entry.name, "the folder's name is not valid UTF-8.");
        } else if (entry.type == platform::FolderEntryType::File && HasMaterialExtension(entry.name)) {
            ReportLeftOut(folder, entry.name, "the file's name is not valid UTF-8.");
        }
    }
}

// Writes the material files below `folder` into `list` from position `used` on, reusing the
// storage of entries already there (a rescan then allocates little). False when the folder
// cannot be listed (errno tells why).
bool ScanInto(std::u16string_view folder, std::vector<MaterialListEntry>& list, size_t& used) {
    std::vector<platform::FolderEntry> entries;
    std::vector<platform::UndecodableFolderEntry> undecodable;
    if (!platform::EnumerateFolder(folder, entries, &undecodable)) return false;
    if (!undecodable.empty()) ReportUndecodable(folder, undecodable);
    std::u16string subfolder;
    for (const platform::FolderEntry& entry : entries) {
        if (entry.name.empty() || entry.name.front() == u'.') continue;
        if (entry.type == platform::FolderEntryType::Directory) {
            subfolder.assign(folder).append(1, kPathSeparator).append(entry.name);
            // The folder the scan was given is the caller's to judge; one met on the way
            // takes its files with it, so it is named.
            if (!ScanInto(subfolder, list, used)) {
                const std::string reason = std::string("the folder cannot be read: ") + std::strerror(errno) + ".";
                ReportLeftOut(subfolder, {}, reason.c_str());
            }
        } else if (entry.type == platform::FolderEntryType::File && HasMaterialExtension(entry.name)) {
            // With 3 old entries and `used` at 1, the second entry is overwritten; once `used`
            // reaches 3, new entries are appended. The reference stays good because nothing else
            // grows the list before this entry is complete.
            MaterialListEntry& added = used < list.size() ? list[used] : list.emplace_back();
            // A reused entry may still hold a material loaded for another file; it is released
            // before the path changes.
            ReleaseIfAny(std::exchange(added.material, nullptr));
            added.path.assign(folder).append(1, kPathSeparator).append(entry.name);
            // Cuts the extension by length: "Oak.vrel" has 8 units, so the first 3, "Oak", are
            // kept.
            added.name.assign(entry.name, 0, entry.name.size() - kMaterialExtension.size());
            // Counted only once path and name are both set, so an exception midway leaves the
            // entry outside the counted range.
            ++used;
        }
    }
    return true;
}

}  // namespace

void ScanMaterialFolder(std::u16string_view folder, std::vector<MaterialListEntry>& list) {
    // Starting at the current size means existing entries are never reused, only added to.
    size_t used = list.size();
    ScanInto(folder, list, used);
}

// Runs after the members are built. If obtaining the factory throws, the count is not raised,
// which is right because the destructor will not run either.
VrelRepository::VrelRepository() { ++LiveObjectCount; }

VrelRepository::~VrelRepository() { --LiveObjectCount; }

VrelRepository* VrelRepository::New() noexcept {
    try {
        auto* repository = new VrelRepository();
        repository->AddRef();
        return repository;
    } catch (...) {
        return nullptr;
    }
}

// Both faces derive from IUnknown, so a request for IUnknown is answered through IVrelRepository
// each time; COM identifies an object by that one pointer. An unknown interface leaves the out
// pointer null and the count unchanged.
HRESULT VrelRepository::QueryInterface(REFIID iid, void** out) noexcept {
    if (out == nullptr) return platform::E_NOINTERFACE;
    *out = nullptr;
    IUnknown* face = nullptr;
    if (iid == platform::IID_IUnknown || iid == IID_IVrelRepository) {
        face = static_cast<IVrelRepository*>(this);
    } else if (iid == platform::IID_IClassFactory) {
        face = static_cast<platform::IClassFactory*>(this);
    }
    if (face == nullptr) return platform::E_NOINTERFACE;
    face->AddRef();
    *out = face;
    return platform::S_OK;
}

ULONG VrelRepository::AddRef() noexcept { return static_cast<ULONG>(++m_refCount); }

ULONG VrelRepository::Release() noexcept {
    // During process exit the count is left alone and nothing is destroyed.
    if (ProcessExiting) return 0;
    if (--m_refCount > 0) return static_cast<ULONG>(m_refCount);
    delete this;
    // A constant, since the object and its count no longer exist after the delete.
    return 0;
}

HRESULT VrelRepository::CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept {
    if (outer != nullptr) return platform::CLASS_E_NOAGGREGATION;
    if (RepositorySingleton == nullptr) {
        VrelRepository* repository = New();
        if (repository == nullptr) return platform::E_NOINTERFACE;
        // The reference New added stays with this pointer, so balanced calls by clients never
        // bring the count to zero.
        RepositorySingleton = repository;
        repository->SetRootFolder(nullptr);
        // The result is ignored because this method answers E_NOTIMPL even after a successful
        // load.
        repository->LoadStyleNameMap(nullptr);
    }
    VrelRepository* repository = RepositorySingleton;
    // Holds the repository across the query. On success the caller is left with the reference
    // QueryInterface added; on failure the count returns to what it was.
    repository->AddRef();
    const HRESULT result = repository->QueryInterface(iid, out);
    repository->Release();
    return result;
}

HRESULT VrelRepository::LockServer(platform::BOOL lock) noexcept {
    // Locks are counted, so each lock call needs its own unlock.
    if (lock != 0) {
        ++ServerLockCount;
    } else {
        --ServerLockCount;
    }
    return platform::S_OK;
}

// Answers S_OK even when the folder cannot be listed; the list is then simply empty. The steps run
// in a fixed order: collect files, trim leftovers, map names, load materials, copy to the caller.
HRESULT VrelRepository::ScanMaterials(const char16_t* folder, std::vector<MaterialListEntry>& list,
                                      uint32_t flags) noexcept {
    // ClearMaterials, keeping the entries' storage for the scan to reuse.
    m_nameCache.clear();
    for (MaterialListEntry& entry : m_materials) ReleaseIfAny(std::exchange(entry.material, nullptr));
    size_t used = 0;
    try {
        if (folder != nullptr) {
            ScanInto(folder, m_materials, used);
        } else {
            std::u16string materials = m_rootFolder;
            // Appended without a separator because the root folder already ends in one: "/styles/"
            // gives "/styles/Materials".
            materials += kMaterialsFolder;
            ScanInto(materials, m_materials, used);
        }
        // Drops what remains of a longer earlier scan: with 5 old entries and 3 files found, the
        // last 2 go.
        m_materials.resize(used);
        if ((m_flags & kMapStyleNames) != 0) {
            for (MaterialListEntry& entry : m_materials) {
                const char16_t* mapped = MapStyleName(entry.name.c_str());
                // MapStyleName hands back its own argument when there is no mapping, so comparing
                // pointers is enough to tell. A mapped name lives in the style map and is copied
                // into the entry.
                if (mapped != entry.name.c_str()) entry.name = mapped;
            }
        }
        if ((flags & kScanLoadMaterials) != 0) {
            for (MaterialListEntry& entry : m_materials) {
                ReleaseIfAny(std::exchange(entry.material, nullptr));
                // A file that fails to load keeps its place in the list with a null material; the
                // failure does not change the scan's result.
                ReadMaterialFromFile(entry.path.c_str(), &entry.material);
            }
        }
        if (&list != &m_materials) list = m_materials;
    } catch (...) {
        // Only memory can run out here: the list keeps what was found, the out list is left
        // as it was.
        ReportCaught();
        // Cuts off an entry that was added but not yet counted. Taking the smaller size ensures
        // that the resize can only shrink, so it needs no memory here.
        m_materials.resize(std::min(used, m_materials.size()));
    }
    return platform::S_OK;
}

HRESULT VrelRepository::DumpMaterials(const char16_t* path) noexcept {
    // S_OK also when the file cannot be opened and the report goes to the debugger output;
    // E_FAIL when writing it failed (the old file is kept).
    return WriteMaterialReport(m_materials, path);
}

HRESULT VrelRepository::ClearMaterials() noexcept {
    m_materials.clear();
    m_nameCache.clear();
    return platform::S_OK;
}

HRESULT VrelRepository::LoadMaterialEntry(MaterialListEntry& entry) noexcept {
    // The old material is let go before the read, so a failed load leaves the entry with null, not
    // with the earlier material.
    ReleaseIfAny(std::exchange(entry.material, nullptr));
    return ReadMaterialFromFile(entry.path.c_str(), &entry.material);
}

HRESULT VrelRepository::LoadMaterialEntries(std::vector<MaterialListEntry>& entries) noexcept {
    m_nameCache.clear();
    if (m_materials.empty()) return platform::E_FAIL;
    // Failures of single entries are not passed on; callers tell them by a null material.
    for (MaterialListEntry& entry : entries) LoadMaterialEntry(entry);
    return platform::S_OK;
}

// `out` is written only after every step that can throw, so a failed call leaves the caller's
// pointer as it was. ReadMaterial and the string reader keep the same order.
HRESULT VrelRepository::CreateMaterialWithType(const char16_t* name, const char16_t* type,
                                               IVrelMaterial** out) noexcept {
    if (out == nullptr) return platform::E_INVALIDARG;
    return Guarded([&] {
        // A null name or type reaches the factory as no text at all (the factory's default).
        const std::optional<std::string> narrowName = NarrowIfAny(name);
        // Both strings must stay alive through the factory call, which receives only views of
        // them.
        const std::optional<std::string> narrowType = NarrowIfAny(type);
        ov::vrel::MaterialView view =
            m_materialFactory.CreateMaterial(narrowName ? std::string_view(*narrowName) : std::string_view(),
                                             narrowType ? std::string_view(*narrowType) : std::string_view());
        auto* material = new VrelMaterial(std::move(view));
        // Set unconditionally, unlike for materials that are read, where an origin already present
        // is kept.
        material->SetOrigin(MATERIAL_ORIGIN_CREATED);
        *out = material;
        return platform::S_OK;
    });
}

HRESULT VrelRepository::CreateMaterial(const char16_t* name, IVrelMaterial** out) noexcept {
    // The type is passed as empty text, not null, so the factory gets a view with a valid pointer
    // and length zero.
    return CreateMaterialWithType(name, u"", out);
}

void VrelRepository::ReadMaterial(std::string_view path, IVrelMaterial** out) {
    ov::vrel::MaterialView view =
        m_materialFactory.ReadMaterialFromFileArchive(path, ArchiveCompatibility::Lenient);
    auto* material = new VrelMaterial(std::move(view));
    // An origin the new wrapper already reports is kept; only an unset one is marked as read.
    if (material->GetOrigin() == MATERIAL_ORIGIN_NONE) material->SetOrigin(MATERIAL_ORIGIN_READ);
    *out = material;
}

HRESULT VrelRepository::ReadMaterialFromFile(const char16_t* path, IVrelMaterial** out) noexcept {
    // The null test must come before the look at the first character. An empty path is refused
    // here and never reaches the library.
    if (path == nullptr || *path == u'\0' || out == nullptr) return platform::E_INVALIDARG;
    return Guarded([&] {
        ReadMaterial(Narrow(path), out);
        return platform::S_OK;
    });
}

HRESULT VrelRepository::ReadMaterialFromWideString(const char16_t* text, IVrelMaterial** out) noexcept {
    // Null goes on to the narrow version so that its E_INVALIDARG answers both.
    if (text == nullptr) return ReadMaterialFromString(nullptr, out);
    std::string narrow;
    const HRESULT narrowed = Guarded([&] {
        narrow = Narrow(text);
        return platform::S_OK;
    });
    // Text that is not valid UTF-16 ends here with E_FAIL, before any parsing.
    if (platform::FAILED(narrowed)) return narrowed;
    return ReadMaterialFromString(narrow.c_str(), out);
}

HRESULT VrelRepository::ReadMaterialFromString(const char* text, IVrelMaterial** out) noexcept {
    if (text == nullptr || *text == '\0' || out == nullptr) return platform::E_INVALIDARG;
    return Guarded([&] {
        ov::vrel::MaterialView view =
            m_materialFactory.ReadMaterialFromStringArchive(text, ArchiveCompatibility::Lenient);
        auto* material = new VrelMaterial(std::move(view));
        if (material->GetOrigin() == MATERIAL_ORIGIN_NONE) material->SetOrigin(MATERIAL_ORIGIN_READ);
        *out = material;
        return platform::S_OK;
    });
}

// Looks in the cache first, then through the scanned list. The cache needs the material's full
// name, while the list accepts the pattern anywhere in the entry's name, case-sensitively: "Oak"
// matches an entry "DarkOak" but not a cache key "DarkOak".
HRESULT VrelRepository::FindMaterial(const char16_t* pattern, IVrelMaterial** out) noexcept {
    if (out == nullptr || pattern == nullptr) return platform::E_INVALIDARG;
    if (m_nameCache.empty() && m_materials.empty()) return platform::E_FAIL;
    return Guarded([&] {
        const std::u16string_view wanted(pattern);
        if (const auto cached = m_nameCache.find(std::u16string(wanted)); cached != m_nameCache.end()) {
            MaterialListEntry& entry = cached->second;
            // A cached entry without a material is read again from its path; if that fails too,
            // the search falls through to the list.
            if (entry.material == nullptr) LoadMaterialEntry(entry);
            if (entry.material != nullptr) {
                // This reference is the caller's to release; the entry keeps its own.
                entry.material->AddRef();
                *out = entry.material;
                return platform::S_OK;
            }
        }
        for (MaterialListEntry& entry : m_materials) {
            if (entry.material != nullptr || entry.name.find(wanted) == std::u16string::npos) continue;
            // An unreadable file does not end the search; the next matching entry is tried.
            if (platform::FAILED(ReadMaterialFromFile(entry.path.c_str(), &entry.material)) ||
                entry.material == nullptr) {
                continue;
            }
            // A name that cannot be widened is not cached; the material is still found.
            if (std::optional<std::u16string> name = platform::Utf8ToUtf16(entry.material->GetName())) {
                // Keyed by the name stored in the material, which may differ from the file name. A
                // later material with the same name replaces the earlier one.
                m_nameCache.insert_or_assign(std::move(*name), entry);
            }
            entry.material->AddRef();
            *out = entry.material;
            return platform::S_OK;
        }
        return platform::E_FAIL;
    });
}

HRESULT VrelRepository::WriteMaterialToFile(IUnknown* material, const char16_t* path) noexcept {
    if (material == nullptr || path == nullptr) return platform::E_INVALIDARG;
    return Guarded([&] {
        VrelMaterial* own = MaterialOf(material);
        // Only this library's own wrapper class gives access to a library view, so an object of
        // another class answers E_FAIL.
        if (own == nullptr) return platform::E_FAIL;
        const ov::vrel::MaterialView view = own->View();
        if (view.Get() == nullptr) return platform::E_FAIL;
        m_materialFactory.WriteMaterialToFile(view, Narrow(path));
        return platform::S_OK;
    });
}

HRESULT VrelRepository::WriteMaterialToString(IUnknown* material, std::string& text) noexcept {
    return Guarded([&] {
        VrelMaterial* own = MaterialOf(material);
        if (own == nullptr) return platform::E_FAIL;
        const ov::vrel::MaterialView view = own->View();
        const ov::common::VariantHandle value = m_materialFactory.WriteMaterialToString(view);
        // `value` must stay in scope until the text has been copied, since `archive` only views
        // its text.
        const std::string_view archive = ArchiveText(value).View();
        // Stops at the first NUL: "abc" followed by a NUL, length 4, gives 3 characters. Without a
        // NUL, find answers npos and the whole text is taken.
        text.assign(archive.substr(0, archive.find('\0')));
        return platform::S_OK;
    });
}

HRESULT VrelRepository::SetRootFolder(const char16_t* path) noexcept {
    try {
        // Assigned only after the computation succeeds, so a failure keeps the former root folder.
        m_rootFolder = ComputeRootFolder(path);
    } catch (...) {
        ReportCaught();
    }
    return platform::S_OK;
}

HRESULT VrelRepository::LoadStyleNameMap(const char16_t* path) noexcept {
    try {
        LoadStyleSettings(m_styleSettings, path);
    } catch (...) {
        ReportCaught();
    }
    return platform::E_NOTIMPL;
}

// The result is either the argument itself or a pointer into the style map. Copy it before the map
// is next reloaded, as ScanMaterials does.
const char16_t* VrelRepository::MapStyleName(const char16_t* name) noexcept {
    if (name == nullptr) return name;
    try {
        const auto found = m_styleSettings.styleMap.find(std::u16string(name));
        return found != m_styleSettings.styleMap.end() ? found->second.c_str() : name;
    } catch (...) {
        return name;
    }
}

namespace {

void SetUnsigned(platform::VARIANT& value, uint32_t number) noexcept {
    // Frees a string the value may hold before its type is overwritten, so the value must already
    // be an initialised VARIANT.
    platform::VariantClear(&value);
    value.vt = platform::VT_UI4;
    value.ulVal = number;
}

void SetText(platform::VARIANT& value, std::u16string_view text) noexcept {
    // Clearing comes first, so `text` must not point into the string held by `value`.
    platform::VariantClear(&value);
    value.vt = platform::VT_BSTR;
    value.bstrVal = platform::SysAllocStringLen(text.data(), static_cast<platform::UINT>(text.size()));
}

// The value as an unsigned 32-bit number; false when it has none.
bool ToUnsigned(const platform::VARIANT& value, uint32_t& number) noexcept {
    if (value.vt == platform::VT_UI4) {
        number = value.ulVal;
        return true;
    }
    platform::VARIANT converted;
    platform::VariantInit(&converted);
    // Converts into a separate VARIANT, leaving the caller's value unchanged. The result is a
    // plain number that owns no memory, so it needs no clearing.
    if (platform::FAILED(platform::VariantChangeType(&converted, &value, 0, platform::VT_UI4))) return false;
    number = converted.ulVal;
    return true;
}

}  // namespace

// An empty map is filled with every option in the key range; otherwise only the keys already
// present are refreshed. Unknown keys keep their values.
HRESULT VrelRepository::GetOptions(OptionMap& options) noexcept {
    const auto fill = [this](int32_t key, platform::VARIANT& value) {
        switch (key) {
            case REPOSITORY_OPTION_FLAGS:
                SetUnsigned(value, m_flags);
                break;
            case REPOSITORY_OPTION_ROOT_FOLDER:
                SetText(value, m_rootFolder);
                break;
            case REPOSITORY_OPTION_LANGUAGE_ID:
                SetUnsigned(value, m_styleSettings.languageId);
                break;
            case REPOSITORY_OPTION_LOCALE_NAME:
                SetText(value, m_styleSettings.localeName);
                break;
            case REPOSITORY_OPTION_STYLE_MAP_PATH:
                SetText(value, m_styleSettings.styleMapPath);
                break;
            default:
                break;
        }
    };
    try {
        if (options.empty()) {
            // Relies on these two constants being the lowest and highest keys with no gaps between
            // them; an option added outside the range would be missing from a full listing.
            for (int32_t key = REPOSITORY_OPTION_FLAGS; key <= REPOSITORY_OPTION_STYLE_MAP_PATH; ++key) {
                platform::VARIANT value;
                platform::VariantInit(&value);
                // The empty value goes into the map first and is filled there, so an allocated
                // string belongs to the map's entry and the local VARIANT has nothing to free.
                fill(key, options.emplace(key, value).first->second);
            }
        } else {
            for (auto& [key, value] : options) fill(key, value);
        }
    } catch (...) {
        ReportCaught();
    }
    return platform::S_OK;
}

// Each option is applied on its own: a value that cannot be converted is skipped and the others
// still take effect. The answer is S_OK in both cases.
HRESULT VrelRepository::SetOptions(OptionMap& options) noexcept {
    try {
        for (const auto& [key, value] : options) {
            std::u16string text;
            uint32_t number = 0;
            switch (key) {
                case REPOSITORY_OPTION_FLAGS:
                    // Replaces the whole set of bits, so callers must include those they want to
                    // keep. A change to name mapping shows at the next scan.
                    if (ToUnsigned(value, number)) m_flags = number;
                    break;
                case REPOSITORY_OPTION_ROOT_FOLDER:
                    if (VariantToText(value, text)) SetRootFolder(text.c_str());
                    break;
                case REPOSITORY_OPTION_LANGUAGE_ID:
                    // Only stored; neither this nor the locale name reloads the style map.
                    if (ToUnsigned(value, number)) m_styleSettings.languageId = number;
                    break;
                case REPOSITORY_OPTION_LOCALE_NAME:
                    if (VariantToText(value, text)) m_styleSettings.localeName = text;
                    break;
                case REPOSITORY_OPTION_STYLE_MAP_PATH:
                    if (VariantToText(value, text)) {
                        m_styleSettings.styleMapPath = text;
                        // Storing the path alone would leave the old mappings in use, so the map
                        // is reloaded at once.
                        LoadStyleNameMap(text.c_str());
                    }
                    break;
                default:
                    break;
            }
        }
    } catch (...) {
        ReportCaught();
    }
    return platform::S_OK;
}

}  // namespace tovanel
