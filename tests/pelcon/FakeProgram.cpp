/*
 * Fills byte-offset records with callbacks, runs the engine over them and logs calls as text lines
 * that tests search afterwards. The constructor registers the object in `current` and fills
 * `setup` and `init`; Init passes `init` on and receives the handle, and RunJob completes the
 * `job` record and runs it with that handle, so Init has to come first. Callbacks cast their state
 * pointer back to the FakeProgram or reach it through P(), which means one object at a time.
 * Input, stream, job options and skip list are chosen before RunJob. The remaining functions give
 * tests files, temporary folders, child processes and a memory limit.
 */
#include "FakeProgram.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <atomic>
#include <chrono>
#include <sstream>
#include <type_traits>

#include "Engine.h"
#include "pelcon/pelcon.h"

namespace pelcon_test {

// Set by the constructor and cleared by the destructor. A second object built while the first
// lives takes the pointer over, and destroying either one leaves it null.
FakeProgram* FakeProgram::current = nullptr;

namespace {

// Copies bytes instead of storing through a cast pointer, so neither alignment nor aliasing rules
// matter. Nothing checks the range: offset + 4 has to stay within the record.
void Put32(void* record, size_t offset, int32_t value) {
  std::memcpy(static_cast<unsigned char*>(record) + offset, &value, 4);
}
// Stores the address, not what it points at, so the target has to outlive the record's use. Eight
// bytes assume 64-bit pointers.
void PutPointer(void* record, size_t offset, const void* value) {
  std::memcpy(static_cast<unsigned char*>(record) + offset, &value, 8);
}
// A callback as the engine's slot type names it: a callback of any other type does not compile
// (the engine calls it through that type).
template <typename Slot>
void* AsSlot(std::type_identity_t<Slot> function) {
  // std::type_identity_t blocks deduction, so callers have to spell out Slot. The type check is
  // done by the time the cast drops the type.
  return reinterpret_cast<void*>(function);
}
template <typename Slot>
void PutFunction(void* record, size_t offset, std::type_identity_t<Slot> function) {
  void* pointer = AsSlot<Slot>(function);
  std::memcpy(static_cast<unsigned char*>(record) + offset, &pointer, 8);
}
int32_t Get32(const void* record, size_t offset) {
  int32_t value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, 4);
  return value;
}
int64_t Get64(const void* record, size_t offset) {
  int64_t value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, 8);
  return value;
}
void* GetPointer(const void* record, size_t offset) {
  void* value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, 8);
  return value;
}
float GetFloat(const void* record, size_t offset) {
  float value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, 4);
  return value;
}

// Dereferences without a check: a callback is valid only between the constructor and the end of
// the engine shutdown in the destructor.
FakeProgram& P() { return *FakeProgram::current; }

// Entry i holds i + 1, from 1 at index 0 to 71 at index 70. The constructor stores the number 71
// at setup offset 240 and this address at 248.
const int32_t kValueTable[71] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36,
                                 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54,
                                 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71};
// These four nodes are static because setup keeps only their addresses. All FakeProgram objects
// share them, so the constructor clears each one before filling it.
alignas(8) unsigned char gFontNode[32];
alignas(8) unsigned char gHostFontNode[32];
alignas(8) unsigned char gIccNode[32];
alignas(8) unsigned char gSecurityNode[32];

std::string OutputBase() {
  std::string base = P().outputPath;
  // Turns "trelvin1.pdf" into "trelvin1", so a page file becomes "trelvin1.pg1.pdf". The
  // comparison is case-sensitive, and a path that is just ".pdf" stays whole.
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".pdf") == 0) base.resize(base.size() - 4);
  return base;
}

// The key list as the program's dump shows it, read at the documented offsets.
std::string DumpKeys(const void* node, int depth = 0) {
  std::string out;
  // Offset 24 links to the next node. The guard stops after 100 nodes, so a list linked to itself
  // still ends.
  for (int guard = 0; node != nullptr && guard < 100; ++guard, node = GetPointer(node, 24)) {
    const char* name = static_cast<const char*>(GetPointer(node, 0));
    const int32_t type = Get32(node, 12);
    // A node has its name at 0, number at 8, type at 12 and value at 16. An unnamed integer node
    // 63 with value 1 prints as "{63 - 2 1}".
    out += "{" + std::to_string(Get32(node, 8)) + " " + (name ? name : "-") + " " + std::to_string(type) + " ";
    // Starts empty so that nested lists and unknown types add nothing here. Longer texts are cut
    // to 63 characters.
    char value[64] = "";
    switch (type) {
      case 1: std::snprintf(value, sizeof value, "%s", Get32(node, 16) ? "true" : "false"); break;
      case 2: std::snprintf(value, sizeof value, "%d", Get32(node, 16)); break;
      case 3: std::snprintf(value, sizeof value, "%g", GetFloat(node, 16)); break;
      case 4: {
        const char* text = static_cast<const char*>(GetPointer(node, 16));
        std::snprintf(value, sizeof value, "%s", text ? text : "null");
        break;
      }
      case 5: std::snprintf(value, sizeof value, "(%g,%g)", GetFloat(node, 16), GetFloat(node, 20)); break;
      case 6:
      // The value is a pointer to another list, whose dump goes straight into `out` between this
      // node's braces.
      case 7: out += DumpKeys(GetPointer(node, 16), depth + 1); break;
      default: break;
    }
    out += value;
    out += "}";
  }
  return out;
}

// Serves both open callbacks; `name` tells them apart in the log. File names follow fileNumber in
// dynamic mode, which ClosePageOutputFile advances, and otherwise pageNumber, which PageEndWork
// advances.
int32_t OpenPageFile(const char* name, void* state, void** record) {
  FakeProgram& p = *static_cast<FakeProgram*>(state);
  char path[512];
  if (p.dynamic) {
    std::snprintf(path, sizeof path, "%s.file%d.pdf", OutputBase().c_str(), p.fileNumber);
  } else {
    std::snprintf(path, sizeof path, "%s.pg%d.pdf", OutputBase().c_str(), p.pageNumber);
  }
  // Logs only the last path part, so entries do not depend on the temporary folder, and logs
  // before opening, so a failed attempt shows too.
  p.calls.push_back(std::string(name) + " " + std::filesystem::path(path).filename().string());
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return -1;
  // Resets the byte count at offset 8 that WriteOutput adds to. There is one such record, so one
  // page file can be open at a time.
  std::memset(p.pageFile, 0, sizeof p.pageFile);
  Put32(p.pageFile, 0, fd);
  *record = p.pageFile;
  return 0;
}

int32_t OpenPageOutputFile(void* state, void** record) { return OpenPageFile("OpenPageOutputFile", state, record); }
int32_t OpenPageOutputFileEntry(void* state, void** record) {
  return OpenPageFile("OpenPageOutputFileEntry", state, record);
}

void ClosePageFileIfOpen(FakeProgram& p) {
  const int32_t fd = Get32(p.pageFile, 0);
  if (fd > 0) ::close(fd);
  // Marks the record closed, so a second call does nothing.
  Put32(p.pageFile, 0, -1);
}

void PageEndWork(FakeProgram& p, void* keys, void* info) {
  (void)keys;
  // In dynamic mode the file stays open across pages until ClosePageOutputFile.
  if (!p.dynamic) ClosePageFileIfOpen(p);
  if (info != nullptr) ++p.pageNumber;
  // Zero switches this off and also keeps the modulo from dividing by zero. The page number has
  // already advanced, so the choice is for the next page: with distilN 3 and distilM 1, the end of
  // page 3 gives 4 % 3 = 1 and enables distilling for page 4.
  if (p.distilN > 0) {
    if (p.pageNumber % p.distilN == p.distilM) {
      PlanarixEnableDistilling(p.handle);
    } else {
      PlanarixDisableDistilling(p.handle);
    }
  }
}

std::string InfoText(const void* info) {
  // Absent plates and labels are spelled out as "null", because a std::string cannot be built from
  // a null pointer.
  if (info == nullptr) return "info=null";
  const char* plate = static_cast<const char*>(GetPointer(info, 0));
  const char* label = static_cast<const char*>(GetPointer(info, 8));
  return std::string("plate=") + (plate ? plate : "null") + " label=" + (label ? label : "null");
}

void OnPageEnd(void* state, void* keys, void* info) {
  FakeProgram& p = *static_cast<FakeProgram*>(state);
  p.calls.push_back("OnPageEnd keys=" + DumpKeys(keys) + " " + InfoText(info));
  PageEndWork(p, keys, info);
}

int32_t OnPageInfo(void* state, void* keys, void* info) {
  FakeProgram& p = *static_cast<FakeProgram*>(state);
  p.calls.push_back("OnPageInfo keys=" + DumpKeys(keys) + " " + InfoText(info));
  if (info != nullptr) {
    PageEndWork(p, keys, info);
    // pageNumber - 1 is the page that just ended: page 10 gives (11 - 1) % 10 = 0 and the answer
    // 1, page 1 gives 1 and the answer 0.
    return (p.pageNumber - 1) % 10 == 0 ? 1 : 0;
  }
  int32_t answer = 0;
  for (const void* node = keys; node != nullptr; node = GetPointer(node, 24)) {
    if (Get32(node, 8) == 63 && Get32(node, 12) == 2) {
      const int32_t value = Get32(node, 16);
      // Answers 1 only when the value changes. The remembered value starts at 0, so the sequence
      // 1, 1, 0 answers 1, 0, 1; values other than 0 and 1 are ignored.
      if ((value == 1 && p.rememberedKey63 != 1) || (value == 0 && p.rememberedKey63 != 0)) {
        p.rememberedKey63 = value;
        answer = 1;
      }
    }
  }
  return answer;
}

void ClosePageOutputFile(void* state) {
  FakeProgram& p = *static_cast<FakeProgram*>(state);
  p.calls.push_back("ClosePageOutputFile");
  ClosePageFileIfOpen(p);
  ++p.fileNumber;
}

int32_t WriteOutput(void*, void* record, const void* bytes, int32_t length) {
  FakeProgram& p = P();
  // Only empty writes are logged, so Count("WriteOutput") counts those alone. This test comes
  // first, so they answer -1 whatever writeOutputAnswer holds.
  if (length == 0) {
    p.calls.push_back("WriteOutput 0");
    return -1;
  }
  if (p.writeOutputAnswer != 0) return p.writeOutputAnswer;
  const int32_t fd = Get32(record, 0);
  const char* data = static_cast<const char*>(bytes);
  int32_t done = 0;
  // write() may take fewer bytes than asked, so the loop carries on from `done`. A result of 0
  // counts as failure, which keeps the loop from spinning.
  while (done < length) {
    const ssize_t wrote = ::write(fd, data + done, static_cast<size_t>(length - done));
    if (wrote <= 0) return -1;
    done += static_cast<int32_t>(wrote);
  }
  // The total at offset 8 grows only once the whole piece is written.
  const int64_t count = Get64(record, 8) + length;
  std::memcpy(static_cast<unsigned char*>(record) + 8, &count, 8);
  return 0;
}

int32_t ReadInput(void* state, const char** data, int32_t* length, int32_t usePrologue) {
  FakeProgram& p = *static_cast<FakeProgram*>(state);
  // Long input gives one log line, not one per chunk. Empty input never moves the position and
  // logs every call.
  if (p.inputAt == 0) p.calls.push_back("ReadInput usePrologue=" + std::to_string(usePrologue));
  if (p.readInputAnswer != 0) return p.readInputAnswer;
  // Hands out pointers into `input`, which must not change during a job. With 70000 bytes and
  // chunks of 32768 the lengths are 32768, 32768, 4464 and then 0 for the end.
  const size_t piece = std::min(p.inputChunk, p.input.size() - p.inputAt);
  *data = p.input.data() + p.inputAt;
  *length = static_cast<int32_t>(piece);
  p.inputAt += piece;
  return 0;
}

void PrintMessage(void*, const char* text) { P().calls.push_back(std::string("PrintMessage ") + text); }
void FatalMessage(void*, const char* text) { P().calls.push_back(std::string("FatalMessage ") + text); }

int32_t ProcessComment(void*, const char* comment, const char** replacement) {
  P().calls.push_back(std::string("ProcessComment ") + comment);
  // The replacement text contains the second test comment. Because the comparison is exact, that
  // one does not match here again, so replacing ends after one round.
  if (std::strcmp(comment, "%%trelvin-comment-test") == 0) {
    *replacement = "(We found the test comment\\n) print flush\n%%trelvin-comment-test2\n";
    return 1;
  }
  if (std::strcmp(comment, "%%trelvin-comment-test2") == 0) {
    P().calls.push_back("PrintMessage We saw the replacement test comment\n");
  }
  return 0;
}

int32_t OpenAuxiliaryOutputFile(void*, int32_t kind, void** record, char* name, int32_t capacity) {
  FakeProgram& p = P();
  char path[512];
  // With the default path, kind 3 gives "trelvin1.xx0.pdf" and kind 1 gives "trelvin1.pdf.xi0";
  // the two name forms have separate counters.
  if (kind == 3) {
    std::snprintf(path, sizeof path, "%s.xx%d.pdf", OutputBase().c_str(), p.referenceCounter);
  } else {
    std::snprintf(path, sizeof path, "%s.x%c%d", p.outputPath.c_str(), kind == 1 ? 'i' : 'e', p.sideCounter);
  }
  const std::string last = std::filesystem::path(path).filename().string();
  p.calls.push_back("OpenAuxiliaryOutputFile " + std::to_string(kind) + " " + last);
  // The capacity includes the terminating zero. Checking before the open means a name that does
  // not fit leaves no file behind.
  if (last.size() + 1 > static_cast<size_t>(capacity)) return -1;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return -3;
  // Each auxiliary file has a heap record of its own, so several can be open at once.
  // CloseAuxiliaryOutputFile frees it.
  auto* file = static_cast<unsigned char*>(std::calloc(1, 16));
  Put32(file, 0, fd);
  *record = file;
  std::memcpy(name, last.c_str(), last.size() + 1);
  // Counters move only after success, so a failed attempt does not use up a number.
  if (kind == 3) {
    ++p.referenceCounter;
  } else {
    ++p.sideCounter;
  }
  return 0;
}

void CloseAuxiliaryOutputFile(void*, void* record) {
  P().calls.push_back("CloseAuxiliaryOutputFile");
  ::close(Get32(record, 0));
  std::free(record);
}

int32_t ReturnZeroCallback() {
  P().calls.push_back("ReturnZeroCallback");
  return P().returnZeroAnswer;
}

int32_t OnExternalCommand(void* state, const char* data, int32_t length, char* response, int32_t* responseLength) {
  FakeProgram& p = *static_cast<FakeProgram*>(state);
  p.calls.push_back("OnExternalCommand " + std::string(data, static_cast<size_t>(length)) +
                    " capacity=" + std::to_string(*responseLength));
  // The text has 30 characters and its terminating zero makes 31. On entry *responseLength is the
  // capacity, on return the length without the zero.
  if (*responseLength < 31) return 0;
  std::memcpy(response, "demo external command response", 31);
  *responseLength = 30;
  return 1;
}

int32_t NextSkippedPage(void* state, int32_t* page) {
  FakeProgram& p = *static_cast<FakeProgram*>(state);
  *page = p.skipCursor < p.skipList.size() ? p.skipList[p.skipCursor] : 0;
  if (*page > 0) ++p.skipCursor;
  p.calls.push_back("NextSkippedPage " + std::to_string(*page));
  return 0;
}

void ReportJobPageCount(void*, int32_t count) { P().calls.push_back("ReportJobPageCount " + std::to_string(count)); }

void ReportDuplicateFont(const void* a, const void* b) {
  P().calls.push_back(std::string("ReportDuplicateFont ") + static_cast<const char*>(GetPointer(a, 8)) + " " +
                      static_cast<const char*>(GetPointer(a, 16)) + " " + static_cast<const char*>(GetPointer(b, 16)));
}

void* AllocateMemory(void*, int32_t* size, int32_t* flag) {
  const int32_t asked = *size;
  // The raised size is written back to the caller: with the flag set, 1000 becomes 524288 while
  // 600000 stays.
  if (flag != nullptr && *flag != 0 && *size < 524288) *size = 524288;
  P().calls.push_back("AllocateMemory " + std::to_string(asked) + " -> " + std::to_string(*size));
  return std::malloc(static_cast<size_t>(*size));
}

void FreeMemory(void*, void* block) {
  P().calls.push_back("FreeMemory");
  std::free(block);
}

// Logs the id without reading the further arguments. Like FatalExit it returns to the engine, so
// the test goes on.
void CantHappen(uint32_t id, ...) { P().calls.push_back("CantHappen " + std::to_string(id)); }
void FatalExit() { P().calls.push_back("FatalExit"); }

char* AllocateCommentBuffer(void* state) {
  FakeProgram& p = *static_cast<FakeProgram*>(state);
  p.calls.push_back("AllocateCommentBuffer");
  // 256 bytes match the limit OnExternalProcessComment formats with. FreeCommentBuffer releases
  // the block, or the destructor if that was not called.
  p.commentBuffer = static_cast<char*>(std::calloc(1, 256));
  return p.commentBuffer;
}

void OnExternalProcessComment(void* state, const char* comment, void*, void (*send)(const char*)) {
  FakeProgram& p = *static_cast<FakeProgram*>(state);
  if (comment == nullptr || std::strstr(comment, "ExternalProcessComment") == nullptr) return;
  const char* after = std::strstr(comment, "%%");
  // For "%%ExternalProcessComment x" the buffer reads "[/DataSource (ExternalProcessComment x) /PS
  // pdfmark ". Longer text is cut at 255 characters.
  std::snprintf(p.commentBuffer, 256, "[/DataSource (%s) /PS pdfmark ", after ? after + 2 : "");
  p.calls.push_back(std::string("OnExternalProcessComment ") + p.commentBuffer);
  send(p.commentBuffer);
}

void FreeCommentBuffer(void* state) {
  FakeProgram& p = *static_cast<FakeProgram*>(state);
  p.calls.push_back("FreeCommentBuffer");
  std::free(p.commentBuffer);
  p.commentBuffer = nullptr;
}

// Only its address matters, as the handle to be given back; nothing is locked.
// Count("ReleaseHostFontMutex") matches wrong handles too, since that entry starts the same way.
int gMutex;
void* AcquireHostFontMutex() {
  P().calls.push_back("AcquireHostFontMutex");
  return &gMutex;
}
void ReleaseHostFontMutex(void* handle) {
  P().calls.push_back(handle == &gMutex ? "ReleaseHostFontMutex" : "ReleaseHostFontMutex wrong-handle");
}

int32_t ReadJobOptionsFile(void* state, const char** data, int32_t* length) {
  FakeProgram& p = *static_cast<FakeProgram*>(state);
  p.calls.push_back("ReadJobOptionsFile");
  if (p.jobOptionAt >= p.jobOptionPieces.size()) {
    *data = nullptr;
    *length = 0;
    return 0;
  }
  // One stored piece per call, lent by pointer. A null pointer with length 0 ends the options.
  const std::string& piece = p.jobOptionPieces[p.jobOptionAt++];
  *data = piece.data();
  *length = static_cast<int32_t>(piece.size());
  return 0;
}

int32_t StreamRead(void*, int32_t fd, void* buffer, int32_t size) {
  P().calls.push_back("StreamRead");
  return static_cast<int32_t>(::read(fd, buffer, static_cast<size_t>(size)));
}
int32_t StreamWrite(void*, int32_t fd, const void* data, int32_t length) {
  P().calls.push_back("StreamWrite");
  return static_cast<int32_t>(::write(fd, data, static_cast<size_t>(length)));
}
int32_t StreamSeek(void*, int32_t fd, int32_t offset, int32_t origin) {
  P().calls.push_back("StreamSeek " + std::to_string(offset) + " " + std::to_string(origin));
  return static_cast<int32_t>(::lseek(fd, offset, origin));
}
int32_t StreamClose(void*, int32_t fd) {
  P().calls.push_back("StreamClose");
  return ::close(fd);
}
int32_t StreamTruncate(void*, int32_t fd, int32_t size) {
  P().calls.push_back("StreamTruncate");
  return ::ftruncate(fd, size);
}
int32_t StreamGetInfo(void*, void*, int32_t* info) {
  P().calls.push_back("StreamGetInfo");
  *info = 0;
  return 0;
}

// The order is read, write, seek, close, truncate, info. UseStream stores this table's address at
// offset 8 of the stream record.
void* gStreamProcedures[6] = {
    AsSlot<pelcon::StreamReadFn>(&StreamRead),         AsSlot<pelcon::StreamWriteFn>(&StreamWrite),
    AsSlot<pelcon::StreamSeekFn>(&StreamSeek),         AsSlot<pelcon::StreamCloseFn>(&StreamClose),
    AsSlot<pelcon::StreamTruncateFn>(&StreamTruncate), AsSlot<pelcon::StreamGetInfoFn>(&StreamGetInfo)};

}  // namespace

FakeProgram::FakeProgram(std::filesystem::path folder) : directory(std::move(folder)) {
  current = this;
  outputPath = (directory / "trelvin1.pdf").string();
  // A zero-filled record would read as descriptor 0, so the closed state is written out.
  Put32(pageFile, 0, -1);

  PutPointer(setup, 0, this);
  PutFunction<pelcon::OpenPageFileFn>(setup, 8, &OpenPageOutputFile);
  PutFunction<pelcon::PageEndFn>(setup, 16, &OnPageEnd);
  PutFunction<pelcon::WriteOutputFn>(setup, 24, &WriteOutput);
  PutFunction<pelcon::ReadInputFn>(setup, 32, &ReadInput);
  // Offsets 40 and 48 share one callback, so the log cannot tell which of them was used.
  PutFunction<pelcon::MessageFn>(setup, 40, &PrintMessage);
  PutFunction<pelcon::MessageFn>(setup, 48, &PrintMessage);
  PutFunction<pelcon::MessageFn>(setup, 56, &FatalMessage);
  PutFunction<pelcon::ProcessCommentFn>(setup, 64, &ProcessComment);
  PutFunction<pelcon::OpenAuxiliaryFn>(setup, 72, &OpenAuxiliaryOutputFile);
  PutFunction<pelcon::CloseAuxiliaryFn>(setup, 80, &CloseAuxiliaryOutputFile);
  PutFunction<pelcon::ReturnZeroFn>(setup, 88, &ReturnZeroCallback);
  PutFunction<pelcon::ExternalCommandFn>(setup, 96, &OnExternalCommand);
  PutFunction<pelcon::NextSkippedPageFn>(setup, 104, &NextSkippedPage);
  PutFunction<pelcon::ReportPageCountFn>(setup, 112, &ReportJobPageCount);
  PutFunction<pelcon::DuplicateFontFn>(setup, 120, &ReportDuplicateFont);
  PutFunction<pelcon::AllocateMemoryFn>(setup, 128, &AllocateMemory);
  PutFunction<pelcon::FreeMemoryFn>(setup, 136, &FreeMemory);
  PutFunction<pelcon::CantHappenFn>(setup, 144, &CantHappen);
  PutFunction<pelcon::FatalExitFn>(setup, 152, &FatalExit);
  std::memset(gFontNode, 0, 32);
  PutPointer(gFontNode, 0, "fonts/");
  PutPointer(setup, 176, gFontNode);
  PutPointer(setup, 184, "/tmp/");
  PutPointer(setup, 192, "PS.VM");
  PutPointer(setup, 200, "supertyvok.db");
  PutPointer(setup, 208, "startupPLNX.ps");
  Put32(setup, 236, 1000);
  Put32(setup, 240, 71);
  PutPointer(setup, 248, kValueTable);
  Put32(setup, 256, 0x8000000);
  PutPointer(setup, 264, "Lattimer 3.2");
  Put32(setup, 296, 15);
  std::memset(gHostFontNode, 0, 32);
  PutPointer(gHostFontNode, 0, "hostfonts/");
  PutPointer(setup, 304, gHostFontNode);
  std::memset(gSecurityNode, 0, 32);
  PutPointer(gSecurityNode, 0, "secure/");
  PutPointer(gSecurityNode, 16, "ps");
  PutPointer(setup, 320, gSecurityNode);
  PutPointer(setup, 328, "./HostFontCache/hfcache");
  Put32(setup, 336, 0x100000);
  std::memset(gIccNode, 0, 32);
  PutPointer(gIccNode, 0, "ICCProfiles/");
  PutPointer(setup, 352, gIccNode);
  PutFunction<pelcon::AllocateCommentBufferFn>(setup, 368, &AllocateCommentBuffer);
  PutFunction<pelcon::ExternalProcessCommentFn>(setup, 376, &OnExternalProcessComment);
  PutFunction<pelcon::FreeCommentBufferFn>(setup, 384, &FreeCommentBuffer);
  PutFunction<pelcon::AcquireMutexFn>(setup, 392, &AcquireHostFontMutex);
  PutFunction<pelcon::ReleaseMutexFn>(setup, 400, &ReleaseHostFontMutex);
  Put32(setup, 408, 1);
  Put32(setup, 416, -1);

  PutPointer(init, 0, this);
  PutPointer(init, 8, setup);
  PutFunction<pelcon::PageInfoFn>(init, 16, &OnPageInfo);
  // Does the same as the callback at setup offset 8 but logs another name, which shows the slot
  // that was called.
  PutFunction<pelcon::OpenPageFileFn>(init, 24, &OpenPageOutputFileEntry);
  PutFunction<pelcon::ClosePageFileFn>(init, 32, &ClosePageOutputFile);
}

FakeProgram::~FakeProgram() {
  // Comes first, while the records, the open files and `current` are still valid for callbacks
  // made during shutdown.
  PlanarixServerShutdown(handle);
  if (streamFd >= 0) ::close(streamFd);
  ClosePageFileIfOpen(*this);
  std::free(commentBuffer);
  current = nullptr;
}

int FakeProgram::Init() { return OrxInit(init, &handle); }

void FakeProgram::UseStream() {
  // Opens the path held at this moment. If the open fails, streamFd is negative and RunJob leaves
  // the stream out of the job.
  streamFd = ::open(outputPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  Put32(stream, 0, streamFd);
  PutPointer(stream, 8, gStreamProcedures);
}

void FakeProgram::SetInput(std::string text, size_t chunk) {
  input = std::move(text);
  // Has to be above 0, because ReadInput would otherwise report the end of input at once.
  inputChunk = chunk;
  inputAt = 0;
}

// Only the pointer is kept, so the text has to stay alive until RunJob is done.
void FakeProgram::SetJobOptions(const char* text) { PutPointer(job, 48, text); }

void FakeProgram::SetJobOptionsReader(std::vector<std::string> pieces) {
  jobOptionPieces = std::move(pieces);
  // RunJob does not rewind the pieces, nor the skip list, so a second job needs them set again.
  jobOptionAt = 0;
  PutFunction<pelcon::ReadJobOptionsFn>(job, 56, &ReadJobOptionsFile);
}

void FakeProgram::SetSkipList(std::vector<int32_t> pages) {
  skipList = std::move(pages);
  skipCursor = 0;
}

int FakeProgram::RunJob() {
  // Taken anew for each job, so a changed outputPath is picked up and the pointer is current.
  PutPointer(job, 0, outputPath.c_str());
  std::memcpy(job + 8, &flags, 4);
  if (streamFd >= 0) PutPointer(job, 16, stream);
  // Rewinds the input, so a second job reads the same text.
  inputAt = 0;
  return PlanarixServerRunJob(handle, job);
}

bool FakeProgram::Called(const std::string& prefix) const { return Count(prefix) > 0; }

int FakeProgram::Count(const std::string& prefix) const {
  int count = 0;
  // Matches by prefix: "OpenPageOutputFile" also counts "OpenPageOutputFileEntry" lines, while a
  // trailing space after the name excludes them.
  for (const std::string& call : calls) count += call.compare(0, prefix.size(), prefix) == 0;
  return count;
}

std::string FakeProgram::Calls() const {
  std::string all;
  for (const std::string& call : calls) all += call + "\n";
  return all;
}

std::string ReadFile(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

int CountOccurrences(const std::string& text, const std::string& what) {
  int count = 0;
  // Matches do not overlap, so "aa" occurs twice in "aaaa". `what` must not be empty, since the
  // search advances by its length.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

TempFolder::TempFolder() {
  static std::atomic<int> counter{0};
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  // The process id separates parallel test programs, the clock separates runs, and the counter
  // separates folders within one process.
  path_ = std::filesystem::temp_directory_path() /
          ("pelcon-test-" + std::to_string(::getpid()) + "-" + std::to_string(ticks) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The overload with an error code keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ignored);
}

bool LimitAddressSpace(uint64_t moreBytes) {
  struct rlimit limit {};
  ::getrlimit(RLIMIT_AS, &limit);
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  // The first number of statm is the mapped size in pages: 10000 pages of 4096 bytes plus 64 MiB
  // gives 108068864 bytes. The limit stays for the rest of the process, so this belongs in a
  // child.
  limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + moreBytes;
  return pages != 0 && ::setrlimit(RLIMIT_AS, &limit) == 0;
}

ChildRun RunInChild(const std::function<int()>& body) {
  long pages = 0;
  long resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    // Resident pages before the fork are the baseline for the child's growth.
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  // Text still buffered would otherwise be copied into the child and could be printed twice.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  // _exit skips the destructors and exit handlers inherited from the parent, so the child does not
  // delete the test's folder. Only the low 8 bits of the answer arrive: 256 would read as 0.
  if (child == 0) ::_exit(body());
  int status = 0;
  struct rusage usage {};
  ChildRun run;
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Linux gives ru_maxrss in KiB. A peak of 50000 KiB over 5000 resident pages of 4 KiB is a
  // growth of 30000.
  run.growthKiB = usage.ru_maxrss - resident * (::sysconf(_SC_PAGESIZE) / 1024);
  return run;
}

}  // namespace pelcon_test
