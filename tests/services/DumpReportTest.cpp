// The material report: the text of a small repository list, the material ID's byte order,
// quoting of cells that would break the columns, each material's own textures, the
// debugger output taken when the file cannot be opened, and a failed write that keeps the
// old report.
#include "DumpReport.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ComObject.h"
#include "VrelMaterial.h"
#include "ov/common/api/Variant.h"
#include "ov/vrel/api/LibraryObjects.h"
#include "ov/vrel/api/MaterialFactoryHandle.h"
#include "ov/vrel/api/Views.h"
#include "platform/DebugOutput.h"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

// The header and the cells of a material whose parameters all hold their defaults.
const std::string kHeader =
    "Material,File,Path,MID,Albedo,Metallic,Roughness,Specular,Specular Tint,Normal,Opacity,Anisotropy,"
    "Anisotropy Rotation,Sheen,Sheen Tint,Clear Coat Weight,Clear Coat Roughness,Clear Coat Normal,"
    "Transmission Weight,Transmission Roughness,IOR,Abbe Number,Solid Volume,Attenuation Color,"
    "Attenuation Distance,Subsurface Scattering Distance,Emission Color,Emission Intensity,Displacement Height,"
    "Microsurface Shadow,Rounded Corner Radius,Texture Space,Apply As Decal,Decal Priority,U Decal Extents,"
    "V Decal Extents,Texture Info,Texture Info,Texture Info,Texture Info,Texture Info\n";
// From Metallic on; Albedo's cell comes first.
const std::string kDefaultCellsAfterAlbedo =
    "0,0.05,0.5,(1 1 1),(0 0 1),1,0,0,0,(1 1 1),0,0.05,(0 0 1),0,0,1.5,0,1,(1 1 1),0,0,(1 1 1),,0,1,0,,0,0,(0 1),"
    "(0 1),";
// The two blanks before "coord" are not a slip: the space part and the coord part each end in a
// blank of their own, and one more separates them.
const std::string kMaterialColumn = "material:(space=GLOBAL scale=(1 1)  coord=BOX scale=(1 1 1) ),";

ov::vrel::MaterialFactoryHandle& Factory() {
    static ov::vrel::MaterialFactoryHandle factory;
    return factory;
}

// A material of the given name, shaped through its COM face by `shape`, then written and
// read back with the material ID `mid` in its document (shaping changes the ID).
IVrelMaterial* MakeMaterial(const std::string& name, const std::string& mid,
                            const std::function<void(IVrelMaterial&)>& shape = {}) {
    // A new object starts with one reference, which the Release below gives back once its text has
    // been copied into a string of its own.
    auto* shaped = new VrelMaterial(Factory().CreateMaterial(name, ""));
    if (shape) shape(*shaped);
    std::string text(Factory().WriteMaterialToString(shaped->View()).ViewString());
    shaped->Release();
    // The key with its colon, blank and opening quote is 8 characters long, and the ID after it is
    // 45: 36 for the five dashed groups, a dash and 8 hex digits. `mid` should have the same form,
    // and the search relies on the writer's exact spacing.
    const size_t key = text.find("\"MID\": \"");
    text.replace(key + 8, 45, mid);
    return new VrelMaterial(Factory().ReadMaterialFromStringArchive(
        text, ov::vrel::MaterialFactoryHandle::ArchiveCompatibility::Lenient));
}

// Gives Albedo a colour texture with the file name `file`.
void GiveAlbedoTexture(IVrelMaterial& material, const char16_t* file) {
    // The function returns void because ASSERT_EQ leaves it with a plain return; a failure here
    // ends only this helper, not the test that called it.
    const ParameterVariant record = material.GetParameterValueByNameEx(u"Albedo", 2);
    void* texture = nullptr;
    ASSERT_EQ(record.object->QueryInterface(IID_IVrelTexture2D, &texture), platform::S_OK);
    EXPECT_EQ(static_cast<IVrelTexture2D*>(texture)->SetFilename(file), platform::S_OK);
    // Gives back the reference QueryInterface added; without it TearDown would count a surviving
    // object.
    static_cast<IVrelTexture2D*>(texture)->Release();
}

// Connects a new float texture with the file name `file` to the material parameter `index`.
void GiveFloatTexture(IVrelMaterial& material, size_t index, const std::string& file) {
    ov::common::ParameterHandle& parameter = dynamic_cast<VrelMaterial&>(material).View().Parameter(index);
    const ov::common::InterfaceRef<ov::common::abi::IInterface> texture(
        ov::vrel::CreateLibraryObject(ov::vrel::abi::IFloatTexture2D::InterfaceId));
    ov::common::VariantHandle value = ov::common::VariantHandle::Create();
    value.SetInterfacePointer(texture.Get());
    parameter.SetValue(value);
    parameter.GetValueSource<ov::vrel::FloatTexture2DView>().Parameter(1).SetValueAs(file);
}

// Stores the pointer without AddRef, so the caller must not release it afterwards. A null material
// stands for an entry that is not loaded.
MaterialListEntry Entry(const std::u16string& name, const std::u16string& path, IVrelMaterial* material) {
    MaterialListEntry entry(name, path);
    entry.material = material;  // the entry takes the one reference
    return entry;
}

// Binary mode keeps the line breaks byte for byte. A missing file also reads as "", so a test that
// expects an empty file has to check its existence separately.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives each test a folder of its own and checks that the COM objects made in the test body are
// gone by the end. The entries are locals of the body, so they are destroyed before TearDown
// counts.
class DumpReportTest : public testing::Test {
protected:
    void SetUp() override {
        // The process ID keeps test runs that go on at the same time out of each other's folder.
        m_folder = fs::temp_directory_path() / ("dump_report_test_" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        // Only the difference counts, so objects that were alive before the test do not disturb
        // the check.
        m_liveObjects = LiveObjectCount;
    }
    void TearDown() override {
        fs::remove_all(m_folder);
        EXPECT_EQ(LiveObjectCount, m_liveObjects) << "a COM object outlived the report";
    }

    // The report of `entries` written to a file of the test's folder.
    std::string Report(const std::vector<MaterialListEntry>& entries) {
        const fs::path path = m_folder / "report.csv";
        // The temporary string lives until the end of this statement, so the pointer stays valid
        // for the whole call.
        WriteMaterialReport(entries, path.u16string().c_str());
        return ReadFile(path);
    }

    fs::path m_folder;
    int32_t m_liveObjects = 0;
};

TEST_F(DumpReportTest, TwoLoadedMaterialsAndOneUnloadedEntry) {
    std::vector<MaterialListEntry> entries;
    entries.push_back(Entry(u"alpha", u"/lib/alpha.vrel",
                            MakeMaterial("Alpha", "01020304-0506-0708-090a-0b0c0d0e0f10-00010000")));
    entries.push_back(Entry(u"pending", u"/lib/pending.vrel", nullptr));
    entries.push_back(Entry(u"beta", u"/lib/sub/beta.vrel",
                            MakeMaterial("Beta", "a1b2c3d4-e5f6-0718-293a-4b5c6d7e8f90-0000002a",
                                         [](IVrelMaterial& m) { GiveAlbedoTexture(m, u"wood.png"); })));

    // The first four groups of the ID come out with their bytes reversed, 01020304 as 04030201 and
    // 090a as 0a09, while the last two keep their order. The header appears once, before the first
    // loaded material, and the unloaded entry leaves an empty line. Beta's Albedo cell is empty
    // because its texture is described in a column at the end of the line instead.
    EXPECT_EQ(Report(entries), kHeader + "Alpha,alpha,/lib/alpha.vrel,04030201-0605-0807-0a09-0b0c0d0e0f10-00010000,"
                                "(0.8 0.8 0.8)," +
                          kDefaultCellsAfterAlbedo + kMaterialColumn + "\n" + "\n" +
                          "Beta,beta,/lib/sub/beta.vrel,d4c3b2a1-f6e5-1807-3a29-4b5c6d7e8f90-0000002a,," +
                          kDefaultCellsAfterAlbedo + kMaterialColumn +
                          "Albedo=(\"wood.png\" space=LOCAL scale=(1 1)  coord=NONE scale=() ),\n");
}

TEST_F(DumpReportTest, ATextureWithoutFileNameGivesNoColumnAndNoMaterialGivesEmptyLines) {
    std::vector<MaterialListEntry> entries;
    entries.push_back(Entry(u"none", u"/lib/none.vrel", nullptr));
    entries.push_back(Entry(u"plain", u"/lib/plain.vrel",
                            MakeMaterial("Plain", "1ebde135-01e3-6fc8-a11e-ebaff3e1605d-00010000",
                                         [](IVrelMaterial& m) { GiveAlbedoTexture(m, u""); })));
    // The texture still empties the Albedo cell although it has no file name to report. The empty
    // line of the unloaded entry comes before the header, which waits for the first loaded
    // material.
    EXPECT_EQ(Report(entries), "\n" + kHeader +
                                   "Plain,plain,/lib/plain.vrel,35e1bd1e-e301-c86f-1ea1-ebaff3e1605d-00010000,," +
                                   kDefaultCellsAfterAlbedo + kMaterialColumn + "\n");

    // Dropping the loaded entry leaves two unloaded ones, so no header is written at all.
    entries.pop_back();
    entries.push_back(Entry(u"other", u"/lib/other.vrel", nullptr));
    EXPECT_EQ(Report(entries), "\n\n");
}

TEST_F(DumpReportTest, AnEmptyListEmptiesTheFile) {
    const fs::path path = m_folder / "report.csv";
    std::ofstream(path) << "an older report\n";
    EXPECT_EQ(WriteMaterialReport({}, path.u16string().c_str()), platform::S_OK);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(ReadFile(path), "");
}

// Each texture column shows the material's own texture of that parameter, also for a
// parameter such as Anisotropy whose wrapper reads the float texture bound last.
TEST_F(DumpReportTest, TextureColumnsShowTheMaterialsOwnTextures) {
    std::vector<MaterialListEntry> entries;
    entries.push_back(Entry(u"first", u"/lib/first.vrel",
                            MakeMaterial("First", "1ebde135-01e3-6fc8-a11e-ebaff3e1605d-00010000",
                                         [](IVrelMaterial& m) { GiveFloatTexture(m, 2, "first-rough.png"); })));
    entries.push_back(Entry(u"brushed", u"/lib/brushed.vrel",
                            MakeMaterial("Brushed", "1ebde135-01e3-6fc8-a11e-ebaff3e1605d-00010000",
                                         [](IVrelMaterial& m) {
                                             GiveFloatTexture(m, 7, "aniso.png");
                                             GiveFloatTexture(m, 2, "rough.png");
                                             GiveFloatTexture(m, 6, "mask.png");
                                         })));
    entries.push_back(Entry(u"plain", u"/lib/plain.vrel",
                            MakeMaterial("Plain", "1ebde135-01e3-6fc8-a11e-ebaff3e1605d-00010000",
                                         [](IVrelMaterial& m) {
                                             GiveFloatTexture(m, 7, "");
                                             GiveFloatTexture(m, 2, "rough.png");
                                         })));
    const std::vector<std::string> rows = [&] {
        std::vector<std::string> lines;
        std::istringstream in(Report(entries));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }();
    ASSERT_EQ(rows.size(), 4u);
    const std::string texture = " space=LOCAL scale=(1 1)  coord=NONE scale=() ),";
    EXPECT_EQ(rows[1].substr(rows[1].find(kMaterialColumn) + kMaterialColumn.size()), "");
    EXPECT_EQ(rows[2].substr(rows[2].find(kMaterialColumn) + kMaterialColumn.size()),
              "Opacity=(\"mask.png\"" + texture + "Anisotropy=(\"aniso.png\"" + texture);
    EXPECT_EQ(rows[3].substr(rows[3].find(kMaterialColumn) + kMaterialColumn.size()), "");
}

// Cells holding a comma or a line break, or starting with a quote, are quoted with inner
// quotes doubled; every other cell stays as it is, so the columns hold.
TEST_F(DumpReportTest, CellsThatWouldShiftTheColumnsAreQuoted) {
    std::vector<MaterialListEntry> entries;
    entries.push_back(Entry(u"Paint, red", u"/lib/a,b/Paint, red.vrel",
                            MakeMaterial("Paint, \"red\"", "1ebde135-01e3-6fc8-a11e-ebaff3e1605d-00010000",
                                         [](IVrelMaterial& m) { GiveAlbedoTexture(m, u"red,1.png"); })));
    entries.push_back(Entry(u"\"quoted\"", u"/lib/line\nbreak.vrel",
                            MakeMaterial("say \"hi\"", "1ebde135-01e3-6fc8-a11e-ebaff3e1605d-00010000")));
    const std::string id = "35e1bd1e-e301-c86f-1ea1-ebaff3e1605d-00010000";
    // Quotes alone do not cause quoting: say "hi" has no comma and does not start with a quote, so
    // it stays as it is, whereas "quoted" starts with one and gets its quotes doubled inside a new
    // pair. The texture column is quoted as a whole because of the comma in the file name.
    EXPECT_EQ(Report(entries),
              kHeader + "\"Paint, \"\"red\"\"\",\"Paint, red\",\"/lib/a,b/Paint, red.vrel\"," + id + ",," +
                  kDefaultCellsAfterAlbedo + kMaterialColumn +
                  "\"Albedo=(\"\"red,1.png\"\" space=LOCAL scale=(1 1)  coord=NONE scale=() )\",\n" +
                  "say \"hi\",\"\"\"quoted\"\"\",\"/lib/line\nbreak.vrel\"," + id + ",(0.8 0.8 0.8)," +
                  kDefaultCellsAfterAlbedo + kMaterialColumn + "\n");
}

// A report whose file cannot be opened goes, entry by entry, to the debugger output, after a
// line that names the file and the cause; without a path it goes there alone.
TEST_F(DumpReportTest, WithoutAWritableFileTheLinesGoToTheDebuggerOutput) {
    std::vector<MaterialListEntry> entries;
    entries.push_back(Entry(u"none", u"/lib/none.vrel", nullptr));
    entries.push_back(Entry(u"alpha", u"/lib/alpha.vrel",
                            MakeMaterial("Alpha", "01020304-0506-0708-090a-0b0c0d0e0f10-00010000")));
    const std::string expected = "\n" + kHeader + "Alpha,alpha,/lib/alpha.vrel," +
                                 "04030201-0605-0807-0a09-0b0c0d0e0f10-00010000,(0.8 0.8 0.8)," +
                                 kDefaultCellsAfterAlbedo + kMaterialColumn + "\n";

    const std::string missing = (m_folder / "missing" / "report.csv").string();
    const std::string folder = m_folder.string();
    const std::u16string unpaired = u"report\xD800.csv";
    struct Case {
        std::u16string path;
        const char16_t* given;
        std::string notice;  // empty: no line before the report
    };
    const Case cases[] = {
        {fs::path(missing).u16string(), nullptr,
         "cannot open " + missing + " for the report: No such file or directory; the report follows in the debugger output\n"},
        {m_folder.u16string(), nullptr,
         "cannot open " + folder + " for the report: Is a directory; the report follows in the debugger output\n"},
        {unpaired, nullptr,
         "cannot open the report file: its path is not well-formed UTF-16; the report follows in the debugger output\n"},
        {u"", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        const char16_t* path = c.notice.empty() ? nullptr : c.path.c_str();
        std::vector<std::string> calls;
        const platform::DebugOutputHook previous =
            platform::SetDebugOutputHook([&](std::string_view text) { calls.emplace_back(text); });
        EXPECT_EQ(WriteMaterialReport(entries, path), platform::S_OK);
        platform::SetDebugOutputHook(previous);
        const size_t notices = c.notice.empty() ? 0 : 1;
        ASSERT_EQ(calls.size(), notices + 2);
        if (notices != 0) {
            EXPECT_EQ(calls[0], c.notice);
        }
        EXPECT_EQ(calls[notices] + calls[notices + 1], expected);
    }
    EXPECT_FALSE(fs::exists(m_folder / "missing"));
    EXPECT_TRUE(fs::is_empty(m_folder));
}

// A device takes the report in place; /dev/full refuses it, and the answer says so.
TEST_F(DumpReportTest, ADeviceIsWrittenInPlace) {
    std::vector<MaterialListEntry> entries;
    entries.push_back(Entry(u"alpha", u"/lib/alpha.vrel",
                            MakeMaterial("Alpha", "01020304-0506-0708-090a-0b0c0d0e0f10-00010000")));
    EXPECT_EQ(WriteMaterialReport(entries, u"/dev/null"), platform::S_OK);
    std::vector<std::string> calls;
    const platform::DebugOutputHook previous =
        platform::SetDebugOutputHook([&](std::string_view text) { calls.emplace_back(text); });
    EXPECT_EQ(WriteMaterialReport(entries, u"/dev/full"), platform::E_FAIL);
    platform::SetDebugOutputHook(previous);
    EXPECT_EQ(calls, std::vector<std::string>{"cannot write the report to /dev/full: No space left on device\n"});
}

// In a child process: a report of four materials (about 2.5 KB) written to `path` under a
// file-size limit of 1 KB. Exits 0 when the answer is E_FAIL.
int WriteUnderSizeLimit(const fs::path& path) {
    std::vector<MaterialListEntry> entries;
    for (int i = 0; i < 4; ++i) {
        entries.push_back(Entry(u"alpha", u"/lib/alpha.vrel",
                                MakeMaterial("Alpha", "01020304-0506-0708-090a-0b0c0d0e0f10-00010000")));
    }
    std::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit then fails with EFBIG
    const rlimit limit{1024, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    return WriteMaterialReport(entries, path.u16string().c_str()) == platform::E_FAIL ? 0 : 1;
}

// A write that fails half way (here at a file-size limit of 1 KB, as on a full disk) answers
// E_FAIL, says so in the debugger output, and leaves the old report byte for byte and no
// other file beside it.
TEST_F(DumpReportTest, AFailedWriteKeepsTheOldReport) {
    const fs::path path = m_folder / "keep.csv";
    const std::string old = "an older report\n";
    std::ofstream(path) << old;
    const std::string target = path.string();
    EXPECT_EXIT(std::_Exit(WriteUnderSizeLimit(path)), testing::ExitedWithCode(0),
                "cannot write the report to " + target + ": File too large; " + target + " is left as it was\n");
    EXPECT_EQ(ReadFile(path), old);
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_folder)) files.push_back(entry.path());
    EXPECT_EQ(files, std::vector<fs::path>{path});
}

TEST(FormatTextureInfoTest, PiecesInOrderWithTheirBlanks) {
    struct Case {
        TextureInfo info;
        std::string text;
    };
    // Space codes run from -1 to 2 as INVALID, NONE, LOCAL and GLOBAL, and coord codes from 0 to 5
    // as NONE, UV, BOX, PLANAR, SPHERICAL and CYLINDRICAL; 3 and 6, the next ones up, read as
    // UNKNOWN. The first text is written bare and the second in quotes, and an empty one drops out
    // along with its blank. Numbers keep six significant digits, so 1234567 becomes 1.23457e+06.
    const Case cases[] = {
        {{}, "space=NONE scale=()  coord=NONE scale=() "},
        {{"", "wood.png", 2, {1, 1}, 2, {1, 1, 1}}, "\"wood.png\" space=GLOBAL scale=(1 1)  coord=BOX scale=(1 1 1) "},
        {{"tex", "", 1, {0.8f, 800}, 3, {0.05f}}, "tex space=LOCAL scale=(0.8 800)  coord=PLANAR scale=(0.05) "},
        {{"", "", -1, {}, 1, {}}, "space=INVALID scale=()  coord=UV scale=() "},
        {{"", "", 3, {}, 4, {}}, "space=UNKNOWN scale=()  coord=SPHERICAL scale=() "},
        {{"", "", 0, {}, 5, {}}, "space=NONE scale=()  coord=CYLINDRICAL scale=() "},
        {{"", "", 0, {}, 6, {1.5f, 1234567}}, "space=NONE scale=()  coord=UNKNOWN scale=(1.5 1.23457e+06) "},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatTextureInfo(c.info), c.text);
}

}  // namespace
}  // namespace tovanel
