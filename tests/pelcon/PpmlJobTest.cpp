/*
 * Runs small PPML texts through the converter and checks its return code, the calls the fake
 * program recorded and the PDF left on disk. Each test has its own folder and fake; Convert writes
 * the text, puts the current flags into the job block and makes the call. Loops clear the recorded
 * calls before each case, so an earlier case cannot satisfy a later check.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "FakeProgram.h"
#include "pelcon/pelcon.h"

namespace pelcon_test {
namespace {

class PpmlJobTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(program.Init(), 0); }

  int Convert(const std::string& xml) {
    const auto input = folder.Path() / "job.ppml";
    WriteFile(input, xml);
    std::memcpy(program.job + 8, &program.flags, 4);
    return OrxConvertPPMLtoPDF(input.c_str(), program.outputPath.c_str(), program.handle, program.job);
  }

  TempFolder folder;
  // Must stay below folder: members are initialised in declaration order, and this one needs the
  // folder's path.
  FakeProgram program{folder.Path()};
};

TEST_F(PpmlJobTest, OnePagePerPageElement) {
  // The first case counts across documents, 2 + 1 = 3. In the second the prefix is ignored, while
  // PAGES and lower-case page do not count, which leaves 2.
  const std::pair<std::string, int> cases[] = {
      {"<?xml version=\"1.0\"?>\n<PPML><JOB><DOCUMENT><PAGE/><PAGE><MARK/></PAGE></DOCUMENT>"
       "<DOCUMENT><PAGE/></DOCUMENT></JOB></PPML>",
       3},
      {"<p:PPML xmlns:p=\"urn:x\"><p:PAGE/><p:PAGE/><PAGES/><page/></p:PPML>", 2},
  };
  for (const auto& [xml, pages] : cases) {
    program.calls.clear();
    EXPECT_EQ(Convert(xml), 0) << xml;
    EXPECT_TRUE(program.Called("ReportJobPageCount " + std::to_string(pages))) << xml << program.Calls();
    // The space after Page keeps the page tree's "/Type /Pages" out of the count.
    EXPECT_EQ(CountOccurrences(ReadFile(program.outputPath), "/Type /Page "), pages);
  }
}

TEST_F(PpmlJobTest, AJobWithNoPageFailsAndWritesNothing) {
  for (const char* xml : {"<PPML><JOB><DOCUMENT/></JOB></PPML>", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"}) {
    program.calls.clear();
    EXPECT_EQ(Convert(xml), 7) << xml;
    EXPECT_TRUE(program.Called("PrintMessage %%[ Error: PPML input holds no PAGE element ]%%\n")) << program.Calls();
    EXPECT_TRUE(program.Called("ReportJobPageCount 0"));
    EXPECT_FALSE(std::filesystem::exists(program.outputPath)) << xml;
  }
}

TEST_F(PpmlJobTest, MalformedXmlFailsBeforeAnyPage) {
  for (const char* xml : {"<PPML><PAGE></PPML>", "<PPML><PAGE/>", "", "<PPML>&undefined;</PPML>"}) {
    program.calls.clear();
    EXPECT_EQ(Convert(xml), 3) << xml;
    EXPECT_FALSE(program.Called("OpenPageOutputFile")) << xml;
    EXPECT_FALSE(program.Called("OnPageInfo")) << xml;
    EXPECT_TRUE(program.Called("PrintMessage %%[ Error: malformed PPML")) << program.Calls();
  }
}

TEST_F(PpmlJobTest, AMissingInputFails) {
  EXPECT_EQ(OrxConvertPPMLtoPDF((folder.Path() / "none.ppml").c_str(), program.outputPath.c_str(), program.handle,
                                program.job),
            6);
  EXPECT_EQ(OrxConvertPPMLtoPDF(nullptr, program.outputPath.c_str(), program.handle, program.job), 1);
}

TEST_F(PpmlJobTest, PagesGoToPageFilesAndTheStreamAsTheFlagsSay) {
  program.UseStream();
  void* stream = program.stream;
  // Convert fills in only the flags, so the stream pointer must be in the job block before the
  // call.
  std::memcpy(program.job + 16, &stream, sizeof stream);
  EXPECT_EQ(Convert("<PPML><PAGE/><PAGE/></PPML>"), 0);
  EXPECT_EQ(program.Count("OpenPageOutputFile "), 2);
  EXPECT_TRUE(program.Called("StreamWrite"));
  EXPECT_EQ(CountOccurrences(ReadFile(program.outputPath), "/Type /Page "), 2);
}

}  // namespace
}  // namespace pelcon_test
