// The material factory handle and the material view's own operations, over the real
// factory and materials: what each answers, the references it hands out, and the status,
// call text and header of each failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ov/common/api/UuidText.h"
#include "ov/vrel/api/MaterialFactoryHandle.h"

namespace ov::vrel {
namespace {

using common::Exception;
using Mode = MaterialFactoryHandle::ArchiveCompatibility;
namespace fs = std::filesystem;

// Expected answer of Exception::GetFile() for failures raised by methods of the handle; the path
// is repository-relative, so moving the header means changing this text.
constexpr char kHandleHeader[] = "sdk/include/ov/vrel/api/MaterialFactoryHandle.h";
constexpr char kViewHeader[] = "sdk/include/ov/vrel/api/MaterialView.h";
// The uuid of a material nobody has changed yet. A different uuid later shows that a change was
// committed in immediate mode.
constexpr char kNewMaterialUuid[] = "1ebde135-01e3-6fc8-a11e-ebaff3e1605d";

std::string UuidText(const MaterialId& id) { return common::UuidToString(id.uuid.Get()); }

// Two IDs are equal when both parts agree, the uuid and the 32-bit value beside it.
bool SameId(const MaterialId& a, const MaterialId& b) { return a.uuid.Get() == b.uuid.Get() && a.value == b.value; }

// Binary mode keeps line ends as they are on disk, since the caller compares the text byte for
// byte. A file that cannot be opened gives an empty string, which then fails the comparison.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MaterialFactoryHandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side out of each other's folder.
        // Tests within one process reuse the same path, which works because TearDown removes it
        // before the next SetUp.
        m_folder = fs::temp_directory_path() / ("material-factory-handle-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Gives a path inside the test's folder without creating a file there.
    std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }

    MaterialFactoryHandle factory;

private:
    fs::path m_folder;
};

TEST_F(MaterialFactoryHandleTest, EveryHandleWrapsTheOneUncountedFactory) {
    const MaterialFactoryHandle other;
    ASSERT_NE(factory.Get(), nullptr);
    EXPECT_EQ(other.Get(), factory.Get());
    // The 2 is not the number of handles alive here. The factory answers 2 at any time, as the
    // AddRef and Release rounds in MaterialFactoryTest.cpp show.
    EXPECT_EQ(factory.Get()->GetRefCount(), 2u);
    EXPECT_EQ(factory.Ref().GetClassNameString(), "ov::vrel::MaterialFactory");
}

TEST_F(MaterialFactoryHandleTest, CreateMaterialAdoptsTheNewMaterial) {
    // The default string_view has a null data pointer and length 0, so the second round covers a
    // name passed as null.
    for (const std::string_view name : {std::string_view("Oak Veneer"), std::string_view()}) {
        SCOPED_TRACE(name);
        // The type text is ignored: "anything" still makes a material whose GetType is
        // "VrelStandard".
        MaterialView material = factory.CreateMaterial(name, "anything");
        ASSERT_TRUE(material);
        // Had the handle added a reference to the one the factory hands out, the count would be 2
        // and the material would outlive its view.
        EXPECT_EQ(material.Get()->GetRefCount(), 1u) << "the caller holds the only reference";
        EXPECT_EQ(material.GetName(), name);
        EXPECT_EQ(material.GetType(), "VrelStandard");
        EXPECT_EQ(material.Roughness().GetName(), "Roughness");
        // V Decal Extents is the last of the 32 parameters, so index 31 also shows that the view's
        // accessors line up to the end.
        EXPECT_EQ(material.VDecalExtents().GetIndex(), 31u);
    }
}

TEST_F(MaterialFactoryHandleTest, ViewOperationsNameIdAndCommit) {
    MaterialView material = factory.CreateMaterial("Oak", "");
    // The bytes C3 9F are one character in UTF-8; the name has to come back with the same bytes.
    material.SetName("Nu\xc3\x9f");
    EXPECT_EQ(material.GetName(), "Nu\xc3\x9f");

    const MaterialId fresh = material.GetMaterialID();
    EXPECT_EQ(UuidText(fresh), kNewMaterialUuid);
    EXPECT_EQ(fresh.value, 0x10000u);
    EXPECT_TRUE(SameId(material.GetMaterialID(), fresh)) << "SetName leaves the ID alone";

    // Immediate mode: every change commits and gives a new uuid; Commit does nothing.
    material.Roughness().SetValueAs(0.3f);
    const MaterialId changed = material.GetMaterialID();
    EXPECT_NE(UuidText(changed), kNewMaterialUuid);
    EXPECT_EQ(changed.value, 0x10000u);
    EXPECT_FALSE(material.Roughness().HasChanges());
    material.Commit();
    EXPECT_TRUE(SameId(material.GetMaterialID(), changed));

    // Deferred mode: the change waits for Commit, and neither gives a new uuid.
    ASSERT_EQ(material.Get()->SetCommitMode(1), common::STATUS_OK);
    material.Roughness().SetValueAs(0.7f);
    EXPECT_TRUE(material.Roughness().IsModified());
    material.Commit();
    EXPECT_FALSE(material.Roughness().IsModified());
    EXPECT_EQ(material.Roughness().GetValueAs<float>(), 0.7f);
    // The ID is still the one from the immediate change above, although the roughness has since
    // gone from 0.3 to 0.7.
    EXPECT_TRUE(SameId(material.GetMaterialID(), changed));
}

TEST_F(MaterialFactoryHandleTest, WrittenMaterialsReadBackInEveryMode) {
    MaterialView written = factory.CreateMaterial("Brushed Steel", "");
    written.Roughness().SetValueAs(0.25f);
    written.Metallic().SetValueAs(1.0f);
    // Read after both SetValueAs calls, since each of them renews the uuid; an ID taken earlier
    // would not be the one in the document.
    const MaterialId id = written.GetMaterialID();
    const std::string path = PathOf("Brushed Steel.vrel");
    factory.WriteMaterialToFile(written, path);
    const common::VariantHandle text = factory.WriteMaterialToString(written);
    ASSERT_TRUE(text);
    const std::string document(text.ViewString());
    EXPECT_EQ(ReadFile(path), document) << "file and string hold the same document";
    // rfind with position 0 looks at the start of the text alone, so a result of 0 means that the
    // document begins with this header.
    EXPECT_EQ(document.rfind("{\n    \"Format\": \"VrelArchive\",\n    \"Version\": 1000,\n"
                             "    \"Version String\": \"1.3.2.160121\",\n    \"Materials\": [\n",
                             0),
              0u)
        << document;
    // Eight hex digits and the terminator: 0x10000 becomes "00010000".
    char value[9];
    std::snprintf(value, sizeof value, "%08x", id.value);
    // In the document an ID is the uuid, a hyphen and the eight digits, 36 + 1 + 8 = 45
    // characters.
    EXPECT_NE(document.find("\"MID\": \"" + UuidText(id) + "-" + value + "\""), std::string::npos) << document;

    // The document carries version 1000, which is the factory's own archive version 1.0, so none
    // of the modes has a reason to refuse it.
    for (const Mode mode : {Mode::Lenient, Mode::Strict, Mode::NoNewerVersions}) {
        SCOPED_TRACE(common::ToUnderlying(mode));
        const MaterialView fromFile = factory.ReadMaterialFromFileArchive(path, mode);
        const MaterialView fromString = factory.ReadMaterialFromStringArchive(document, mode);
        // The list holds pointers, so no copied view stands beside the original when its reference
        // count is checked.
        for (const MaterialView* read : {&fromFile, &fromString}) {
            ASSERT_TRUE(*read);
            EXPECT_EQ(read->Get()->GetRefCount(), 1u);
            EXPECT_NE(read->Get(), written.Get());
            EXPECT_EQ(read->GetName(), "Brushed Steel");
            // Reading restores the stored ID. Loading the values does not count as a change that
            // would renew the uuid.
            EXPECT_TRUE(SameId(read->GetMaterialID(), id));
            EXPECT_EQ(read->Roughness().GetValueAs<float>(), 0.25f);
            EXPECT_EQ(read->Metallic().GetValueAs<float>(), 1.0f);
        }
    }
}

TEST_F(MaterialFactoryHandleTest, FailuresRaiseTheStatusAndTheCallText) {
    MaterialView material = factory.CreateMaterial("Oak", "");
    const MaterialView none;
    const std::string missing = PathOf("missing.vrel");
    struct Case {
        const char* what;
        std::function<void()> call;
        common::Status status;
        const char* text;
        const char* file;
    };
    // e.what() is the text of the failing interface call, argument names and spacing included, so
    // renaming an argument in the header changes these strings.
    const char* readFile =
        "Interface<Self>()->ReadMaterialFromFileArchive( path.data(), path.size(), "
        "ov::common::ToUnderlying(compatibility), &material)";
    const char* readString =
        "Interface<Self>()->ReadMaterialFromStringArchive( data.data(), data.size(), "
        "ov::common::ToUnderlying(compatibility), &material)";
    const char* writeFile = "Interface<Self>()->WriteMaterialToFile(mp.Get(), path.data(), path.size())";
    const char* writeString = "Interface<Self>()->WriteMaterialToString(mp.Get(), ToABI(v))";
    // Status 3 stands for a refused argument, status 1 for work that failed on valid arguments.
    // "mode 3" names a missing file and still expects 3, so the mode is checked before the file is
    // opened. The lambdas capture locals by reference and run in the loop below, while those are
    // alive.
    const std::vector<Case> cases = {
        {"missing file", [&] { factory.ReadMaterialFromFileArchive(missing, Mode::Lenient); }, 1, readFile,
         kHandleHeader},
        {"mode 3", [&] { factory.ReadMaterialFromFileArchive(missing, Mode(3)); }, 3, readFile, kHandleHeader},
        {"empty path", [&] { factory.ReadMaterialFromFileArchive("", Mode::Strict); }, 3, readFile, kHandleHeader},
        {"text not JSON", [&] { factory.ReadMaterialFromStringArchive("{\"Version\": 1000", Mode::Lenient); }, 1,
         readString, kHandleHeader},
        {"no material in text", [&] { factory.ReadMaterialFromStringArchive("{\"Version\": 1000}", Mode::Strict); },
         1, readString, kHandleHeader},
        {"write a view without material", [&] { factory.WriteMaterialToFile(none, PathOf("none.vrel")); }, 3,
         writeFile, kHandleHeader},
        {"write to an empty path", [&] { factory.WriteMaterialToFile(material, ""); }, 3, writeFile, kHandleHeader},
        {"write a view without material to text", [&] { factory.WriteMaterialToString(none); }, 3, writeString,
         kHandleHeader},
        {"empty name", [&] { material.SetName(""); }, 3, "Interface<Self>()->SetName(name.data(), name.size())",
         kViewHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            // Non-fatal, so the remaining cases still run after one that raises nothing.
            ADD_FAILURE() << "no Exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.GetStatus(), c.status);
            EXPECT_STREQ(e.what(), c.text);
            EXPECT_EQ(e.GetFile(), c.file);
            // The exact line is left open, so edits to the headers do not break the test.
            EXPECT_GT(e.GetLine(), 0u);
        }
    }
    // A failed read must not create the file it looked for, and a refused write must leave none
    // behind.
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fs::exists(PathOf("none.vrel")));
    // The refused empty name left the old one in place, and the failed calls kept no reference to
    // the material.
    EXPECT_EQ(material.GetName(), "Oak");
    EXPECT_EQ(material.Get()->GetRefCount(), 1u);
}

}  // namespace
}  // namespace ov::vrel
