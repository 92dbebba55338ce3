// The engine's entry points: each traces its arguments and the record fields
// it reads, then does its work.
#include "Engine.h"

#include "Cat.h"

#include <cstring>
#include <string>
#include <vector>

#include "ImageDocument.h"
#include "JobRunner.h"
#include "PostScriptJob.h"
#include "PpmlJob.h"
#include "Records.h"
#include "Trace.h"
#include "pelcon/pelcon.h"

namespace pelcon {

namespace {

// OrxInit stores the address of this text in the setup record, where the program can read it. A
// literal lives as long as the process, so the pointer stays valid after shutdown.
constexpr const char* kEngineText = "Pelcon stand-in engine 1.0";
// Upper bound on a walk over a linked list from the program: a list whose last node points back
// into itself still ends after 1000 entries.
constexpr size_t kMaxListNodes = 1000;
// The two answers of OrxInit for a refused record. 1 means a pointer needed to read the records is
// null; 2 means the setup record was readable but does not hold what CheckSetupLayout expects.
constexpr int kInitBadRecord = 1;
constexpr int kInitLayoutMismatch = 2;

// Follows the list by the byte offset of its next pointer, since the nodes are untyped here. Two
// nodes under the name setup.176 become setup.176[0] and setup.176[1], and with extensions each
// also gets a .ext entry.
void TracePathList(TraceLine& line, const std::string& name, const void* head, bool withExtension) {
  size_t index = 0;
  for (const void* node = head; node != nullptr && index < kMaxListNodes; node = ReadPointer(node, path_node::kNext)) {
    const std::string at = Cat(name, "[", index, "]");
    line.Text(at, ReadText(node, path_node::kText));
    if (withExtension) line.Text(at + ".ext", ReadText(node, path_node::kExtension));
    ++index;
  }
  // A null head still leaves a word in the trace, so an empty list can be told from one that was
  // not traced.
  if (index == 0) line.Word(name + "=empty");
}

// One expected value in the setup record. The width matters because neighbours can be four bytes
// apart: offset 232 must hold 0 and 236 must hold 1000, and an eight-byte read at 232 would mix
// the two.
struct FixedField {
  size_t offset;
  int width;  // 4 or 8
  int64_t value;
};

// The numbers and null members of the setup record that never change.
constexpr FixedField kFixedSetupFields[] = {
    {160, 8, 0}, {168, 8, 0},         {216, 8, 0}, {224, 8, 0}, {232, 4, 0},    {236, 4, 1000},
    {240, 4, 71}, {244, 4, 0},        {256, 4, 0x8000000},      {260, 4, 0},    {272, 8, 0},
    {280, 4, 0}, {284, 4, 0},         {296, 4, 15}, {300, 4, 0}, {336, 4, 0x100000}, {340, 4, 0},
    {344, 8, 0}, {364, 4, 0},         {416, 4, -1},
};

// Offsets of the setup record that do not hold what they must; empty when all do.
std::vector<size_t> CheckSetupLayout(const void* setupRecord, const void* state) {
  // Each check runs even when an earlier one failed, so a record with a wrong number at 236 and a
  // null value table yields both offsets, and one trace can show them together.
  std::vector<size_t> wrong;
  // The setup and init records must name the same state object, because callbacks from both
  // records are gathered under one state pointer.
  if (ReadPointer(setupRecord, setup::kState) != state) wrong.push_back(setup::kState);
  for (const FixedField& field : kFixedSetupFields) {
    const int64_t value = field.width == 4 ? ReadInt32(setupRecord, field.offset) : ReadInt64(setupRecord, field.offset);
    if (value != field.value) wrong.push_back(field.offset);
  }
  const void* table = ReadPointer(setupRecord, setup::kValueTable);
  bool tableOk = table != nullptr;
  // Entry i sits at byte 4 * i and must hold i + 1: byte 0 holds 1 and byte 280, the last of the
  // 71, holds 71. The test of tableOk in the loop condition keeps a null table from being read and
  // stops at the first wrong entry.
  for (int i = 0; tableOk && i < 71; ++i) tableOk = ReadInt32(table, static_cast<size_t>(i) * 4) == i + 1;
  if (!tableOk) wrong.push_back(setup::kValueTable);
  const char* product = ReadText(setupRecord, setup::kProductName);
  // The text has 12 characters, so comparing 13 takes in the terminating zero and demands an exact
  // match: "Lattimer 3.21" is refused although it starts the same way.
  if (product == nullptr || std::strncmp(product, "Lattimer 3.2", 13) != 0) wrong.push_back(setup::kProductName);
  return wrong;
}

// Names each value by its byte offset in the setup record, so setup.236 is the number at byte 236.
// It reads the record without checking it, so the caller must have ruled out null; it runs before
// CheckSetupLayout, which means a record that is then refused has been traced too.
void TraceSetupRecord(TraceLine& line, const void* s) {
  static constexpr struct {
    size_t offset;
    const char* name;
  } kSlots[] = {{8, "setup.8"},     {16, "setup.16"},   {24, "setup.24"},   {32, "setup.32"},   {40, "setup.40"},
                {48, "setup.48"},   {56, "setup.56"},   {64, "setup.64"},   {72, "setup.72"},   {80, "setup.80"},
                {88, "setup.88"},   {96, "setup.96"},   {104, "setup.104"}, {112, "setup.112"}, {120, "setup.120"},
                {128, "setup.128"}, {136, "setup.136"}, {144, "setup.144"}, {152, "setup.152"}, {368, "setup.368"},
                {376, "setup.376"}, {384, "setup.384"}, {392, "setup.392"}, {400, "setup.400"}};
  // For a callback slot only the fact that it is set or null is handed to the trace, not its
  // address.
  for (const auto& slot : kSlots) line.Function(slot.name, ReadPointer(s, slot.offset) != nullptr);
  TracePathList(line, "setup.176", ReadPointer(s, setup::kFontList), false);
  line.Text("setup.184", ReadText(s, setup::kScratchDirectory))
      .Text("setup.192", ReadText(s, setup::kInitialVmFile))
      .Text("setup.200", ReadText(s, setup::kFontDatabaseFile))
      .Text("setup.208", ReadText(s, setup::kStartupFile))
      .Int("setup.236", ReadInt32(s, 236))
      .Int("setup.240", ReadInt32(s, 240))
      .Int("setup.256", ReadInt32(s, 256))
      .Text("setup.264", ReadText(s, setup::kProductName))
      .Pointer("setup.288", ReadPointer(s, setup::kEngineText))
      .Int("setup.296", ReadInt32(s, 296));
  TracePathList(line, "setup.304", ReadPointer(s, setup::kHostFontList), false);
  line.Text("setup.312", ReadText(s, setup::kSecurityWorkingDir));
  // This is the one list whose nodes are traced with their extension as well as their text.
  TracePathList(line, "setup.320", ReadPointer(s, setup::kSecurityDirList), true);
  line.Text("setup.328", ReadText(s, setup::kHostFontCacheFile)).Int("setup.336", ReadInt32(s, 336));
  TracePathList(line, "setup.352", ReadPointer(s, setup::kIccProfileList), false);
  line.Int("setup.360", ReadInt32(s, setup::kIccStandardFolders))
      .Int("setup.408", ReadInt32(s, setup::kIgnoreStandardTrueType))
      .Int("setup.412", ReadInt32(s, setup::kDisableFileSystemEmulation))
      .Int("setup.416", ReadInt32(s, 416))
      .Int("setup.420", ReadInt32(s, setup::kRelaxDscSetup));
}

// Both job entry points use this, and both test the record for null first. The stream is a second
// record reached through the job, so its fields are read only when that pointer is set.
void TraceJobRecord(TraceLine& line, const void* job) {
  const void* stream = ReadPointer(job, job::kStream);
  // The flags are read unsigned, so a set top bit does not turn the traced number negative.
  line.Text("job.0", ReadText(job, job::kOutputPath)).Int("job.8", ReadUInt32(job, job::kFlags)).Pointer("job.16", stream);
  if (stream != nullptr) {
    // Zero is a valid descriptor, so only a negative one counts as closed.
    line.Word(ReadInt32(stream, output_stream::kDescriptor) >= 0 ? "stream.0=open" : "stream.0=closed")
        .Pointer("stream.8", ReadPointer(stream, output_stream::kProcedures));
  }
  line.Int("job.24", ReadInt64(job, 24))
      .Int("job.32", ReadInt64(job, 32))
      .Int("job.40", ReadInt64(job, 40))
      .Text("job.48", ReadText(job, job::kJobOptionsText))
      .Function("job.56", ReadPointer(job, job::kJobOptionsReader) != nullptr)
      .Int("job.64", ReadInt32(job, job::kReserved))
      .Text("job.72", ReadText(job, job::kFinalStatus));
}

// Records the switches as they stand when a job is requested. They are set by separate calls
// beforehand, so this ties a job to the settings it ran under.
void TraceEngineSwitches(TraceLine& line, const EngineState& engine) {
  line.Int("distilling", engine.distilling)
      .Int("dynamic", engine.dynamicGeneration)
      .Int("pageSkip", engine.pageSkipEnabled)
      .Int("processInSkip", engine.processingInPageSkip)
      .Int("deoptimisation", engine.deoptimisationLevel);
}

// There is one engine per process and its address is the handle, so comparing addresses is enough
// to recognise it. The pointer is not followed, and a stale or foreign value can be passed in.
const char* HandleWord(const void* handle) {
  if (handle == nullptr) return "handle=null";
  return handle == &Engine() ? "handle=ok" : "handle=unknown";
}

// Traces a status and hands it back, so an entry point can return and record its result in one
// statement. The name must be that of the entry point, as it is what links the result to the call.
int Answer(const char* name, int status) {
  TraceLine(name).Result(status);
  return status;
}

}  // namespace

// Built on the first call and kept until the process ends, which gives the handle a constant
// address. A shutdown resets the contents, not the object.
EngineState& Engine() {
  static EngineState engine;
  return engine;
}

// Copies the slots out of the two records by offset. With a null setup record nothing is read and
// all slots stay null, even those of the init record; with only the init record null, its three
// slots stay null. Callers must therefore test a slot before calling it.
Callbacks ReadCallbacks(const void* s, const void* i) {
  Callbacks c;
  if (s == nullptr) return c;
  c.state = ReadPointer(s, setup::kState);
  // ReadFunction turns the stored pointer into the type named here without any means of checking
  // it, so the type, the offset and the program's own function must be changed together.
  c.openPageOutputFile = ReadFunction<OpenPageFileFn>(s, setup::kOpenPageOutputFile);
  c.onPageEnd = ReadFunction<PageEndFn>(s, setup::kOnPageEnd);
  c.writeOutput = ReadFunction<WriteOutputFn>(s, setup::kWriteOutput);
  c.readInput = ReadFunction<ReadInputFn>(s, setup::kReadInput);
  // Ordinary, error and fatal messages share one function type, so swapping two of these offsets
  // would compile without complaint.
  c.printMessage = ReadFunction<MessageFn>(s, setup::kPrintMessage);
  c.printError = ReadFunction<MessageFn>(s, setup::kPrintError);
  c.fatalMessage = ReadFunction<MessageFn>(s, setup::kFatalMessage);
  c.processComment = ReadFunction<ProcessCommentFn>(s, setup::kProcessComment);
  c.openAuxiliaryOutputFile = ReadFunction<OpenAuxiliaryFn>(s, setup::kOpenAuxiliaryOutputFile);
  c.closeAuxiliaryOutputFile = ReadFunction<CloseAuxiliaryFn>(s, setup::kCloseAuxiliaryOutputFile);
  c.returnZero = ReadFunction<ReturnZeroFn>(s, setup::kReturnZero);
  c.onExternalCommand = ReadFunction<ExternalCommandFn>(s, setup::kOnExternalCommand);
  c.nextSkippedPage = ReadFunction<NextSkippedPageFn>(s, setup::kNextSkippedPage);
  c.reportJobPageCount = ReadFunction<ReportPageCountFn>(s, setup::kReportJobPageCount);
  c.reportDuplicateFont = ReadFunction<DuplicateFontFn>(s, setup::kReportDuplicateFont);
  c.allocateMemory = ReadFunction<AllocateMemoryFn>(s, setup::kAllocateMemory);
  c.freeMemory = ReadFunction<FreeMemoryFn>(s, setup::kFreeMemory);
  c.cantHappen = ReadFunction<CantHappenFn>(s, setup::kCantHappen);
  c.fatalExit = ReadFunction<FatalExitFn>(s, setup::kFatalExit);
  c.allocateCommentBuffer = ReadFunction<AllocateCommentBufferFn>(s, setup::kAllocateCommentBuffer);
  c.onExternalProcessComment = ReadFunction<ExternalProcessCommentFn>(s, setup::kOnExternalProcessComment);
  c.freeCommentBuffer = ReadFunction<FreeCommentBufferFn>(s, setup::kFreeCommentBuffer);
  c.acquireHostFontMutex = ReadFunction<AcquireMutexFn>(s, setup::kAcquireHostFontMutex);
  c.releaseHostFontMutex = ReadFunction<ReleaseMutexFn>(s, setup::kReleaseHostFontMutex);
  // The page-info, page-open and page-close slots belong to the init record, not the setup record.
  if (i != nullptr) {
    c.onPageInfo = ReadFunction<PageInfoFn>(i, init::kOnPageInfo);
    c.openPageOutputFileEntry = ReadFunction<OpenPageFileFn>(i, init::kOpenPageOutputFileEntry);
    c.closePageOutputFile = ReadFunction<ClosePageFileFn>(i, init::kClosePageOutputFile);
  }
  return c;
}

}  // namespace pelcon

using namespace pelcon;

// Checks the pointers, traces both records, then checks the layout, and only after that changes
// the engine. A refused call leaves the engine uninitialised and the caller's handle unwritten, so
// the call can be repeated with a corrected record.
PELCON_API int OrxInit(void* initRecord, void** engineHandle) {
  EngineState& engine = Engine();
  TraceLine line("OrxInit");
  if (initRecord == nullptr || engineHandle == nullptr) {
    line.Pointer("init", initRecord).Pointer("handle", engineHandle).Emit();
    return Answer("OrxInit", kInitBadRecord);
  }
  // Only these two pointers are needed to go further; the setup record is not touched until both
  // have been found non-null below.
  void* state = ReadPointer(initRecord, init::kState);
  void* setupRecord = ReadPointer(initRecord, init::kSetup);
  line.Pointer("init.0", state)
      .Pointer("init.8", setupRecord)
      .Function("init.16", ReadPointer(initRecord, init::kOnPageInfo) != nullptr)
      .Function("init.24", ReadPointer(initRecord, init::kOpenPageOutputFileEntry) != nullptr)
      .Function("init.32", ReadPointer(initRecord, init::kClosePageOutputFile) != nullptr);
  if (setupRecord == nullptr || state == nullptr) {
    line.Emit();
    return Answer("OrxInit", kInitBadRecord);
  }
  line.Word(ReadPointer(setupRecord, setup::kState) == state ? "setup.0=state" : "setup.0=other");
  TraceSetupRecord(line, setupRecord);
  // Sent out here, before the work starts, so that the arguments come ahead of the events and the
  // result that follow.
  line.Emit();
  // A repeated call succeeds and gives out the same handle, but the records from the first call
  // stay in use. The new ones are traced and otherwise ignored, without a layout check.
  if (engine.initialised) {
    *engineHandle = &engine;
    TraceLine("ev init").Word("again");
    return Answer("OrxInit", 0);
  }
  const std::vector<size_t> wrong = CheckSetupLayout(setupRecord, state);
  if (!wrong.empty()) {
    TraceLine bad("ev setup-mismatch");
    for (size_t offset : wrong) bad.Int("offset", static_cast<int64_t>(offset));
    return Answer("OrxInit", kInitLayoutMismatch);
  }
  engine.initialised = true;
  // The addresses are kept, not copies, so the program must leave both records in place for as
  // long as the engine works with them.
  engine.setup = setupRecord;
  engine.init = initRecord;
  *engineHandle = &engine;
  // The one write into the setup record made here, and the reason the engine holds that record
  // through a non-const pointer.
  WritePointer(setupRecord, setup::kEngineText, kEngineText);

  // Takes the host font lock once and gives it straight back, passing the release callback exactly
  // what the acquire callback returned. Each callback is traced after it has returned.
  const Callbacks slots = ReadCallbacks(setupRecord, initRecord);
  if (slots.acquireHostFontMutex != nullptr) {
    void* lock = slots.acquireHostFontMutex();
    TraceLine("cb AcquireHostFontMutex").Pointer("handle", lock);
    if (slots.releaseHostFontMutex != nullptr) {
      slots.releaseHostFontMutex(lock);
      TraceLine("cb ReleaseHostFontMutex").Pointer("handle", lock);
    }
  }
  return Answer("OrxInit", 0);
}

// Like the other switches below, this works before OrxInit too: nothing checks for an initialised
// engine, and OrxInit does not reset the value. A shutdown with the valid handle does.
PELCON_API void OrxSetPDFX4Setting(uint16_t bits) {
  Engine().pdfx4Bits = bits;
  TraceLine("OrxSetPDFX4Setting").Int("bits", bits);
}

// Traces the list it is given and leaves EngineState as it was; in particular the setup record
// keeps its own host font list.
PELCON_API void PlanarixNewHostFontList(void* engineHandle, void* hostFontListHead, int reserved,
                                        int ignoreStandardTrueType) {
  TraceLine line("PlanarixNewHostFontList");
  line.Word(HandleWord(engineHandle));
  TracePathList(line, "list", hostFontListHead, false);
  line.Int("reserved", reserved).Int("ignoreStandardTrueType", ignoreStandardTrueType);
}

PELCON_API void PlanarixAddDiskStorageDevice(int diskNumber, const char* directory, int priority) {
  TraceLine("PlanarixAddDiskStorageDevice").Int("disk", diskNumber).Text("directory", directory).Int("priority", priority);
}

PELCON_API void PlanarixSetDisk0Prefix(const char* directory) {
  TraceLine("PlanarixSetDisk0Prefix").Text("directory", directory);
}

PELCON_API void OrxPageSkipEnable(void) {
  Engine().pageSkipEnabled = true;
  TraceLine("OrxPageSkipEnable");
}

// Sets only its own flag. Page skipping itself has to be switched on with OrxPageSkipEnable.
PELCON_API void OrxEnableProcessingInPageSkip(void) {
  Engine().processingInPageSkip = true;
  TraceLine("OrxEnableProcessingInPageSkip");
}

// Clears both flags, so a later OrxPageSkipEnable starts without processing in skipped pages until
// that is asked for again.
PELCON_API void OrxPageSkipDisable(void) {
  Engine().pageSkipEnabled = false;
  Engine().processingInPageSkip = false;
  TraceLine("OrxPageSkipDisable");
}

// The handle is traced but does not decide anything: the switch changes even when the handle is
// null or unknown.
PELCON_API void PlanarixEnableDistilling(void* engineHandle) {
  Engine().distilling = true;
  TraceLine("PlanarixEnableDistilling").Word(HandleWord(engineHandle));
}

PELCON_API void PlanarixDisableDistilling(void* engineHandle) {
  Engine().distilling = false;
  TraceLine("PlanarixDisableDistilling").Word(HandleWord(engineHandle));
}

// Any non-zero argument counts as on. The trace of this call shows the number as passed, while a
// job's trace shows the stored flag.
PELCON_API void OrxEnableDynamicGeneration(int enable) {
  Engine().dynamicGeneration = enable != 0;
  TraceLine("OrxEnableDynamicGeneration").Int("enable", enable);
}

PELCON_API void OrxDisableOptimizationPStoPDF(int level) {
  Engine().deoptimisationLevel = level;
  TraceLine("OrxDisableOptimizationPStoPDF").Int("level", level);
}

// Runs one PostScript job between Begin and Finish of a JobRunner. The call is traced before its
// arguments are judged, so refused calls show up as well.
PELCON_API int PlanarixServerRunJob(void* engineHandle, void* jobRecord) {
  EngineState& engine = Engine();
  {
    // The inner block ends the trace line of the call before the job runs, keeping it ahead of
    // what the job itself traces.
    TraceLine line("PlanarixServerRunJob");
    line.Word(HandleWord(engineHandle));
    if (jobRecord != nullptr) TraceJobRecord(line, jobRecord);
    TraceEngineSwitches(line, engine);
  }
  // The handle must be the engine's address and the engine must be initialised: after a shutdown
  // the old handle still has the right address, and only the flag refuses it.
  if (!engine.initialised || engineHandle != &engine || jobRecord == nullptr) {
    return Answer("PlanarixServerRunJob", kStatusBadArgument);
  }
  JobRunner runner(engine, jobRecord, ReadText(jobRecord, job::kOutputPath), "postscript");
  // A non-zero answer from Begin skips the job body, but Finish is called either way and supplies
  // the status that is returned.
  if (runner.Begin() == 0) RunPostScriptJob(runner);
  return Answer("PlanarixServerRunJob", runner.Finish());
}

PELCON_API void OrxConfigureImageJob(const void* imageJobConfig) {
  TraceLine line("OrxConfigureImageJob");
  // A null configuration leaves the image settings from an earlier call in force.
  if (imageJobConfig == nullptr) {
    line.Word("config=null");
    return;
  }
  const uint32_t uncompress = ReadUInt32(imageJobConfig, image_config::kUncompress);
  line.Int("config.0", uncompress).Int("config.4", ReadInt32(imageJobConfig, image_config::kSkipCursor));
  std::string entries;
  // The list ends at the first entry that is zero or negative, or when its fixed size is used up,
  // so a full list needs no end mark. Entries 3, 5, 0, 7 are traced as [3,5].
  for (size_t i = 0; i < image_config::kSkipListEntries; ++i) {
    const int32_t entry = ReadInt32(imageJobConfig, image_config::kSkipList + 4 * i);
    if (entry <= 0) break;
    if (!entries.empty()) entries.push_back(',');
    entries += std::to_string(entry);
  }
  line.Word(Cat("config.8=[", entries, "]"));
  // Only the uncompress setting is passed on to the image document; the cursor and the skip list
  // are just traced here.
  ConfigureImageDocument(uncompress != 0);
}

PELCON_API int OrxCreateDoc(const char* outputPath) {
  TraceLine("OrxCreateDoc").Text("path", outputPath);
  return Answer("OrxCreateDoc", CreateImageDocument(outputPath));
}

// Needs no engine handle, as do OrxCreateDoc and OrxSaveDoc: the image document is kept apart from
// EngineState, and these calls do not ask whether OrxInit has run.
PELCON_API int OrxAddImage(const char* imagePath, float width, float height) {
  TraceLine("OrxAddImage").Text("path", imagePath).Float("width", width).Float("height", height);
  return Answer("OrxAddImage", AddImageToDocument(imagePath, width, height));
}

PELCON_API int OrxConvertPPMLtoPDF(const char* inputPath, const char* outputPath, void* engineHandle,
                                   void* jobRecord) {
  EngineState& engine = Engine();
  {
    TraceLine line("OrxConvertPPMLtoPDF");
    line.Text("input", inputPath).Text("output", outputPath).Word(HandleWord(engineHandle));
    if (jobRecord != nullptr) TraceJobRecord(line, jobRecord);
    TraceEngineSwitches(line, engine);
  }
  if (!engine.initialised || engineHandle != &engine || jobRecord == nullptr || inputPath == nullptr) {
    return Answer("OrxConvertPPMLtoPDF", kStatusBadArgument);
  }
  // The output path comes from the argument here, whereas PlanarixServerRunJob takes it from the
  // job record.
  JobRunner runner(engine, jobRecord, outputPath, "ppml");
  if (runner.Begin() == 0) {
    double width = 0;
    double height = 0;
    // The job options are asked for only after Begin has succeeded, and the size is set before the
    // PPML is run. Without a page size in the options the runner keeps the one it has.
    if (FindPageSize(runner.JobOptions(), width, height)) runner.SetPageSize(width, height);
    RunPpmlJob(runner, inputPath);
  }
  return Answer("OrxConvertPPMLtoPDF", runner.Finish());
}

// Must come before PlanarixServerShutdown, which discards the image document; main keeps to that
// order.
PELCON_API int OrxSaveDoc(void) {
  TraceLine("OrxSaveDoc");
  return Answer("OrxSaveDoc", SaveImageDocument());
}

PELCON_API void PlanarixServerShutdown(void* engineHandle) {
  TraceLine("PlanarixServerShutdown").Word(HandleWord(engineHandle));
  EngineState& engine = Engine();
  // Done whatever the handle is, so even a call with a wrong handle drops an unsaved image
  // document.
  DiscardImageDocument();
  // Assigning a fresh state brings back all defaults, distilling on included, and forgets the
  // record addresses. Jobs are refused from then on until OrxInit is called again.
  if (engineHandle == &engine && engine.initialised) engine = EngineState{};
}
