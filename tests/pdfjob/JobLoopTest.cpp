// The job loop: kinds, output names, chains, failures, output removal, distilling,
// timetest, output to null, signals and the host-font lock.
#include "TrelvinProcess.h"

#include <sys/file.h>

namespace {

const std::string kSamples = SAMPLES_DIR;

// Job numbers run across all kinds of input, so the four inputs give trelvin1.pdf to trelvin4.pdf.
// The image document takes the number of the job that created it, here 2, although it is saved
// only at the end.
TEST_F(TrelvinTest, ThreeKindsInOneRunAndTheirNames)
{
    Write("a.ps", PostScript(2));
    fs::copy_file(kSamples + "/scan.tif", dir / "b.tif");
    fs::copy_file(kSamples + "/catalog.ppml", dir / "c.ppml");
    // The content is PostScript under an image-like name, so this job can only succeed if the
    // mixed-case extension is not taken for an image.
    Write("picture.Tif", PostScript(1));
    RunResult r = Run({"-O", "out", "a.ps", "b.tif", "c.ppml", "picture.Tif"});
    ASSERT_EQ(r.status, 0) << r.out << r.trace;
    EXPECT_NE(r.out.find("trelvin: started a.ps\n"), std::string::npos);
    EXPECT_NE(r.out.find("a.ps: 2 pages "), std::string::npos);
    EXPECT_NE(r.out.find("Empty Doc Container for Images created \n"), std::string::npos);
    EXPECT_NE(r.out.find("File b.tif successfully added to the Doc \n"), std::string::npos);
    EXPECT_NE(r.out.find("ppml file c.ppml was successfully processed c.ppml: 2 pages "), std::string::npos);
    EXPECT_NE(r.out.find("trelvin: started picture.Tif\n"), std::string::npos);  // mixed case: PostScript
    EXPECT_NE(r.out.find("Image pdf successfully saved \n"), std::string::npos);
    EXPECT_EQ(CountOf(r.out, "\nDone\n\n"), 4u);
    // Each call leaves an entry and an answer line, so 4 lines mean two calls: a.ps and
    // picture.Tif. The image and PPML jobs go through the Orx calls instead.
    EXPECT_EQ(TraceLines(r.trace, "PlanarixServerRunJob").size(), 4u);
    EXPECT_NE(r.trace.find("OrxCreateDoc path=\"out//trelvin2.pdf\""), std::string::npos) << r.trace;
    // A width and height of -1 are what the call gets when no custom size is set;
    // CustomImageSizeUsesThePageSize covers the other case.
    EXPECT_NE(r.trace.find("OrxAddImage path=\"b.tif\" width=-1 height=-1"), std::string::npos) << r.trace;
    EXPECT_NE(r.trace.find("OrxConvertPPMLtoPDF input=\"c.ppml\" output=\"out//trelvin3.pdf\""), std::string::npos);
    for (const char* name : {"trelvin1.pdf", "trelvin2.pdf", "trelvin3.pdf", "trelvin4.pdf"})
        EXPECT_EQ(ReadWhole(dir / "out" / name).substr(0, 5), "%PDF-") << name;
    // The run order: init once, then per job, save and shut down at the end.
    EXPECT_EQ(TraceLines(r.trace, "OrxInit").size(), 2u);  // entry and answer lines
    EXPECT_LT(r.trace.find("OrxSaveDoc"), r.trace.rfind("PlanarixServerShutdown"));
}

// The rate after "<input>: <pages> pages <n> seconds ", when it is a number with two decimals.
std::string RateOf(const std::string& out, const std::string& head)
{
    size_t at = out.find(head);
    if (at == std::string::npos) return "no line";
    // If " seconds " is missing, the next search starts at npos and finds nothing, so both results
    // can be tested together afterwards.
    at = out.find(" seconds ", at);
    size_t end = out.find(" ppm\n", at);
    if (at == std::string::npos || end == std::string::npos) return "no rate";
    // 9 is the length of " seconds " with both its spaces, so the cut starts at the first
    // character of the rate.
    std::string rate = out.substr(at + 9, end - at - 9);
    size_t dot = rate.find('.');
    // The size check asks for exactly two characters after the point: in "0.00" the point is at 1
    // and the size is 4. Text such as "inf" or "nan" has no point and comes back as a bad rate.
    bool digits = dot != std::string::npos && dot > 0 && rate.size() == dot + 3 &&
                  rate.find_first_not_of("0123456789.") == std::string::npos;
    return digits ? rate : "bad rate " + rate;
}

TEST_F(TrelvinTest, ReportLineGivesAFiniteRate)
{
    Write("a.ps", PostScript(2));
    fs::copy_file(kSamples + "/badge.png", dir / "b.png");
    RunResult r = Run({"a.ps", "b.png"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(RateOf(r.out, "a.ps: 2 pages ").find("bad"), std::string::npos) << r.out;
    // An image job reports 0 pages, so its rate is 0.00 however long or short the job took.
    EXPECT_EQ(RateOf(r.out, "b.png: 0 pages "), "0.00") << r.out;
    EXPECT_EQ(r.out.find("inf"), std::string::npos);
    EXPECT_EQ(r.out.find("nan"), std::string::npos);
}

TEST_F(TrelvinTest, CustomImageSizeUsesThePageSize)
{
    fs::copy_file(kSamples + "/photo.jpg", dir / "p.jpg");
    // The page size reaches the image call only because --useimagesize=0 turns the image's own
    // size off. The second input is there to show that a missing image still lets the first one be
    // added.
    RunResult r = Run({"--useimagesize=0", "--pagewidth=300", "--pageheight=400", "p.jpg", "missing.png"});
    EXPECT_EQ(r.status, 1) << r.out;  // the missing image fails its job
    EXPECT_NE(r.trace.find("OrxAddImage path=\"p.jpg\" width=300 height=400"), std::string::npos) << r.trace;
}

TEST_F(TrelvinTest, ImageJobMessages)
{
    fs::copy_file(kSamples + "/photo.jpg", dir / "p.jpg");
    Write("bad.png", "not an image");
    // The bad image stands between two good ones: its failure must neither drop the image document
    // nor stop the third job from adding to it.
    RunResult r = Run({"p.jpg", "bad.png", "p.jpg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Invalid image format in file bad.png \n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Planarix job 2 failed (13) -- aborting\n"), std::string::npos);
    EXPECT_NE(r.out.find("Doc Container for Images Already Exists \n"), std::string::npos);
    EXPECT_NE(r.out.find("Image pdf successfully saved \n"), std::string::npos);
}

TEST_F(TrelvinTest, AnImageDocumentThatCannotBeWrittenFailsTheRun)
{
    // Files may grow to 1024 bytes (standard output and the trace too): the image of 837 bytes
    // is read, its PDF cannot be written.
    fs::copy_file(kSamples + "/photo.jpg", dir / "p.jpg");
    // The limit counts blocks of 512 bytes, so 2 gives 1024. Ignoring XFSZ turns the oversized
    // write into an error the program can report; otherwise the signal would end it before any
    // message.
    RunResult r = Run({"-O", "out", "p.jpg"}, "", {}, {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 2; exec \"$@\"", "sh"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("File p.jpg successfully added to the Doc \n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("trelvin1.pdf could not be saved (4)\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("successfully saved"), std::string::npos) << r.out;
    // The part of the PDF that was written before the limit must be removed too.
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST_F(TrelvinTest, KeepNamesTakeTheInputName)
{
    Write("in/report.ps", PostScript(1));
    Write("archive.tar.ps", PostScript(1));
    Write("noext", PostScript(1));
    // Options act on the inputs after them: +n covers the first three files and -n ends it before
    // the fourth. The same archive.tar.ps therefore gives archive.tar.pdf as job 2 and
    // trelvin4.pdf as job 4.
    RunResult r = Run({"-O", "out", "+n", "in/report.ps", "archive.tar.ps", "noext", "-n", "archive.tar.ps"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::exists(dir / "out" / "report.pdf"));
    // Only the last extension is replaced, so the inner ".tar" stays in the name.
    EXPECT_TRUE(fs::exists(dir / "out" / "archive.tar.pdf"));
    // A name without "." keeps all of itself, never the previous job's name.
    EXPECT_TRUE(fs::exists(dir / "out" / "noext.pdf")) << r.trace;
    EXPECT_TRUE(fs::exists(dir / "out" / "trelvin4.pdf"));
}

TEST_F(TrelvinTest, OutputNameTooLongForTheEngineIsRefused)
{
    // The output name is "out//" with 5 bytes, 250 times n and ".pdf" with 4, which makes 259. The
    // input name itself has 253 bytes and still fits the usual limit of 255 for a file name.
    std::string name = std::string(250, 'n') + ".ps";
    Write(name, PostScript(1));
    RunResult r = Run({"-O", "out", "+n", name});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Output file name is too long (259 bytes, at most 255)"), std::string::npos) << r.out;
    // The length is checked before the engine gets the job, so no run call is traced, while the
    // shutdown still takes place.
    EXPECT_EQ(TraceLines(r.trace, "PlanarixServerRunJob").size(), 0u);
    EXPECT_NE(r.trace.find("PlanarixServerShutdown"), std::string::npos);
}

TEST_F(TrelvinTest, OutputOverInputIsRefused)
{
    std::string original = PostScript(1);
    Write("out/same.pdf", original);
    // With +n the output becomes out//same.pdf, which is the input itself under another spelling.
    // Comparing the two names as text would miss this.
    RunResult r = Run({"-O", "out", "+n", "out/same.pdf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("would overwrite the input file"), std::string::npos) << r.out;
    EXPECT_EQ(ReadWhole(dir / "out" / "same.pdf"), original);
}

// A run never writes over, empties or removes one of its own inputs, whatever name the input
// goes by: the job whose output would take an input's place fails, and the run goes on.
struct InputClashCase {
    // The name becomes part of the test name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    std::string input;               // the input that must stay whole, written with kKept
    std::vector<std::string> args;   // "later.ps" is appended: a job after the clash that still runs
    std::string failedLine;          // the job reported failed ("" when the clash is the image document's)
    std::string hardLink = {};       // a second name of the input, when the clash is by identity only
    std::string keptContent = "%!PS\n(keep me) show\nshowpage\n";
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of the type. Without
// it a failing case would be printed as raw bytes.
void PrintTo(const InputClashCase& c, std::ostream* os)
{
    *os << c.name;
}

class InputClash : public TrelvinTest, public ::testing::WithParamInterface<InputClashCase> {};

TEST_P(InputClash, LeavesTheInputWhole)
{
    const InputClashCase& c = GetParam();
    Write(c.input, c.keptContent);
    // The link can only be made once the input exists. Both names then lead to one file, so
    // writing through either would change the input.
    if (!c.hardLink.empty()) fs::create_hard_link(dir / c.input, dir / c.hardLink);
    Write("a.ps", PostScript(1));
    Write("later.ps", PostScript(1));
    fs::copy_file(kSamples + "/photo.jpg", dir / "p.jpg");
    std::vector<std::string> args = c.args;
    args.push_back("later.ps");
    RunResult r = Run(args);
    EXPECT_EQ(r.status, 1) << r.out;
    // This stops the test if the input was removed, so the comparison below always has a file to
    // read.
    ASSERT_TRUE(fs::exists(dir / c.input)) << r.out;
    EXPECT_EQ(ReadWhole(dir / c.input), c.keptContent) << r.out;
    EXPECT_NE(r.out.find(" would overwrite the input file "), std::string::npos) << r.out;
    // An empty failedLine would turn the search into one for any failed job, so the check is left
    // out for such a case.
    if (!c.failedLine.empty()) {
        EXPECT_NE(r.out.find(c.failedLine + ": FAILED\n"), std::string::npos) << r.out;
    }
    EXPECT_NE(r.out.find("later.ps: 1 pages"), std::string::npos) << r.out;
}

// The clash often depends on the job number. In LaterOutputIsAnEarlierInput, job 1 reads
// out/trelvin2.pdf and writes trelvin1.pdf, and then job 2, a.ps, would write over the file that
// job 1 has read. With output to null the names are the same but lie in the scratch folder, so the
// input is placed there.
INSTANTIATE_TEST_SUITE_P(
    Trelvin, InputClash,
    ::testing::Values(
        InputClashCase{"InputIsItsOwnPageFile", "out/trelvin1.pg1.pdf", {"+f", "-O", "out", "out/trelvin1.pg1.pdf"},
                       "out/trelvin1.pg1.pdf"},
        InputClashCase{"InputIsItsOwnDynamicFile", "out/trelvin1.file1.pdf",
                       {"+g", "-O", "out", "out/trelvin1.file1.pdf"}, "out/trelvin1.file1.pdf"},
        InputClashCase{"ChainedPartIsTheStreamOutput", "out/trelvin1.pdf", {"+c", "-O", "out", "a.ps+out/trelvin1.pdf"},
                       "a.ps+out/trelvin1.pdf"},
        InputClashCase{"ChainedPartIsTheWholeDocument", "out/trelvin1.pdf", {"-O", "out", "a.ps+out/trelvin1.pdf"},
                       "a.ps+out/trelvin1.pdf"},
        InputClashCase{"ChainedPartIsAPageFile", "out/trelvin1.pg1.pdf", {"+f", "-O", "out", "a.ps+out/trelvin1.pg1.pdf"},
                       "a.ps+out/trelvin1.pg1.pdf"},
        InputClashCase{"InputIsItsOwnSideFile", "out/trelvin1.pdf.xi0", {"-O", "out", "out/trelvin1.pdf.xi0"},
                       "out/trelvin1.pdf.xi0", {}, "%!PS\n%%Pelcon: aux 1\nshowpage\n"},
        InputClashCase{"ReferenceFileIsAnInputByAnotherName", "in.ps", {"-O", "out", "in.ps"}, "in.ps",
                       "out/trelvin1.xx0.pdf", "%!PS\n%%Pelcon: aux 3\nshowpage\n"},
        InputClashCase{"LaterOutputIsAnEarlierInput", "out/trelvin2.pdf", {"-O", "out", "out/trelvin2.pdf", "a.ps"},
                       "a.ps"},
        InputClashCase{"TimetestOutputIsTheInput", "out/trelvin.timetest.pdf",
                       {"+t", "-O", "out", "out/trelvin.timetest.pdf", "-t"}, "out/trelvin.timetest.pdf"},
        InputClashCase{"ImageDocumentIsAnEarlierInput", "out/trelvin2.pdf", {"-O", "out", "out/trelvin2.pdf", "p.jpg"},
                       "p.jpg"},
        InputClashCase{"ImageDocumentIsALaterInput", "out/trelvin1.pdf", {"-O", "out", "p.jpg", "out/trelvin1.pdf"},
                       ""},
        InputClashCase{"OutputIsTheJobOptionsFile", "out/trelvin1.pdf", {"-O", "out", "-B", "out/trelvin1.pdf", "a.ps"},
                       "a.ps", {}, "<< /Custom true >>\n"},
        InputClashCase{"OutputIsTheOptionFileNamingTheJob", "out/trelvin1.pdf", {"-O", "out", "-R", "out/trelvin1.pdf"},
                       "a.ps", {}, "a.ps\n"},
        InputClashCase{"OutputIsThePageSkipFile", "out/trelvin1.pdf", {"-O", "out", "-U", "0", "out/trelvin1.pdf", "a.ps"},
                       "a.ps", {}, "2\n"},
        InputClashCase{"OutputToNullRemovesNoInput", "scratch/trelvin2.pdf",
                       {"-O", "/dev/null", "scratch/trelvin2.pdf", "p.jpg"}, "p.jpg"}),
    [](const ::testing::TestParamInfo<InputClashCase>& info) { return std::string(info.param.name); });

// The second and third parts have no "%!PS" line of their own. They count as PostScript only
// because they continue the stream of the first part, and the report gives one job with 3 pages.
TEST_F(TrelvinTest, ChainedInputsReadAsOneStream)
{
    Write("part1.ps", "%!PS\n(one) show\nshowpage\n");
    Write("part2.ps", "(two) show\nshowpage\n");
    Write("part3.ps", "(three) show\nshowpage\n");
    RunResult r = Run({"part1.ps+part2.ps+part3.ps"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Switch to file part2.ps\n"), std::string::npos);
    EXPECT_NE(r.out.find("Switch to file part3.ps\n"), std::string::npos);
    EXPECT_NE(r.out.find("part1.ps+part2.ps+part3.ps: 3 pages"), std::string::npos) << r.out;
    // With +q the switch messages are left out.
    RunResult quiet = Run({"+q", "part1.ps+part2.ps"});
    EXPECT_EQ(quiet.out.find("Switch to file"), std::string::npos);
}

TEST_F(TrelvinTest, ChainWhoseFirstPartDoesNotOpenIsOneName)
{
    Write("a+b.ps", PostScript(1));
    // b.ps has five pages so that a wrong split at the plus sign would show in the page count;
    // a+b.ps as one file has a single page.
    Write("b.ps", PostScript(5));
    RunResult r = Run({"a+b.ps"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("a+b.ps: 1 pages"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Switch to file"), std::string::npos);
    // Neither "x" nor "x+y.ps" exists, so the name cannot be opened either way. That ends the
    // whole run, and even the valid a+b.ps after it is not started.
    RunResult missing = Run({"x+y.ps", "a+b.ps"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("Couldn't open input file x+y.ps\n"), std::string::npos);
    EXPECT_EQ(TraceLines(missing.trace, "PlanarixServerRunJob").size(), 0u);  // the run ended there
}

TEST_F(TrelvinTest, ChainedFileThatDoesNotOpenFailsTheJob)
{
    Write("part1.ps", PostScript(1));
    // Here the first part opens, so the name is a chain. A part that is missing later on fails
    // this job with its own message, unlike a missing first file, which ends the run.
    RunResult r = Run({"part1.ps+gone.ps"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Couldn't open additional input files gone.ps\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("part1.ps+gone.ps: FAILED\n"), std::string::npos);
}

TEST_F(TrelvinTest, FailedJobIsReportedAndLaterJobsRun)
{
    Write("good.ps", PostScript(1));
    Write("bad.ps", PostScript(1, "%%Pelcon: fail 7\n"));
    RunResult r = Run({"bad.ps", "good.ps"});
    EXPECT_EQ(r.status, 1);
    size_t failed = r.out.find("Planarix job 1 failed (7) -- aborting\n");
    ASSERT_NE(failed, std::string::npos) << r.out;
    // The search starts at the failure message, so the byte count and the FAILED line must belong
    // to what follows it.
    EXPECT_NE(r.out.find(" bytes read from file\nbad.ps: FAILED\n\nDone\n\n", failed), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("good.ps: 1 pages"), std::string::npos);
    // No output folder is given, so the PDF goes to the scratch folder, and the failed first job
    // has used up number 1.
    EXPECT_TRUE(fs::exists(scratch / "trelvin2.pdf"));
}

// The two flags tell whether trelvin1.pdf, the whole document, and trelvin1.pg1.pdf, the file of
// the first page, exist after the run.
struct RemovalCase {
    const char* name;
    std::vector<std::string> options;
    std::string input;
    bool outputKept;
    bool pageFileKept;
};

void PrintTo(const RemovalCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutputRemoval : public TrelvinTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(OutputRemoval, FollowsTheRules)
{
    const RemovalCase& c = GetParam();
    Write("in.ps", c.input);
    std::vector<std::string> args = c.options;
    // The output folder goes in front and the input is added last, so the options of the case come
    // before the file they must act on.
    args.insert(args.begin(), {"-O", "out"});
    args.push_back("in.ps");
    RunResult r = Run(args);
    EXPECT_EQ(fs::exists(dir / "out" / "trelvin1.pdf"), c.outputKept) << r.out << r.trace;
    EXPECT_EQ(fs::exists(dir / "out" / "trelvin1.pg1.pdf"), c.pageFileKept) << r.out;
}

const std::string kOnePage = "%!PS\nshowpage\n";
const std::string kNoPage = "%!PS\n%%Pelcon: message nothing\n";
// The page ends before the failure, so the page file is complete and stays, while the whole
// document is not finished and goes.
const std::string kFailing = "%!PS\nshowpage\n%%Pelcon: fail 3\n";

// -w drops the whole document only when page files or dynamic files hold the pages. With -w and -f
// alone it would be the only output, so it is kept. A job with no page leaves nothing, with
// streams or without.
INSTANTIATE_TEST_SUITE_P(Trelvin, OutputRemoval,
                         ::testing::Values(RemovalCase{"Default", {}, kOnePage, true, true},
                                           RemovalCase{"FullDocumentOff", {"-w"}, kOnePage, false, true},
                                           RemovalCase{"FullDocumentOffDynamic", {"-w", "-f", "+g"}, kOnePage,
                                                       false, false},
                                           RemovalCase{"FullDocumentOffNoPerPage", {"-w", "-f"}, kOnePage, true,
                                                       false},
                                           RemovalCase{"NoPageLeavesNothingWithoutStreams", {}, kNoPage, false, false},
                                           RemovalCase{"StreamsKeep", {"+c"}, kOnePage, true, true},
                                           RemovalCase{"StreamsFailed", {"+c"}, kFailing, false, true},
                                           RemovalCase{"StreamsNoPage", {"+c"}, kNoPage, false, false},
                                           RemovalCase{"StreamsFullDocumentOff", {"+c", "-w"}, kOnePage, false,
                                                       true}),
                         [](const ::testing::TestParamInfo<RemovalCase>& info) { return std::string(info.param.name); });

TEST_F(TrelvinTest, StreamWritesTheWholeDocument)
{
    Write("in.ps", PostScript(2));
    RunResult r = Run({"+c", "-O", "out", "in.ps"});
    ASSERT_EQ(r.status, 0) << r.out << r.trace;
    EXPECT_NE(r.trace.find("job.16=ptr"), std::string::npos) << r.trace;
    EXPECT_NE(r.trace.find("cb StreamGetInfo -> 0 info=0"), std::string::npos) << r.trace;
    // The engine also reads its output back through the callback, so the stream must be open for
    // reading as well as writing.
    EXPECT_NE(r.trace.find("cb StreamRead size=8 -> 8 data=\"%PDF-"), std::string::npos) << r.trace;
    EXPECT_EQ(ReadWhole(dir / "out" / "trelvin1.pdf").substr(0, 5), "%PDF-");
}

TEST_F(TrelvinTest, StreamClosedByTheEngineIsNotClosedAgain)
{
    if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
    Write("in.ps", PostScript(1, "%%Pelcon: stream-close\n"));
    Write("next.ps", PostScript(1));
    std::string log = (dir / "strace.txt").string();
    // strace wraps the program and logs just openat and close calls, child processes included. The
    // log goes to its own file, so the output of the program stays as it is.
    RunResult r = Run({"+c", "-O", "out", "in.ps", "next.ps"}, "", {},
                      {"/usr/bin/strace", "-f", "-qq", "-e", "trace=openat,close", "-o", log});
    EXPECT_NE(r.out.find("Planarix job 1 failed"), std::string::npos) << r.out;  // the engine lost its stream
    EXPECT_NE(r.out.find("next.ps: 1 pages"), std::string::npos) << r.out;
    std::istringstream calls(ReadWhole(log));
    std::string line;
    std::string descriptor;
    int closes = 0;
    int badCloses = 0;
    while (std::getline(calls, line)) {
        if (line.find("\"out//trelvin1.pdf\", O_RDWR|O_CREAT") != std::string::npos) {
            // The result of the call stands after the last "= ", so a line ending in "= 5" gives
            // the descriptor "5".
            descriptor = line.substr(line.rfind("= ") + 2);
            continue;
        }
        if (descriptor.empty()) continue;
        // The match must lie at the very end of the line: for "5" it starts 3 characters before
        // the end. So a result of 53 does not count as 5.
        if (line.find("openat(") != std::string::npos && line.rfind("= " + descriptor) == line.size() - descriptor.size() - 2)
            break;  // the number is taken by another file from here on
        // The bracket after the number keeps close(5) apart from close(51). Closes that fail are
        // counted as well, since a second close would show up as one with EBADF.
        if (line.find("close(" + descriptor + ")") != std::string::npos) {
            ++closes;
            if (line.find("EBADF") != std::string::npos) ++badCloses;
        }
    }
    ASSERT_FALSE(descriptor.empty()) << ReadWhole(log);
    // One close is the right number, whoever makes it. A second one could hit another file that
    // has been given the same descriptor in the meantime.
    EXPECT_EQ(closes, 1) << ReadWhole(log);
    EXPECT_EQ(badCloses, 0);
}

TEST_F(TrelvinTest, FirstPageDistilling)
{
    Write("in.ps", PostScript(4));
    // Tells which distilling call came last before the first job starts. Page 1 has no page before
    // it at which the setting could be changed, so this call decides whether it is distilled.
    auto firstSwitch = [](const std::string& trace) {
        size_t run = trace.find("PlanarixServerRunJob handle");
        // rfind searches backwards from the start of the job, so switches made during the job are
        // not seen.
        size_t enable = trace.rfind("PlanarixEnableDistilling", run);
        size_t disable = trace.rfind("PlanarixDisableDistilling", run);
        if (enable == std::string::npos) return std::string("disable");
        if (disable == std::string::npos) return std::string("enable");
        return enable > disable ? std::string("enable") : std::string("disable");
    };
    // Pages are distilled when their number divided by 2 leaves the rest after the colon. With 0
    // that is page 2 but not 1 or 3, so the job starts disabled; with 1 it is page 1 but not 2, so
    // it starts enabled.
    RunResult even = Run({"-x2:0", "in.ps"});
    EXPECT_EQ(firstSwitch(even.trace), "disable");
    EXPECT_NE(even.trace.find("ev page n=1 distilled=0"), std::string::npos) << even.trace;
    EXPECT_NE(even.trace.find("ev page n=2 distilled=1"), std::string::npos);
    EXPECT_NE(even.trace.find("ev page n=3 distilled=0"), std::string::npos);
    RunResult odd = Run({"-x2:1", "in.ps"});
    EXPECT_EQ(firstSwitch(odd.trace), "enable");
    EXPECT_NE(odd.trace.find("ev page n=2 distilled=0"), std::string::npos);
    // -x0 distills no page, and with no such option the job starts enabled.
    RunResult none = Run({"-x0", "in.ps"});
    EXPECT_EQ(firstSwitch(none.trace), "disable");
    EXPECT_NE(none.trace.find("ev page n=4 distilled=0"), std::string::npos);
    RunResult all = Run({"in.ps"});
    EXPECT_EQ(firstSwitch(all.trace), "enable");
}

TEST_F(TrelvinTest, OutputToNullWritesIntoScratchAndRemoves)
{
    Write("in.ps", PostScript(2, "%%Pelcon: aux 1\n"));
    // The same input runs twice to show that the removal works for each job number, not just the
    // first.
    RunResult r = Run({"-O", "/dev/null", "in.ps", "in.ps"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.trace.find("job.0=\"" + scratch.string() + "//trelvin1.pdf\""), std::string::npos) << r.trace;
    EXPECT_NE(r.trace.find("name=\"null\""), std::string::npos);  // side files go to the null device
    EXPECT_FALSE(fs::exists(scratch / "trelvin1.pdf"));
    EXPECT_FALSE(fs::exists(scratch / "trelvin2.pdf"));
    // The removal must hit the scratch PDFs and never the null device that was named as output.
    EXPECT_TRUE(fs::exists("/dev/null"));
}

TEST_F(TrelvinTest, OutputToNullRemovesTheImageDocumentSavedAtTheEnd)
{
    fs::copy_file(kSamples + "/photo.jpg", dir / "p.jpg");
    // Both jobs add to one document, which is written only after the last job. Removing output at
    // the end of each job would therefore miss it.
    RunResult r = Run({"-O", "/dev/null", "p.jpg", "p.jpg"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Image pdf successfully saved \n"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(scratch / "trelvin1.pdf"));
    EXPECT_TRUE(fs::exists(dir / "p.jpg"));
    EXPECT_TRUE(fs::exists("/dev/null"));
}

TEST_F(TrelvinTest, TimetestCopiesIntoScratchAndRemovesTheCopy)
{
    std::string content = PostScript(1);
    Write("in/job.ps", content);
    RunResult r = Run({"+t", "-O", "out", "in/job.ps"});
    ASSERT_EQ(r.status, 0) << r.out;
    // The started line names the copy, which shows that the job reads from the scratch folder and
    // not from the original.
    EXPECT_NE(r.out.find("trelvin: started " + scratch.string() + "/job.ps\n"), std::string::npos) << r.out;
    // A timetest output has a fixed name without a job number.
    EXPECT_TRUE(fs::exists(dir / "out" / "trelvin.timetest.pdf"));
    EXPECT_FALSE(fs::exists(scratch / "job.ps"));
    EXPECT_EQ(ReadWhole(dir / "in" / "job.ps"), content);
}

TEST_F(TrelvinTest, TimetestCopyOntoItselfIsRefused)
{
    std::string content = PostScript(1);
    Write("scratch/job.ps", content);
    // The input already lies in the scratch folder, so the copy would land on the input itself,
    // and removing the copy afterwards would delete it.
    RunResult r = Run({"+t", "scratch/job.ps"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Timetest copy refused"), std::string::npos) << r.out;
    EXPECT_EQ(ReadWhole(scratch / "job.ps"), content);
}

// What stands at the copy's name in the scratch directory before the run; it is left as it was.
struct ScratchNameCase {
    const char* name;
    std::string file;     // a file at the name, or
    std::string linkTo;   // a symbolic link there to this path (relative to the scratch directory)
};

void PrintTo(const ScratchNameCase& c, std::ostream* os)
{
    *os << c.name;
}

class TimetestScratchNameTaken : public TrelvinTest, public ::testing::WithParamInterface<ScratchNameCase> {};

TEST_P(TimetestScratchNameTaken, FailsTheJobAndTouchesNothing)
{
    const ScratchNameCase& c = GetParam();
    std::string content = PostScript(1);
    Write("in/job.ps", content);
    Write("later.ps", PostScript(1));
    Write("victim.txt", "victim\n");
    if (c.linkTo.empty())
        Write("scratch/job.ps", c.file);
    else
        fs::create_symlink(c.linkTo, scratch / "job.ps");
    // -t switches timetest off again, so later.ps runs without a copy and proves that the run went
    // on.
    RunResult r = Run({"+t", "-O", "out", "in/job.ps", "-t", "later.ps"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Timetest copy refused: " + scratch.string() + "/job.ps already exists\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("in/job.ps: FAILED\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("later.ps: 1 pages"), std::string::npos) << r.out;  // the run goes on
    EXPECT_EQ(ReadWhole(dir / "in" / "job.ps"), content);
    EXPECT_EQ(ReadWhole(dir / "victim.txt"), "victim\n");
    // Creating a file through the dangling link would have made its target, planted.ps.
    EXPECT_FALSE(fs::exists(dir / "planted.ps"));
    // symlink_status looks at the link itself. A plain exists follows it and would report the
    // dangling link as missing.
    ASSERT_TRUE(fs::exists(fs::symlink_status(scratch / "job.ps")));
    if (c.linkTo.empty()) {
        EXPECT_EQ(ReadWhole(scratch / "job.ps"), c.file);
    } else {
        EXPECT_EQ(fs::read_symlink(scratch / "job.ps"), c.linkTo);
    }
}

// The link targets are relative to the scratch folder, so "../victim.txt" is the file the test
// writes next to it.
INSTANTIATE_TEST_SUITE_P(Trelvin, TimetestScratchNameTaken,
                         ::testing::Values(ScratchNameCase{"OtherFile", "someone else's\n", ""},
                                           ScratchNameCase{"LinkToAFile", "", "../victim.txt"},
                                           ScratchNameCase{"DanglingLink", "", "../planted.ps"}),
                         [](const ::testing::TestParamInfo<ScratchNameCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TrelvinTest, TimetestCopyIsRemovedWhenTheRunEndsEarly)
{
    // The fatal line ends the run from inside the job, so the copy has to be removed on this way
    // out too, not just after a job that returns.
    Write("in/job.ps", PostScript(1, "%%Pelcon: fatal stop\n"));
    RunResult r = Run({"+t", "in/job.ps"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("trelvin: started " + scratch.string() + "/job.ps\n"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(scratch / "job.ps"));
}

TEST_F(TrelvinTest, MissingInputEndsTheRun)
{
    RunResult r = Run({"nothere.ps", "also.ps"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Couldn't open input file nothere.ps\n"), std::string::npos);
    // The second input is never mentioned, which shows that no further job was started; the engine
    // is still shut down.
    EXPECT_EQ(r.out.find("also.ps"), std::string::npos);
    EXPECT_NE(r.trace.find("PlanarixServerShutdown"), std::string::npos);
}

TEST_F(TrelvinTest, CaughtSignalEndsWithMinusOne)
{
    int stdinWrite = -1;
    // The test holds the write end of the pipe open. If it were closed, the program would read the
    // end of its input and could finish before the signal arrives.
    pid_t pid = Start({"+b", "-R"}, &stdinWrite);
    // The wait below gives up after 500 rounds of 10 ms, about 5 seconds, so a program that never
    // gets to its input cannot hang the loop.
    ASSERT_GT(pid, 0);
    // Wait until the program waits on standard input.
    for (int i = 0; i < 500 && ReadWhole(dir / "stdout.txt").find("Reading from stdin.") == std::string::npos; ++i)
        ::usleep(10000);
    ::kill(pid, SIGTERM);
    RunResult r = Finish(pid);
    ::close(stdinWrite);
    // An exit status keeps only 8 bits, so -1 is seen as 255.
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("Signals being caught.\n"), std::string::npos);
    EXPECT_NE(r.out.find("Got signal 15 ... exiting\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.trace.find("PlanarixServerShutdown"), std::string::npos);  // no shutdown on a signal
}

TEST_F(TrelvinTest, HostFontLockTakenAndReleased)
{
    // The hostfont line makes the engine ask for the lock while the job runs, so both callbacks
    // show in the trace.
    Write("in.ps", PostScript(1, "%%Pelcon: hostfont\n"));
    RunResult r = Run({"in.ps"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.trace.find("cb AcquireHostFontMutex handle=ptr"), std::string::npos) << r.trace;
    EXPECT_NE(r.trace.find("cb ReleaseHostFontMutex"), std::string::npos);
}

TEST_F(TrelvinTest, HostFontLockHeldElsewhereTimesOut)
{
    Write("in.ps", PostScript(1, "%%Pelcon: hostfont\n"));
    int holder = ::open((dir / "hostfont.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(holder, 0);
    // flock belongs to the open file, so the lock held here shuts out the program, which opens the
    // file for itself. It has to be held until Run returns.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // The wait is cut to 100 ms so that the timeout comes quickly.
    RunResult r = Run({"in.ps"}, "", {{"TRELVIN_HOSTFONT_WAIT_MS", "100"}});
    ::close(holder);
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_NE(r.out.find("Timed out waiting for host font mutex"), std::string::npos) << r.out;
    EXPECT_NE(r.trace.find("PlanarixServerShutdown"), std::string::npos);
}

TEST_F(TrelvinTest, HostFontLockThatCannotBeMadeEndsWithMinusOne)
{
    Write("in.ps", PostScript(1));
    // The parent folders do not exist, so the lock file cannot be created. The input has no
    // hostfont line added, so the run ends even though no font lock was asked for.
    RunResult r = Run({"in.ps"}, "", {{"TRELVIN_HOSTFONT_LOCK", (dir / "no" / "such" / "lock").string()}});
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_NE(r.out.find("Unable to create host font mutex"), std::string::npos);
}

}  // namespace
