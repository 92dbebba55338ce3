// vrelhost end to end: the commands a user types, their output and exit status, the
// report, and what a saved material holds when it is read back in another run.
#include "VrelhostProcess.h"

#include <set>

namespace {

using namespace vrelhost_test;

// The README's main job: scan with loading, change a parameter, give Albedo a texture file
// name, save a copy and write the report.
TEST_F(VrelhostTest, MainJobWritesTheReportAndACopyThatReadsBack) {
    // Each string is one whole command, split into words by the program itself; the commands share
    // one run, so later ones see the materials loaded by the first.
    const Result job = RunHost({"scan --load " + Materials(), "set Copper Roughness 0.3",
                            "set-texture Copper Albedo filename copper.png", "write Copper " + Path("Copper-copy.vrel"),
                            "dump " + Path("report.csv")});
    ASSERT_EQ(job.status, 0) << job.err;
    EXPECT_EQ(job.err, "");
    EXPECT_NE(job.out.find("scanned " + Materials() + ": 8 entries, 8 loaded\n"), std::string::npos) << job.out;
    EXPECT_NE(job.out.find("\tCopper\tloaded\t" + Materials() + "/Copper.vrel\n"), std::string::npos);
    EXPECT_NE(job.out.find("\tWorn Leather\tloaded\t" + Materials() + "/Legacy/Worn Leather.vrel\n"),
              std::string::npos);
    EXPECT_NE(job.out.find("Roughness = 0.3 [FLOAT]\n"), std::string::npos);
    EXPECT_NE(job.out.find("  filename: copper.png\n"), std::string::npos);
    EXPECT_NE(job.out.find("report written to " + Path("report.csv") + "\n"), std::string::npos);

    const std::string report = ReadFile(Path("report.csv"));
    const std::vector<std::string> lines = Split(report, '\n');
    ASSERT_EQ(lines.size(), 9u) << report;  // the header and one row per material
    // rfind with start 0 can match only at the beginning, so this tests that the header starts
    // with these columns and leaves the later ones free.
    EXPECT_EQ(lines[0].rfind("Material,File,Path,MID,Albedo,Metallic,Roughness,", 0), 0u);
    EXPECT_EQ(ReportCell(report, "Copper", "Roughness"), "0.3");
    EXPECT_EQ(ReportCell(report, "Copper", "Metallic"), "1");
    EXPECT_EQ(ReportCell(report, "Copper", "Albedo"), "");  // a texture now
    // The texture is described at the end of the row instead of in the Albedo cell; the newline in
    // the expected text pins it to the row's end.
    EXPECT_NE(report.find(",Albedo=(\"copper.png\" space=LOCAL scale=(1 1)  coord=NONE scale=() ),\n"),
              std::string::npos);
    EXPECT_EQ(ReportCell(report, "Red Paint", "Albedo"), "(0.6 0.05 0.04)");
    EXPECT_EQ(ReportCell(report, "Worn Leather", "Specular Tint"), "(0.68 0.6 0.545)");
    EXPECT_NE(report.find(",Normal=(\"walnut-normal.png\" space=LOCAL"), std::string::npos);

    // A new process has nothing in memory, so these values can come only from the saved file. The
    // material is kept as Copy while the message still gives the name in the file, Copper.
    const Result copy = RunHost({"read " + Path("Copper-copy.vrel") + " --as Copy", "get Copy Roughness",
                             "texture Copy Albedo", "get Copy Metallic"});
    ASSERT_EQ(copy.status, 0) << copy.err;
    EXPECT_NE(copy.out.find("read \"Copper\" from " + Path("Copper-copy.vrel") + " as Copy\n"), std::string::npos);
    EXPECT_NE(copy.out.find("Roughness = 0.3 [FLOAT]\n"), std::string::npos);
    EXPECT_NE(copy.out.find("  filename: copper.png\n"), std::string::npos);
    EXPECT_NE(copy.out.find("Metallic = 1 [FLOAT]\n"), std::string::npos);
    // The sample itself is unchanged.
    EXPECT_EQ(ReadFile(Materials() + "/Copper.vrel"), ReadFile(std::string(SAMPLE_MATERIALS_DIR) + "/Copper.vrel"));
}

TEST_F(VrelhostTest, LegacyDocumentsReadWithTheirConversionsEmissionAndTextureSpace) {
    // The inner quotes keep a name with a blank, such as Worn Leather, together as one argument.
    const Result run = RunHost({"scan --load " + Materials() + "/Legacy", "get \"Worn Leather\" \"Sheen Tint\"",
                            "space \"Worn Leather\"", "coords \"Worn Leather\"", "emission \"Frosted Lamp\"",
                            "info \"Frosted Lamp\""});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Sheen Tint = (1 0.555556 0.25) [COLOR3_FLOAT]\n"), std::string::npos) << run.out;
    // Matched as one piece of text, so the order of the lines counts as well as their values.
    EXPECT_NE(run.out.find("texture space of Worn Leather\n  kind: 2 (global)\n  scale: (4 4) [VEC2_FLOAT]\n"
                           "  translation: (0.25 0) [VEC2_FLOAT]\n  rotation: 90\n"),
              std::string::npos);
    EXPECT_NE(run.out.find("  kind: 2 (box)\n"), std::string::npos);
    EXPECT_NE(run.out.find("emission of Frosted Lamp\n  kind: 1 (diffuse)\n  intensity: 1200\n"
                           "  intensity units: 0\n  color adapt: 1\n"),
              std::string::npos);
    EXPECT_NE(run.out.find("id: 3c9d27e4-6b1a-4f0e-8d35-a2b4c6d8e0f1-00010000\n"), std::string::npos);
}

// Every wrapper's changes, saved in one run and read back in another.
TEST_F(VrelhostTest, TextureSpaceAndCoordinatesChangesSurviveASave) {
    const std::string file = Path("Tiles.vrel");
    // flipu is given 2 and expected back as 1, while the other values come back as they were
    // given. The material's space and the Albedo texture's space are changed separately, so that
    // the second run can tell them apart.
    const Result edit = RunHost({"create Tiles", "set-texture Tiles Albedo filename tiles.png",
                             "set-texture Tiles Albedo flipu 2", "set-texture Tiles Albedo colorscale 0.5 0.25 1",
                             "set-texture Tiles Normal amplitude 2.5", "set-space Tiles scale 3 3",
                             "set-space Tiles --texture Albedo rotation 45", "set-coords Tiles scale 2 2 2",
                             "write Tiles " + file});
    ASSERT_EQ(edit.status, 0) << edit.err;

    const Result read = RunHost({"read " + file, "texture Tiles Albedo", "texture Tiles Normal", "space Tiles",
                             "space Tiles --texture Albedo", "coords Tiles"});
    ASSERT_EQ(read.status, 0) << read.err;
    const std::string& out = read.out;
    EXPECT_NE(out.find("texture on Albedo of Tiles\n  valid: yes\n  filename: tiles.png\n  flip u: 1\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  color scale: (0.5 0.25 1) [COLOR3_FLOAT]\n"), std::string::npos);
    EXPECT_NE(out.find("  amplitude: 2.5\n"), std::string::npos);
    EXPECT_NE(out.find("texture space of Tiles\n  kind: 2 (global)\n  scale: (3 3) [VEC2_FLOAT]\n"),
              std::string::npos);
    // Scale (1 1) shows that the material's scale of 3 did not reach the texture's own space, and
    // rotation 45 that the texture's change was kept.
    EXPECT_NE(out.find("texture space of the Albedo texture of Tiles\n  kind: 1 (local)\n  scale: (1 1) "
                       "[VEC2_FLOAT]\n  translation: (0 0) [VEC2_FLOAT]\n  rotation: 45\n"),
              std::string::npos);
    EXPECT_NE(out.find("coordinates source of the texture space of Tiles\n  kind: 2 (box)\n  channel: 0\n"
                       "  scale: (2 2 2) [VEC3_FLOAT]\n"),
              std::string::npos);
}

TEST_F(VrelhostTest, ArchiveTextRoundTripsThroughBothStringSlots) {
    const Result write = RunHost({"create Text", "set Text IOR 1.33", "write-string Text"});
    ASSERT_EQ(write.status, 0) << write.err;
    // The output of the commands before write-string comes first, so the archive is taken from the
    // first brace on.
    const size_t start = write.out.find('{');
    ASSERT_NE(start, std::string::npos);
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the next run opens it.
    std::ofstream(Path("text.json")) << write.out.substr(start);

    // The same text is read by both routes into two materials. One value is then asked for by name
    // and the other by index 16; both answers must name IOR.
    const Result read = RunHost({"read-string --file " + Path("text.json") + " --as Narrow",
                             "read-string --wide --file " + Path("text.json") + " --as Wide", "get Narrow IOR",
                             "get Wide 16"});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_NE(read.out.find("read \"Text\" from text as Narrow\nread \"Text\" from text as Wide\n"
                            "IOR = 1.33 [FLOAT]\nIOR = 1.33 [FLOAT]\n"),
              std::string::npos)
        << read.out;
}

TEST_F(VrelhostTest, RootFolderOptionFindAndParameterObjects) {
    fs::create_directories(Path("root/Materials"));
    fs::copy_file(Materials() + "/Copper.vrel", Path("root/Materials/Copper.vrel"));
    // The scan names no folder, so it has to use the Materials folder below the root set just
    // before. The options command takes a number and a name in one call, and the first find gives
    // only the start of a name.
    const Result run = RunHost({"set-option RootFolder " + Path("root"), "options 2 LocaleName", "scan", "find Copp",
                            "find Copper", "params Copper", "param Copper IOR", "reset Copper Roughness"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& out = run.out;
    // The folder is set without a slash at the end and reported with one.
    EXPECT_NE(out.find("2 RootFolder = \"" + Path("root") + "/\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("2 RootFolder = \"" + Path("root") + "/\"\n4 LocaleName = \"\"\n"), std::string::npos);
    EXPECT_NE(out.find("#0\tCopper\t-\t" + Path("root") + "/Materials/Copper.vrel\n"), std::string::npos);
    EXPECT_NE(out.find("found \"Copper\"\nfound \"Copper\"\n"), std::string::npos);
    EXPECT_NE(out.find("#0 Albedo = (0.95 0.64 0.54) [COLOR3_FLOAT]\n"), std::string::npos);
    EXPECT_NE(out.find("#31 V Decal Extents = (0 1) [VEC2_FLOAT]\n"), std::string::npos);
    EXPECT_NE(out.find("parameter IOR\n  valid: yes\n  index: 16\n  type: 7 (FLOAT)\n"), std::string::npos);
    EXPECT_NE(out.find("Roughness = 0.05 [FLOAT]\n"), std::string::npos);
}

TEST_F(VrelhostTest, ScriptsFromAFileAndStandardInputStopAtTheFirstFailure) {
    std::ofstream(Path("script.txt")) << "# a comment\ncreate A\n\n  set A IOR 1.4\nget A IOR\nbogus A\ncreate B\n";
    const Result file = RunHost({"-f", Path("script.txt")});
    EXPECT_EQ(file.status, 2);
    EXPECT_NE(file.out.find("created \"A\" of type VrelStandard\nIOR = 1.4 [FLOAT]\nIOR = 1.4 [FLOAT]\n"),
              std::string::npos)
        << file.out;
    // create B comes after the failing line, so its name must not appear in the output.
    EXPECT_EQ(file.out.find("\"B\""), std::string::npos);
    // Compared in full, so a second message after the first would fail the test too.
    EXPECT_EQ(file.err, "vrelhost: " + Path("script.txt") + ":6: bogus: unknown command bogus (see help)\n");

    // Without arguments the commands come from standard input. An unknown parameter gives status
    // 1, while the unknown command above gave 2.
    const Result input = RunHost({}, "create C\nget C Opacity\nget C Nope\n");
    EXPECT_EQ(input.status, 1);
    EXPECT_NE(input.out.find("Opacity = 1 [FLOAT]\n"), std::string::npos);
    EXPECT_NE(input.err.find("vrelhost: standard input:3: get: cannot read parameter Nope of C\n"),
              std::string::npos)
        << input.err;
}

// Each failure has a message on standard error and its own exit status; nothing after a
// failing command runs.
TEST_F(VrelhostTest, FailuresGiveAMessageAndANonZeroStatus) {
    // One run and its expected end: `message` has to appear somewhere in the error output, not
    // make up the whole of it.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // The folder `missing` is not created, so writing a file into it must fail.
    const std::string missing = Path("missing") + "/x";
    // Status 2 goes with commands that are malformed or unknown, status 1 with well-formed ones
    // that cannot be carried out. Some rows sit right at a limit: the scan finds 8 entries,
    // numbered #0 to #7, so #8 is the first one refused; parameter 31 exists in the test of the
    // root folder, and 32 is refused here.
    const Case cases[] = {
        {{"bogus"}, 2, "command 1: bogus: unknown command bogus"},
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"get A"}, 2, "get: wrong number of arguments; usage: get MATERIAL PARAMETER [--default-texture]"},
        {{"scan --fast"}, 2, "scan: unknown option --fast"},
        {{"create A", "set A Roughness x"}, 2, "command 2: set: not a number: x"},
        {{"create \"A"}, 2, "unterminated quote"},
        {{"help nope"}, 2, "help: unknown command nope"},
        {{"create A", "set-texture A Albedo shine 1"}, 2, "unknown texture property shine"},
        {{"--library", Path("none.so"), "list"}, 1, "cannot load the server " + Path("none.so")},
        {{"read " + Path("none.vrel")}, 1, "read: cannot read " + Path("none.vrel") + ": E_FAIL"},
        {{"read \"\""}, 1, "read: cannot read : E_INVALIDARG"},
        {{"info Nobody"}, 1, "info: no material Nobody"},
        {{"scan " + Materials(), "info Copper"}, 1, "info: entry Copper is not loaded"},
        {{"scan " + Materials(), "load #8"}, 1, "load: no entry #8: the list holds 8"},
        {{"load-all"}, 1, "load-all: LoadMaterialEntries"},
        {{"find Copper"}, 1, "find: no unloaded material matches Copper: E_FAIL"},
        {{"create A", "rename A \"\""}, 1, "rename: cannot rename A: E_FAIL"},
        {{"create A", "get A 32"}, 1, "get: cannot read parameter 32 of A"},
        {{"create A", "set A -1 0.5"}, 1, "set: A has no parameter -1: E_FAIL"},
        {{"create A", "texture A Albedo"}, 1, "texture: parameter Albedo of A holds no texture"},
        {{"create A", "set-texture A Roughness filename r.png"}, 1, "holds no texture (only Albedo and Normal"},
        {{"create A", "set-texture A Albedo gamma 2"}, 1, "the texture refuses gamma: E_NOTIMPL"},
        {{"create A", "set-texture A Albedo amplitude 2"}, 1, "the texture refuses amplitude: E_FAIL"},
        {{"create A", "emission A"}, 1, "emission: A has no emission distribution"},
        {{"read \"" + Materials() + "/Warm Lamp.vrel\" --as L", "set-emission L intensity 5"}, 1,
         "the emission refuses intensity: E_NOTIMPL"},
        {{"create A", "set-texture A Albedo flipu"}, 2, "set-texture flipu takes 0 or 1"},
        {{"create A", "write A " + missing}, 1, "write: cannot write A to " + missing + ": E_FAIL"},
        {{"create A", "dump " + missing}, 1, "the report could not be written to " + missing},
        {{"create A", "bogus", "create B"}, 2, "unknown command bogus"},
    };
    for (const Case& c : cases) {
        const Result result = RunHost(c.args);
        // The arguments are joined for the failure text, since the loop alone would not tell which
        // row failed.
        std::string shown;
        for (const std::string& arg : c.args) shown += "'" + arg + "' ";
        EXPECT_EQ(result.status, c.status) << shown << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << shown << "\n" << result.err;
        // Has its effect in the row where create B follows a failing command; the other rows do
        // not create B.
        EXPECT_EQ(result.out.find("created \"B\""), std::string::npos) << shown;
    }
}

TEST_F(VrelhostTest, HelpListsEveryCommandWithAnExample) {
    const Result help = RunHost({"--help"});
    ASSERT_EQ(help.status, 0);
    // Every command line of the list is followed by its summary and an example that starts
    // with the command's own name.
    const std::vector<std::string> lines = Split(help.out, '\n');
    std::set<std::string> commands;
    for (size_t i = 0; i + 2 < lines.size(); ++i) {
        // Picks lines indented by exactly two blanks whose second line below starts an example;
        // headings and deeper text are skipped.
        if (lines[i].rfind("  ", 0) != 0 || lines[i].rfind("   ", 0) == 0 || lines[i + 2].rfind("      e.g. ", 0) != 0) {
            continue;
        }
        // The name runs from the third character to the next blank: in "  scan ..." that blank is
        // at position 6, so 6 - 2 = 4 characters are taken.
        const std::string name = lines[i].substr(2, lines[i].find(' ', 2) - 2);
        EXPECT_EQ(lines[i + 2].rfind("      e.g. " + name, 0), 0u) << lines[i];
        const Result one = RunHost({"help " + name});
        EXPECT_EQ(one.status, 0) << name;
        // The help of a single command must open with the same line as the list, without its
        // indentation.
        EXPECT_EQ(one.out.rfind(lines[i].substr(2) + "\n", 0), 0u) << one.out;
        commands.insert(name);
    }
    // The loop above checks only the lines it recognises and would pass on an empty list, so the
    // commands are also required by name.
    for (const char* name : {"scan", "list", "load", "find", "create", "read", "read-string", "write", "write-string",
                             "get", "set", "param", "texture", "set-texture", "space", "set-space", "coords",
                             "set-coords", "emission", "options", "set-option", "dump"}) {
        EXPECT_EQ(commands.count(name), 1u) << name << " is not listed:\n" << help.out;
    }
}

}  // namespace
