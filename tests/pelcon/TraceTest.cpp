/*
 * Checks the text trace that the engine writes to the file named by PELCON_TRACE. The fixture sets
 * the variable before a test makes its first engine call, and the tests then compare lines of the
 * file with the arguments, record fields and results they expect. Record fields appear as record
 * name and byte offset, so these tests also pin the layout of the records.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "FakeProgram.h"
#include "pelcon/pelcon.h"

namespace pelcon_test {
namespace {

class TraceTest : public ::testing::Test {
 protected:
  // The program is not a fixture member: each test that needs one creates it after this, so that
  // the lines of Init land in the trace.
  void SetUp() override {
    tracePath = (folder.Path() / "trace.txt").string();
    setenv("PELCON_TRACE", tracePath.c_str(), 1);
  }
  void TearDown() override { unsetenv("PELCON_TRACE"); }
  std::string Trace() const { return ReadFile(tracePath); }
  bool HasLine(const std::string& line) const {
    // The added newline lets the first line match like any other. With a newline on both sides, a
    // line is found only when it matches as a whole.
    const std::string trace = "\n" + Trace();
    return trace.find("\n" + line + "\n") != std::string::npos;
  }

  TempFolder folder;
  std::string tracePath;
};

TEST_F(TraceTest, InitLineShowsTheSetupRecordFieldsReadByOffset) {
  FakeProgram program(folder.Path());
  ASSERT_EQ(program.Init(), 0);
  const std::string trace = Trace();
  // Pointers are shown as ptr, fn or state rather than by value, which keeps the line the same
  // from run to run.
  EXPECT_NE(trace.find("OrxInit init.0=ptr init.8=ptr init.16=fn init.24=fn init.32=fn setup.0=state setup.8=fn"),
            std::string::npos)
      << trace;
  // An index such as [0] marks the first entry of a list that the field points to.
  for (const char* field : {"setup.176[0]=\"fonts/\"", "setup.184=\"/tmp/\"", "setup.192=\"PS.VM\"",
                            "setup.200=\"supertyvok.db\"", "setup.208=\"startupPLNX.ps\"", "setup.236=1000",
                            "setup.240=71", "setup.256=134217728", "setup.264=\"Lattimer 3.2\"", "setup.288=null",
                            "setup.296=15", "setup.304[0]=\"hostfonts/\"", "setup.312=null",
                            "setup.320[0]=\"secure/\" setup.320[0].ext=\"ps\"",
                            "setup.328=\"./HostFontCache/hfcache\"", "setup.336=1048576",
                            "setup.352[0]=\"ICCProfiles/\"", "setup.360=0", "setup.408=1", "setup.412=0",
                            "setup.416=-1", "setup.420=0"}) {
    EXPECT_NE(trace.find(field), std::string::npos) << field;
  }
  EXPECT_TRUE(HasLine("cb AcquireHostFontMutex handle=ptr"));
  EXPECT_TRUE(HasLine("OrxInit -> 0"));
}

TEST_F(TraceTest, JobLinesShowTheJobRecordCallbacksAndResults) {
  FakeProgram program(folder.Path());
  ASSERT_EQ(program.Init(), 0);
  OrxEnableDynamicGeneration(0);
  OrxDisableOptimizationPStoPDF(3);
  program.SetJobOptions("<< >> setpagedevice\n");
  program.SetInput("%%Title: x\nshowpage\n");
  ASSERT_EQ(program.RunJob(), 0);
  const std::string trace = Trace();
  // 351 is 0x15F, the program's default flags. The last fields show switches made outside the
  // record: the two calls above appear as dynamic=0 and deoptimisation=3.
  const std::string expectedJob = "PlanarixServerRunJob handle=ok job.0=\"" + program.outputPath +
                                  "\" job.8=351 job.16=null job.24=0 job.32=0 job.40=0 job.48=\"<< >> setpagedevice\\n\" "
                                  "job.56=null job.64=0 job.72=null distilling=1 dynamic=0 pageSkip=0 "
                                  "processInSkip=0 deoptimisation=3";
  EXPECT_TRUE(HasLine("OrxEnableDynamicGeneration enable=0"));
  EXPECT_TRUE(HasLine("OrxDisableOptimizationPStoPDF level=3"));
  EXPECT_TRUE(HasLine(expectedJob)) << trace;
  // "%%Title: x" and "showpage" with their line ends are 11 and 9 bytes, 20 in all.
  EXPECT_TRUE(HasLine("cb ReadInput usePrologue=1 -> 0 length=20"));
  EXPECT_TRUE(HasLine("cb ProcessComment comment=\"%%Title: x\" -> 0 replacement=null"));
  EXPECT_TRUE(HasLine("ev page n=1 distilled=1 skipped=0 output=1"));
  EXPECT_TRUE(HasLine("cb OpenPageOutputFile -> 0 rec=ptr rec.0=open rec.8=0"));
  EXPECT_TRUE(HasLine("cb OnPageInfo keys=null info.0=\"\" info.8=null -> 0"));
  EXPECT_TRUE(HasLine("cb ReportJobPageCount count=1"));
  EXPECT_TRUE(HasLine("PlanarixServerRunJob -> 0"));
  // The page file's byte count, read back from the record, matches what was written.
  const std::string write = "cb WriteOutput to=page length=";
  const size_t at = trace.find(write);
  ASSERT_NE(at, std::string::npos);
  const long length = std::stol(trace.substr(at + write.size()));
  // Searching from the write line passes over the rec.8=0 of the open before it. The count started
  // at 0, so after this first write it equals the write's length.
  const size_t count = trace.find("rec.8=", at);
  ASSERT_NE(count, std::string::npos);
  // The 6 skips "rec.8=", and stol stops at the first character that is not a digit.
  EXPECT_EQ(std::stol(trace.substr(count + 6)), length);
  EXPECT_GT(length, 100);
  // No address ever reaches the trace.
  EXPECT_EQ(trace.find("0x"), std::string::npos);
}

// These calls are traced even though no program was made and Init was not called here. A null font
// list is shown as empty.
TEST_F(TraceTest, SimpleEntryPointsAreTraced) {
  OrxSetPDFX4Setting(3);
  PlanarixAddDiskStorageDevice(2, "disk/", 7);
  PlanarixSetDisk0Prefix("d0/");
  PlanarixNewHostFontList(nullptr, nullptr, 0, 1);
  OrxPageSkipEnable();
  OrxEnableProcessingInPageSkip();
  OrxPageSkipDisable();
  EXPECT_TRUE(HasLine("OrxSetPDFX4Setting bits=3"));
  EXPECT_TRUE(HasLine("PlanarixAddDiskStorageDevice disk=2 directory=\"disk/\" priority=7"));
  EXPECT_TRUE(HasLine("PlanarixSetDisk0Prefix directory=\"d0/\""));
  EXPECT_TRUE(HasLine("PlanarixNewHostFontList handle=null list=empty reserved=0 ignoreStandardTrueType=1"));
  EXPECT_TRUE(HasLine("OrxPageSkipEnable"));
  EXPECT_TRUE(HasLine("OrxEnableProcessingInPageSkip"));
  EXPECT_TRUE(HasLine("OrxPageSkipDisable"));
}

TEST_F(TraceTest, TextsAreQuotedWithEscapes) {
  // Quotes, backslashes and the newline get their short escapes. Other bytes outside printable
  // ASCII are written as \x and two hex digits, one by one, so the two UTF-8 bytes of é become
  // \xC3\xA9.
  PlanarixSetDisk0Prefix("a\"b\\c\nd\x01\xC3\xA9");
  EXPECT_TRUE(HasLine("PlanarixSetDisk0Prefix directory=\"a\\\"b\\\\c\\nd\\x01\\xC3\\xA9\"")) << Trace();
}

TEST_F(TraceTest, ImageJobConfigIsReadByOffset) {
  // The record is two 4-byte fields followed by room for 1000 entries of 4 bytes. The list ends at
  // the first 0, so 3, 5, 0 is traced as [3,5].
  alignas(8) unsigned char config[8 + 4000] = {};
  const uint32_t uncompress = 1;
  const int32_t cursor = 0;
  const int32_t entries[] = {3, 5, 0};
  std::memcpy(config, &uncompress, 4);
  std::memcpy(config + 4, &cursor, 4);
  std::memcpy(config + 8, entries, sizeof entries);
  OrxConfigureImageJob(config);
  EXPECT_TRUE(HasLine("OrxConfigureImageJob config.0=1 config.4=0 config.8=[3,5]"));
  const uint32_t compress = 0;
  std::memcpy(config, &compress, 4);
  // Puts the first field back to 0, so that the 1 is not left set for tests that run later in the
  // same process.
  OrxConfigureImageJob(config);
}

// A plain TEST, because the fixture's SetUp would set the variable.
TEST(TraceOff, NothingIsWrittenWithoutTheVariable) {
  unsetenv("PELCON_TRACE");
  TempFolder folder;
  PlanarixSetDisk0Prefix("x");
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

}  // namespace
}  // namespace pelcon_test
