#pragma once
// A stand-in for the PDF job program: it builds the setup, init and job
// records at their documented byte offsets, answers every callback the way the
// program does (simplified) and records each call, so tests can drive the
// engine library directly.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pelcon_test {

class FakeProgram {
 public:
  explicit FakeProgram(std::filesystem::path directory);
  ~FakeProgram();
  FakeProgram(const FakeProgram&) = delete;
  FakeProgram& operator=(const FakeProgram&) = delete;

  // Must stay the first member: the engine handle heads the program's state.
  void* handle = nullptr;

  // Records handed to the engine.
  alignas(8) unsigned char setup[424] = {};
  alignas(8) unsigned char init[40] = {};
  alignas(8) unsigned char job[80] = {};
  alignas(8) unsigned char stream[16] = {};
  alignas(8) unsigned char imageConfig[8 + 4 * 1000] = {};
  alignas(8) unsigned char pageFile[16] = {};

  int Init();  // OrxInit with the records
  void UseStream();     // job offset 16: an output stream on the output path
  void SetInput(std::string text, size_t chunk = 32768);
  void SetJobOptions(const char* text);
  void SetJobOptionsReader(std::vector<std::string> pieces);
  void SetSkipList(std::vector<int32_t> pages);
  int RunJob();

  std::filesystem::path directory;
  std::string outputPath;       // whole document
  uint32_t flags = 0x15F;

  // Program-side state the callbacks keep.
  int pageNumber = 1;
  int fileNumber = 1;
  int sideCounter = 0;
  int referenceCounter = 0;
  int distilN = 0;
  int distilM = 0;
  bool dynamic = false;
  int readInputAnswer = 0;      // non-zero: ReadInput fails
  int writeOutputAnswer = 0;    // non-zero: WriteOutput fails
  int returnZeroAnswer = 0;
  int rememberedKey63 = 0;
  std::string input;
  size_t inputChunk = 32768;
  size_t inputAt = 0;
  std::vector<std::string> jobOptionPieces;
  size_t jobOptionAt = 0;
  std::vector<int32_t> skipList;
  size_t skipCursor = 0;
  char* commentBuffer = nullptr;
  int streamFd = -1;

  std::vector<std::string> calls;  // one entry per callback, "Name args"
  bool Called(const std::string& prefix) const;
  int Count(const std::string& prefix) const;
  std::string Calls() const;  // all entries, one per line

  static FakeProgram* current;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
int CountOccurrences(const std::string& text, const std::string& what);

struct ChildRun {
  int exitCode = -1;   // -1: ended by a signal
  long growthKiB = 0;  // peak resident memory of the child beyond what it started with
};

// Runs `body` in a child process; its answer is the exit code.
ChildRun RunInChild(const std::function<int()>& body);

// Limits this process's address space to what it maps now and `moreBytes`; false when it cannot.
bool LimitAddressSpace(uint64_t moreBytes);

// A fresh empty folder under the temporary folder, removed by the destructor.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace pelcon_test
