// The option grammar: one table of argument vectors run through the real program.
#include "TrelvinProcess.h"

#include <algorithm>

namespace {

// One row of the table. The rows are aggregate-initialized by position, so a row that needs a
// later column writes {} for the ones it skips, as FlagGroupOff does for outLacks to reach
// traceContains. A new field belongs at the end with a default, or the existing rows would shift
// into the wrong columns.
struct OptionCase {
    // Becomes the last part of the test's name, so googletest needs it to be non-empty, unique in
    // the table and made of letters and digits.
    const char* name;
    // Each element is one argument: {"-Tstart.ps"} and {"-T", "start.ps"} are different vectors
    // that are expected to give the same echo. A row can count on a.ps, opts.ps and skip.txt,
    // which the test body writes; names such as missing.ps and nofile.txt depend on not being
    // written.
    std::vector<std::string> args;
    // The expected exit status. Status 1 does not mean silence: in UnknownLetterInGroup the e of
    // +eZ is still echoed before Z ends the run.
    int status;
    // Substrings of standard output, each searched for from the start, so their order in the list
    // proves nothing. Where order matters the lines share one string, as in PageSkipList.
    std::vector<std::string> outContains;
    // Text that must not appear, for options that have to stay quiet or must not print the usage.
    std::vector<std::string> outLacks = {};
    // Substrings of the trace of engine calls. They show that an option had its effect and was not
    // merely echoed.
    std::vector<std::string> traceContains = {};
    // Often the index just past the expected end of a list: FontsReplaceThenAppend forbids
    // setup.176[2] to prove that the list has exactly two entries.
    std::vector<std::string> traceLacks = {};
    // One substring of standard error. A row that leaves it out makes no claim about that stream.
    std::string errContains = {};
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OptionCase. Without it a failure would print the row as raw bytes instead of its name.
void PrintTo(const OptionCase& c, std::ostream* os)
{
    *os << c.name;
}

// Shared by the rows that expect the usage text and by the test without arguments, which also
// requires it to be the very start of the output.
const std::string kUsageHead = "Use: trelvin [<options>] <file1> ... [<options>] ...\n";

// The job.8 values are sums of bits. a.ps runs with 351 unless a flag changes it; -efi clears 2, 4
// and 8, giving 337. +g clears only 2, giving 349, and a following +f sets it again, giving 351.
// LongJobFlags turns four options on and one off: 351 + 128 + 512 + 1024 + 2048 - 16 = 4047. If
// the starting flags change, these rows have to be recalculated together.
std::vector<OptionCase> Cases()
{
    // Several rows depend on the order of their arguments. The first -F replaces the built-in font
    // list and the next one appends, so "a" then "b/" gives entries 0 and 1, with a missing final
    // slash added. For -P the word NULL empties the list, so the directory after it lands at index
    // 0. -Y before -O ends with status 1. For -x2:0 the remainder must be below the modulus, which
    // is why 2:2 is refused, and 1:0 is refused for its modulus.
    return {
        {"FlagGroupOff", {"-efi", "a.ps"}, 0,
         {"EPS sidelining is off\n", "File-per-page is off\n", "Image sidelining is off\n"}, {}, {"job.8=337"}},
        {"FlagGroupOn", {"-efi", "+efi", "a.ps"}, 0,
         {"EPS sidelining is on\n", "File-per-page is on\n", "Image sidelining is on\n"}, {}, {"job.8=351"}},
        {"FlagsEchoWithSign", {"+cv", "-wy", "-m", "a.ps"}, 0,
         {"Write PDF via callbacks is on\n", "Reference form xObject creation is on\n",
          "Full document PDF file creation is off\n", "Text position optimization is off\n",
          "Use of Tyvok font database is off\n"},
         {}, {"job.8=62"}},
        {"DynamicClearsFilePerPage", {"+g", "a.ps"}, 0, {"Dynamic Mode is on\n"}, {}, {"job.8=349", "OrxEnableDynamicGeneration enable=1"}},
        {"FilePerPageEndsDynamic", {"+g", "+f", "a.ps"}, 0, {"File-per-page is on\n"}, {}, {"job.8=351", "OrxEnableDynamicGeneration enable=0"}},
        {"FontSidelining", {"-j"}, 0, {"Font sidelining is no longer available as an option.\n"}},
        {"TimetestEchoes", {"+t"}, 0, {"Timetest mode is on\n"}},
        {"SignalsOnlyWithPlus", {"-b"}, 0, {}, {"Signals being caught."}},
        {"SignalsCaught", {"+b"}, 0, {"Signals being caught.\n"}},
        {"QuietSilencesEchoes", {"+q", "-efi", "a.ps"}, 0, {}, {"EPS sidelining", "trelvin: started"}, {"job.8=337"}},
        {"ValueLetterAfterFlag", {"-eA", "x"}, 1, {"Invalid parameter '-eA'\n", kUsageHead}},
        {"ValueLetterWithPlus", {"+T", "x"}, 1, {"Invalid parameter '+T'\n"}},
        {"ValueAttached", {"-Tstart.ps", "a.ps"}, 0, {"startup file is start.ps\n"}, {}, {"/start.ps\""}},
        {"ValueDetached", {"-T", "start.ps", "a.ps"}, 0, {"startup file is start.ps\n"}, {}, {"/start.ps\""}},
        {"ValueMissing", {"-T"}, 1, {"Invalid parameter '-T'\n"}},
        {"SecondValueMissing", {"-M", "dir"}, 1, {"Invalid parameter '-M'\n"}},
        {"UnknownLetter", {"-Z"}, 1, {"Unrecognized parameter -Z (-h for help)\n"}, {"Use: trelvin"}},
        {"UnknownLetterInGroup", {"+eZ"}, 1, {"EPS sidelining is on\n", "Unrecognized parameter +eZ (-h for help)\n"}},
        {"JdfLetterJ", {"-J"}, 1, {"JDF support has been removed from Planarix 8.0\n", "Invalid parameter '-J'\n"}},
        {"JdfLetterK", {"-K"}, 1, {"JDF support has been removed from Planarix 8.0\n", "Invalid parameter '-K'\n"}},
        {"JdfLetterD", {"-d"}, 1, {"JDF Support has been removed from Planarix 8.0 \n", "Invalid parameter '-d'\n"}},
        {"Help", {"-h", "a.ps"}, 0, {kUsageHead}, {"trelvin: started"}, {"PlanarixServerShutdown"}, {"PlanarixServerRunJob"}},
        {"LongWithoutEquals", {"--embedallfonts"}, 1, {"Invalid parameter '--embedallfonts'\n"}},
        {"LongValueYes", {"--embedallfonts=yes"}, 1, {"Invalid parameter '--embedallfonts=yes'\n"}},
        {"LongNameCase", {"--EmbedAllFonts=on"}, 1, {"Invalid parameter '--EmbedAllFonts=on'\n"}},
        {"LongUnknown", {"--nosuch=on"}, 1, {"Invalid parameter '--nosuch=on'\n"}},
        {"EmbedAllFonts", {"--embedallfonts=on", "a.ps"}, 0, {"Embed All Fonts is ON\n"}, {},
         {"/EmbedAllFonts true", "/CannotEmbedFontPolicy /Error"}},
        {"JobOptionsDefaults", {"a.ps"}, 0, {}, {},
         {"/PreserveOPIComments true", "/EmbedAllFonts false", "/CannotEmbedFontPolicy /Warning",
          "/PageSize [ 612 792 ] /HWResolution [ 300 300 ]", "$error /SubstituteFont { pop /Courier } put\\n"}},
        {"JobOptionsNumbers",
         {"--resolution=600", "--pagewidth=100", "--pageheight=200", "--defaultfont=Helvetica", "a.ps"}, 0,
         {"Resolution is 600\n", "Page Width is 100\n", "Page Height is 200\n", "Default font is Helvetica\n"}, {},
         {"/PageSize [ 100 200 ] /HWResolution [ 600 600 ]", "{ pop /Helvetica } put"}},
        {"NoDefaultFont", {"--allowdefaultfont=off", "a.ps"}, 0, {"Allow default font is OFF\n"}, {},
         {"$error /SubstituteFont {} put\\n"}},
        {"LongNumberNotNumber", {"--resolution=6x0"}, 1, {"Invalid parameter '--resolution=6x0'\n"}},
        {"LongJobFlags",
         {"--disableautot1embed=on", "--disableclipping=on", "--ignorefontembeddingproblems=on",
          "--embedjobsfonts=off", "--disableOverridingCompressionWithFlate=on", "a.ps"},
         0,
         {"Disable auto-embedding of Type 1 fonts is ON\n", "Disable auto-clipping of data outside of PageSize is ON\n",
          "Ignore fonts that can't be embedded in output is ON\n", "Embed Jobs Fonts is OFF\n",
          "disableOverridingCompressionWithFlate ON\n"},
         {}, {"job.8=4047"}},
        {"LongSetupMembers",
         {"--ignorestdttfonts=off", "--disablepsfilesystememulation=on", "--relaxDSCSetup=on", "a.ps"}, 0,
         {"Ignore Standard TT Fonts is OFF\n", "Disable PostScript File System Emulation is ON\n",
          "Relax DSC Setup is ON\n"},
         {}, {"setup.408=0", "setup.412=1", "setup.420=1"}},
        {"MemoryCallbacksOff", {"--usememcallbacks=off", "a.ps"}, 0, {"Use Memory Callbacks is OFF\n"}, {},
         {"setup.128=null", "setup.136=null"}},
        {"ImageSizeEchoes", {"--useimagesize=0", "--uncompressimage=1", "--deOptimizationLevel=3", "a.ps"}, 0,
         {"Using Custom Dimensions \n", "Not Compressing Images in PDF \n"}, {}, {"OrxDisableOptimizationPStoPDF level=3"}},
        {"ImageSizeEchoesDefault", {"--useimagesize=1", "--uncompressimage=0"}, 0,
         {"Using Image Dimensions \n", "Compressing Images in PDF \n"}},
        {"DistilModuloBadModulus", {"-x1:0"}, 1, {"Invalid parameter '-x1:0'\n"}},
        {"DistilModuloBadRemainder", {"-x2:2"}, 1, {"Invalid parameter '-x2:2'\n"}},
        {"DistilModuloText", {"-x5"}, 1, {"Invalid parameter '-x5'\n"}},
        {"DistilEven", {"-x2:0"}, 0, {"Distilling pages with page# mod 2 = 0\n"}},
        {"DistilNone", {"-x0"}, 0, {"Distilling NO pages\n"}},
        {"DistilAll", {"-x"}, 0, {"Distilling ALL pages\n"}},
        {"PdfX4Both", {"-a3", "a.ps"}, 0, {"Autocorrect OPM is 1\n", "Use one transfer function per colorant is 1\n"},
         {}, {"OrxSetPDFX4Setting bits=3"}},
        {"PdfX4Second", {"-a", "2", "a.ps"}, 0,
         {"Autocorrect OPM is 0\n", "Use one transfer function per colorant is 1\n"}, {}, {"OrxSetPDFX4Setting bits=2"}},
        {"PdfX4InGroup", {"+qa1", "a.ps"}, 0, {}, {"Autocorrect OPM"}, {"OrxSetPDFX4Setting bits=1"}},
        {"PdfX4NotNumber", {"-ax"}, 1, {"Invalid parameter '-ax'\n"}},
        {"IccStandardFolders", {"-r14", "a.ps"}, 0, {"iccProfilesStandardFolders set to 14\n"}, {}, {"setup.360=14"}},
        {"IccStandardFoldersBare", {"-r", "a.ps"}, 0, {}, {"iccProfilesStandardFolders"}, {"setup.360=0"}},
        {"IccStandardFoldersText", {"-rx"}, 1, {"Invalid parameter '-rx'\n"}},
        {"IccNullThenDirectory", {"-P", "NULL", "-P", "icc", "a.ps"}, 0,
         {"Added ICC profile path set to NULL.\n", "Added ICC profile path icc/\n"}, {},
         {"setup.352[0]=\"icc/\""}, {"setup.352[1]"}},
        {"IccNullOnly", {"-P", "NULL", "a.ps"}, 0, {}, {}, {"setup.352=empty"}},
        {"IccDefault", {"a.ps"}, 0, {}, {}, {"setup.352[0]=\"ICCProfiles/\""}},
        {"FontsReplaceThenAppend", {"-F", "a", "-Fb/", "a.ps"}, 0, {"Added font path a/\n", "Added font path b/\n"},
         {}, {"/a/\"", "setup.176[1]=\"b/\""}, {"setup.176[2]"}},
        {"HostFontsReplace", {"-H", "hf", "a.ps"}, 0, {"Added host font path hf/\n"}, {},
         {"setup.304[0]=\"hf/\""}, {"setup.304[1]"}},
        {"HostFontsDefault", {"a.ps"}, 0, {}, {},
         {"setup.304[0]=\"/usr/share/Fonts/\"", "setup.304[1]=\"Resource/CMap/\"",
          "setup.304[2]=\"Resource/CIDFont/\"", "setup.304[3]=\"fonts/\"", "setup.304[4]=\"/psfonts/\""}},
        {"NewHostFontList", {"-N", "more", "a.ps"}, 0, {"PlanarixNewHostFontList added host font path more/\n"}, {},
         {"PlanarixNewHostFontList", "\"more/\""}},
        {"StartupDirectory", {"-D", "/opt/start", "a.ps"}, 0, {"Startup files path is /opt/start/\n"}, {},
         {"setup.192=\"/opt/start/PS.VM\"", "setup.200=\"/opt/start/supertyvok.db\"",
          "setup.208=\"/opt/start/startupPLNX.ps\"", "setup.328=\"/opt/start/./HostFontCache/hfcache\"",
          "setup.176[0]=\"/opt/start/fonts/\""}},
        {"StartupFilesAbsolute", {"-D", "/opt/start", "-I", "/vm/PS.VM", "-A", "/db/t.db", "-C", "/c/cache", "a.ps"}, 0,
         {"Initial VM file is /vm/PS.VM\n", "Tyvok file is /db/t.db\n", "Host font cache path is /c/cache\n"}, {},
         {"setup.192=\"/vm/PS.VM\"", "setup.200=\"/db/t.db\"", "setup.328=\"/c/cache\""}},
        {"SecurityDirectories", {"-L", "work", "-M", "sec", "ps", "a.ps"}, 0,
         {"fileSecurityWorkingDir is work/\n", "Added fileSecurityDirList sec/, extension ps\n"}, {},
         {"setup.312=\"work/\"", "\"sec/\"", "\"ps\""}},
        {"FinalStatus", {"-E", "done", "a.ps", "-E", "NULL"}, 0,
         {"outputResourceFinalStatus =  done\n", "outputResourceFinalStatus = NULL \n"}, {}, {"job.72=\"done\""}},
        {"DiskDevice", {"-V", "2", "disk", "5"}, 0, {}, {},
         {"PlanarixAddDiskStorageDevice disk=2 directory=\"disk/\" priority=5"}},
        {"DiskDeviceNotNumber", {"-V", "two", "disk", "5"}, 1, {"Invalid parameter '-V'\n"}},
        {"Disk0InitialisesOnly", {"-W", "disk0"}, 0, {}, {}, {"OrxInit", "PlanarixSetDisk0Prefix directory=\"disk0/\""},
         {"PlanarixServerRunJob"}},
        {"OutputToNull", {"-O", "/dev/null"}, 0, {"Writing output to NULL\n"}},
        {"OutputDirectory", {"-O", "out", "a.ps"}, 0, {"Output directory is out/\n"}, {}, {"job.0=\"out//trelvin1.pdf\""}},
        {"OutputEmptyIsScratch", {"-O", "", "a.ps"}, 0, {"scratch/\n"}, {}, {"scratch//trelvin1.pdf\""}},
        {"ScratchDirectory", {"-S", "scr", "a.ps"}, 0, {"Scratch directory is scr/\n"}, {}, {"setup.184=\"scr/\""}},
        {"ScratchInNullModeMovesTheOutput", {"-O", "/dev/null", "-S", "out", "a.ps"}, 0, {"Scratch directory is out/\n"},
         {}, {"job.0=\"out//trelvin1.pdf\""}},
        {"ReferenceBeforeOutput", {"-Y", "refs", "-O", "out"}, 1,
         {"\n -O option must be specified before in -Y option \n"}},
        {"ReferenceDirectoryUnmakable", {"-O", "out", "-Y", "/dev/null/refs", "-O", "out2"}, 0,
         {"Reference xobject directory is out/\n", "Output directory is out2/\n"}},
        {"ReferenceInNullMode", {"-O", "/dev/null", "-Y", "refs", "-O", "out"}, 0,
         {"Reference xobject directory is /", "/scratch/\nOutput directory is out/\n"}},
        {"OutputTooLong", {"-O", std::string(300, 'o')}, 1, {"is too long"}},
        {"JobOptionsNone", {"-B", "NONE", "a.ps"}, 0, {"Running with NO JobOptions\n"}, {},
         {"job.48=null", "job.56=null"}},
        {"JobOptionsNoneThenFile", {"-B", "NONE", "-B", "opts.ps", "a.ps"}, 0,
         {"Running with NO JobOptions\n", "JobOption file is opts.ps\n"}, {},
         {"job.48=null", "job.56=fn", "cb ReadJobOptionsFile -> 0 length=20"}},
        {"JobOptionsFileMissing", {"-B", "missing.ps", "a.ps"}, 1, {"Couldn't open input file missing.ps\n"}},
        {"PageSkipList", {"-U", "1", "skip.txt"}, 0,
         {"ProcessingInPageSkip is 1\nPageSkipFile is skip.txt\n", "Pages in SkipPageList are: 3 5\n"}, {},
         {"OrxPageSkipEnable", "OrxEnableProcessingInPageSkip"}},
        {"PageSkipListQuiet", {"+q", "-U", "0", "skip.txt"}, 0, {"Pages in SkipPageList are: 3 5\n"},
         {"ProcessingInPageSkip"}, {"OrxPageSkipEnable"}, {"OrxEnableProcessingInPageSkip"}},
        {"PageSkipFileMissing", {"-U", "0", "nofile.txt"}, 1, {"Invalid parameter '-U'\n"}, {}, {}, {},
         "Cannot open nofile.txt\n"},
        {"OptionFileMissing", {"-R", "nofile.txt"}, 1, {"Unable to open command file nofile.txt\n"}},
    };
}

// TrelvinTest is already a googletest fixture, as TEST_F uses it directly, so the parameter comes
// in through WithParamInterface. TestWithParam would add a second Test base class.
class OptionGrammar : public TrelvinTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionGrammar, RunsAsTheTableSays)
{
    // The reference stays valid for the whole test, because googletest owns the stored parameter.
    const OptionCase& c = GetParam();
    // These three files are written for each row, whether its arguments name them or not.
    Write("a.ps", PostScript(1));
    // The text is exactly 20 bytes: 18 for the dictionary and 2 newlines. JobOptionsNoneThenFile
    // expects length=20 in the trace, so a change here must be made there too.
    Write("opts.ps", "<< /Custom true >>\n\n");
    // The word stops the reading: the rows expect the list "3 5", without the 7 that follows it.
    Write("skip.txt", "3 5 word 7\n");
    RunResult r = Run(c.args);
    // Expectations rather than assertions, so one run reports each mismatch of the row along with
    // the program's output.
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // The searched part goes into the message, since the loop would otherwise hide which entry of
    // the row failed.
    for (const std::string& part : c.outContains) EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n---\n" << r.out;
    for (const std::string& part : c.outLacks) EXPECT_EQ(r.out.find(part), std::string::npos) << part << "\n---\n" << r.out;
    for (const std::string& part : c.traceContains)
        EXPECT_NE(r.trace.find(part), std::string::npos) << part << "\n---\n" << r.trace;
    for (const std::string& part : c.traceLacks)
        EXPECT_EQ(r.trace.find(part), std::string::npos) << part << "\n---\n" << r.trace;
    // Only rows that fill the last column look at standard error.
    if (!c.errContains.empty()) {
        EXPECT_NE(r.err.find(c.errContains), std::string::npos) << r.err;
    }
    // Every exit shuts the engine down first.
    EXPECT_NE(r.trace.find("PlanarixServerShutdown"), std::string::npos);
}

// The lambda puts the row's name in place of its index, so a single row can be chosen with a
// filter, for example Trelvin/OptionGrammar.RunsAsTheTableSays/FlagGroupOff.
INSTANTIATE_TEST_SUITE_P(Trelvin, OptionGrammar, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

TEST_F(TrelvinTest, NoArgumentsPrintsTheWholeUsage)
{
    RunResult r = Run({});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix; the
    // table's rows accept the same text anywhere.
    EXPECT_EQ(r.out.rfind(kUsageHead, 0), 0u);
    EXPECT_NE(r.out.find(" -C <file> set hostfont cache file to <file> (default ./HostFontCache/hfcache)\n"),
              std::string::npos);
    // The default directory differs from run to run, so the expected usage lines are built from
    // the fixture's scratch path, with the final slash the program prints.
    std::string temporary = scratch.string() + "/";
    EXPECT_NE(r.out.find(" -O <dir> set output directory to <dir> (default " + temporary + ")\n"), std::string::npos);
    EXPECT_NE(r.out.find(" -S <dir> set scratch directory to <dir> (default " + temporary + ")\n"), std::string::npos);
    EXPECT_TRUE(r.out.ends_with("\nExample: trelvin -efi +n -O c:\\output file.ps\n"));
    // Counts the lines of the whole usage text. Adding or removing an option's line means changing
    // this number.
    EXPECT_EQ(CountOf(r.out, "\n"), 81u);
    // This differs from -h, whose row expects a shutdown call in the trace.
    EXPECT_EQ(r.trace, "");  // nothing reaches the engine
}

TEST_F(TrelvinTest, ReferenceDirectoryIsMadeInsideTheOutputDirectory)
{
    Write("a.ps", PostScript(1, "%%Pelcon: aux 3\n"));
    // -O has to come before -Y; the ReferenceBeforeOutput row shows the reverse order ending with
    // status 1.
    RunResult r = Run({"-O", "out", "-Y", "refs", "a.ps"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Reference xobject directory is refs/\n"), std::string::npos);
    // The echo says only refs/, but the directory is created below out, so a relative -Y path is
    // resolved against the output directory.
    EXPECT_TRUE(fs::is_directory(dir / "out" / "refs"));
    // The side file of a relative reference directory is opened from the output directory.
    EXPECT_TRUE(fs::exists(dir / "out" / "refs" / "trelvin1.xx0.pdf")) << r.trace;
    // The directory already ends in a slash when the file name is joined to it with another, hence
    // the double slash. The engine is given the name without the out part.
    EXPECT_NE(r.trace.find("name=\"refs//trelvin1.xx0.pdf\""), std::string::npos) << r.trace;
    EXPECT_TRUE(fs::exists(dir / "out" / "trelvin1.pdf"));
}

TEST_F(TrelvinTest, OptionFileLinesAreArgumentListsOfTheirOwn)
{
    Write("a.ps", PostScript(1));
    Write("b.ps", PostScript(2));
    // Four cases in one file: a comment line, whose -Z must not be read as an option, an option
    // alone, an option with an input file, and an empty line.
    Write("opts.txt", "# -Z would be an unknown letter\n-F c\n+q a.ps\n\n");
    // The two -F options build a list of a and b before the option file is read. Its own -F c
    // counts as the first of a new argument list, and so replaces instead of appending.
    RunResult r = Run({"-F", "a", "-F", "b", "-R", "opts.txt", "-efi", "b.ps"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("Unrecognized"), std::string::npos);
    EXPECT_EQ(r.out.find("trelvin: started"), std::string::npos);  // quiet from the option file on
    // The option file's -F replaced the command line's list: the engine starts with c alone.
    EXPECT_NE(r.trace.find("setup.176[0]=\"" + dir.string() + "/c/\""), std::string::npos) << r.trace;
    EXPECT_EQ(r.trace.find("setup.176[1]"), std::string::npos);
    // a.ps ran at once, inside the option file, before the later -efi.
    std::vector<std::string> jobs = TraceLines(r.trace, "PlanarixServerRunJob");
    // An assertion, because the lines below index into the list. Two jobs with two trace lines
    // each make 4, so index 0 is the entry of the first job and index 2 that of the second.
    ASSERT_EQ(jobs.size(), 4u) << r.trace;  // entry and answer of each
    EXPECT_NE(jobs[0].find("job.8=351"), std::string::npos);
    EXPECT_NE(jobs[2].find("job.8=337"), std::string::npos);
    // The job number runs on across the option file and the command line: a.ps is job 1 and b.ps
    // is job 2.
    EXPECT_TRUE(fs::exists(scratch / "trelvin1.pdf"));
    EXPECT_TRUE(fs::exists(scratch / "trelvin2.pdf"));
}

TEST_F(TrelvinTest, OptionFileFromStandardInput)
{
    Write("a.ps", PostScript(1));
    // -R as the last argument has no file name, so the lines come from standard input. The first
    // ends in CR LF and the second in LF alone; the carriage return must not count as part of the
    // -efi group.
    RunResult r = Run({"+q", "-R"}, "-efi\r\na.ps\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Reading from stdin.\n"), std::string::npos);  // printed in quiet mode too
    EXPECT_NE(r.trace.find("job.8=337"), std::string::npos);
    EXPECT_TRUE(fs::exists(scratch / "trelvin1.pdf"));
}

TEST_F(TrelvinTest, LongOptionFileLineStaysOneLine)
{
    Write("a.ps", PostScript(1));
    std::string longName(300, 'x');
    // The line has 303 characters before its newline. If it were read in shorter pieces, the rest
    // of the name would be taken for an input file, which the check for "Couldn't open input file"
    // would reveal.
    Write("opts.txt", "-T " + longName + "\n");
    RunResult r = Run({"-R", "opts.txt", "a.ps"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("startup file is " + longName + "\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Couldn't open input file"), std::string::npos);
    // Entry and answer of a single job: only a.ps ran.
    EXPECT_EQ(TraceLines(r.trace, "PlanarixServerRunJob").size(), 2u);
}

// A file of `size` bytes that takes next to no room on disk: `head`, then NUL bytes.
void WriteSparse(const fs::path& path, const std::string& head, uintmax_t size)
{
    // The temporary stream is closed at the end of this statement, so the head is on disk before
    // the file is resized.
    std::ofstream(path, std::ios::binary) << head;
    // Growing a file this way fills it with NUL bytes. The size must not be smaller than the head,
    // or the head would be cut off.
    fs::resize_file(path, size);
}

// 64 * 1048576 = 67108864 bytes, 64 times the line limit that the command-file message names.
constexpr uintmax_t kSixtyFourMebibytes = uintmax_t(64) << 20;

TEST_F(TrelvinTest, OptionFileLineBeyondTheLimitIsRefused)
{
    Write("a.ps", PostScript(1));
    WriteSparse(dir / "endless.txt", "-q\n", kSixtyFourMebibytes);  // its second line never ends
    RunResult r = Run({"-R", "endless.txt", "a.ps"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Line 2 of command file endless.txt is longer than 1048576 bytes\n"), std::string::npos)
        << r.out;
    // The refusal ends the run before a.ps, which comes later on the command line.
    EXPECT_TRUE(TraceLines(r.trace, "PlanarixServerRunJob").empty());
    EXPECT_NE(r.trace.find("PlanarixServerShutdown"), std::string::npos);
}

TEST_F(TrelvinTest, PageSkipFileIsReadOnlyAsFarAsItsNumbers)
{
    // The explicit length 6 keeps the NUL and the " 7" behind it in the string; without it the
    // literal would end at the NUL. The 7 must not show up in the list, since reading stops at the
    // NUL.
    WriteSparse(dir / "skip.bin", std::string("3 5\0 7", 6), kSixtyFourMebibytes);
    RunResult r = Run({"-U", "1", "skip.bin"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Pages in SkipPageList are: 3 5\n"), std::string::npos) << r.out;
    // The bound is 32 MiB, half the size of the file, so a program that loaded it whole would go
    // over.
    EXPECT_LT(r.peakKilobytes, 32 * 1024);  // the NUL bytes after the numbers are never read in
}

TEST_F(TrelvinTest, AnOptionFileNamingItselfEndsWithStatus1)
{
    Write("a.ps", PostScript(1));
    // Each reading of the file opens it again one level deeper, so only the nesting limit ends the
    // run.
    Write("self.txt", "-R self.txt\n");
    RunResult r = Run({"-R", "self.txt", "a.ps"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Command files nested too deeply (more than 64) at self.txt\n"), std::string::npos) << r.out;
    // a.ps stands after the option file on the command line, so it is never reached.
    EXPECT_TRUE(TraceLines(r.trace, "PlanarixServerRunJob").empty());
}

TEST_F(TrelvinTest, OptionFilesNest)
{
    Write("a.ps", PostScript(1));
    Write("inner.txt", "-efi\n");
    // The inner file is read in the middle of this line, and its -efi still holds for the a.ps
    // that follows: the job runs with 351 - 14 = 337.
    Write("outer.txt", "-R inner.txt a.ps\n");
    RunResult r = Run({"-R", "outer.txt"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.trace.find("job.8=337"), std::string::npos);
}

// An option-file line's input files are protected from the moment the line is read: no job of
// that line writes over one named after it, and the files the command line names are known
// before the first job, also one that runs inside an option file.
struct OptionFileProtection {
    const char* name;
    std::vector<std::string> args;
    // Given to the program as its standard input; it matters only for the case whose -R has no
    // file name.
    std::string standardInput;
    // The report of the protected file's own job, which shows that the run went on after the
    // refused one.
    std::string laterReport;
};

class OptionFileInputs : public TrelvinTest, public ::testing::WithParamInterface<OptionFileProtection> {};

TEST_P(OptionFileInputs, AreNotWrittenOver)
{
    const OptionFileProtection& c = GetParam();
    // Valid PostScript with one showpage, because the protected file is itself run as an input and
    // has to report 1 page.
    const std::string kept = "%!PS\n(keep me) show\nshowpage\n";
    // Exactly the path that job 1 would write to with -O out, so the first job collides with this
    // input.
    Write("out/trelvin1.pdf", kept);
    Write("a.ps", PostScript(1));
    // This file and the next are written for each case; the arguments decide which one is read, if
    // either.
    Write("line.txt", "a.ps out/trelvin1.pdf\n");
    Write("job.txt", "a.ps\n");
    RunResult r = Run(c.args, c.standardInput);
    // One failed job makes the final status 1, although the job after it succeeds.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(ReadWhole(dir / "out" / "trelvin1.pdf"), kept) << r.out;
    // The two spellings differ, out//trelvin1.pdf against out/trelvin1.pdf, so comparing the paths
    // as plain text would miss the collision.
    EXPECT_NE(r.out.find("Output file out//trelvin1.pdf would overwrite the input file out/trelvin1.pdf\n"
                         "Planarix job 1 failed (4) -- aborting\n0 bytes read from file\na.ps: FAILED\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(c.laterReport), std::string::npos) << r.out;
    // The refused job keeps its number: the next one writes trelvin2.pdf and does not try
    // trelvin1.pdf again.
    EXPECT_TRUE(fs::exists(dir / "out" / "trelvin2.pdf")) << r.out;
}

// In the third case job.txt runs a.ps before the command line gets as far as out/trelvin1.pdf, so
// it passes only if the command line's inputs are collected in advance.
INSTANTIATE_TEST_SUITE_P(
    Trelvin, OptionFileInputs,
    ::testing::Values(OptionFileProtection{"LaterOnItsLine", {"-O", "out", "-R", "line.txt"}, "", "out/trelvin1.pdf: 1 pages"},
                      OptionFileProtection{"LaterOnAStandardInputLine", {"-O", "out", "-R"}, "a.ps out/trelvin1.pdf\n",
                                           "out/trelvin1.pdf: 1 pages"},
                      OptionFileProtection{"OnTheCommandLineAfterTheOptionFile",
                                           {"-O", "out", "-R", "job.txt", "out/trelvin1.pdf"}, "",
                                           "out/trelvin1.pdf: 1 pages"}),
    [](const ::testing::TestParamInfo<OptionFileProtection>& info) { return std::string(info.param.name); });

// The image document is saved once, at the end: by then an option file may have named its path
// as an input. It is then not saved, the input stays whole and the run ends with status 1.
TEST_F(TrelvinTest, ImageDocumentIsNotSavedOverAnInputAnOptionFileNamed)
{
    const std::string kept = "%!PS\n(keep me) show\nshowpage\n";
    Write("out/trelvin1.pdf", kept);
    Write("opts.txt", "out/trelvin1.pdf\n");
    // copy_file throws if the sample is missing, which fails the test before the program is
    // started.
    fs::copy_file(std::string(SAMPLES_DIR) + "/photo.jpg", dir / "p.jpg");
    // The image comes first and takes number 1, hence out//trelvin1.pdf as its target. Only then
    // does the option file name that path as an input, whose own job gets number 2.
    RunResult r = Run({"-O", "out", "p.jpg", "-R", "opts.txt"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("File p.jpg successfully added to the Doc \n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Image pdf out//trelvin1.pdf not saved: it would overwrite the input file out/trelvin1.pdf\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("successfully saved"), std::string::npos) << r.out;
    EXPECT_EQ(ReadWhole(dir / "out" / "trelvin1.pdf"), kept);
    // Nothing but the two jobs' files: the unsaved document leaves no file behind.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir / "out")) left.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(left.begin(), left.end());
    // Here trelvin1.pdf is the untouched input. An exact comparison also catches a stray temporary
    // file, which separate checks for existence would not.
    EXPECT_EQ(left, (std::vector<std::string>{"trelvin1.pdf", "trelvin2.pdf", "trelvin2.pg1.pdf"})) << r.out;
}

}  // namespace
