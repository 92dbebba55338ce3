// The callbacks as the engine stand-in drives them from directives in the input.
#include "TrelvinProcess.h"

#include <type_traits>

// The program's record members and the engine stand-in's callback slots.
#include "../../pdfjob/src/Records.h"
#include "../../pelcon/src/Engine.h"

namespace {

// The engine calls each callback through its own slot type; a callback of another type is
// undefined behaviour even where the calling convention happens to agree.
static_assert(std::is_same_v<OpenPageOutputFileFn, pelcon::OpenPageFileFn>);
static_assert(std::is_same_v<PageEndFn, pelcon::PageEndFn>);
static_assert(std::is_same_v<PageInfoFn, pelcon::PageInfoFn>);
static_assert(std::is_same_v<ClosePageOutputFileFn, pelcon::ClosePageFileFn>);
static_assert(std::is_same_v<WriteOutputFn, pelcon::WriteOutputFn>);
static_assert(std::is_same_v<ReadInputFn, pelcon::ReadInputFn>);
static_assert(std::is_same_v<PrintMessageFn, pelcon::MessageFn>);
static_assert(std::is_same_v<ProcessCommentFn, pelcon::ProcessCommentFn>);
static_assert(std::is_same_v<OpenAuxiliaryOutputFileFn, pelcon::OpenAuxiliaryFn>);
static_assert(std::is_same_v<CloseAuxiliaryOutputFileFn, pelcon::CloseAuxiliaryFn>);
static_assert(std::is_same_v<ReturnZeroFn, pelcon::ReturnZeroFn>);
static_assert(std::is_same_v<ExternalCommandFn, pelcon::ExternalCommandFn>);
static_assert(std::is_same_v<NextSkippedPageFn, pelcon::NextSkippedPageFn>);
static_assert(std::is_same_v<ReportJobPageCountFn, pelcon::ReportPageCountFn>);
static_assert(std::is_same_v<ReportDuplicateFontFn, pelcon::DuplicateFontFn>);
static_assert(std::is_same_v<AllocateMemoryFn, pelcon::AllocateMemoryFn>);
static_assert(std::is_same_v<FreeMemoryFn, pelcon::FreeMemoryFn>);
static_assert(std::is_same_v<CantHappenFn, pelcon::CantHappenFn>);
static_assert(std::is_same_v<FatalExitFn, pelcon::FatalExitFn>);
static_assert(std::is_same_v<AllocateCommentBufferFn, pelcon::AllocateCommentBufferFn>);
static_assert(std::is_same_v<SendCommentFn, pelcon::SendCommentFn>);
static_assert(std::is_same_v<ExternalProcessCommentFn, pelcon::ExternalProcessCommentFn>);
static_assert(std::is_same_v<FreeCommentBufferFn, pelcon::FreeCommentBufferFn>);
static_assert(std::is_same_v<AcquireHostFontMutexFn, pelcon::AcquireMutexFn>);
static_assert(std::is_same_v<ReleaseHostFontMutexFn, pelcon::ReleaseMutexFn>);
static_assert(std::is_same_v<ReadJobOptionsFileFn, pelcon::ReadJobOptionsFn>);
static_assert(std::is_same_v<StreamReadFn, pelcon::StreamReadFn>);
static_assert(std::is_same_v<StreamWriteFn, pelcon::StreamWriteFn>);
static_assert(std::is_same_v<StreamSeekFn, pelcon::StreamSeekFn>);
static_assert(std::is_same_v<StreamCloseFn, pelcon::StreamCloseFn>);
static_assert(std::is_same_v<StreamTruncateFn, pelcon::StreamTruncateFn>);
static_assert(std::is_same_v<StreamGetInfoFn, pelcon::StreamGetInfoFn>);

// Puts the lowest byte first whatever the byte order of the machine: 30 becomes the bytes 1E 00 00
// 00.
std::string LittleEndian32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// A DOS EPS file: 12-byte header (magic, section offset, section length), padding, the
// PostScript section of exactly `length` bytes, then trailing bytes that must not be read.
std::string DosEps(uint32_t offset, uint32_t length)
{
    std::string file = "\xC5\xD0\xD3\xC6" + LittleEndian32(offset) + LittleEndian32(length);
    // Fills from the end of the 12-byte header up to the section with zeros. `offset` must be at
    // least 12, or this would cut the header.
    file.resize(offset, '\0');
    // The message at the start shows in the output that the section itself was run.
    std::string section = "%!PS-Adobe-3.0 EPSF-3.0\n%%Pelcon: message inside the section\n";
    std::string ending = "showpage\n";
    while (section.size() + ending.size() < length) section += section.size() + ending.size() + 40 < length ? "% padding line of the section's body\n" : "%";
    // Brings the section to its exact length before the ending is added. `length` needs at least
    // 70 bytes: 61 for the two opening lines and 9 for the ending.
    section.resize(length - ending.size(), '%');
    file += section + ending;
    // Reading too far would betray itself twice, by printing this message and by a second page.
    file += "\n%%Pelcon: message outside the section\nshowpage\n";
    return file;
}

// Takes what follows the last "length=" of each ReadInput line, in call order; the 7 is the length
// of that word. The lengths stay text, ready to compare with the trace.
std::vector<std::string> ReadLengths(const std::string& trace)
{
    std::vector<std::string> lengths;
    for (const std::string& line : TraceLines(trace, "cb ReadInput")) lengths.push_back(line.substr(line.rfind("length=") + 7));
    return lengths;
}

TEST_F(TrelvinTest, DosEpsHeaderHandsOutExactlyTheSection)
{
    // The section is smaller than one buffer, so one read hands out its 1000 bytes and the next
    // returns 0 to end the input.
    Write("in.eps", DosEps(30, 1000));
    RunResult r = Run({"in.eps"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadLengths(r.trace), (std::vector<std::string>{"1000", "0"})) << r.trace;
    EXPECT_NE(r.out.find("inside the section"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("outside the section"), std::string::npos);
    // One page, although the file holds a second showpage behind the section.
    EXPECT_NE(r.out.find("in.eps: 1 pages"), std::string::npos);
}

TEST_F(TrelvinTest, DosEpsSectionBeyondTheFirstBufferIsSoughtTo)
{
    // The section starts at 40000, past the 32768 bytes of the first buffer, so its start cannot
    // be found in what was read first. Its 70000 bytes then come as 32768 + 32768 + 4464.
    Write("in.eps", DosEps(40000, 70000));
    RunResult r = Run({"in.eps"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadLengths(r.trace), (std::vector<std::string>{"32768", "32768", "4464", "0"})) << r.trace;
    EXPECT_EQ(r.out.find("outside the section"), std::string::npos);
}

TEST_F(TrelvinTest, UntrustedDosEpsHeaderHandsOutTheFileAsItIs)
{
    struct Case {
        const char* name;
        std::string content;
    };
    // A good file of 1078 bytes (30 + 1000 + 48 after the section). The cases below overwrite one
    // header field each: bytes 4 to 7 hold the offset, bytes 8 to 11 the length.
    std::string valid = DosEps(30, 1000);
    std::string beyond = valid;
    beyond.replace(4, 4, LittleEndian32(5000));  // section starts past the end of the file
    std::string tooLong = valid;
    // Added in 32 bits, 30 + 0xFFFFFFF0 would wrap round to 14 and seem to fit in the file, so
    // this case also covers the overflow.
    tooLong.replace(8, 4, LittleEndian32(0xFFFFFFF0u));  // offset plus length beyond the file
    std::string insideHeader = valid;
    insideHeader.replace(4, 4, LittleEndian32(4));  // section overlapping the header itself
    // The last case has the magic but only 8 bytes, less than a whole header. Its literal is split
    // in two because "abcd" would otherwise be read as more digits of the hex escape.
    for (const Case& c : {Case{"beyond", beyond}, Case{"tooLong", tooLong}, Case{"insideHeader", insideHeader},
                          Case{"short", std::string("\xC5\xD0\xD3\xC6" "abcd")}}) {
        Write("in.eps", c.content);
        RunResult r = Run({"in.eps"});
        // The first read must return the whole file, header included, and not a part chosen from
        // the header's numbers.
        EXPECT_EQ(ReadLengths(r.trace), (std::vector<std::string>{std::to_string(c.content.size()), "0"}))
            << c.name << "\n" << r.trace;
    }
}

TEST_F(TrelvinTest, PlainInputInPiecesOf32KB)
{
    std::string text = "%!PS\n";
    while (text.size() < 70000 - 9) text += "% filler line of a longer PostScript file\n";
    // Cuts the filler to leave room for the 9 characters of the ending. The cut may fall inside a
    // comment line, so the ending starts with a newline to keep showpage out of it.
    text.resize(70000 - 9, '%');
    text += "\nshowpage";
    ASSERT_EQ(text.size(), 70000u);
    Write("big.ps", text);
    RunResult r = Run({"big.ps"});
    ASSERT_EQ(r.status, 0) << r.out;
    // 70000 = 32768 + 32768 + 4464, and the final 0 marks the end of the input.
    EXPECT_EQ(ReadLengths(r.trace), (std::vector<std::string>{"32768", "32768", "4464", "0"}));
    EXPECT_NE(r.out.find("UsePrologue is true.\n"), std::string::npos);
    RunResult noPrologue = Run({"+q", "-e", "big.ps"});
    EXPECT_NE(noPrologue.out.find("UsePrologue is false.\n"), std::string::npos);  // also in quiet mode
}

TEST_F(TrelvinTest, FailedReadCountsTheBytesRead)
{
    Write("in.ps", PostScript(1, "%%Pelcon: fail 9\n"));
    RunResult r = Run({"in.ps"});
    // The expected count is the size of the file on disk, so it follows whatever text PostScript
    // builds around the directive.
    EXPECT_NE(r.out.find(std::to_string(ReadWhole(dir / "in.ps").size()) + " bytes read from file\n"),
              std::string::npos)
        << r.out;
}

TEST_F(TrelvinTest, WriteOutputOfNothingIsRefused)
{
    // In dynamic mode the per-file output stays open between pages.
    Write("in.ps", "%!PS\nshowpage\n%%Pelcon: write-empty\nshowpage\n");
    // The directive stands between two pages. The trace must show the output open when the empty
    // write is refused, so that the refusal comes from the length and not from a closed file.
    RunResult r = Run({"+g", "in.ps"});
    EXPECT_NE(r.trace.find("cb WriteOutput to=open length=0 -> -1"), std::string::npos) << r.trace;
}

TEST_F(TrelvinTest, ProgressMarksOnePerPageAndTheHundredth)
{
    // One page more than a hundred, to see that the marks go on after the count.
    Write("in.ps", PostScript(101));
    RunResult r = Run({"+p", "-f", "in.ps"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(CountOf(r.out, "#"), 101u);
    EXPECT_NE(r.out.find(std::string(100, '#') + "(100)#"), std::string::npos) << r.out;
    // A single bracket in the whole output means that no other count was printed, at page 10 or 50
    // for instance.
    EXPECT_EQ(CountOf(r.out, "("), 1u);
    // Every tenth page asks the engine for a page-info answer of 1.
    size_t ones = 0;
    // ends_with gives true or false, added here as 1 or 0. Pages 10, 20 and so on up to 100 make
    // ten of the 101.
    for (const std::string& line : TraceLines(r.trace, "cb OnPageInfo")) ones += line.ends_with("-> 1");
    EXPECT_EQ(ones, 10u) << r.trace;
}

TEST_F(TrelvinTest, AllocateMemoryRaisesFlaggedSmallRequests)
{
    // The four requests cover the flag set, clear and absent ("-" arrives as null), and a flagged
    // request that is already large. Only the first is raised, from 1000 to 524288; 600000 lies
    // above that and stays as it is.
    Write("in.ps", PostScript(1, "%%Pelcon: alloc 1000 1\n%%Pelcon: alloc 1000 0\n%%Pelcon: alloc 1000 -\n"
                                 "%%Pelcon: alloc 600000 1\n"));
    RunResult r = Run({"in.ps"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.trace.find("cb AllocateMemory size=1000 flag=1 -> block=ptr size=524288"), std::string::npos)
        << r.trace;
    EXPECT_NE(r.trace.find("cb AllocateMemory size=1000 flag=0 -> block=ptr size=1000"), std::string::npos);
    EXPECT_NE(r.trace.find("cb AllocateMemory size=1000 flag=null -> block=ptr size=1000"), std::string::npos);
    EXPECT_NE(r.trace.find("cb AllocateMemory size=600000 flag=1 -> block=ptr size=600000"), std::string::npos);
}

TEST_F(TrelvinTest, TestCommentIsReplacedAndItsReplacementSeen)
{
    Write("in.ps", PostScript(1, "%%trelvin-comment-test\n"));
    RunResult r = Run({"in.ps"});
    ASSERT_EQ(r.status, 0) << r.out;
    // The trace writes a backslash as two and a newline as \n, hence the doubled escapes. The
    // replacement contains a second comment, which has to come back through the same callback.
    EXPECT_NE(r.trace.find("cb ProcessComment comment=\"%%trelvin-comment-test\" -> 1 replacement=\"(We found the "
                           "test comment\\\\n) print flush\\n%%trelvin-comment-test2\\n\""),
              std::string::npos)
        << r.trace;
    // The second comment gets the answer 0, so it is not replaced again and the replacing ends
    // there.
    EXPECT_NE(r.trace.find("cb ProcessComment comment=\"%%trelvin-comment-test2\" -> 0"), std::string::npos);
    // Exactly once: the replacement is run, and run a single time.
    EXPECT_EQ(CountOf(r.out, "We saw the replacement test comment\n"), 1u) << r.out;
}

TEST_F(TrelvinTest, AuxiliaryFileNamesAndNameCapacity)
{
    // The side files' full names ("out//trelvin1.pdf.xi2", "out//trelvin1.xx1.pdf") have 21 characters,
    // the names copied back 16: the full name and its terminator must fit the capacity.
    Write("in.ps", PostScript(1, "%%Pelcon: aux 1\n%%Pelcon: aux 2\n%%Pelcon: aux 1 21\n%%Pelcon: aux 1 22\n"
                                 "%%Pelcon: aux 3\n%%Pelcon: aux 3 21\n%%Pelcon: aux 3 22\n"));
    RunResult r = Run({"-O", "out", "in.ps"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> opens = TraceLines(r.trace, "cb OpenAuxiliaryOutputFile");
    // One line for each of the seven aux directives, in their order, including the two that are
    // refused; the indexes below rely on that.
    ASSERT_EQ(opens.size(), 7u) << r.trace;
    EXPECT_NE(opens[0].find("kind=1 capacity=256 -> 0 rec=ptr name=\"trelvin1.pdf.xi0\""), std::string::npos) << opens[0];
    EXPECT_NE(opens[1].find("kind=2 capacity=256 -> 0 rec=ptr name=\"trelvin1.pdf.xe1\""), std::string::npos) << opens[1];
    // 21 characters and the terminator need 22 bytes, so a capacity of 21 is refused and 22 in the
    // next check is just enough.
    EXPECT_NE(opens[2].find("kind=1 capacity=21 -> -1"), std::string::npos) << opens[2];
    // The numbers show how names are counted: kinds 1 and 2 share one counter (xi0, xe1, xi2),
    // kind 3 has its own (xx0, xx1), and the refused request before this one used up no number.
    EXPECT_NE(opens[3].find("kind=1 capacity=22 -> 0 rec=ptr name=\"trelvin1.pdf.xi2\""), std::string::npos) << opens[3];
    EXPECT_NE(opens[4].find("kind=3 capacity=256 -> 0 rec=ptr name=\"trelvin1.xx0.pdf\""), std::string::npos) << opens[4];
    EXPECT_NE(opens[5].find("kind=3 capacity=21 -> -1"), std::string::npos) << opens[5];
    EXPECT_NE(opens[6].find("kind=3 capacity=22 -> 0 rec=ptr name=\"trelvin1.xx1.pdf\""), std::string::npos) << opens[6];
    for (const char* name : {"trelvin1.pdf.xi0", "trelvin1.pdf.xe1", "trelvin1.pdf.xi2", "trelvin1.xx0.pdf"})
        EXPECT_EQ(ReadWhole(dir / "out" / name).substr(0, 5), "%PDF-") << name;
    // Three requests of kinds 1 and 2 succeeded and took the numbers 0 to 2, so a file with number
    // 3 would mean that a refused one had been created.
    EXPECT_FALSE(fs::exists(dir / "out" / "trelvin1.pdf.xi3"));
}

TEST_F(TrelvinTest, ReferenceSideFileKeepsItsDirectoryWhenTheReferencesHaveTheirOwn)
{
    Write("in.ps", PostScript(1, "%%Pelcon: aux 3\n"));
    fs::path refs = dir / "refs";
    RunResult r = Run({"-O", "out", "-Y", refs.string(), "+n", "in.ps"});
    ASSERT_EQ(r.status, 0) << r.out;
    // The name comes back with its directory here, whereas the test before gets the bare name. The
    // double slash is the separator as the program writes it.
    EXPECT_NE(r.trace.find("name=\"" + refs.string() + "//in.xx0.pdf\""), std::string::npos) << r.trace;
    EXPECT_TRUE(fs::exists(refs / "in.xx0.pdf"));
}

TEST_F(TrelvinTest, ExternalCommandAndProcessComments)
{
    // 400 letters make the comment far longer than the buffer it is copied to.
    std::string longComment = "%%ExternalProcessComment " + std::string(400, 'z');
    Write("in.ps", PostScript(1, "%%Pelcon: external hello world\n%%ExternalProcessComment data.eps\n" + longComment +
                                     "\n%%Title: not external\n"));
    RunResult r = Run({"in.ps"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("ExternalCommand on page 1 :hello world\n"), std::string::npos) << r.out;
    // The length of 30 counts the characters of the response without a terminator.
    EXPECT_NE(r.trace.find("-> 1 response=\"demo external command response\" responseLength=30"), std::string::npos)
        << r.trace;
    EXPECT_NE(r.trace.find("ev pdfmark text=\"[/DataSource (ExternalProcessComment data.eps) /PS pdfmark \""),
              std::string::npos);
    // The long comment is cut to the 256-byte comment buffer.
    std::string cut = "[/DataSource (ExternalProcessComment " + std::string(255 - 37, 'z');
    // The opening text takes 37 characters and the terminator one byte, which leaves 255 - 37 =
    // 218 of the 400 letters. The closing bracket and the pdfmark word fall away with the rest.
    EXPECT_NE(r.trace.find("ev pdfmark text=\"" + cut + "\""), std::string::npos) << r.trace;
    // One for each of the two external comments; the Title comment must not produce a third.
    EXPECT_EQ(CountOf(r.trace, "ev pdfmark"), 2u);
}

TEST_F(TrelvinTest, PageDeviceDumpPlateColoursAndReports)
{
    // Each entry gives a key number, a name, a type number and a value. The type decides how the
    // value is printed: 5 takes two numbers, 6 a nested list in braces, and 42 is not known and
    // gives the error text.
    Write("in.ps", "%!PS\n"
                   "%%Pelcon: keys 63 Dup 2 1 ; 10 Size 5 612 792 ; 11 Name 4 Letter ; 12 Flag 1 true ; "
                   "13 Scale 3 1.5 ; 14 Arr 6 { 1 A 2 7 ; 2 B 0 } ; 15 Proc 8 ; 16 Any 9 ; 17 Odd 42 3\n"
                   "%%Pelcon: pageinfo Cyan P1\n"
                   "showpage\n"
                   "%%Pelcon: keys 63 Dup 2 1\n"
                   "%%Pelcon: pageinfo Black -\n"
                   "showpage\n"
                   "%%Pelcon: dupfont Times a.pfb b.pfb\n"
                   "%%Pelcon: canthappen 42\n"
                   "%%Pelcon: message hello there\n"
                   "%%Pelcon: error bad thing\n");
    RunResult r = Run({"+s", "in.ps"});
    ASSERT_EQ(r.status, 0) << r.out;
    // Matched as one block, so the order of the keys, the deeper indentation of the array's
    // entries and the blank lines are checked too.
    EXPECT_NE(r.out.find("**** DemoSetPageDevice ****\n"
                         "***Key #63 (Dup) = 1\n"
                         "***Key #10 (Size) = (612.000000, 792.000000)\n"
                         "***Key #11 (Name) = Letter\n"
                         "***Key #12 (Flag) = true\n"
                         "***Key #13 (Scale) = 1.500000\n"
                         "***Key #14 (Arr) = (Array):\n"
                         "  ***Key #1 (A) = 7\n"
                         "  ***Key #2 (B) = (NULL)\n"
                         "\n"
                         "***Key #15 (Proc) = (Procedure)\n"
                         "***Key #16 (Any) = (DON'T CARE)\n\n"
                         "***Key #17 (Odd) = ###ERROR UNDEFINED TYPE###\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Plate Color is 'Cyan', page label is 'P1'\n"), std::string::npos);
    // A "-" in the directive means that no label is given, which is printed as UNKNOWN.
    EXPECT_NE(r.out.find("Plate Color is 'Black', page label is 'UNKNOWN'\n"), std::string::npos);
    EXPECT_NE(r.out.find("Dup Font: Times in a.pfb and b.pfb.\n"), std::string::npos);
    EXPECT_NE(r.out.find("CantHappen called - error id = 42\n"), std::string::npos);
    EXPECT_NE(r.out.find("hello there\n"), std::string::npos);
    EXPECT_NE(r.out.find("bad thing\n"), std::string::npos);
    EXPECT_NE(r.out.find("Total Number of Pages in Job=2\n"), std::string::npos);
    // Key 63 changes the remembered value once (0 to 1), the second time it is already 1.
    std::vector<std::string> infos;
    for (const std::string& line : TraceLines(r.trace, "cb OnPageInfo"))
        if (line.find("info=null") != std::string::npos) infos.push_back(line.substr(line.size() - 1));
    // The answer is the last character of each trace line. Only calls without page info are kept,
    // since the pageinfo directives cause calls of their own.
    EXPECT_EQ(infos, (std::vector<std::string>{"1", "0"})) << r.trace;
}

TEST_F(TrelvinTest, FatalCallbacksEndTheRun)
{
    Write("fatal.ps", PostScript(1, "%%Pelcon: fatal engine gave up\n"));
    Write("exit.ps", PostScript(1, "%%Pelcon: fatalexit\n"));
    Write("later.ps", PostScript(1));
    // later.ps follows the failing file, so a run that carried on would name it in the output.
    for (const char* input : {"fatal.ps", "exit.ps"}) {
        RunResult r = Run({input, "later.ps"});
        EXPECT_EQ(r.status, 1) << input << r.out;
        EXPECT_EQ(r.out.find("later.ps"), std::string::npos) << input;
        // The shutdown must still happen, while the word "returned" must be absent from the trace:
        // the run ends from inside the callback.
        EXPECT_NE(r.trace.find("PlanarixServerShutdown"), std::string::npos) << input;
        EXPECT_EQ(r.trace.find("returned"), std::string::npos) << input;
    }
    EXPECT_NE(Run({"fatal.ps"}).out.find("engine gave up\n"), std::string::npos);
}

TEST_F(TrelvinTest, SkippedPagesComeFromTheList)
{
    // The list names pages 2 and 4 of the five.
    Write("skip.txt", "2 4\n");
    Write("in.ps", PostScript(5));
    // The same input is given twice so that the trace can show whether the second job asks for
    // pages to skip.
    RunResult r = Run({"-U", "0", "skip.txt", "-O", "out", "in.ps", "in.ps"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> skips = TraceLines(r.trace, "cb NextSkippedPage");
    // Skipping ends with the first job (the engine's page skip is disabled after each job).
    EXPECT_EQ(skips, (std::vector<std::string>{"cb NextSkippedPage -> 0 page=2", "cb NextSkippedPage -> 0 page=4",
                                               "cb NextSkippedPage -> 0 page=0"}))
        << r.trace;
    // Skipped pages end without a callback, so the three pages left are numbered 1 to 3.
    EXPECT_TRUE(fs::exists(dir / "out" / "trelvin1.pg3.pdf"));
    // Five pages less the two skipped leave three, so no fourth file may appear.
    EXPECT_FALSE(fs::exists(dir / "out" / "trelvin1.pg4.pdf"));
    EXPECT_NE(r.out.find("in.ps: 3 pages"), std::string::npos) << r.out;
}

TEST_F(TrelvinTest, DynamicModeWritesOneFilePerFile)
{
    // Two pages, then a directive that starts a new file, then one page: the page files expected
    // are two, while the job still counts three pages.
    Write("in.ps", "%!PS\nshowpage\nshowpage\n%%Pelcon: newfile\nshowpage\n");
    RunResult r = Run({"+g", "-O", "out", "in.ps"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::exists(dir / "out" / "trelvin1.file1.pdf")) << r.trace;
    EXPECT_TRUE(fs::exists(dir / "out" / "trelvin1.file2.pdf"));
    // In this mode the files are numbered by file, so a name with a page number must not turn up.
    EXPECT_FALSE(fs::exists(dir / "out" / "trelvin1.pg1.pdf"));
    EXPECT_NE(r.out.find("in.ps: 3 pages"), std::string::npos);
}

TEST_F(TrelvinTest, JobOptionsFileReadInPiecesAndAfreshPerJob)
{
    std::string options = "<< /PageSize [ 200 300 ] >> %";
    // The text ends in a percent sign, so the blanks that fill it up to 600 bytes belong to a
    // comment and do not change the options.
    options.resize(600, ' ');
    Write("opts.ps", options);
    Write("in.ps", PostScript(1));
    // Two jobs share one options file, to see that the second starts again at its beginning.
    RunResult r = Run({"-B", "opts.ps", "in.ps", "in.ps"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> reads = TraceLines(r.trace, "cb ReadJobOptionsFile");
    std::vector<std::string> lengths;
    for (const std::string& line : reads) lengths.push_back(line.substr(line.find("length=")));
    // 600 bytes come as 256 + 256 + 88, then a length of 0 with null data ends the file. The same
    // four reads repeat for the second job.
    EXPECT_EQ(lengths, (std::vector<std::string>{"length=256 data=ptr", "length=256 data=ptr", "length=88 data=ptr",
                                                 "length=0 data=null", "length=256 data=ptr", "length=256 data=ptr",
                                                 "length=88 data=ptr", "length=0 data=null"}))
        << r.trace;
}

}  // namespace
