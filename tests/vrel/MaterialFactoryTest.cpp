/*
 * Drives the material factory through its raw interface, where calls answer with a status and hand
 * results out through pointers. The tests cover the factory's identity and fixed reference count,
 * the making of materials, reading and writing them as files and text, archive versions, and the
 * registry of named objects and values. The small helpers wrap the registry calls, check their
 * status and return the result. The factory is a single object shared by the tests, so the ones
 * that register names also unregister them. Output pointers are often preset to an invalid address
 * or an odd number, to show whether a call wrote to them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <tuple>

#include "MaterialTestSupport.h"
#include "ov/common/api/CommonObjects.h"
#include "ov/common/api/UuidText.h"
#include "ov/vrel/api/LibraryObjects.h"

namespace {

using namespace ov::vrel::testing;
using namespace ov::vrel;
using vabi::IMaterialFactory;
using ov::common::abi::IInterface;

// Gives the one shared factory, so whatever a test leaves in the registry is still there for the
// next one.
IMaterialFactory& Factory() { return GetMaterialFactory(); }

// A counted object to register.
InterfaceRef<IInterface> NewObject() { return InterfaceRef<IInterface>(CreateCommonObject(ovca::IVariant::InterfaceId)); }

// Returns the id of the entry. Ids given out are above 0, so a 0 here means that the call failed;
// the failure is reported and the test goes on.
uint64_t Register(std::string_view name, IInterface* object) {
    uint64_t id = 0;
    EXPECT_EQ(Factory().RegisterNamedObject(name.data(), name.size(), object, &id), STATUS_OK) << name;
    return id;
}

// The registry stores the pointer itself, and the sub id returned counts within the entry `id`,
// not across the registry.
uint64_t RegisterValue(uint64_t id, std::string_view name, void* value) {
    uint64_t subId = 0;
    EXPECT_EQ(Factory().RegisterNamedValue(id, name.data(), name.size(), value, &subId), STATUS_OK) << name;
    return subId;
}

// Takes over the reference that the factory hands out, so a temporary result gives it back at the
// end of the statement. An entry whose object was released answers STATUS_OK with a null object.
// The preset 0x1 exposes a call that leaves `out` untouched.
InterfaceRef<IInterface> NamedObject(uint64_t id) {
    IInterface* out = reinterpret_cast<IInterface*>(0x1);
    EXPECT_EQ(Factory().GetNamedObject(id, &out), STATUS_OK);
    return InterfaceRef<IInterface>(out);
}

// Named values are plain pointers, so nothing is released here. The pointer is returned after an
// expected failure as well, which lets the caller check that it was set to null.
void* NamedValue(uint64_t id, uint64_t subId, Status expected = STATUS_OK) {
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(Factory().GetNamedValue(id, subId, &out), expected);
    return out;
}

std::string TempPath(std::string_view name) { return ::testing::TempDir() + std::string(name); }

// Truncation lets a loop reuse one path for its cases, and binary mode keeps the bytes as given.
// The stream closes on return, so the text is on disk before the factory opens the file.
void WriteFile(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

TEST(MaterialFactoryTest, IsOneUncountedObjectWithTwoFaces) {
    IMaterialFactory& factory = Factory();
    EXPECT_EQ(CreateLibraryObject(IMaterialFactory::InterfaceId), &factory);
    EXPECT_EQ(CreateLibraryObject(IInterface::InterfaceId), &factory);
    // One AddRef and two Releases a round would take a real count from 2 down to 0 in the second
    // round. The answers stay the same, so an unbalanced Release cannot destroy the factory.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(factory.AddRef(), 2u);
        EXPECT_EQ(factory.Release(), 1u);
        EXPECT_EQ(factory.Release(), 1u);
        EXPECT_EQ(factory.GetRefCount(), 2u);
    }
    void* out = nullptr;
    EXPECT_EQ(factory.QueryInterface(IMaterialFactory::InterfaceId, &out), STATUS_OK);
    EXPECT_EQ(out, &factory);
    EXPECT_EQ(factory.QueryInterface(IInterface::InterfaceId, &out), STATUS_OK);
    // The cast gives the address of the IInterface part, which is what a query for that interface
    // has to return.
    EXPECT_EQ(out, static_cast<IInterface*>(&factory));
    EXPECT_EQ(factory.QueryInterface(IMaterial::InterfaceId, &out), STATUS_ERROR_INTERFACE_NOT_SUPPORTED);
    // The interface is a supported one, so the null output pointer alone is the reason for the
    // refusal.
    EXPECT_EQ(factory.QueryInterface(IMaterialFactory::InterfaceId, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    bool supported = false;
    EXPECT_EQ(factory.SupportsInterface(IMaterialFactory::InterfaceId, &supported), STATUS_OK);
    EXPECT_TRUE(supported);
    const char* name = nullptr;
    size_t length = 0;
    EXPECT_EQ(factory.GetClassNameString(&name, &length), STATUS_OK);
    // Name and length are read together, so the check does not depend on a terminator.
    EXPECT_EQ(std::string_view(name, length), "ov::vrel::MaterialFactory");
    Uuid id;
    EXPECT_EQ(factory.GetClassUUID(&id), STATUS_OK);
    EXPECT_EQ(UuidToString(id), "0afb1f0b-373c-5bdc-a2bd-763ff4dc0c3e");
}

// --- materials --------------------------------------------------------------------------

TEST(MaterialFactoryTest, CreateMaterialNamesItFromANonNullPointerAndIgnoresTheType) {
    struct Case {
        const char* name;
        size_t length;
        const char* type;
        const char* expected;
    };
    // A null pointer gives an empty name even with length 5, so the length alone does not cause a
    // read. Otherwise the length decides and not the terminator: "Steel" with 3 becomes "Ste",
    // with 0 it becomes empty.
    const Case cases[] = {
        {nullptr, 0, nullptr, ""},      {nullptr, 5, "VrelStandard", ""}, {"Steel", 0, nullptr, ""},
        {"Steel", 5, nullptr, "Steel"}, {"Steel", 3, "anything", "Ste"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        IMaterial* out = nullptr;
        // The type length is 8 whenever a type is given: the whole of "anything", but just
        // "VrelStan" of "VrelStandard". Neither makes a difference.
        ASSERT_EQ(Factory().CreateMaterial(c.name, c.length, c.type, c.type ? 8 : 0, &out), STATUS_OK);
        // The view takes over the reference from the call, which is why the count below is still 1
        // and `out` stays usable until the end of the round.
        const MaterialView material(out);
        EXPECT_EQ(material.GetName(), c.expected);
        EXPECT_EQ(out->GetRefCount(), 1u);
        // The name has no part in the ID: differently named new materials start with the same one.
        EXPECT_EQ(IdText(material), NEW_MATERIAL_ID_TEXT);
    }
    EXPECT_EQ(Factory().CreateMaterial("Steel", 5, nullptr, 0, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Factory().CreateDecalMaterial("Steel", 5, nullptr, 0, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
}

TEST(MaterialFactoryTest, DecalMaterialDiffersFromANewOneOnlyInApplyAsDecalAndItsId) {
    IMaterial* out = nullptr;
    ASSERT_EQ(Factory().CreateDecalMaterial(nullptr, 0, nullptr, 0, &out), STATUS_OK);
    const MaterialView decal(out);
    EXPECT_EQ(IdText(decal), "1ebde135-da0f-6e1f-a974-5f9874b128ad-00010000");
    EXPECT_TRUE(decal.ApplyAsDecal().GetValueAs<bool>());
    // The decal flag is already committed when the material is handed out, so it does not show as
    // a pending change.
    EXPECT_FALSE(IsModified(decal));
    // The expected text is the stored document of a plain new material with two edits, the flag
    // and the ID. Comparing whole documents makes a third difference fail the test.
    std::string expected = ReadFile(DataPath("NewMaterial.vrel"));
    const std::string from = "\"Apply As Decal\": {\n                            \"Type\": \"BOOL\",\n"
                             "                            \"Data\": false";
    const size_t at = expected.find(from);
    ASSERT_NE(at, std::string::npos);
    // `from` ends in "false", so its last 5 characters are the value to replace; matching the
    // parameter's name first keeps other BOOL entries as they are.
    expected.replace(at + from.size() - 5, 5, "true");
    expected.replace(expected.find(NEW_MATERIAL_ID_TEXT), NEW_MATERIAL_ID_TEXT.size(),
                     "1ebde135-da0f-6e1f-a974-5f9874b128ad-00010000");
    EXPECT_EQ(WriteToString(decal), expected);
}

// --- reading and writing ------------------------------------------------------------------

TEST(MaterialFactoryTest, ReadingChecksItsArgumentsAndHandsOutOnlyWhatWasRead) {
    const std::string path = TempPath("material-factory-read.vrel");
    // Serves both as the content of the file and as the text that a successful read must give when
    // written again.
    const std::string text = WriteToString(NewMaterial("Read Me"));
    WriteFile(path, text);
    struct Case {
        const char* what;
        const char* path;
        size_t length;
        uint32_t mode;
        Status expected;
    };
    const std::string missing = TempPath("material-factory-no-such-file.vrel");
    // In the refused cases a single argument is wrong: "mode 3" names the file that exists, and
    // "empty path" has a valid pointer with length 0.
    const Case cases[] = {
        {"null path", nullptr, 4, 0, STATUS_ERROR_INVALID_ARGUMENT},
        {"empty path", path.c_str(), 0, 0, STATUS_ERROR_INVALID_ARGUMENT},
        {"mode 3", path.c_str(), path.size(), 3, STATUS_ERROR_INVALID_ARGUMENT},
        {"missing file", missing.c_str(), missing.size(), 0, STATUS_ERROR},
        {"mode 0", path.c_str(), path.size(), 0, STATUS_OK},
        {"mode 2", path.c_str(), path.size(), 2, STATUS_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Preset to an invalid address, so the null check below proves that a failing read clears
        // the pointer.
        IMaterial* out = reinterpret_cast<IMaterial*>(0x1);
        EXPECT_EQ(Factory().ReadMaterialFromFileArchive(c.path, c.length, c.mode, &out), c.expected);
        // Adopts the pointer only where success is expected; otherwise the view would take the
        // preset address for a material and release it.
        const MaterialView read(c.expected == STATUS_OK ? out : nullptr);
        if (c.expected != STATUS_OK) {
            EXPECT_EQ(out, nullptr);
        } else {
            EXPECT_EQ(WriteToString(read), text);
        }
    }
    // The three rounds break one argument each: length 0, null text and mode 3. The first element
    // spells out the tuple type, which the braced ones after it convert to.
    for (const auto& [data, length, mode] : {std::tuple{text.data(), size_t{0}, 0u}, {nullptr, text.size(), 0u},
                                            {text.data(), text.size(), 3u}}) {
        IMaterial* out = reinterpret_cast<IMaterial*>(0x1);
        EXPECT_EQ(Factory().ReadMaterialFromStringArchive(data, length, mode, &out), STATUS_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(Factory().ReadMaterialFromFileArchive(path.data(), path.size(), 0, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Factory().ReadMaterialFromStringArchive(text.data(), text.size(), 0, nullptr),
              STATUS_ERROR_INVALID_ARGUMENT);

    // A document whose material cannot be read: its status, and no material.
    WriteFile(path, R"({"Version": 1100, "Version String": "9", "Materials": [{"Name": "x"}]})");
    IMaterial* out = reinterpret_cast<IMaterial*>(0x1);
    EXPECT_EQ(Factory().ReadMaterialFromFileArchive(path.data(), path.size(), 0, &out), STATUS_ERROR);
    EXPECT_EQ(out, nullptr);
    const std::string notJson = "not a document";
    // Text that is no document counts as failed work, STATUS_ERROR, and not as a bad argument.
    EXPECT_EQ(Factory().ReadMaterialFromStringArchive(notJson.data(), notJson.size(), 0, &out), STATUS_ERROR);
    EXPECT_EQ(out, nullptr);
    std::remove(path.c_str());
}

TEST(MaterialFactoryTest, WritingChecksItsArgumentsAndReportsAFileThatCannotBeMade) {
    MaterialView material = NewMaterial("Written");
    const std::string path = TempPath("material-factory-write.vrel");
    // A null material, a null path and a path of length 0 are refused as bad arguments, in
    // contrast to the folder that does not exist further down.
    EXPECT_EQ(Factory().WriteMaterialToFile(nullptr, path.data(), path.size()), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Factory().WriteMaterialToFile(material.Get(), nullptr, 4), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Factory().WriteMaterialToFile(material.Get(), path.data(), 0), STATUS_ERROR_INVALID_ARGUMENT);
    VariantHandle text = VariantHandle::Create();
    EXPECT_EQ(Factory().WriteMaterialToString(nullptr, text.Get()), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Factory().WriteMaterialToString(material.Get(), nullptr), STATUS_ERROR_INVALID_ARGUMENT);

    ASSERT_EQ(Factory().WriteMaterialToFile(material.Get(), path.data(), path.size()), STATUS_OK);
    // The file has to match the string form byte for byte, so both ways of writing share one
    // document.
    EXPECT_EQ(ReadFile(path), WriteToString(material));
    // Writing does not create missing folders. The arguments are valid here, so the answer is
    // STATUS_ERROR.
    const std::string nowhere = TempPath("no-such-folder/material.vrel");
    EXPECT_EQ(Factory().WriteMaterialToFile(material.Get(), nowhere.data(), nowhere.size()), STATUS_ERROR);
    // Neither the writes nor the refused calls kept a reference to the material.
    EXPECT_EQ(material.Get()->GetRefCount(), 1u);
    std::remove(path.c_str());
}

TEST(MaterialFactoryTest, ArchiveVersionsOfFilesAndTexts) {
    // Preset to 9, which differs from the expected 1 and 0, so both numbers must have been
    // written.
    uint8_t major = 9, minor = 9;
    EXPECT_EQ(Factory().GetArchiveVersion(&major, &minor), STATUS_OK);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(Factory().GetArchiveVersion(nullptr, &minor), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Factory().GetArchiveVersion(&major, nullptr), STATUS_ERROR_INVALID_ARGUMENT);

    struct Case {
        uint32_t version;
        uint8_t major;
        uint8_t minor;
    };
    // From 1000 up the major number is version / 1000 and the minor the remainder: 1042 gives
    // 1.42. Below 1000 the major is 0 and the minor is version / 10: 305 gives 0.30 and 999 gives
    // 0.99. A minor above 99 (1100) or a major above 255 (256000) gives 0.0, still with STATUS_OK.
    const Case cases[] = {{1000, 1, 0},  {1042, 1, 42}, {1100, 0, 0},   {2000, 2, 0},        {255099, 255, 99},
                          {256000, 0, 0}, {360, 0, 36},  {305, 0, 30},   {999, 0, 99},        {0, 0, 0},
                          {4294967295u, 0, 0}};
    const std::string path = TempPath("material-factory-version.vrel");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The version is found in a document that holds nothing else, so no material has to be
        // present or readable.
        const std::string text = "{\"Version\": " + std::to_string(c.version) + "}";
        WriteFile(path, text);
        // Reset before both calls; otherwise the text call could pass with the numbers left over
        // from the file call.
        major = minor = 9;
        EXPECT_EQ(Factory().GetFileArchiveVersion(path.data(), path.size(), &major, &minor), STATUS_OK);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
        major = minor = 9;
        EXPECT_EQ(Factory().GetStringArchiveVersion(text.data(), text.size(), &major, &minor), STATUS_OK);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
    }
    // A negative number cannot be read as a version and fails, whereas one that is too large
    // answers STATUS_OK with 0.0.
    const std::string noData = "{\"Version\": -1}";
    EXPECT_EQ(Factory().GetStringArchiveVersion(noData.data(), noData.size(), &major, &minor), STATUS_ERROR);
    const std::string missing = TempPath("material-factory-no-such-version.vrel");
    EXPECT_EQ(Factory().GetFileArchiveVersion(missing.data(), missing.size(), &major, &minor), STATUS_ERROR);
    EXPECT_EQ(Factory().GetFileArchiveVersion(path.data(), 0, &major, &minor), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Factory().GetFileArchiveVersion(path.data(), path.size(), nullptr, &minor), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Factory().GetStringArchiveVersion(nullptr, 4, &major, &minor), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Factory().GetStringArchiveVersion(noData.data(), noData.size(), &major, nullptr),
              STATUS_ERROR_INVALID_ARGUMENT);
    std::remove(path.c_str());
}

// --- the registry ---------------------------------------------------------------------------

TEST(MaterialFactoryTest, NamedObjectsKeepTheirIdsWhichAreNeverGivenOutAgain) {
    const InterfaceRef<IInterface> first = NewObject();
    const InterfaceRef<IInterface> second = NewObject();
    const uint64_t id = Register("test.factory.objects", first.Get());
    EXPECT_GT(id, 0u);
    // The registry holds a reference of its own beside the test's.
    EXPECT_EQ(first->GetRefCount(), 2u);
    // Registering under a known name replaces the object and keeps the id: the old object loses
    // the registry's reference and the new one gains it.
    EXPECT_EQ(Register("test.factory.objects", second.Get()), id);
    EXPECT_EQ(first->GetRefCount(), 1u);
    EXPECT_EQ(second->GetRefCount(), 2u);
    EXPECT_EQ(NamedObject(id).Get(), second.Get());

    // Mode 1 lets the object go but keeps the name, the id and the values.
    int payload = 0;
    const uint64_t subId = RegisterValue(id, "payload", &payload);
    EXPECT_EQ(Factory().UnregisterNamedObject(id, 1), STATUS_OK);
    EXPECT_EQ(second->GetRefCount(), 1u);
    // The entry still exists, so the helper sees STATUS_OK, but there is no object behind it.
    EXPECT_FALSE(NamedObject(id));
    EXPECT_EQ(NamedValue(id, subId), &payload);
    EXPECT_EQ(Register("test.factory.objects", first.Get()), id);
    EXPECT_EQ(NamedObject(id).Get(), first.Get());

    // Mode 0 removes the entry with its values; the name then gets a new, larger id.
    EXPECT_EQ(Factory().UnregisterNamedObject(id, 2), STATUS_ERROR_INVALID_ARGUMENT);
    // Works because the refused mode 2 just before left the entry in place.
    EXPECT_EQ(Factory().UnregisterNamedObject(id, 0), STATUS_OK);
    EXPECT_EQ(first->GetRefCount(), 1u);
    // After the removal the id is unknown, so removing it a second time is a bad argument and not
    // a quiet success.
    EXPECT_EQ(Factory().UnregisterNamedObject(id, 0), STATUS_ERROR_INVALID_ARGUMENT);
    IInterface* out = reinterpret_cast<IInterface*>(0x1);
    EXPECT_EQ(Factory().GetNamedObject(id, &out), STATUS_ERROR_INVALID_ARGUMENT);
    NamedValue(id, subId, STATUS_ERROR_INVALID_ARGUMENT);
    const uint64_t renewed = Register("test.factory.objects", first.Get());
    // The old id stays retired, so a caller still holding it cannot reach an object registered
    // later under the same name.
    EXPECT_GT(renewed, id);
    const uint64_t other = Register("test.factory.other", second.Get());
    EXPECT_GT(other, renewed);
    // The registry outlives the test, so both entries are removed; the counts below then confirm
    // that no reference stayed behind.
    EXPECT_EQ(Factory().UnregisterNamedObject(renewed, 0), STATUS_OK);
    EXPECT_EQ(Factory().UnregisterNamedObject(other, 0), STATUS_OK);
    EXPECT_EQ(first->GetRefCount(), 1u);
    EXPECT_EQ(second->GetRefCount(), 1u);
}

TEST(MaterialFactoryTest, RegistryRefusesBadArgumentsAndUnknownIdsWithoutChange) {
    const InterfaceRef<IInterface> object = NewObject();
    // Any preset number would do; it must still be there after the refused calls.
    uint64_t id = 77;
    EXPECT_EQ(Factory().RegisterNamedObject(nullptr, 3, object.Get(), &id), STATUS_ERROR_INVALID_ARGUMENT);
    // A name whose first character is a null character is refused, although its length is 3.
    EXPECT_EQ(Factory().RegisterNamedObject("\0ab", 3, object.Get(), &id), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Factory().RegisterNamedObject("ab", 0, object.Get(), &id), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Factory().RegisterNamedObject("ab", 2, nullptr, &id), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Factory().RegisterNamedObject("ab", 2, object.Get(), nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(id, 77u);
    EXPECT_EQ(object->GetRefCount(), 1u);

    // Stands for an id that the registry has not given out.
    const uint64_t unknown = UINT64_MAX;
    void* value = nullptr;
    uint64_t subId = 0;
    EXPECT_EQ(Factory().UnregisterNamedObject(unknown, 0), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Factory().GetNamedObject(unknown, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Factory().RegisterNamedValue(unknown, "v", 1, &value, &subId), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Factory().ClearNamedValue(unknown, 1), STATUS_ERROR_INVALID_ARGUMENT);
    // The helper is called for its status check alone; the result is not needed.
    NamedValue(unknown, 1, STATUS_ERROR_INVALID_ARGUMENT);

    // With a valid entry in place, the calls below are refused for their own arguments and not for
    // the id.
    const uint64_t known = Register("test.factory.arguments", object.Get());
    EXPECT_EQ(Factory().RegisterNamedValue(known, nullptr, 1, &value, &subId), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Factory().RegisterNamedValue(known, "\0", 1, &value, &subId), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Factory().RegisterNamedValue(known, "v", 0, &value, &subId), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Factory().RegisterNamedValue(known, "v", 1, &value, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    // No value has been registered yet, so sub id 1 does not exist in this entry.
    EXPECT_EQ(Factory().ClearNamedValue(known, 1), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Factory().GetNamedValue(known, 1, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    // A failed lookup also sets the output to null, so the preset 0x1 does not survive.
    EXPECT_EQ(NamedValue(known, 1, STATUS_ERROR_INVALID_ARGUMENT), nullptr);
    EXPECT_EQ(RegisterValue(known, "v", &value), 1u);  // nothing refused above took a sub id
    EXPECT_EQ(Factory().UnregisterNamedObject(known, 0), STATUS_OK);
}

TEST(MaterialFactoryTest, NamedValuesAreNumberedFromOneWithinEachEntry) {
    const InterfaceRef<IInterface> object = NewObject();
    // One object may stand under two names: it gets two entries, each with its own reference and
    // its own numbering.
    const uint64_t a = Register("test.factory.values-a", object.Get());
    const uint64_t b = Register("test.factory.values-b", object.Get());
    int x = 1, y = 2, z = 3;
    EXPECT_EQ(RegisterValue(a, "x", &x), 1u);
    EXPECT_EQ(RegisterValue(a, "y", &y), 2u);
    // "y" is number 2 in entry a but 1 here, since b has no other values.
    EXPECT_EQ(RegisterValue(b, "y", &y), 1u);
    EXPECT_EQ(RegisterValue(a, "x", &z), 1u);  // the same name replaces the pointer
    EXPECT_EQ(NamedValue(a, 1), &z);
    EXPECT_EQ(NamedValue(a, 2), &y);
    EXPECT_EQ(NamedValue(b, 1), &y);
    EXPECT_EQ(Factory().ClearNamedValue(a, 1), STATUS_OK);
    // Clearing sets the pointer to null and keeps the sub id, so the lookup succeeds. Registering
    // "x" again therefore gives 1 and not a new number.
    EXPECT_EQ(NamedValue(a, 1), nullptr);
    EXPECT_EQ(RegisterValue(a, "x", &x), 1u);
    // A null pointer is accepted as a value. The name is new, so it gets 3, the next number after
    // "x" and "y".
    EXPECT_EQ(RegisterValue(a, "w", nullptr), 3u);
    EXPECT_EQ(NamedValue(a, 3), nullptr);
    EXPECT_EQ(Factory().UnregisterNamedObject(a, 0), STATUS_OK);
    EXPECT_EQ(Factory().UnregisterNamedObject(b, 0), STATUS_OK);
    EXPECT_EQ(object->GetRefCount(), 1u);
}

}  // namespace
