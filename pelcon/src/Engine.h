/*
 * Sets out the function signatures for callbacks, gathers them in a table whose slots all start
 * null, and declares one shared state object. ReadCallbacks builds the table from two untyped
 * records and hands it back by value, while Engine() gives access to the state by reference. The
 * job failure codes are plain ints, distinct and nonzero.
 */
#pragma once
// The engine's process-wide state and the callback slots it calls.
#include <cstdint>

namespace pelcon {

using OpenPageFileFn = int32_t (*)(void* state, void** fileRecord);
using PageEndFn = void (*)(void* state, void* keyList, void* pageInfo);
using PageInfoFn = int32_t (*)(void* state, void* keyList, void* pageInfo);
using ClosePageFileFn = void (*)(void* state);
using WriteOutputFn = int32_t (*)(void* state, void* fileRecord, const void* bytes, int32_t length);
using ReadInputFn = int32_t (*)(void* state, const char** data, int32_t* length, int32_t usePrologue);
using MessageFn = void (*)(void* state, const char* text);
using ProcessCommentFn = int32_t (*)(void* state, const char* comment, const char** replacement);
using OpenAuxiliaryFn = int32_t (*)(void* state, int32_t kind, void** fileRecord, char* name, int32_t capacity);
using CloseAuxiliaryFn = void (*)(void* state, void* fileRecord);
using ReturnZeroFn = int32_t (*)();
using ExternalCommandFn = int32_t (*)(void* state, const char* data, int32_t length, char* response,
                                      int32_t* responseLength);
using NextSkippedPageFn = int32_t (*)(void* state, int32_t* page);
using ReportPageCountFn = void (*)(void* state, int32_t count);
using DuplicateFontFn = void (*)(const void* a, const void* b);
using AllocateMemoryFn = void* (*)(void* state, int32_t* size, int32_t* flag);
using FreeMemoryFn = void (*)(void* state, void* block);
using CantHappenFn = void (*)(uint32_t errorId, ...);
using FatalExitFn = void (*)();
using AllocateCommentBufferFn = char* (*)(void* state);
using SendCommentFn = void (*)(const char* text);
using ExternalProcessCommentFn = void (*)(void* state, const char* comment, void* unused, SendCommentFn send);
using FreeCommentBufferFn = void (*)(void* state);
using AcquireMutexFn = void* (*)();
using ReleaseMutexFn = void (*)(void* handle);
using ReadJobOptionsFn = int32_t (*)(void* state, const char** data, int32_t* length);

using StreamReadFn = int32_t (*)(void* stream, int32_t fd, void* buffer, int32_t size);
using StreamWriteFn = int32_t (*)(void* stream, int32_t fd, const void* data, int32_t length);
using StreamSeekFn = int32_t (*)(void* stream, int32_t fd, int32_t offset, int32_t origin);
using StreamCloseFn = int32_t (*)(void* stream, int32_t fd);
using StreamTruncateFn = int32_t (*)(void* stream, int32_t fd, int32_t size);
using StreamGetInfoFn = int32_t (*)(void* stream, void* unused, int32_t* info);

// The callback slots of the setup and init records, read at the start of a job.
struct Callbacks {
  // Opaque pointer. returnZero, reportDuplicateFont, cantHappen, fatalExit and the two mutex slots
  // have no state parameter; the other slots take one first.
  void* state = nullptr;
  OpenPageFileFn openPageOutputFile = nullptr;
  PageEndFn onPageEnd = nullptr;
  // The length is a signed 32-bit count, so one call can describe at most 2147483647 bytes.
  WriteOutputFn writeOutput = nullptr;
  ReadInputFn readInput = nullptr;
  MessageFn printMessage = nullptr;
  MessageFn printError = nullptr;
  MessageFn fatalMessage = nullptr;
  ProcessCommentFn processComment = nullptr;
  OpenAuxiliaryFn openAuxiliaryOutputFile = nullptr;
  CloseAuxiliaryFn closeAuxiliaryOutputFile = nullptr;
  ReturnZeroFn returnZero = nullptr;
  ExternalCommandFn onExternalCommand = nullptr;
  NextSkippedPageFn nextSkippedPage = nullptr;
  ReportPageCountFn reportJobPageCount = nullptr;
  DuplicateFontFn reportDuplicateFont = nullptr;
  // Size and flag are passed by pointer, so the callback can change both as well as return a
  // block.
  AllocateMemoryFn allocateMemory = nullptr;
  FreeMemoryFn freeMemory = nullptr;
  // Arguments after errorId are not type-checked and a float arrives as a double, so caller and
  // callback must agree on them.
  CantHappenFn cantHappen = nullptr;
  FatalExitFn fatalExit = nullptr;
  AllocateCommentBufferFn allocateCommentBuffer = nullptr;
  // The send function it receives has no state parameter, so a lambda passed there cannot capture
  // anything.
  ExternalProcessCommentFn onExternalProcessComment = nullptr;
  FreeCommentBufferFn freeCommentBuffer = nullptr;
  AcquireMutexFn acquireHostFontMutex = nullptr;
  ReleaseMutexFn releaseHostFontMutex = nullptr;
  PageInfoFn onPageInfo = nullptr;
  // Has the same type as openPageOutputFile, so the compiler will not notice the two being
  // swapped.
  OpenPageFileFn openPageOutputFileEntry = nullptr;
  ClosePageFileFn closePageOutputFile = nullptr;
};

Callbacks ReadCallbacks(const void* setupRecord, const void* initRecord);

// Plain fields without a lock or atomics: threads that share them need their own synchronisation.
// Both record pointers are raw, so destroying the state frees neither.
struct EngineState {
  bool initialised = false;
  void* setup = nullptr;
  const void* init = nullptr;
  // The one flag that starts out true.
  bool distilling = true;
  bool pageSkipEnabled = false;
  bool processingInPageSkip = false;
  bool dynamicGeneration = false;
  int deoptimisationLevel = 0;
  uint16_t pdfx4Bits = 0;
};

// Bind the result to a reference; a plain auto copies the state, and changes to the copy are lost.
EngineState& Engine();

// Job failure statuses.
inline constexpr int kStatusBadArgument = 1;
inline constexpr int kStatusInputError = 2;
inline constexpr int kStatusMalformedPpml = 3;
// SaveImageDocument returns its own kSaveFailed, also 4, so changing one leaves the other as it
// was.
inline constexpr int kStatusOutputError = 4;
inline constexpr int kStatusFailDirective = 5;
inline constexpr int kStatusPpmlUnreadable = 6;
// SaveImageDocument reports a document without pages as kNoDocument, 1, not as this value.
inline constexpr int kStatusNoPage = 7;  // the input held no page

}  // namespace pelcon
