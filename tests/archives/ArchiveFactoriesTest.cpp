// The archive factories: which documents are accepted from a file and from a string, the
// argument and path checks, and the root members of a new output archive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "ArchiveFactories.h"
#include "ArchiveTestSupport.h"
#include "ov/common/api/CommonObjects.h"
#include "ov/common/api/abi/IVariant.h"
#include "platform/DebugOutput.h"

namespace ov::common {
namespace {

using abi::IInterface;
using abi::IVariant;
using abi::v1_3s::IInputArchive;
using abi::v1_3s::IInputArchiveFactory;
using abi::v1_3s::IOutputArchive;
using abi::v1_3s::IOutputArchiveFactory;
using testing::Ref;

namespace fs = std::filesystem;

// Owns one freshly made directory, named apart from any other so that tests running at once do not
// meet, and removes it with its contents at the end of the scope. The tests keep it as a local
// that outlives the files they open from it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "ov-archive-factories-XXXXXX").string();
        // mkdtemp replaces the trailing X characters in the string's own buffer, so afterwards
        // pattern holds the real name. When it fails m_path stays empty, and the destructor then
        // removes nothing.
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~TempFolder() {
        // The error_code overload reports a failed removal here instead of throwing it; an
        // exception leaving a destructor would end the whole test program.
        std::error_code ignored;
        if (!m_path.empty()) fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

    // Takes the name as UTF-8 and answers the full path in the form OpenFile expects. Writing the
    // same name again replaces the earlier content, since an output stream truncates by default.
    std::string Write(const std::string& name, const std::string& content) const {
        const fs::path file = m_path / fs::u8path(name);
        // Binary mode keeps line ends and stray bytes exactly as the test wrote them. The stream
        // is a temporary, so it is flushed and closed at the end of this statement, before a
        // factory opens the path.
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }

private:
    fs::path m_path;
};

// What one attempt to open a document gave. The starting values 99 and -99 are answers no test
// expects, so a status or version that was not filled in shows up as a mismatch.
struct Opened {
    Status status = 99;
    Ref<IInputArchive> archive;
    bool hasData = false;
    int32_t version = -99;
};

// Asks the archive for its state only when there is one, so a refused open can be inspected too:
// it then carries the status, a null archive, hasData false and version -99.
Opened Inspect(Status status, Ref<IInputArchive> archive) {
    Opened result;
    result.status = status;
    result.archive = std::move(archive);
    if (result.archive) {
        result.archive->HasData(&result.hasData);
        result.archive->GetVersion(&result.version);
    }
    return result;
}

// Passes the path with its explicit length, so a NUL inside it reaches the factory instead of
// ending the path early. The factory reference goes on return, so the callers use the archive
// after letting go of the factory that made it.
Opened OpenFile(const std::string& path, uint32_t mode = 0) {
    auto factory = testing::MakeInputFactory();
    Ref<IInputArchive> archive;
    const Status status = factory->CreateFromFile(path.data(), path.size(), mode, archive.Put());
    return Inspect(status, std::move(archive));
}

// The counterpart for text in memory. Both openers end in Inspect, so the results of the two
// routes can be compared field by field.
Opened OpenString(const std::string& text, uint32_t mode = 0) {
    auto factory = testing::MakeInputFactory();
    Ref<IInputArchive> archive;
    const Status status = factory->CreateFromString(text.data(), text.size(), mode, archive.Put());
    return Inspect(status, std::move(archive));
}

// ---- Acceptance ------------------------------------------------------------------------

struct AcceptanceCase {
    const char* name;
    std::string text;
    bool fromFile;    // accepted when read from a file
    bool fromString;  // accepted when given as a string
    // Signed 32 bits, as GetVersion reports it: the low 32 bits of the number in the document.
    // 4294967295 therefore reads as -1, and 4294968296, which is 2^32 + 1000, reads as 1000.
    int32_t version;  // the version of an accepted document
};

// googletest finds this overload by argument-dependent lookup and prints the case's name; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const AcceptanceCase& c, std::ostream* os) { *os << c.name; }

class DocumentAcceptance : public ::testing::TestWithParam<AcceptanceCase> {};

// Refusing a document is not a failing status. Every case must give STATUS_OK and an archive, and
// the refusal shows in HasData being false and the version being 0. The two routes have their own
// expectation because they differ on text that follows the document.
TEST_P(DocumentAcceptance, ThroughFileAndString) {
    const AcceptanceCase& c = GetParam();
    TempFolder folder;
    const Opened file = OpenFile(folder.Write("doc.vrel", c.text));
    EXPECT_EQ(file.status, STATUS_OK);
    ASSERT_TRUE(file.archive);
    EXPECT_EQ(file.hasData, c.fromFile);
    EXPECT_EQ(file.version, c.fromFile ? c.version : 0);

    if (c.text.empty()) return;  // an empty string is an argument fault (below)
    const Opened text = OpenString(c.text);
    EXPECT_EQ(text.status, STATUS_OK);
    ASSERT_TRUE(text.archive);
    EXPECT_EQ(text.hasData, c.fromString);
    EXPECT_EQ(text.version, c.fromString ? c.version : 0);
}

// The UTF-8 byte order mark. One mark in front of a document is skipped, a second one makes the
// text invalid, and a mark with nothing behind it is no document.
const std::string kBom = "\xEF\xBB\xBF";

// Version must be written as a plain integer without sign, fraction or exponent, so 1000.0, 1e3
// and -0 are refused although their values are whole. A file may carry anything after the
// document, a string only whitespace. An error inside the document refuses it even after a good
// Version: a bad UTF-8 sequence, a comment, or 1e400, which no double can hold. The 100000 nested
// arrays must pass, which a parser that uses stack for every level may not survive.
INSTANTIATE_TEST_SUITE_P(
    ArchiveFactories, DocumentAcceptance,
    ::testing::Values(
        AcceptanceCase{"MaterialDocument",
                       R"({"Format": "VrelArchive", "Version": 1000, "Version String": "1.3.2.160121", "Materials": []})",
                       true, true, 1000},
        AcceptanceCase{"VersionOnly", R"({"Version": 1001})", true, true, 1001},
        AcceptanceCase{"VersionZero", R"({"Version": 0})", true, true, 0},
        AcceptanceCase{"VersionAllBits", R"({"Version": 4294967295})", true, true, -1},
        AcceptanceCase{"VersionLow32Bits", R"({"Version": 4294968296})", true, true, 1000},
        AcceptanceCase{"DuplicateVersionLastWins", R"({"Version": "x", "Version": 7})", true, true, 7},
        AcceptanceCase{"VersionFloat", R"({"Version": 1000.0})", false, false, 0},
        AcceptanceCase{"VersionExponent", R"({"Version": 1e3})", false, false, 0},
        AcceptanceCase{"VersionNegative", R"({"Version": -1})", false, false, 0},
        AcceptanceCase{"VersionMinusZero", R"({"Version": -0})", false, false, 0},
        AcceptanceCase{"VersionString", R"({"Version": "1000"})", false, false, 0},
        AcceptanceCase{"VersionBool", R"({"Version": true})", false, false, 0},
        AcceptanceCase{"VersionNull", R"({"Version": null})", false, false, 0},
        AcceptanceCase{"VersionMissing", R"({"Format": "VrelArchive"})", false, false, 0},
        AcceptanceCase{"VersionWrongCase", R"({"version": 1000})", false, false, 0},
        AcceptanceCase{"RootArray", R"([{"Version": 1000}])", false, false, 0},
        AcceptanceCase{"RootNumber", "1000", false, false, 0},
        AcceptanceCase{"RootString", R"("Version")", false, false, 0},
        AcceptanceCase{"RootNull", "null", false, false, 0},
        AcceptanceCase{"TrailingText", R"({"Version": 1000} and more)", true, false, 1000},
        AcceptanceCase{"TrailingDocument", R"({"Version": 1000}{"Version": 2})", true, false, 1000},
        AcceptanceCase{"TrailingGarbageBytes", std::string(R"({"Version": 1000})") + "\xff\x00\x01", true, false,
                       1000},
        AcceptanceCase{"TrailingWhitespace", "{\"Version\": 1000}\r\n\t \n", true, true, 1000},
        AcceptanceCase{"LeadingWhitespace", "\n\n  {\"Version\": 3}", true, true, 3},
        AcceptanceCase{"ByteOrderMark", kBom + R"({"Version": 1000})", true, true, 1000},
        AcceptanceCase{"ByteOrderMarkTwice", kBom + kBom + R"({"Version": 1000})", false, false, 0},
        AcceptanceCase{"ByteOrderMarkOnly", kBom, false, false, 0},
        AcceptanceCase{"Empty", "", false, false, 0},
        AcceptanceCase{"WhitespaceOnly", "  \n", false, false, 0},
        AcceptanceCase{"Truncated", R"({"Version": 1000, "Materials": [)", false, false, 0},
        AcceptanceCase{"LeadingComment", "// note\n{\"Version\": 1000}", false, false, 0},
        AcceptanceCase{"InnerComment", R"({"Version": 1000 /* note */})", false, false, 0},
        AcceptanceCase{"InvalidUtf8InString", "{\"Version\": 1000, \"Name\": \"\xc3\x28\"}", false, false, 0},
        AcceptanceCase{"NumberOverflow", R"({"Version": 1000, "x": 1e400})", false, false, 0},
        AcceptanceCase{"DeepNesting",
                       R"({"Version": 5, "a": )" + std::string(100000, '[') + std::string(100000, ']') + "}", true,
                       true, 5}));

// ---- Arguments and paths ---------------------------------------------------------------

TEST(ArchiveFactories, InputArgumentFaults) {
    auto factory = testing::MakeInputFactory();
    ASSERT_TRUE(factory);
    // The out pointer is checked even when the other arguments are usable; there is nowhere to put
    // an archive.
    EXPECT_EQ(factory->CreateFromFile("a", 1, 0, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(factory->CreateFromString("{}", 2, 0, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    // An address that is compared but not dereferenced. Starting from a non-null value proves that
    // the factory itself writes null on an argument fault.
    auto* sentinel = reinterpret_cast<IInputArchive*>(uintptr_t(0x10));
    IInputArchive* out = sentinel;
    EXPECT_EQ(factory->CreateFromFile(nullptr, 3, 0, &out), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(out, nullptr);
    // Set again before the next call, because the previous one cleared it; otherwise the null
    // check would also pass for a call that wrote nothing.
    out = sentinel;
    EXPECT_EQ(factory->CreateFromFile("a", 0, 0, &out), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(out, nullptr);
    out = sentinel;
    EXPECT_EQ(factory->CreateFromString(nullptr, 3, 0, &out), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(out, nullptr);
    out = sentinel;
    EXPECT_EQ(factory->CreateFromString("{}", 0, 0, &out), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(out, nullptr);
}

// A path that is not valid text is a failing status without an archive. That differs from a
// well-formed path that cannot be read, which gives STATUS_OK and an archive without data.
TEST(ArchiveFactories, PathsMustBeUtf8WithoutNul) {
    TempFolder folder;
    // The name holds a two-byte and a three-byte UTF-8 sequence, so the accepted case covers more
    // than ASCII.
    const std::string good = folder.Write("Mat\xc3\xa9riau \xe2\x82\xac.vrel", R"({"Version": 1000})");
    const Opened opened = OpenFile(good);
    EXPECT_EQ(opened.status, STATUS_OK);
    EXPECT_TRUE(opened.hasData) << "a non-ASCII UTF-8 name opens";

    const std::string folderPath = folder.path().string();
    // One kind of fault per name: a byte UTF-8 does not use, an overlong form of the slash, the
    // surrogate U+D800, a three-byte sequence cut after two, U+110000 just past the last code
    // point, and a NUL. The last needs its length of 9 spelled out, as the plain constructor would
    // stop at the NUL.
    for (const std::string& name : {std::string("bad\xff.vrel"), std::string("over\xc0\xaflong"),
                                    std::string("surrogate\xed\xa0\x80"), std::string("cut\xe2\x82"),
                                    std::string("beyond\xf4\x90\x80\x80"), std::string("nul\0.vrel", 9)}) {
        // Joined as text, and no such file is written. A missing file alone would give STATUS_OK,
        // so the error expected below can only come from the check of the path itself.
        const std::string path = folderPath + "/" + name;
        const Opened bad = OpenFile(path);
        EXPECT_EQ(bad.status, STATUS_ERROR) << path;
        EXPECT_FALSE(bad.archive);
    }
    // A NUL that would cut the path short of a wrong name must not open the shorter one.
    const std::string cut = good + std::string("\0.bak", 5);
    EXPECT_EQ(OpenFile(cut).status, STATUS_ERROR);
}

TEST(ArchiveFactories, UnreadableFilesGiveArchivesWithoutData) {
    TempFolder folder;
    // A missing file, a folder in place of a file, and a file below folders that do not exist. All
    // three are treated alike, so a caller has to ask HasData rather than rely on the status.
    for (const std::string& path : {(folder.path() / "missing.vrel").string(), folder.path().string(),
                                    (folder.path() / "no" / "such" / "folder.vrel").string()}) {
        const Opened opened = OpenFile(path);
        EXPECT_EQ(opened.status, STATUS_OK) << path;
        ASSERT_TRUE(opened.archive);
        EXPECT_FALSE(opened.hasData);
    }
}

// A file that is not JSON gives an archive without data, and the parser's reason, with the
// path, goes to the debugger output: cut short when the parser quotes a huge token.
TEST(ArchiveFactories, MalformedFilesReportTheParsersReason) {
    TempFolder folder;
    std::vector<std::string> lines;
    // The hook copies each message, since the view need not stay valid after the call. It holds
    // lines by reference and so must be replaced before lines goes out of scope.
    platform::SetDebugOutputHook([&](std::string_view text) { lines.emplace_back(text); });
    const std::string truncated = folder.Write("truncated.vrel", "{\"Version\": 1000, \"Materials\": [");
    // A string token of 1048576 characters with no closing quote, so a reason that quotes the
    // token in full would be over a million bytes long.
    const std::string unterminated = folder.Write("string.vrel", "{\"Name\": \"" + std::string(1 << 20, 'a'));
    const std::string good = folder.Write("good.vrel", "{\"Version\": 1000}");
    EXPECT_FALSE(OpenFile(truncated).hasData);
    EXPECT_FALSE(OpenFile(unterminated).hasData);
    EXPECT_TRUE(OpenFile(good).hasData);
    // Done before the first ASSERT: a failing ASSERT leaves the test at once and would leave a
    // hook behind that refers to a destroyed vector.
    platform::SetDebugOutputHook({});

    // Three files were opened but two lines are expected: one for each malformed file and none for
    // the good one.
    ASSERT_EQ(lines.size(), 2u);
    // rfind with position 0 tries the match at the very start only, which makes it a test for the
    // prefix.
    EXPECT_EQ(lines[0].rfind(truncated + " is not a JSON document: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("unexpected end of input"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind(unterminated + " is not a JSON document: ", 0), 0u) << lines[1];
    // The 400 bytes leave room for the fixed wording and a shortened reason on top of the path,
    // far below the size of the quoted token.
    EXPECT_LT(lines[1].size(), unterminated.size() + 400);
    // The cut keeps the line whole: the dots are followed by the newline, four characters in all.
    EXPECT_EQ(lines[1].substr(lines[1].size() - 4), "...\n");
}

TEST(ArchiveFactories, CompatibilityModeIsKeptUnchecked) {
    TempFolder folder;
    for (uint32_t mode : {0u, 1u, 2u, 77u}) {
        // 1234 is none of the modes tried, so it cannot pass for an answer.
        uint32_t kept = 1234;
        OpenString(R"({"Version": 1})", mode).archive->GetCompatibilityMode(&kept);
        EXPECT_EQ(kept, mode);
        // The root here is an array, so this archive has no data; the mode is kept all the same.
        OpenFile(folder.Write("m.vrel", "[]"), mode).archive->GetCompatibilityMode(&kept);
        EXPECT_EQ(kept, mode);
    }
}

TEST(ArchiveFactories, FileAndStringReadTheSameDocument) {
    const std::string text =
        R"({"Format": "VrelArchive", "Version": 1000, "Materials": [{"Name": "Steel", "Parameters": {"Roughness": {"Type": "FLOAT", "Data": 0.05000000074505806}}}]})";
    TempFolder folder;
    // The file's copy has an extra newline, which both routes accept. The braced list keeps both
    // results, and so both archives, alive for the whole loop.
    for (const Opened& opened : {OpenFile(folder.Write("steel.vrel", text + "\n")), OpenString(text)}) {
        IInputArchive* archive = opened.archive.Get();
        ASSERT_TRUE(opened.hasData);
        // Every Begin enters a member of the scope entered before it, so the calls follow the
        // nesting of the document. They are asserted because a failed step would leave the later
        // ones looking in the wrong scope.
        ASSERT_EQ(archive->Begin(KEY("Materials")), STATUS_OK);
        ASSERT_EQ(archive->BeginAt(0), STATUS_OK);
        ASSERT_EQ(archive->Begin(KEY("Parameters")), STATUS_OK);
        ASSERT_EQ(archive->Begin(KEY("Roughness")), STATUS_OK);
        float roughness = 0;
        EXPECT_EQ(archive->GetScalar(KEY("Data"), TYPE_FLOAT, &roughness), STATUS_OK);
        // Exact comparison is intended: the long decimal in the text is the value of the float
        // 0.05f, so narrowing the parsed number must give back the same bits.
        EXPECT_EQ(roughness, 0.05f);
    }
}

// ---- Factory objects -------------------------------------------------------------------

template <class Face>
void ExpectFactoryIdentity(IInterface* object, const char* className, const Uuid& otherId) {
    ASSERT_NE(object, nullptr);
    // The caller's Ref holds the one reference and the object comes in as a raw pointer, so a
    // count of 2 would mean that creation had kept or added a reference.
    EXPECT_EQ(object->GetRefCount(), 1u);
    const char* name = nullptr;
    size_t length = 0;
    object->GetClassNameString(&name, &length);
    EXPECT_EQ(std::string(name, length), className);
    Uuid id;
    object->GetClassUUID(&id);
    EXPECT_TRUE(id == Face::InterfaceId);
    bool supported = false;
    object->SupportsInterface(Face::InterfaceId, &supported);
    EXPECT_TRUE(supported);
    object->SupportsInterface(IInterface::InterfaceId, &supported);
    EXPECT_TRUE(supported);
    // The flag is still true from the query before, so this also shows that a negative answer is
    // written and not just left out.
    object->SupportsInterface(otherId, &supported);
    EXPECT_FALSE(supported);
}

TEST(ArchiveFactories, FactoriesAreStatelessCountedObjects) {
    Ref<IInterface> input(detail::CreateInputArchiveFactoryObject());
    Ref<IInterface> output(detail::CreateOutputArchiveFactoryObject());
    ExpectFactoryIdentity<IInputArchiveFactory>(input.Get(), "ov::common::InputArchiveFactory",
                                                IOutputArchiveFactory::InterfaceId);
    ExpectFactoryIdentity<IOutputArchiveFactory>(output.Get(), "ov::common::OutputArchiveFactory",
                                                 IInputArchiveFactory::InterfaceId);
    Ref<IInterface> another(detail::CreateInputArchiveFactoryObject());
    // The first factory is still alive, so a different address proves that a second object was
    // made and not a shared one handed out.
    EXPECT_NE(another.Get(), input.Get());
}

TEST(ArchiveFactories, CommonObjectsMakeBothFactories) {
    // The same identity checks through creation by interface id, so that both ways of creating a
    // factory must give the same class.
    Ref<IInterface> input(CreateCommonObject(IInputArchiveFactory::InterfaceId));
    Ref<IInterface> output(CreateCommonObject(IOutputArchiveFactory::InterfaceId));
    ExpectFactoryIdentity<IInputArchiveFactory>(input.Get(), "ov::common::InputArchiveFactory",
                                                IOutputArchiveFactory::InterfaceId);
    ExpectFactoryIdentity<IOutputArchiveFactory>(output.Get(), "ov::common::OutputArchiveFactory",
                                                 IInputArchiveFactory::InterfaceId);
    Ref<IInterface> another(CreateCommonObject(IInputArchiveFactory::InterfaceId));
    EXPECT_NE(another.Get(), input.Get());
}

// ---- Output archives -------------------------------------------------------------------

TEST(ArchiveFactories, CreateArchiveArgumentFaultsLeaveOutAlone) {
    auto factory = testing::MakeOutputFactory();
    ASSERT_TRUE(factory);
    // Unlike the input factory, which clears the pointer, this one must leave it untouched on an
    // argument fault.
    auto* sentinel = reinterpret_cast<IOutputArchive*>(uintptr_t(0x10));
    // Every row spoils one of the four text arguments and leaves the others usable, so each check
    // is exercised by itself.
    struct Args {
        const char* version;
        size_t versionLength;
        const char* format;
        size_t formatLength;
    };
    for (const Args& a : {Args{nullptr, 3, "Vrel", 4}, Args{"1.3", 0, "Vrel", 4}, Args{"1.3", 3, nullptr, 4},
                          Args{"1.3", 3, "Vrel", 0}}) {
        IOutputArchive* out = sentinel;
        EXPECT_EQ(factory->CreateArchive(1000, a.version, a.versionLength, a.format, a.formatLength, &out),
                  STATUS_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(out, sentinel);
    }
    EXPECT_EQ(factory->CreateArchive(1000, "1.3", 3, "Vrel", 4, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
}

// Creates an archive, finalizes it and answers its text, or an empty string when a step gives
// nothing to go on with. It uses EXPECT because googletest's fatal ASSERT macros need a function
// returning void.
std::string WrittenText(int32_t version) {
    auto factory = testing::MakeOutputFactory();
    Ref<IOutputArchive> archive;
    const std::string versionString = GetLibraryVersionString();
    EXPECT_EQ(factory->CreateArchive(version, versionString.data(), versionString.size(), "VrelArchive", 11,
                                     archive.Put()),
              STATUS_OK);
    if (!archive) return {};
    EXPECT_EQ(archive->Finalize(), STATUS_OK);
    Ref<IInterface> object(CreateCommonObject(IVariant::InterfaceId));
    auto holder = testing::QueryAs<IVariant>(object.Get());
    if (!holder) return {};
    // WriteToString takes the address of a variant pointer. The text is read back through holder,
    // so it has to arrive in the variant passed in.
    IVariant* raw = holder.Get();
    EXPECT_EQ(archive->WriteToString(nullptr, 0, &raw), STATUS_OK);
    const char* data = nullptr;
    size_t length = 0;
    if (holder->ViewString(&data, &length) != STATUS_OK) return {};
    // The view points into the variant, which goes when holder and object do, so the characters
    // are copied out first.
    return std::string(data, length);
}

TEST(ArchiveFactories, NewOutputArchiveStartsWithTheThreeRootMembers) {
    // Fixes the whole layout: member order, four spaces of indent and the final newline. The
    // version string comes from the library, so a new library version changes this text and the
    // last check of the next test.
    EXPECT_EQ(WrittenText(1000),
              "{\n    \"Format\": \"VrelArchive\",\n    \"Version\": 1000,\n    \"Version String\": \"1.3.2.160121\"\n}\n");
    // A negative version is written as its unsigned 32-bit value; the VersionAllBits case above
    // reads the same number back as -1.
    EXPECT_NE(WrittenText(-1).find("\n    \"Version\": 4294967295,\n"), std::string::npos);
}

TEST(ArchiveFactories, WrittenDocumentIsAcceptedBack) {
    const std::string text = WrittenText(1001);
    const Opened opened = OpenString(text);
    EXPECT_TRUE(opened.hasData);
    EXPECT_EQ(opened.version, 1001);
    const char* data = nullptr;
    size_t length = 0;
    ASSERT_EQ(opened.archive->GetStringView(KEY("Version String"), &data, &length), STATUS_OK);
    EXPECT_EQ(std::string(data, length), "1.3.2.160121");
}

}  // namespace
}  // namespace ov::common
