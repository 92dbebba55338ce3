// The repository's slots on real folders and files: the scan, loading, finding with the
// name cache, creating, reading and writing, with the failures the debugger output shows,
// and the two faces and the exit flag of the object itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "ComObject.h"
#include "RepositoryTestSupport.h"
#include "Settings.h"
#include "VrelMaterial.h"
#include "VrelRepository.h"
#include "platform/Bstr.h"

namespace tovanel::testing {
namespace {

using platform::E_FAIL;
using platform::E_INVALIDARG;
using platform::S_OK;

// Keeps the order of the list, which for a scan depends on the order in which the folder yields
// its entries.
std::vector<std::u16string> Names(const std::vector<MaterialListEntry>& list) {
    std::vector<std::u16string> names;
    for (const MaterialListEntry& entry : list) names.push_back(entry.name);
    return names;
}

// Takes its own copy, so the caller's order survives. Strings compare by code unit, which puts
// capitals before small letters: "Steel" comes before "b".
std::vector<std::u16string> Sorted(std::vector<std::u16string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test its own temporary folder and a capture of the debugger output, on top of the
// repository that the base fixture provides. Material files are written through that repository,
// so they are in the form it can read back.
class VrelRepositoryTest : public RepositoryFixture {
protected:
    // Saves a new material named `name` at `relative` below the temporary folder.
    void SaveMaterial(const fs::path& relative, const char16_t* name) {
        // The parent folder is made first, because writing a material into a folder that does not
        // exist fails.
        fs::create_directories((m_folder.Path() / relative).parent_path());
        ComRef<IVrelMaterial> material;
        // A failed ASSERT leaves only this helper; the calling test continues without the file.
        ASSERT_EQ(m_repository->CreateMaterial(name, material.Put()), S_OK);
        ASSERT_EQ(m_repository->WriteMaterialToFile(material.Get(),
                                                    Wide((m_folder.Path() / relative).string()).c_str()),
                  S_OK);
    }

    std::u16string PathOf(const fs::path& relative) const {
        return Wide((m_folder.Path() / relative).string());
    }

    // A failed scan is recorded but still returns the list, so callers check its contents
    // themselves.
    std::vector<MaterialListEntry> Scan(uint32_t flags = 0) {
        std::vector<MaterialListEntry> list;
        EXPECT_EQ(m_repository->ScanMaterials(m_folder.Wide().c_str(), list, flags), S_OK);
        return list;
    }

    TempFolder m_folder;
    DebugCapture m_debug;
};

TEST_F(VrelRepositoryTest, ScanListsMaterialFilesOfTheWholeTreeAndNothingElse) {
    // The files can be empty because a scan without flags does not load them. The ending matches
    // in any case: .VREL, .vrel and .Vrel all count.
    m_folder.Write("Steel.VREL", "");
    m_folder.Write("b.vrel", "");
    // Names that begin with a dot are skipped, both this file and the whole .git folder below.
    m_folder.Write(".hidden.vrel", "");
    m_folder.Write(".git/Inside.vrel", "");
    m_folder.Write("a", "");
    m_folder.Write("a.txt", "");
    // The bare name "vrel" has no dot and so no extension. In notes.vrel.bak further down only the
    // last extension counts, so that file is left out too.
    m_folder.Write("vrel", "");
    m_folder.Write("Nested/Inner.vrel", "");
    m_folder.Write("Nested/Deeper/Deep.Vrel", "");
    m_folder.Write("Nested/Deeper/notes.vrel.bak", "");
    // A folder is not listed as a material, even when its name has the right ending.
    fs::create_directories(m_folder.Path() / "Folder.vrel");
    // A link loop back to the top, a link to a folder and a link to a material file.
    fs::create_directory_symlink(m_folder.Path(), m_folder.Path() / "Nested" / "Loop");
    fs::create_directory_symlink(m_folder.Path() / "Nested", m_folder.Path() / "Linked");
    // A link to a file is listed under its own name, Alias, in addition to its target.
    fs::create_symlink(m_folder.Path() / "Steel.VREL", m_folder.Path() / "Alias.vrel");

    const std::vector<MaterialListEntry> list = Scan();
    // Inner and Deep appear once each although Linked and Loop lead to them as well: links to
    // folders are not followed, which also keeps the loop from running forever.
    EXPECT_EQ(Sorted(Names(list)),
              (std::vector<std::u16string>{u"Alias", u"Deep", u"Inner", u"Steel", u"b"}));
    for (const MaterialListEntry& entry : list) {
        EXPECT_EQ(entry.material, nullptr);
        EXPECT_TRUE(fs::is_regular_file(Narrow(entry.path))) << Narrow(entry.path);
    }
    const auto steel =
        std::find_if(list.begin(), list.end(), [](const auto& e) { return e.name == u"Steel"; });
    ASSERT_NE(steel, list.end());
    // The name drops the extension, while the path keeps it in the spelling found on disk.
    EXPECT_EQ(steel->path, m_folder.Wide() + u"/Steel.VREL");
    const auto deep = std::find_if(list.begin(), list.end(), [](const auto& e) { return e.name == u"Deep"; });
    EXPECT_EQ(deep->path, m_folder.Wide() + u"/Nested/Deeper/Deep.Vrel");
    // A folder's entries land where the folder was met: together.
    const auto inner =
        std::find_if(list.begin(), list.end(), [](const auto& e) { return e.name == u"Inner"; });
    // The distance is taken without its sign because either of the two may come first.
    EXPECT_EQ(std::abs(inner - deep), 1);
}

TEST_F(VrelRepositoryTest, ScanNamesTheFilesItLeavesOutInTheDebuggerOutput) {
    m_folder.Write("Good.vrel", "");
    m_folder.Write("caf\xe9.vrel", "");
    m_folder.Write("Tab\t\xff.VREL", "");
    m_folder.Write("notes\xff.txt", "");
    m_folder.Write(".hidden\xff.vrel", "");
    m_folder.Write("d\xff/Inside.vrel", "");
    m_folder.Write("Closed/Lost.vrel", "");
    // A folder met on the way that cannot be read; as root only another user is kept out.
    fs::permissions(m_folder.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(m_folder.Path() / "Closed", fs::perms::none);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    const std::vector<MaterialListEntry> list = Scan();
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }
    fs::permissions(m_folder.Path() / "Closed", fs::perms::owner_all);

    EXPECT_EQ(Names(list), std::vector<std::u16string>{u"Good"});
    const std::string folder = m_folder.Path().string();
    const std::string lines[] = {
        "Left out of the scan: " + folder + "/caf\\xE9.vrel: the file's name is not valid UTF-8.\n",
        "Left out of the scan: " + folder + "/Tab\\x09\\xFF.VREL: the file's name is not valid UTF-8.\n",
        "Left out of the scan: " + folder + "/d\\xFF: the folder's name is not valid UTF-8.\n",
        "Left out of the scan: " + folder + "/Closed: the folder cannot be read: Permission denied.\n",
    };
    for (const std::string& line : lines) EXPECT_NE(m_debug.Text().find(line), std::string::npos) << m_debug.Text();
    EXPECT_EQ(m_debug.Text().find("notes"), std::string::npos) << m_debug.Text();
    EXPECT_EQ(m_debug.Text().find("hidden"), std::string::npos) << m_debug.Text();

    // The folder the scan is given is its caller's to judge: nothing is said of it.
    m_debug.Clear();
    std::vector<MaterialListEntry> missing;
    EXPECT_EQ(m_repository->ScanMaterials(PathOf("missing").c_str(), missing, 0), S_OK);
    EXPECT_EQ(m_debug.Text(), "");
}

TEST_F(VrelRepositoryTest, ScanWithoutFolderLooksInMaterialsBelowTheRootFolder) {
    // Starts with one entry, so that an empty list afterwards shows that the scan clears what the
    // caller passed in.
    std::vector<MaterialListEntry> list(1);
    {
        // No registry: the default root, which does not exist here.
        const InstalledRegistry registry;
        // A null root falls back to the default folder, whose path already ends in a separator.
        m_repository->SetRootFolder(nullptr);
        ASSERT_EQ(m_repository->RootFolder(), u"/srv/Common/Materials/Quellmark/");
        // The default root lies outside the temporary folder, so the empty result is checked only
        // on a machine that has no such folder.
        if (!fs::exists("/srv/Common/Materials/Quellmark/Materials")) {
            EXPECT_EQ(m_repository->ScanMaterials(nullptr, list, 0), S_OK);
            EXPECT_TRUE(list.empty());
        }
    }
    m_folder.Write("Materials/Oak.vrel", "");
    m_folder.Write("Other.vrel", "");
    // This root has no separator at its end. One is added, and the scan starts in Materials below
    // it, so Other.vrel in the root itself is not listed.
    m_repository->SetRootFolder(m_folder.Wide().c_str());
    EXPECT_EQ(m_repository->ScanMaterials(nullptr, list, 0), S_OK);
    ASSERT_EQ(Names(list), std::vector<std::u16string>{u"Oak"});
    EXPECT_EQ(list[0].path, m_folder.Wide() + u"/Materials/Oak.vrel");

    // A missing folder lists nothing and still succeeds.
    EXPECT_EQ(m_repository->ScanMaterials(PathOf("missing").c_str(), list, 0), S_OK);
    EXPECT_TRUE(list.empty());
}

TEST_F(VrelRepositoryTest, ScanLoadsWhenAskedAndLeavesUnreadableFilesWithoutMaterial) {
    SaveMaterial("Good.vrel", u"Good one");
    m_folder.Write("Broken.vrel", "{ not json");
    // Counted after SaveMaterial has let its material go, so any increase below comes from the
    // scan.
    const int32_t liveBefore = LiveObjectCount;

    std::vector<MaterialListEntry> list = Scan(kScanLoadMaterials);
    ASSERT_EQ(list.size(), 2u);
    for (const MaterialListEntry& entry : list) {
        SCOPED_TRACE(Narrow(entry.name));
        // Entries are named after the file, "Good", while the loaded material keeps the name
        // stored inside it, "Good one".
        if (entry.name == u"Good") {
            ASSERT_NE(entry.material, nullptr);
            EXPECT_EQ(entry.material->GetName(), "Good one");
        } else {
            EXPECT_EQ(entry.material, nullptr);
        }
    }
    // The unreadable file does not fail the scan; its only traces are the null material and the
    // debugger output.
    EXPECT_FALSE(m_debug.Text().empty());
    EXPECT_EQ(m_debug.Text().back(), '\n');
    // The repository's list and the copy share the one material.
    EXPECT_EQ(LiveObjectCount, liveBefore + 1);

    // Without the flag nothing is loaded, and a rescan lists only what is there now;
    // ClearMaterials lets every material go.
    fs::remove(m_folder.Path() / "Broken.vrel");
    // The new scan replaces the repository's own list and the assignment replaces the copy. Both
    // references to the material go, and the live count returns to its start.
    list = Scan();
    EXPECT_EQ(Names(list), std::vector<std::u16string>{u"Good"});
    EXPECT_EQ(list[0].material, nullptr);
    EXPECT_EQ(LiveObjectCount, liveBefore);
    list = Scan(kScanLoadMaterials);
    // Clearing the copy is not enough to free the material, since the repository's list still
    // holds a reference until ClearMaterials.
    list.clear();
    EXPECT_EQ(m_repository->ClearMaterials(), S_OK);
    EXPECT_EQ(LiveObjectCount, liveBefore);
}

TEST_F(VrelRepositoryTest, ScanRenamesEntriesThroughTheStyleMapWhenTheFlagIsSet) {
    m_folder.Write("Styles/names.csv", "Steel\tStahl\n");
    m_folder.Write("Steel.vrel", "");
    m_folder.Write("Oak.vrel", "");
    OptionMap options;
    options[REPOSITORY_OPTION_STYLE_MAP_PATH].vt = platform::VT_BSTR;
    // The test owns this string. It stays allocated through both SetOptions calls and is freed by
    // VariantClear at the end.
    options[REPOSITORY_OPTION_STYLE_MAP_PATH].bstrVal =
        platform::SysAllocString(PathOf("Styles/names.csv").c_str());
    m_repository->SetOptions(options);
    // The map file is named but the flag is not set, so the file names stay as they are.
    EXPECT_EQ(Sorted(Names(Scan())), (std::vector<std::u16string>{u"Oak", u"Steel"}));

    options[REPOSITORY_OPTION_FLAGS].vt = platform::VT_UI4;
    options[REPOSITORY_OPTION_FLAGS].ulVal = kMapStyleNames;
    m_repository->SetOptions(options);
    // Steel has a line in the map and becomes Stahl; Oak has none and keeps its name.
    EXPECT_EQ(Sorted(Names(Scan())), (std::vector<std::u16string>{u"Oak", u"Stahl"}));
    platform::VariantClear(&options[REPOSITORY_OPTION_STYLE_MAP_PATH]);
}

TEST_F(VrelRepositoryTest, LoadMaterialEntriesNeedsAScannedListAndLoadsTheGivenOne) {
    SaveMaterial("Oak.vrel", u"Oak");
    std::vector<MaterialListEntry> list = {MaterialListEntry(u"Oak", PathOf("Oak.vrel"))};
    // The entry is valid and its file exists. The call fails only because the repository has not
    // scanned anything yet.
    EXPECT_EQ(m_repository->LoadMaterialEntries(list), E_FAIL);
    EXPECT_EQ(list[0].material, nullptr);

    // The scan is run for its effect on the repository; the list it returns is not the one loaded
    // below.
    std::vector<MaterialListEntry> scanned = Scan();
    // Neither a missing file nor an empty path stops the call: it answers S_OK and leaves those
    // two entries without a material.
    list.emplace_back(u"Missing", PathOf("Missing.vrel"));
    list.emplace_back(u"No path", u"");
    EXPECT_EQ(m_repository->LoadMaterialEntries(list), S_OK);
    ASSERT_NE(list[0].material, nullptr);
    EXPECT_EQ(list[0].material->GetName(), "Oak");
    EXPECT_EQ(list[1].material, nullptr);
    EXPECT_EQ(list[2].material, nullptr);

    // Loading again replaces the material.
    IVrelMaterial* first = list[0].material;
    // The extra reference keeps the old material alive, so the new one cannot reuse its address.
    // Release answering 0 below then shows that the entry had given up its own reference.
    first->AddRef();
    EXPECT_EQ(m_repository->LoadMaterialEntry(list[0]), S_OK);
    EXPECT_NE(list[0].material, first);
    EXPECT_EQ(first->Release(), 0u);
    // Loaded singly, the same two entries do report their failure: E_FAIL for the missing file and
    // E_INVALIDARG for the empty path.
    EXPECT_EQ(m_repository->LoadMaterialEntry(list[1]), E_FAIL);
    EXPECT_EQ(m_repository->LoadMaterialEntry(list[2]), E_INVALIDARG);
}

TEST_F(VrelRepositoryTest, FindMaterialWalksTheUnloadedEntriesAndCachesByMaterialName) {
    ComRef<IVrelMaterial> found;
    EXPECT_EQ(m_repository->FindMaterial(u"Oak", found.Put()), E_FAIL);  // nothing scanned
    EXPECT_EQ(m_repository->FindMaterial(nullptr, found.Put()), E_INVALIDARG);
    EXPECT_EQ(m_repository->FindMaterial(u"Oak", nullptr), E_INVALIDARG);

    // File names and material names differ on purpose throughout: the first lookup goes by the
    // file name "Oak Light", later ones by the stored name "Light oak".
    SaveMaterial("Oak Light.vrel", u"Light oak");
    SaveMaterial("Oak Dark.vrel", u"Dark oak");
    // Matches the pattern but cannot be read as a material, so the search has to pass over it.
    m_folder.Write("Oak Broken.vrel", "[]");
    SaveMaterial("Steel.vrel", u"Brushed steel");
    // The order of a scan is not fixed, so the expected order is taken from the list itself.
    const std::vector<MaterialListEntry> list = Scan();
    std::vector<std::string> expected;  // the readable oaks in scan order
    for (const MaterialListEntry& entry : list) {
        if (entry.name == u"Oak Light") expected.push_back("Light oak");
        if (entry.name == u"Oak Dark") expected.push_back("Dark oak");
    }

    // Each call loads the next unloaded entry whose name contains the pattern.
    for (const std::string& name : expected) {
        ASSERT_EQ(m_repository->FindMaterial(u"Oak", found.Put()), S_OK);
        EXPECT_EQ(found->GetName(), name);
    }
    m_debug.Clear();
    // Both readable oaks are loaded by now and only the broken file is left to match, so the
    // search fails.
    EXPECT_EQ(m_repository->FindMaterial(u"Oak", found.Put()), E_FAIL);
    EXPECT_FALSE(found);
    // The cached names "Light oak" and "Dark oak" contain "oak", but the cache compares whole
    // names; only file names are searched by part.
    EXPECT_EQ(m_repository->FindMaterial(u"oak", found.Put()), E_FAIL);  // case counts

    // A material's own name finds it in the cache, the same object each time.
    ASSERT_EQ(m_repository->FindMaterial(u"Light oak", found.Put()), S_OK);
    // The reference in found keeps this object alive, so an equal address below really means the
    // same object.
    IVrelMaterial* cached = found.Get();
    ComRef<IVrelMaterial> again;
    ASSERT_EQ(m_repository->FindMaterial(u"Light oak", again.Put()), S_OK);
    EXPECT_EQ(again.Get(), cached);
    // A file name is not a material name once its entry is loaded.
    EXPECT_EQ(m_repository->FindMaterial(u"Oak Light", again.Put()), E_FAIL);

    // Not yet loaded: found by part of its file name, then by its material name.
    ASSERT_EQ(m_repository->FindMaterial(u"tee", found.Put()), S_OK);
    // The pattern "tee" lies inside the file name Steel, and loading that entry also caches it as
    // "Brushed steel".
    EXPECT_EQ(found->GetName(), "Brushed steel");
    EXPECT_EQ(m_repository->FindMaterial(u"Brushed steel", again.Put()), S_OK);
    EXPECT_EQ(again.Get(), found.Get());

    // LoadMaterialEntries empties the cache.
    std::vector<MaterialListEntry> none;
    // Even an empty list clears the cache. The lookup below then fails, because no file name
    // contains "Brushed steel".
    EXPECT_EQ(m_repository->LoadMaterialEntries(none), S_OK);
    EXPECT_EQ(m_repository->FindMaterial(u"Brushed steel", again.Put()), E_FAIL);
}

TEST_F(VrelRepositoryTest, CreateAndReadCheckTheirArguments) {
    ComRef<IVrelMaterial> material;
    EXPECT_EQ(m_repository->CreateMaterial(u"Oak", nullptr), E_INVALIDARG);
    EXPECT_EQ(m_repository->CreateMaterialWithType(u"Oak", u"VrelStandard", nullptr), E_INVALIDARG);
    EXPECT_EQ(m_repository->ReadMaterialFromFile(nullptr, material.Put()), E_INVALIDARG);
    EXPECT_EQ(m_repository->ReadMaterialFromFile(u"", material.Put()), E_INVALIDARG);
    EXPECT_EQ(m_repository->ReadMaterialFromFile(u"/x.vrel", nullptr), E_INVALIDARG);
    EXPECT_EQ(m_repository->ReadMaterialFromString(nullptr, material.Put()), E_INVALIDARG);
    EXPECT_EQ(m_repository->ReadMaterialFromString("", material.Put()), E_INVALIDARG);
    EXPECT_EQ(m_repository->ReadMaterialFromString("{}", nullptr), E_INVALIDARG);
    EXPECT_EQ(m_repository->ReadMaterialFromWideString(nullptr, material.Put()), E_INVALIDARG);
    EXPECT_EQ(m_repository->ReadMaterialFromWideString(u"", material.Put()), E_INVALIDARG);
    // Arguments refused up front leave no trace in the debugger output.
    EXPECT_TRUE(m_debug.Text().empty());

    // Name and type may both be null; only the out pointer is required.
    EXPECT_EQ(m_repository->CreateMaterialWithType(nullptr, nullptr, material.Put()), S_OK);
    ASSERT_TRUE(material);
    // The cast down relies on the repository handing out VrelMaterial objects. The origin tells
    // created materials from read ones.
    EXPECT_EQ(static_cast<VrelMaterial*>(material.Get())->GetOrigin(), MATERIAL_ORIGIN_CREATED);
    EXPECT_EQ(m_repository->CreateMaterial(u"Oak \u00e9", material.Put()), S_OK);
    EXPECT_EQ(material->GetName(), "Oak \xC3\xA9");
}

TEST_F(VrelRepositoryTest, FailuresAnswerEFailAndTellTheDebuggerOutput) {
    // A marker address, never dereferenced, which shows that failed calls do not write to the out
    // pointer.
    IVrelMaterial* untouched = reinterpret_cast<IVrelMaterial*>(0x1);
    // Well-formed JSON that is still no readable material, so the failure comes from the contents
    // and not from the syntax.
    const fs::path notMaterial = m_folder.Write("notes.vrel", "{\"Version\": \"one\"}");
    EXPECT_EQ(m_repository->ReadMaterialFromFile(PathOf("notes.vrel").c_str(), &untouched), E_FAIL);
    EXPECT_EQ(untouched, reinterpret_cast<IVrelMaterial*>(0x1));
    EXPECT_NE(m_debug.Text().find("ReadMaterialFromFileArchive"), std::string::npos) << m_debug.Text();
    EXPECT_TRUE(m_debug.Text().ends_with("\n"));

    m_debug.Clear();
    EXPECT_EQ(m_repository->ReadMaterialFromString("[1, 2]", &untouched), E_FAIL);
    EXPECT_NE(m_debug.Text().find("ReadMaterialFromStringArchive"), std::string::npos) << m_debug.Text();

    // A name that is not valid UTF-16 cannot reach the library.
    m_debug.Clear();
    // 0xD800 is a high surrogate and has to be followed by a low one, but "k" follows. The array
    // is written out by hand and therefore needs its own closing zero.
    const char16_t unpaired[] = {u'O', 0xD800, u'k', 0};
    EXPECT_EQ(m_repository->CreateMaterial(unpaired, &untouched), E_FAIL);
    EXPECT_EQ(m_repository->ReadMaterialFromWideString(unpaired, &untouched), E_FAIL);
    // One line for each of the two calls, with the conversion's own text instead of that of a
    // library call.
    EXPECT_EQ(m_debug.Text(), "Text is not valid UTF-16.\nText is not valid UTF-16.\n");
    EXPECT_EQ(untouched, reinterpret_cast<IVrelMaterial*>(0x1));
}

TEST_F(VrelRepositoryTest, WrittenMaterialsReadBackFromFileAndText) {
    ComRef<IVrelMaterial> material;
    ASSERT_EQ(m_repository->CreateMaterial(u"Walnut", material.Put()), S_OK);
    const std::u16string path = PathOf("Walnut.vrel");
    ASSERT_EQ(m_repository->WriteMaterialToFile(material.Get(), path.c_str()), S_OK);
    ComRef<IVrelMaterial> read;
    ASSERT_EQ(m_repository->ReadMaterialFromFile(path.c_str(), read.Put()), S_OK);
    EXPECT_EQ(read->GetName(), "Walnut");
    EXPECT_EQ(static_cast<VrelMaterial*>(read.Get())->GetOrigin(), MATERIAL_ORIGIN_READ);

    std::string text = "old text";
    // The string is replaced and not appended to: it must start with "{" and no longer with "old
    // text".
    ASSERT_EQ(m_repository->WriteMaterialToString(read.Get(), text), S_OK);
    EXPECT_TRUE(text.starts_with("{")) << text;
    ASSERT_EQ(m_repository->ReadMaterialFromString(text.c_str(), read.Put()), S_OK);
    EXPECT_EQ(read->GetName(), "Walnut");
    ASSERT_EQ(m_repository->ReadMaterialFromWideString(Wide(text).c_str(), read.Put()), S_OK);
    EXPECT_EQ(read->GetName(), "Walnut");
    // Materials read from text have the same origin as those read from a file.
    EXPECT_EQ(static_cast<VrelMaterial*>(read.Get())->GetOrigin(), MATERIAL_ORIGIN_READ);
    EXPECT_TRUE(m_debug.Text().empty()) << m_debug.Text();
}

TEST_F(VrelRepositoryTest, WritesRefuseWhatIsNoMaterialOfThisServer) {
    ComRef<IVrelMaterial> material;
    ASSERT_EQ(m_repository->CreateMaterial(u"Walnut", material.Put()), S_OK);
    // An object with IUnknown that is not a material. The cast names one face first, because the
    // class reaches IUnknown through both faces and a direct conversion would be ambiguous.
    IUnknown* repository = static_cast<IVrelRepository*>(m_repository);
    std::string text = "kept";
    // A null material answers E_INVALIDARG when writing to a file but E_FAIL when writing to a
    // string.
    EXPECT_EQ(m_repository->WriteMaterialToFile(nullptr, PathOf("x.vrel").c_str()), E_INVALIDARG);
    EXPECT_EQ(m_repository->WriteMaterialToFile(material.Get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(m_repository->WriteMaterialToFile(repository, PathOf("x.vrel").c_str()), E_FAIL);
    EXPECT_EQ(m_repository->WriteMaterialToString(nullptr, text), E_FAIL);
    EXPECT_EQ(m_repository->WriteMaterialToString(repository, text), E_FAIL);
    // A refused write leaves the caller's string alone, and the refused file writes create no
    // file.
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(m_debug.Text().empty());
    EXPECT_FALSE(fs::exists(m_folder.Path() / "x.vrel"));

    // A file in a folder that does not exist: the library's failure.
    EXPECT_EQ(m_repository->WriteMaterialToFile(material.Get(), PathOf("missing/x.vrel").c_str()), E_FAIL);
    // Here the material is valid and the library itself fails, so its call text appears, unlike
    // for the refusals above.
    EXPECT_EQ(m_debug.Text(), "Interface<Self>()->WriteMaterialToFile(mp.Get(), path.data(), path.size())\n");
}

TEST_F(VrelRepositoryTest, BothFacesAnswerForTheSameObject) {
    void* out = reinterpret_cast<void*>(0x1);
    // A null out pointer is answered with E_NOINTERFACE and not written through.
    EXPECT_EQ(m_repository->QueryInterface(platform::IID_IUnknown, nullptr), platform::E_NOINTERFACE);
    EXPECT_EQ(m_repository->QueryInterface(platform::IID_IDispatch, &out), platform::E_NOINTERFACE);
    // A refused interface sets the out pointer to null, replacing the marker it started with.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_repository->QueryInterface(IID_IVrelMaterial, &out), platform::E_NOINTERFACE);

    ASSERT_EQ(m_repository->QueryInterface(platform::IID_IClassFactory, &out), S_OK);
    auto* factory = static_cast<platform::IClassFactory*>(out);
    EXPECT_EQ(factory, static_cast<platform::IClassFactory*>(m_repository));
    void* primary = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_IVrelRepository, &primary), S_OK);
    EXPECT_EQ(primary, static_cast<IVrelRepository*>(m_repository));
    ASSERT_EQ(factory->QueryInterface(platform::IID_IUnknown, &out), S_OK);
    // COM requires one IUnknown address per object, so asking the factory face has to give the
    // primary face.
    EXPECT_EQ(out, primary);
    // The counts of both faces are one count: 1 + 3 references taken.
    EXPECT_EQ(factory->AddRef(), 5u);
    // Releases through any face lower the same count, from 5 down to 1, which leaves the reference
    // held by the fixture.
    EXPECT_EQ(factory->Release(), 4u);
    EXPECT_EQ(static_cast<IVrelRepository*>(primary)->Release(), 3u);
    EXPECT_EQ(factory->Release(), 2u);
    EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 1u);

    EXPECT_EQ(factory->LockServer(platform::TRUE), S_OK);
    EXPECT_EQ(ServerLockCount, 1);
    // Each lock needs its unlock: the count is shared by the whole program and would carry over
    // into later tests.
    EXPECT_EQ(factory->LockServer(platform::FALSE), S_OK);
    EXPECT_EQ(ServerLockCount, 0);
}

TEST_F(VrelRepositoryTest, OnceTheProcessIsExitingReleaseFreesNothing) {
    ComRef<IVrelMaterial> material;
    ASSERT_EQ(m_repository->CreateMaterial(u"Walnut", material.Put()), S_OK);
    const int32_t live = LiveObjectCount;
    SetProcessExiting();
    // While the process is exiting, Release answers 0 without destroying the object, so this
    // answer does not mean that it is gone.
    EXPECT_EQ(material->Release(), 0u);
    EXPECT_EQ(m_repository->Release(), 0u);
    EXPECT_EQ(LiveObjectCount, live);
    // The flag is global and is put back by hand. Otherwise the releases at the end of this test,
    // and those of later tests, would free nothing.
    ProcessExiting = false;
    // Both still hold the count they had.
    EXPECT_EQ(material->AddRef(), 2u);
    // AddRef gave 2, so the count was still 1: the releases during the exit had not lowered it.
    // This release restores it for the owner's final one.
    EXPECT_EQ(material->Release(), 1u);
    EXPECT_EQ(m_repository->AddRef(), 2u);
    EXPECT_EQ(m_repository->Release(), 1u);
}

}  // namespace
}  // namespace tovanel::testing
