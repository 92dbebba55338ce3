#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "FakeProgram.h"
#include "pelcon/pelcon.h"

namespace pelcon_test {
namespace {

using namespace std::string_literals;

class PostScriptJobTest : public ::testing::Test {
 protected:
  // The assertion is fatal, so a test body does not run against an engine that failed to start.
  void SetUp() override { ASSERT_EQ(program.Init(), 0); }

  std::string Output() const { return ReadFile(program.outputPath); }
  std::string PageFile(int page) const { return ReadFile(folder.Path() / ("trelvin1.pg" + std::to_string(page) + ".pdf")); }

  // The folder must stay declared before the program: members are built in order and destroyed in
  // reverse, and the program is built from the folder's path.
  TempFolder folder;
  FakeProgram program{folder.Path()};
};

TEST_F(PostScriptJobTest, EachShowpageEndsAPageWithItsOwnFileAndTheWholeDocument) {
  program.SetInput("%!PS\n(a) show showpage\n(b) show showpage\r\nshowpage\n");
  EXPECT_EQ(program.RunJob(), 0);
  // The trailing space keeps OpenPageOutputFileEntry, the dynamic-mode call, out of the count.
  EXPECT_EQ(program.Count("OpenPageOutputFile "), 3);
  EXPECT_EQ(program.Count("OnPageInfo keys= plate= label=null"), 3);
  EXPECT_TRUE(program.Called("ReportJobPageCount 3"));
  // The number is that of the page to come, so three finished pages leave it at 4.
  EXPECT_EQ(program.pageNumber, 4);
  for (int page = 1; page <= 3; ++page) {
    const std::string pdf = PageFile(page);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(pdf.rfind("%PDF-1.4", 0), 0u) << page;
    // The space after /Page matters: without it the page tree's /Pages node would be counted too.
    EXPECT_EQ(CountOccurrences(pdf, "/Type /Page "), 1);
    EXPECT_NE(pdf.find("(Page " + std::to_string(page) + ")"), std::string::npos);
  }
  const std::string whole = Output();
  EXPECT_EQ(CountOccurrences(whole, "/Type /Page "), 3);
  EXPECT_NE(whole.find("%%EOF"), std::string::npos);
  // Memory and the comment buffer are taken from the program and given back.
  EXPECT_TRUE(program.Called("AllocateMemory 65536 -> 65536"));
  EXPECT_TRUE(program.Called("FreeMemory"));
  EXPECT_TRUE(program.Called("AllocateCommentBuffer"));
  EXPECT_TRUE(program.Called("FreeCommentBuffer"));
  EXPECT_TRUE(program.Called("ReadInput usePrologue=1"));
}

// Reads of 3 bytes cut the comment and the operators in the middle. "show" and "page" on separate
// lines must not be joined into a showpage, while the last showpage counts although no line end
// follows it, which gives 2 pages.
TEST_F(PostScriptJobTest, LinesSplitAcrossReadsAreJoined) {
  program.SetInput("%%trelvin-comment-test\nshow\npage showpage\nshowpage", 3);
  EXPECT_EQ(program.RunJob(), 0);
  EXPECT_TRUE(program.Called("ProcessComment %%trelvin-comment-test\n") || program.Called("ProcessComment %%trelvin-comment-test"));
  EXPECT_TRUE(program.Called("ReportJobPageCount 2"));
}

TEST_F(PostScriptJobTest, ACommentReplacementIsReadInPlaceOfTheComment) {
  program.SetInput("%%trelvin-comment-test\nshowpage\n");
  EXPECT_EQ(program.RunJob(), 0);
  // The text is a prefix of both calls, so 2 stands for the original comment and its replacement,
  // which ends in test2. The replacement thus goes through ProcessComment itself, as if it had
  // stood in the input.
  EXPECT_EQ(program.Count("ProcessComment %%trelvin-comment-test"), 2);
  EXPECT_TRUE(program.Called("ProcessComment %%trelvin-comment-test2"));
  EXPECT_TRUE(program.Called("PrintMessage We saw the replacement test comment"));
}

TEST_F(PostScriptJobTest, FullDocumentOffWithFilePerPageWritesOnlyPageFiles) {
  // Clearing 0x40 turns 0x15F into 0x11F: page files are still asked for by 0x2, but the whole
  // document beside them is not.
  program.flags = 0x15F & ~0x40u;
  program.SetInput("showpage\nshowpage\n");
  EXPECT_EQ(program.RunJob(), 0);
  EXPECT_FALSE(std::filesystem::exists(program.outputPath));
  EXPECT_EQ(CountOccurrences(PageFile(2), "/Type /Page "), 1);
}

TEST_F(PostScriptJobTest, WithoutFilePerPageOnlyTheWholeDocumentIsWritten) {
  // With 0x2 cleared as well the flags are 0x11D. The whole document is written although 0x40 is
  // clear, so 0x40 decides about it only when page files are on.
  program.flags = 0x15F & ~0x2u & ~0x40u;
  program.SetInput("showpage\nshowpage\n");
  EXPECT_EQ(program.RunJob(), 0);
  // No trailing space here, so that neither form of the open call may appear.
  EXPECT_FALSE(program.Called("OpenPageOutputFile"));
  EXPECT_EQ(CountOccurrences(Output(), "/Type /Page "), 2);
}

// Pages share one output file until a newfile directive starts the next. Pages 1 and 2 go to file1
// and page 3 to file2, so there are two opens and two closes, and the file number ends at 3, the
// next one free. The whole document still holds all three pages.
TEST_F(PostScriptJobTest, DynamicModeGathersPagesIntoPerFileOutputs) {
  program.flags = 0x15F & ~0x2u;
  program.dynamic = true;
  OrxEnableDynamicGeneration(1);
  program.SetInput("showpage\nshowpage\n%%Pelcon: newfile\nshowpage\n");
  EXPECT_EQ(program.RunJob(), 0);
  EXPECT_EQ(program.Count("OpenPageOutputFileEntry trelvin1.file"), 2);
  EXPECT_EQ(program.Count("ClosePageOutputFile"), 2);
  EXPECT_EQ(program.fileNumber, 3);
  EXPECT_EQ(CountOccurrences(ReadFile(folder.Path() / "trelvin1.file1.pdf"), "/Type /Page "), 2);
  EXPECT_EQ(CountOccurrences(ReadFile(folder.Path() / "trelvin1.file2.pdf"), "/Type /Page "), 1);
  EXPECT_EQ(CountOccurrences(Output(), "/Type /Page "), 3);
}

TEST_F(PostScriptJobTest, LongJobsWritePagesOutAsTheyEnd) {
  // A job's memory may not grow with its pages: the program's page-end callbacks
  // are left out here, so that only the engine keeps anything per page.
  constexpr int kPages = 250000;
  // 24 MiB over 250000 pages is about 100 bytes a page, so keeping even a small record for each
  // page would break the limit. The attribute is needed because the only use is compiled out under
  // the address sanitizer.
  [[maybe_unused]] constexpr long kMostGrowthKiB = 24 * 1024;
  std::string pages;
  for (int i = 0; i < kPages; ++i) pages += "<PAGE/>";
  WriteFile(folder.Path() / "long.ppml", "<PPML>" + pages + "</PPML>");
  std::string showpages;
  for (int i = 0; i < kPages; ++i) showpages += "showpage\n";
  for (const bool ppml : {false, true}) {
    SCOPED_TRACE(ppml ? "PPML" : "PostScript");
    program.flags = 0x15F & ~0x2u;  // the whole document only
    program.SetInput(showpages);
    // The lambda's result is the engine's status and becomes the child's exit code, so 0 below
    // means the conversion succeeded.
    const ChildRun run = RunInChild([&] {
      // Clearing 8 bytes removes one callback pointer. This happens after Init, so the test relies
      // on the engine reading the pointers from these records while the job runs.
      for (size_t offset : {size_t{16}, size_t{88}}) std::memset(program.setup + offset, 0, 8);
      std::memset(program.init + 16, 0, 8);
      if (!ppml) return program.RunJob();
      // The PPML converter is called directly with the job record, so the flags have to be copied
      // to offset 8 here.
      std::memcpy(program.job + 8, &program.flags, 4);
      return OrxConvertPPMLtoPDF((folder.Path() / "long.ppml").c_str(), program.outputPath.c_str(), program.handle,
                                 program.job);
    });
    EXPECT_EQ(run.exitCode, 0);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer holds freed blocks back (quarantine), so its memory grows anyway
    EXPECT_LT(run.growthKiB, kMostGrowthKiB);
#endif
    const std::string pdf = Output();
    EXPECT_EQ(CountOccurrences(pdf, "/Type /Page "), kPages);
    // The closing " >>" makes the number match to its last digit, so the page tree's total has to
    // be exactly 250000.
    EXPECT_NE(pdf.find(" /Count " + std::to_string(kPages) + " >>"), std::string::npos);
  }
}

TEST_F(PostScriptJobTest, DistillingFollowsTheSwitchesTheProgramMakesAtEachPageEnd) {
  // Distil even pages: the program disables the first page before the job.
  program.distilN = 2;
  // Divisor 2 with remainder 0 selects pages 2 and 4. The program switches distilling at a page's
  // end, for the page after it, so nothing but the call below can settle page 1.
  program.distilM = 0;
  PlanarixDisableDistilling(program.handle);
  program.SetInput("showpage\nshowpage\nshowpage\nshowpage\n");
  EXPECT_EQ(program.RunJob(), 0);
  EXPECT_EQ(program.Count("OpenPageOutputFile "), 2);
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "trelvin1.pg2.pdf"));
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "trelvin1.pg4.pdf"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "trelvin1.pg1.pdf"));
  const std::string whole = Output();
  EXPECT_EQ(CountOccurrences(whole, "/Type /Page "), 2);
  EXPECT_NE(whole.find("(Page 2)"), std::string::npos);
  EXPECT_EQ(whole.find("(Page 1)"), std::string::npos);
  // Pages that are not distilled still count for the job, unlike skipped pages, which are left out
  // of this number.
  EXPECT_TRUE(program.Called("ReportJobPageCount 4"));
  // Undoes the disabling call above, whatever state the last page end left behind.
  PlanarixEnableDistilling(program.handle);
}

TEST_F(PostScriptJobTest, SkippedPagesAreNeitherOutputNorInterpreted) {
  OrxPageSkipEnable();
  // The 0 ends the list. It is fetched like an entry, which is why NextSkippedPage is called 3
  // times for two skipped pages.
  program.SetSkipList({2, 3, 0});
  program.SetInput(
      "showpage\n%%Pelcon: message in page two\nshowpage\n%%Pelcon: message in page three\nshowpage\n"
      "%%Pelcon: message in page four\nshowpage\n");
  EXPECT_EQ(program.RunJob(), 0);
  OrxPageSkipDisable();
  // Of four pages only 1 and 4 are counted, yet page 4 keeps its own number in the output.
  EXPECT_TRUE(program.Called("ReportJobPageCount 2"));
  EXPECT_FALSE(program.Called("PrintMessage in page two"));
  EXPECT_FALSE(program.Called("PrintMessage in page three"));
  EXPECT_TRUE(program.Called("PrintMessage in page four"));
  EXPECT_EQ(program.Count("NextSkippedPage"), 3);
  EXPECT_NE(Output().find("(Page 4)"), std::string::npos);
  EXPECT_EQ(Output().find("(Page 2)"), std::string::npos);
}

// Page 1 is skipped, but its directive is still carried out and its message printed. Only page 2
// reaches the document.
TEST_F(PostScriptJobTest, ProcessingInPageSkipInterpretsSkippedPagesWithoutOutput) {
  OrxPageSkipEnable();
  OrxEnableProcessingInPageSkip();
  program.SetSkipList({1, 0});
  program.SetInput("%%Pelcon: message in page one\nshowpage\nshowpage\n");
  EXPECT_EQ(program.RunJob(), 0);
  OrxPageSkipDisable();
  EXPECT_TRUE(program.Called("PrintMessage in page one"));
  EXPECT_EQ(CountOccurrences(Output(), "/Type /Page "), 1);
}

TEST_F(PostScriptJobTest, TheWholeDocumentGoesThroughTheStreamProcedures) {
  program.UseStream();
  program.SetInput("showpage\n");
  EXPECT_EQ(program.RunJob(), 0);
  EXPECT_TRUE(program.Called("StreamGetInfo"));
  EXPECT_TRUE(program.Called("StreamTruncate"));
  EXPECT_TRUE(program.Called("StreamWrite"));
  EXPECT_TRUE(program.Called("StreamRead"));
  EXPECT_TRUE(program.Called("StreamSeek 0 2"));
  // The engine finishes the document but leaves the stream open for the program, which owns it.
  EXPECT_FALSE(program.Called("StreamClose"));
  EXPECT_EQ(CountOccurrences(Output(), "/Type /Page "), 1);
}

TEST_F(PostScriptJobTest, ClosingTheStreamEndsTheJob) {
  program.UseStream();
  program.SetInput("showpage\n%%Pelcon: stream-close\nshowpage\n");
  // Status 4 is also what a failed write gives. The document is never written, not even the page
  // that ended before the close.
  EXPECT_EQ(program.RunJob(), 4);
  EXPECT_TRUE(program.Called("StreamClose"));
  EXPECT_FALSE(program.Called("StreamWrite"));
  program.streamFd = -1;  // closed by the engine's call
}

TEST_F(PostScriptJobTest, LongBinaryRunsWithoutLineEndsStillFindShowpage) {
  // Reads of 32768 bytes; the text is cut after reads 33, 66 and 99, and read 99
  // ends inside "showpage".
  std::string input(99 * 32768 - 4, 'x');
  input += " showpage\n";
  program.SetInput(input, 32768);
  EXPECT_EQ(program.RunJob(), 0);
  EXPECT_TRUE(program.Called("ReportJobPageCount 1"));
}

TEST_F(PostScriptJobTest, JobOptionsSetThePageSize) {
  // The pieces split the number 200 into "20" and "0", so they must be joined before they are
  // scanned. The reader is called 3 times: once for each piece and once more to learn that nothing
  // is left.
  program.SetJobOptionsReader({"<< /PageSize [ 20", "0 300 ] >> setpagedevice\n"});
  program.SetInput("showpage\n<< /PageSize [ 100 150 ] >> setpagedevice\nshowpage\n");
  EXPECT_EQ(program.RunJob(), 0);
  EXPECT_EQ(program.Count("ReadJobOptionsFile"), 3);
  const std::string whole = Output();
  // The first page takes its size from the job options, and the setpagedevice in the input then
  // replaces it for the second.
  EXPECT_NE(whole.find("/MediaBox [0 0 200 300]"), std::string::npos);
  EXPECT_NE(whole.find("/MediaBox [0 0 100 150]"), std::string::npos);
}

TEST_F(PostScriptJobTest, JobOptionsTextIsRead) {
  program.SetJobOptions("<< /PageSize [ 400 500 ] /HWResolution [ 300 300 ] >> setpagedevice \n");
  program.SetInput("showpage\n");
  EXPECT_EQ(program.RunJob(), 0);
  // MediaBox stays in page units: the resolution of 300 does not scale 400 by 500.
  EXPECT_NE(Output().find("/MediaBox [0 0 400 500]"), std::string::npos);
}

// The input ends without a showpage, so the page has to be closed by the end of the job.
TEST_F(PostScriptJobTest, AnEpsWithoutShowpageMakesOnePage) {
  program.SetInput("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nnewpath\n");
  EXPECT_EQ(program.RunJob(), 0);
  EXPECT_TRUE(program.Called("ReportJobPageCount 1"));
}

// A job that meets no page fails with status 7 and leaves no file; the message says why.
TEST(PostScriptJobFailures, AJobWithNoPageFailsAndSaysWhy) {
  std::string random(3000, '\0');
  uint32_t seed = 17;
  for (char& c : random) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  const std::pair<std::string, const char*> cases[] = {
      {"", "input is empty: no page"},
      {"hello, this is a note\n", "input holds no page"},
      {"%!PS\n/Helvetica findfont 12 scalefont setfont\n72 72 moveto (text) show\n", "input holds no page"},
      // Latin-1 text and control bytes after a PostScript header are still PostScript.
      {"%!PS\n(caf\xE9 \xFC" "ber) show\n\x01\x02\n", "input holds no page"},
      {"GIF89a\x01\x00\x01\x00\x80\x00\x00", "input is not PostScript: it is a GIF image"},
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "input is not PostScript: it is a PNG image"},
      {"\xFF\xD8\xFF\xE0\x00\x10JFIF", "input is not PostScript: it is a JPEG image"},
      {"II*\0\x08\0\0\0"s, "input is not PostScript: it is a TIFF image"},
      {"MM\0*\0\0\0\x08"s, "input is not PostScript: it is a TIFF image"},
      {"PK\x03\x04\x14\x00", "input is not PostScript: it is a ZIP archive"},
      {"\x1F\x8B\x08\x00", "input is not PostScript: it is a gzip archive"},
      {"%PDF-1.4\n1 0 obj\n", "input is not PostScript: it is a PDF document"},
      {random, "input is not PostScript: it holds binary data"},
  };
  for (const auto& [input, reason] : cases) {
    for (const uint32_t flags : {0x15Fu, 0x15Fu & ~0x2u}) {
      TempFolder folder;
      FakeProgram program(folder.Path());
      ASSERT_EQ(program.Init(), 0);
      program.flags = flags;
      program.SetInput(input);
      EXPECT_EQ(program.RunJob(), 7) << reason;
      EXPECT_EQ(program.Count("PrintMessage %%[ Error: "), 1) << reason << "\n" << program.Calls();
      EXPECT_TRUE(program.Called(std::string("PrintMessage %%[ Error: ") + reason + " ]%%\n"))
          << reason << "\n" << program.Calls();
      EXPECT_TRUE(program.Called("ReportJobPageCount 0"));
      EXPECT_FALSE(program.Called("OpenPageOutputFile"));
      EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << reason;  // no document, no page file
    }
  }
}

TEST(PostScriptJobFailures, AJobWithNoPageWritesNothingToTheStream) {
  TempFolder folder;
  FakeProgram program(folder.Path());
  ASSERT_EQ(program.Init(), 0);
  program.UseStream();
  program.SetInput("%!PS\n(no page) show\n");
  EXPECT_EQ(program.RunJob(), 7);
  EXPECT_FALSE(program.Called("StreamWrite"));
  EXPECT_EQ(std::filesystem::file_size(program.outputPath), 0u);  // the program's empty file, to be removed
}

// Binary data and foreign signatures do not matter to a job that shows its pages.
TEST_F(PostScriptJobTest, PagesAreOutputWhateverBytesTheInputHolds) {
  for (const std::string& input : {std::string("%!PS\n(caf\xE9) show showpage\n"),
                                  "GIF89a\x01\x00\n\0\0 showpage\n"s,
                                  std::string("\x04%!PS\n\x1b%-12345X showpage\n")}) {
    program.calls.clear();
    program.SetInput(input);
    EXPECT_EQ(program.RunJob(), 0) << input;
    EXPECT_TRUE(program.Called("ReportJobPageCount 1")) << input;
    EXPECT_EQ(CountOccurrences(Output(), "/Type /Page "), 1) << input;
  }
}

// Each case has its own program (and so its own engine start-up).
TEST(PostScriptJobFailures, FailuresAnswerTheirStatusAndReportTheError) {
  struct Case {
    const char* name;
    std::function<void(FakeProgram&)> prepare;
    const char* input;
    int status;
    const char* expectedCall;
  };
  // A status comes from the failing step: 2 for reading, 4 for writing, the program's own 9 for an
  // interrupt, and the directive's number for fail, or 5 when it gives none. The page count is
  // reported even then, with the pages ended before the failure: 1 for "fail 42" after one
  // showpage.
  const Case cases[] = {
      {"read error", [](FakeProgram& p) { p.readInputAnswer = -1; }, "showpage\n", 2, "ReadInput"},
      {"write error", [](FakeProgram& p) { p.writeOutputAnswer = -1; }, "showpage\n", 4, "OpenPageOutputFile"},
      {"interrupt", [](FakeProgram& p) { p.returnZeroAnswer = 9; }, "showpage\n", 9, "ReturnZeroCallback"},
      {"fail directive", [](FakeProgram&) {}, "showpage\n%%Pelcon: fail 42\nshowpage\n", 42, "ReportJobPageCount 1"},
      {"fail default", [](FakeProgram&) {}, "%%Pelcon: fail\n", 5, "ReportJobPageCount 0"},
      {"fatal message", [](FakeProgram&) {}, "%%Pelcon: fatal it broke\n", 1, "FatalMessage it broke\n"},
      {"fatal exit", [](FakeProgram&) {}, "%%Pelcon: fatalexit\n", 1, "FatalExit"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    FakeProgram program(folder.Path());
    ASSERT_EQ(program.Init(), 0);
    c.prepare(program);
    program.SetInput(c.input);
    EXPECT_EQ(program.RunJob(), c.status) << c.name;
    EXPECT_TRUE(program.Called(c.expectedCall)) << c.name << "\n" << program.Calls();
    // The error is reported exactly once, however deep it arose, and the memory is given back on
    // the failing path too.
    EXPECT_EQ(program.Count("PrintMessage %%[ Error: "), 1) << c.name << "\n" << program.Calls();
    EXPECT_TRUE(program.Called("FreeMemory")) << c.name;
    EXPECT_FALSE(std::filesystem::exists(program.outputPath)) << c.name;  // no whole document
  }
}

TEST_F(PostScriptJobTest, DirectivesDriveTheRemainingCallbacks) {
  struct Case {
    const char* directive;
    const char* expected;
  };
  // A case checks one call, so "aux 1" stands twice, for the open and the close. An alloc of 1000
  // with 1 may be given more, here 524288 bytes, while 0 or - gets exactly 1000. Keys are
  // separated by " ; " and written as number, name, type and value: "6 F 5 1 2" arrives as (1,2),
  // a type 6 value nests further keys in braces, and the value after the type 44 of key 12 is
  // dropped.
  const Case cases[] = {
      {"aux 1", "OpenAuxiliaryOutputFile 1 trelvin1.pdf.xi0"},
      {"aux 2", "OpenAuxiliaryOutputFile 2 trelvin1.pdf.xe"},
      {"aux 3", "OpenAuxiliaryOutputFile 3 trelvin1.xx0.pdf"},
      {"aux 1", "CloseAuxiliaryOutputFile"},
      {"external hello there", "OnExternalCommand hello there capacity=256"},
      {"dupfont Times a.pfb b.pfb", "ReportDuplicateFont Times a.pfb b.pfb"},
      {"canthappen 77", "CantHappen 77"},
      {"message hello", "PrintMessage hello\n"},
      {"error bad thing", "PrintMessage bad thing\n"},
      {"alloc 1000 1", "AllocateMemory 1000 -> 524288"},
      {"alloc 1000 0", "AllocateMemory 1000 -> 1000"},
      {"alloc 1000 -", "AllocateMemory 1000 -> 1000"},
      {"hostfont", "ReleaseHostFontMutex"},
      {"zero", "ReturnZeroCallback"},
      {"keys 63 Duplex 2 1", "OnPageInfo keys={63 Duplex 2 1} info=null"},
      {"keys 1 A 0 ; 2 B 1 true ; 3 C 3 1.5 ; 4 D 4 word ; 5 E 4 - ; 6 F 5 1 2 ; 7 G 6 { 8 H 2 9 } ; 9 - 7 { } ; "
       "10 I 8 ; 11 J 9 ; 12 K 44 3",
       "OnPageInfo keys={1 A 0 }{2 B 1 true}{3 C 3 1.5}{4 D 4 word}{5 E 4 null}{6 F 5 (1,2)}{7 G 6 {8 H 2 9}}"
       "{9 - 7 }{10 I 8 }{11 J 9 }{12 K 44 } info=null"},
      {"ExternalProcessComment here", "OnExternalProcessComment [/DataSource (Pelcon: ExternalProcessComment here) "},
  };
  for (const Case& c : cases) {
    // The log is emptied so that a call from an earlier case cannot satisfy this one.
    program.calls.clear();
    program.SetInput(std::string("%%Pelcon: ") + c.directive + "\nshowpage\n");
    EXPECT_EQ(program.RunJob(), 0) << c.directive;
    EXPECT_TRUE(program.Called(c.expected)) << c.directive << "\n" << program.Calls();
  }
}

TEST_F(PostScriptJobTest, AuxiliaryFilesAreWrittenAndNamesRespectTheCapacity) {
  program.SetInput("%%Pelcon: aux 1\n%%Pelcon: aux 1 5\n%%Pelcon: aux 3\nshowpage\n");
  EXPECT_EQ(program.RunJob(), 0);
  EXPECT_EQ(ReadFile(folder.Path() / "trelvin1.pdf.xi0").rfind("%PDF-1.4", 0), 0u);
  EXPECT_EQ(ReadFile(folder.Path() / "trelvin1.xx0.pdf").rfind("%PDF-1.4", 0), 0u);
  EXPECT_EQ(program.Count("CloseAuxiliaryOutputFile"), 2);  // the short buffer was refused
}

// The keys are passed on at once with no page info, then again at the end of page 1 together with
// the plate and label. Nothing carries over: page 2 has no keys, and page 3 has neither keys nor
// plate. After "pageend direct" pages are reported through OnPageEnd instead, and a label of -
// arrives as null.
TEST_F(PostScriptJobTest, KeysAndPageInfoGoToTheNextPageEnd) {
  program.SetInput(
      "%%Pelcon: keys 63 Duplex 2 1\n%%Pelcon: pageinfo Cyan label-7\nshowpage\n%%Pelcon: pageend direct\n"
      "%%Pelcon: pageinfo Black -\nshowpage\nshowpage\n");
  EXPECT_EQ(program.RunJob(), 0);
  EXPECT_TRUE(program.Called("OnPageInfo keys={63 Duplex 2 1} info=null"));
  EXPECT_TRUE(program.Called("OnPageInfo keys={63 Duplex 2 1} plate=Cyan label=label-7"));
  EXPECT_TRUE(program.Called("OnPageEnd keys= plate=Black label=null"));
  EXPECT_TRUE(program.Called("OnPageEnd keys= plate= label=null"));
  EXPECT_EQ(program.rememberedKey63, 1);
}

TEST_F(PostScriptJobTest, WriteOfNothingIsAnsweredByTheProgram) {
  program.SetInput("%%Pelcon: write-empty\nshowpage\n");
  EXPECT_EQ(program.RunJob(), 0);
  EXPECT_FALSE(program.Called("WriteOutput 0"));  // no file open outside a page
  program.calls.clear();
  program.dynamic = true;
  // Without page files, dynamic mode keeps its output file open after a showpage, so the empty
  // write that follows has a file to go to.
  program.flags &= ~0x2u;
  OrxEnableDynamicGeneration(1);
  program.SetInput("showpage\n%%Pelcon: write-empty\n");
  EXPECT_EQ(program.RunJob(), 0);
  EXPECT_TRUE(program.Called("WriteOutput 0"));
  OrxEnableDynamicGeneration(0);
}

TEST_F(PostScriptJobTest, WithoutMemoryCallbacksTheEngineUsesItsOwnMemory) {
  // The 16 bytes hold two pointers, the allocating and the freeing callback. Both are cleared
  // together, so memory is never taken from one side and returned to the other.
  std::memset(program.setup + 128, 0, 16);
  program.SetInput("%%Pelcon: alloc 100 1\nshowpage\n");
  EXPECT_EQ(program.RunJob(), 0);
  EXPECT_FALSE(program.Called("AllocateMemory"));
  EXPECT_FALSE(program.Called("FreeMemory"));
}

// All three misuses answer status 1: a job before Init, a handle that is not the engine's, and a
// null job record.
TEST(PostScriptJobCalls, RunJobBeforeInitOrWithAnotherHandleFails) {
  TempFolder folder;
  FakeProgram program(folder.Path());
  EXPECT_EQ(program.RunJob(), 1);
  ASSERT_EQ(program.Init(), 0);
  int other = 0;
  EXPECT_EQ(PlanarixServerRunJob(&other, program.job), 1);
  EXPECT_EQ(PlanarixServerRunJob(program.handle, nullptr), 1);
}

}  // namespace
}  // namespace pelcon_test
