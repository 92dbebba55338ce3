/*
 * Checks how the engine starts, refuses bad setup records and shuts down. Each test builds a
 * FakeProgram in its own temporary folder, and the refusal tests then overwrite single members of
 * its setup record by byte offset before calling Init. Status 1 stands for null records and 2 for
 * a record with a wrong member.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "FakeProgram.h"
#include "pelcon/pelcon.h"

namespace pelcon_test {
namespace {

const char* EngineText(const FakeProgram& program) {
  const char* text;
  // Copying the bytes reads the pointer out of the raw record without casting the buffer to
  // another type.
  std::memcpy(&text, program.setup + 288, sizeof text);
  return text;
}

TEST(EngineInit, WritesTheHandleAndTheEngineTextAndTakesTheHostFontLock) {
  TempFolder folder;
  FakeProgram program(folder.Path());
  EXPECT_EQ(EngineText(program), nullptr);
  ASSERT_EQ(program.Init(), 0);
  EXPECT_NE(program.handle, nullptr);
  ASSERT_NE(EngineText(program), nullptr);
  EXPECT_STREQ(EngineText(program), "Pelcon stand-in engine 1.0");
  EXPECT_TRUE(program.Called("AcquireHostFontMutex"));
  EXPECT_TRUE(program.Called("ReleaseHostFontMutex"));
  EXPECT_FALSE(program.Called("ReleaseHostFontMutex wrong-handle"));
}

TEST(EngineInit, NullRecordsAreRefused) {
  void* handle = nullptr;
  EXPECT_EQ(OrxInit(nullptr, &handle), 1);
  // Here the record itself exists but is all zeros, so it is the null members that are refused.
  alignas(8) unsigned char init[40] = {};
  EXPECT_EQ(OrxInit(init, &handle), 1);
  EXPECT_EQ(handle, nullptr);
}

// A record with any fixed member out of place is refused, so that a layout
// mistake in the program shows at once.
TEST(EngineInit, ASetupRecordWithAMisplacedFixedMemberIsRefused) {
  struct Case {
    size_t offset;
    int32_t value;
  };
  // Offset 416 appears twice, the second time as 420 - 4, to show that neither 0 nor 1 is accepted
  // there.
  const Case cases[] = {{232, 1000}, {236, 0},   {240, 1000}, {256, 0}, {296, 0},  {336, 15},
                        {416, 0},    {420 - 4, 1}, {160, 1},   {364, 7}, {300, 15}, {344, 1}};
  for (const Case& c : cases) {
    // A new program for each case keeps one damaged member from hiding the next.
    TempFolder folder;
    FakeProgram program(folder.Path());
    std::memcpy(program.setup + c.offset, &c.value, sizeof c.value);
    EXPECT_EQ(program.Init(), 2) << "offset " << c.offset;
    // A refusal must come before the engine writes its text.
    EXPECT_EQ(EngineText(program), nullptr);
  }
}

TEST(EngineInit, AWrongValueTableProductNameOrStateIsRefused) {
  {
    TempFolder folder;
    FakeProgram program(folder.Path());
    // Right in size and type but all zeros, so the contents must be what is refused.
    static const int32_t table[71] = {0};
    const void* pointer = table;
    std::memcpy(program.setup + 248, &pointer, sizeof pointer);
    EXPECT_EQ(program.Init(), 2);
  }
  {
    TempFolder folder;
    FakeProgram program(folder.Path());
    const char* name = "Lattimer 3.1";
    std::memcpy(program.setup + 264, &name, sizeof name);
    EXPECT_EQ(program.Init(), 2);
  }
  {
    TempFolder folder;
    FakeProgram program(folder.Path());
    int other = 0;
    void* pointer = &other;
    std::memcpy(program.setup, &pointer, sizeof pointer);
    EXPECT_EQ(program.Init(), 2);
  }
}

TEST(EngineInit, ShutdownForgetsTheEngineSoItCanStartAgain) {
  TempFolder folder;
  FakeProgram program(folder.Path());
  ASSERT_EQ(program.Init(), 0);
  void* first = program.handle;
  void* again = nullptr;
  EXPECT_EQ(OrxInit(program.init, &again), 0);  // a second init keeps the engine
  EXPECT_EQ(again, first);
  PlanarixServerShutdown(program.handle);
  // The same job fails with 1 while the engine is down and succeeds after the next Init, so the
  // shutdown really took effect.
  program.SetInput("showpage\n");
  EXPECT_EQ(program.RunJob(), 1);
  ASSERT_EQ(program.Init(), 0);
  EXPECT_EQ(program.RunJob(), 0);
  PlanarixServerShutdown(nullptr);  // before initialisation: nothing to do
}

}  // namespace
}  // namespace pelcon_test
