#pragma once
// The program's operations, shared between its source files.
#include "ConverterState.h"

#include <pelcon/pelcon.h>

#include <cstdint>
#include <string>
#include <string_view>

// Engine set-up and shutdown (Engine.cpp).
void FillEngineRecords();
void InitializeEngine(EngineSetup* setup, void** handle, const char* startupDirectory);
std::string JoinPath(std::string_view directory, std::string_view path);
[[noreturn]] void ExitWithShutdown(int status);
// Ends with status 1 after a message when a text does not fit a fixed engine path field.
void RequirePathFits(std::string_view what, std::string_view text);

// Callbacks handed to the engine (Callbacks.cpp), each of the exact type of its record member
// (Records.h); "client" is the ConverterState pointer of the records.
int32_t OpenPageOutputFile(void* client, void** file);
void OnPageEnd(void* client, void* keyList, void* pageInfo);
int32_t OnPageInfo(void* client, void* keyList, void* pageInfo);
void ClosePageOutputFile(void* client);
void ClosePageFileIfOpen(ConverterState* state);
int32_t WriteOutput(void* ignored, void* fileRecord, const void* bytes, int32_t length);
int32_t ReadInput(void* client, const char** data, int32_t* length, int32_t usePrologue);
void PrintMessage(void* ignored, const char* text);
void FatalMessage(void* ignored, const char* text);
int32_t ProcessComment(void* ignored, const char* comment, const char** replacement);
int32_t OpenAuxiliaryOutputFile(void* client, int32_t kind, void** file, char* name, int32_t capacity);
void CloseAuxiliaryOutputFile(void* ignored, void* fileRecord);
int32_t ReturnZeroCallback(void);
int32_t OnExternalCommand(void* client, const char* data, int32_t length, char* response,
                          int32_t* responseLength);
int32_t NextSkippedPage(void* client, int32_t* page);
void ReportJobPageCount(void* ignored, int32_t count);
void ReportDuplicateFont(const void* recordA, const void* recordB);
void* AllocateMemory(void* ignored, int32_t* size, int32_t* flag);
void FreeMemory(void* ignored, void* block);
void CantHappen(uint32_t errorId, ...);
void FatalExit(void);
char* AllocateCommentBuffer(void* client);
void OnExternalProcessComment(void* client, const char* comment, void* ignored, SendCommentFn send);
void FreeCommentBuffer(void* client);
int32_t ReadJobOptionsFile(void* client, const char** data, int32_t* length);
extern const StreamProcs g_streamProcs;

// Naming helpers shared by the job loop and the callbacks (Callbacks.cpp).
std::string_view LastPathComponent(std::string_view path);
std::string PageFileName(const ConverterState& state);
std::string SideFileName(const ConverterState& state, int32_t kind);

// Platform services (Platform.cpp).
std::string TemporaryFolder();
bool GetWindowsFolder(std::string& folder);
std::string CurrentDirectory();
void InstallSignalHandlers();
void* AcquireHostFontMutex(void);
void ReleaseHostFontMutex(void* handle);
bool MakeDirectories(const std::string& path);
bool IsAbsolutePath(std::string_view path);

// Command line (Options.cpp).
void SetDefaults();
void ProcessArguments(int count, char** arguments, JobRecord* job);
void PrintUsage();

// Job loop (JobLoop.cpp).
void RunJob(const char* argument, JobRecord* job);
// Removes the current job's timetest copy, if the program made one and it is still there.
void RemoveScratchCopy();
// Saves the pending image document as the run ends, with its messages; false when it holds
// images that could not be written. When the run ends early (runEndsEarly) from inside a
// running job, the document is not saved and a message names it. Acts once.
bool EndImageDocument(bool runEndsEarly);

// The run's inputs (RunInputs.cpp): regular files the run reads, by device and inode.
void RememberInput(int descriptor, const std::string& name);
void RememberInputByName(const std::string& name);
// Remembers the files an input argument names (the whole text, and each part of a "+" chain)
// that exist now; a name that does not exist yet has nothing to lose.
void RememberNamedInput(std::string_view argument);
void ForgetInput(const std::string& name);
// The name of the run's input that `path` is, or null.
const std::string* InputAtPath(const std::string& path);
// Prints that `output` would overwrite `input` and marks the job's output refused.
void RefuseOutputOverInput(const std::string& output, const std::string& input);
// True, after printing why, when the pending image document would be saved over one of the
// run's inputs: it must then not be saved.
bool ImageDocumentWouldOverwriteInput();
// Opens a file the run writes (access O_WRONLY or O_RDWR), created when missing and emptied;
// -1 when it cannot be opened, kOutputIsInput when it is one of the run's inputs (refused, left whole).
inline constexpr int kOutputIsInput = -2;
int OpenOutputFile(const std::string& name, int access);
// Removes a file the run wrote; never one of the run's inputs.
void RemoveFile(const std::string& path);
