#pragma once
// Records handed to the engine library and the records it hands back. The
// engine reads them by byte offset, so every offset and size is fixed below.
#include <cstddef>
#include <cstdint>

// A forward declaration is enough because this header handles the state only through pointers, so
// its layout can change without touching the records below.
struct ConverterState;

// One open output file: the per-page file (inside ConverterState) or a side file.
struct FileRecord {
    int32_t descriptor;
    // Fills bytes 4 to 7 so that the 64-bit counter starts on its 8-byte boundary. It also counts
    // as an element in positional brace initialisation, so an initialiser must not skip it.
    int32_t padding;
    // Wider than the 32-bit length of a single WriteOutputFn call, so the total over many calls
    // can pass 2147483647 bytes.
    int64_t bytesWritten;
};
static_assert(sizeof(FileRecord) == 16);
static_assert(offsetof(FileRecord, descriptor) == 0);
static_assert(offsetof(FileRecord, bytesWritten) == 8);

// Singly linked list node, used for the font, host font and ICC profile directories in
// EngineSetup. Those heads are pointers to const, so the list is read, not edited, through the
// setup record.
struct PathListNode {
    const char* directory;
    PathListNode* next;
    int64_t reserved64;
    int32_t reserved32;
    int32_t padding;
};
// This holds only with 8-byte pointers. With 4-byte pointers the members would shrink and the
// build would stop here rather than hand over a record with shifted fields.
static_assert(sizeof(PathListNode) == 32);
static_assert(offsetof(PathListNode, directory) == 0);
static_assert(offsetof(PathListNode, next) == 8);
static_assert(offsetof(PathListNode, reserved64) == 16);
static_assert(offsetof(PathListNode, reserved32) == 24);

// The same size as PathListNode but not interchangeable with it: offset 16 holds a string pointer
// here and an integer there.
struct SecurityDirNode {
    const char* directory;
    SecurityDirNode* next;
    const char* extension;
    int32_t reserved32;
    int32_t padding;
};
static_assert(sizeof(SecurityDirNode) == 32);
static_assert(offsetof(SecurityDirNode, directory) == 0);
static_assert(offsetof(SecurityDirNode, next) == 8);
static_assert(offsetof(SecurityDirNode, extension) == 16);
static_assert(offsetof(SecurityDirNode, reserved32) == 24);

// Page-device key list node the engine passes to the page callbacks.
enum KeyValueType : int32_t {
    // The values are written out because the numbers themselves cross the library boundary.
    // Inserting or reordering names must not renumber the existing ones.
    KEY_NULL = 0,
    KEY_BOOLEAN = 1,
    KEY_INTEGER = 2,
    KEY_REAL = 3,
    KEY_STRING = 4,
    KEY_POINT = 5,
    KEY_ARRAY = 6,
    KEY_DICTIONARY = 7,
    KEY_PROCEDURE = 8,
    KEY_DONT_CARE = 9,
};

// The nodes form a tree: next leads to the following key at the same level, and value.list can
// lead to a nested list of the same node type. A full walk therefore needs recursion or a stack.
struct PageDeviceKeyNode {
    const char* name;
    int32_t key;
    // Kept as a plain int32_t, so a number outside KeyValueType can still be stored and compared.
    // Check it before touching value, since the union does not record which member was set.
    int32_t type;
    // The largest members take 8 bytes: a pointer, or two 4-byte floats. An integer or real fills
    // only bytes 16 to 19, so reading a pointer after storing one of those would mix in four
    // unrelated bytes.
    union {
        int32_t integer;
        float real;
        float point[2];
        const char* text;
        const PageDeviceKeyNode* list;
    } value;
    const PageDeviceKeyNode* next;
};
static_assert(sizeof(PageDeviceKeyNode) == 32);
static_assert(offsetof(PageDeviceKeyNode, name) == 0);
static_assert(offsetof(PageDeviceKeyNode, key) == 8);
static_assert(offsetof(PageDeviceKeyNode, type) == 12);
static_assert(offsetof(PageDeviceKeyNode, value) == 16);
static_assert(offsetof(PageDeviceKeyNode, next) == 24);

// Passed by const pointer to both PageEndFn and PageInfoFn, next to the key list of the page.
struct PageInfoRecord {
    const char* plateColor;
    const char* pageLabel;
};
static_assert(sizeof(PageInfoRecord) == 16);
static_assert(offsetof(PageInfoRecord, pageLabel) == 8);

struct DuplicateFontRecord {
    // Holds the first eight bytes so that the two names stay at offsets 8 and 16, which the checks
    // below pin.
    const void* reserved;
    const char* fontName;
    const char* fileName;
};
static_assert(offsetof(DuplicateFontRecord, fontName) == 8);
static_assert(offsetof(DuplicateFontRecord, fileName) == 16);

// Callback types, exactly as the engine calls them. The engine knows the program's records
// only by their layout, so the state, file records and the records it builds come in as
// untyped pointers, and each callback converts them itself: calling a function through a
// pointer of another type is undefined behaviour even where the ABI would agree.
using OpenPageOutputFileFn = int32_t (*)(void* state, void** file);
using PageEndFn = void (*)(void* state, void* keys, void* info);
using PageInfoFn = int32_t (*)(void* state, void* keys, void* info);
using ClosePageOutputFileFn = void (*)(void* state);
using WriteOutputFn = int32_t (*)(void* ignored, void* file, const void* bytes, int32_t length);
using ReadInputFn = int32_t (*)(void* state, const char** data, int32_t* length, int32_t usePrologue);
using PrintMessageFn = void (*)(void* ignored, const char* text);
using ProcessCommentFn = int32_t (*)(void* ignored, const char* comment, const char** replacement);
using OpenAuxiliaryOutputFileFn = int32_t (*)(void* state, int32_t kind, void** file, char* name,
                                              int32_t capacity);
using CloseAuxiliaryOutputFileFn = void (*)(void* ignored, void* file);
using ReturnZeroFn = int32_t (*)(void);
using ExternalCommandFn = int32_t (*)(void* state, const char* data, int32_t length, char* response,
                                      int32_t* responseLength);
using NextSkippedPageFn = int32_t (*)(void* state, int32_t* page);
using ReportJobPageCountFn = void (*)(void* ignored, int32_t count);
using ReportDuplicateFontFn = void (*)(const void* a, const void* b);
using AllocateMemoryFn = void* (*)(void* ignored, int32_t* size, int32_t* flag);
using FreeMemoryFn = void (*)(void* ignored, void* block);
using CantHappenFn = void (*)(uint32_t errorId, ...);  // further arguments ignored
using FatalExitFn = void (*)(void);
using AllocateCommentBufferFn = char* (*)(void* state);
using SendCommentFn = void (*)(const char* text);
using ExternalProcessCommentFn = void (*)(void* state, const char* comment, void* ignored,
                                          SendCommentFn send);
using FreeCommentBufferFn = void (*)(void* state);
using AcquireHostFontMutexFn = void* (*)(void);
using ReleaseHostFontMutexFn = void (*)(void* handle);
using ReadJobOptionsFileFn = int32_t (*)(void* state, const char** data, int32_t* length);

using StreamReadFn = int32_t (*)(void* ignored, int32_t descriptor, void* buffer, int32_t size);
using StreamWriteFn = int32_t (*)(void* ignored, int32_t descriptor, const void* data, int32_t length);
using StreamSeekFn = int32_t (*)(void* ignored, int32_t descriptor, int32_t offset, int32_t origin);
using StreamCloseFn = int32_t (*)(void* ignored, int32_t descriptor);
using StreamTruncateFn = int32_t (*)(void* ignored, int32_t descriptor, int32_t size);
using StreamGetInfoFn = int32_t (*)(void* ignored, void* unused, int32_t* info);

// The order of the members is the interface, since a slot is found by its offset: six 8-byte
// function pointers make 48 bytes. All but getInfo take a stream descriptor.
struct StreamProcs {
    StreamReadFn read;
    StreamWriteFn write;
    // Offsets are signed 32-bit values, so one call can express a distance of at most 2147483647
    // bytes.
    StreamSeekFn seek;
    StreamCloseFn close;
    StreamTruncateFn truncate;
    StreamGetInfoFn getInfo;
};
static_assert(sizeof(StreamProcs) == 48);
static_assert(offsetof(StreamProcs, write) == 8);
static_assert(offsetof(StreamProcs, getInfo) == 40);

// Joins a descriptor to the functions that work on it. The table is const and referenced by
// pointer, so several streams can share one.
struct OutputStream {
    int32_t descriptor;
    int32_t padding;
    const StreamProcs* procs;
};
static_assert(sizeof(OutputStream) == 16);
static_assert(offsetof(OutputStream, procs) == 8);

// Every field has a fixed offset, noted beside it. The 32-bit fields sit in pairs so that the next
// pointer starts on a multiple of 8 without hidden gaps; value232 and value236, for instance, fill
// bytes 232 to 239.
struct EngineSetup {
    ConverterState* state;                           // 0
    OpenPageOutputFileFn openPageOutputFile;         // 8
    PageEndFn onPageEnd;                             // 16
    WriteOutputFn writeOutput;                       // 24
    // The callback hands back a pointer and a length instead of filling a buffer of the caller's,
    // so the block must stay valid after the callback returns.
    ReadInputFn readInput;                           // 32
    PrintMessageFn printMessage;                     // 40
    PrintMessageFn printMessage2;                    // 48
    PrintMessageFn fatalMessage;                     // 56
    ProcessCommentFn processComment;                 // 64
    // The name buffer is writable and comes with its capacity, which bounds whatever a callback
    // stores there, terminator included.
    OpenAuxiliaryOutputFileFn openAuxiliaryOutputFile;   // 72
    CloseAuxiliaryOutputFileFn closeAuxiliaryOutputFile; // 80
    ReturnZeroFn returnZero;                         // 88
    ExternalCommandFn onExternalCommand;             // 96
    NextSkippedPageFn nextSkippedPage;               // 104
    ReportJobPageCountFn reportJobPageCount;         // 112
    ReportDuplicateFontFn reportDuplicateFont;       // 120
    // The size arrives through a non-const pointer, so a callback is able to change it, while the
    // flag can only be read.
    AllocateMemoryFn allocateMemory;                 // 128
    FreeMemoryFn freeMemory;                         // 136
    // A function stored here must itself be declared with the trailing ellipsis; calling it
    // through a different function type is undefined behaviour.
    CantHappenFn cantHappen;                         // 144
    FatalExitFn fatalExit;                           // 152
    // The reserved slots hold their place so that fontDirectories stays at 176. Removing one would
    // shift every later field by eight bytes.
    void* reserved160;                               // 160
    void* reserved168;                               // 168
    const PathListNode* fontDirectories;             // 176
    const char* scratchDirectory;                    // 184
    const char* initialVmFile;                       // 192
    const char* fontDatabaseFile;                    // 200
    const char* startupFile;                         // 208
    void* reserved216;                               // 216
    void* reserved224;                               // 224
    int32_t value232;                                // 232: 0
    int32_t value236;                                // 236: 1000
    int32_t value240;                                // 240: 71
    int32_t value244;                                // 244: 0
    // The table lives outside the record, so it needs storage that lasts as long as the setup is
    // in use.
    const int32_t* table248;                         // 248: 71 values 1..71
    int32_t value256;                                // 256: 0x8000000
    int32_t value260;                                // 260: 0
    const char* productName;                         // 264
    int64_t value272;                                // 272: 0
    int32_t value280;                                // 280: 0
    int32_t value284;                                // 284: 0
    // An output among inputs: it has no engine-supplied value before OrxInit, and it is why the
    // setup record must stay writable.
    const char* engineText;                          // 288: written by the engine during OrxInit
    int32_t value296;                                // 296: 15
    int32_t value300;                                // 300: 0
    const PathListNode* hostFontDirectories;         // 304
    const char* fileSecurityWorkingDir;              // 312
    const SecurityDirNode* fileSecurityDirList;      // 320
    const char* hostFontCacheFile;                   // 328
    int32_t value336;                                // 336: 0x100000
    int32_t value340;                                // 340: 0
    int64_t value344;                                // 344: 0
    const PathListNode* iccProfileDirectories;       // 352
    int32_t iccProfilesStandardFolders;              // 360
    int32_t value364;                                // 364: 0
    // This and the two fields after it serve one comment buffer. The release callback receives
    // only the state, not the buffer, so the allocating callback must leave the buffer where the
    // state can lead back to it.
    AllocateCommentBufferFn allocateCommentBuffer;   // 368
    // Returns nothing; text goes back through the send function passed as the last argument.
    ExternalProcessCommentFn onExternalProcessComment; // 376
    FreeCommentBufferFn freeCommentBuffer;           // 384
    // AcquireHostFontMutex in Platform.cpp fits this slot. It counts nested calls and returns the
    // same handle, so two acquisitions need two releases before the file lock is dropped.
    AcquireHostFontMutexFn acquireHostFontMutex;     // 392
    // Takes the handle the acquire callback returned. ReleaseHostFontMutex ignores any other
    // handle, null included, and leaves the count as it was.
    ReleaseHostFontMutexFn releaseHostFontMutex;     // 400
    int32_t ignoreStandardTrueTypeFonts;             // 408
    int32_t disablePostScriptFileSystemEmulation;    // 412
    int32_t value416;                                // 416: -1
    // The last field ends at 420 + 4 = 424, already a multiple of 8, so no tail padding follows.
    int32_t relaxDscSetup;                           // 420
};
static_assert(sizeof(EngineSetup) == 424);
// One check per field after the first turns a layout slip into a build error. A 32-bit field added
// after value300, for example, would push hostFontDirectories from 304 to 312.
static_assert(offsetof(EngineSetup, openPageOutputFile) == 8);
static_assert(offsetof(EngineSetup, onPageEnd) == 16);
static_assert(offsetof(EngineSetup, writeOutput) == 24);
static_assert(offsetof(EngineSetup, readInput) == 32);
static_assert(offsetof(EngineSetup, printMessage) == 40);
static_assert(offsetof(EngineSetup, printMessage2) == 48);
static_assert(offsetof(EngineSetup, fatalMessage) == 56);
static_assert(offsetof(EngineSetup, processComment) == 64);
static_assert(offsetof(EngineSetup, openAuxiliaryOutputFile) == 72);
static_assert(offsetof(EngineSetup, closeAuxiliaryOutputFile) == 80);
static_assert(offsetof(EngineSetup, returnZero) == 88);
static_assert(offsetof(EngineSetup, onExternalCommand) == 96);
static_assert(offsetof(EngineSetup, nextSkippedPage) == 104);
static_assert(offsetof(EngineSetup, reportJobPageCount) == 112);
static_assert(offsetof(EngineSetup, reportDuplicateFont) == 120);
static_assert(offsetof(EngineSetup, allocateMemory) == 128);
static_assert(offsetof(EngineSetup, freeMemory) == 136);
static_assert(offsetof(EngineSetup, cantHappen) == 144);
static_assert(offsetof(EngineSetup, fatalExit) == 152);
static_assert(offsetof(EngineSetup, reserved160) == 160);
static_assert(offsetof(EngineSetup, reserved168) == 168);
static_assert(offsetof(EngineSetup, fontDirectories) == 176);
static_assert(offsetof(EngineSetup, scratchDirectory) == 184);
static_assert(offsetof(EngineSetup, initialVmFile) == 192);
static_assert(offsetof(EngineSetup, fontDatabaseFile) == 200);
static_assert(offsetof(EngineSetup, startupFile) == 208);
static_assert(offsetof(EngineSetup, reserved216) == 216);
static_assert(offsetof(EngineSetup, reserved224) == 224);
static_assert(offsetof(EngineSetup, value232) == 232);
static_assert(offsetof(EngineSetup, value236) == 236);
static_assert(offsetof(EngineSetup, value240) == 240);
static_assert(offsetof(EngineSetup, value244) == 244);
static_assert(offsetof(EngineSetup, table248) == 248);
static_assert(offsetof(EngineSetup, value256) == 256);
static_assert(offsetof(EngineSetup, value260) == 260);
static_assert(offsetof(EngineSetup, productName) == 264);
static_assert(offsetof(EngineSetup, value272) == 272);
static_assert(offsetof(EngineSetup, value280) == 280);
static_assert(offsetof(EngineSetup, value284) == 284);
static_assert(offsetof(EngineSetup, engineText) == 288);
static_assert(offsetof(EngineSetup, value296) == 296);
static_assert(offsetof(EngineSetup, value300) == 300);
static_assert(offsetof(EngineSetup, hostFontDirectories) == 304);
static_assert(offsetof(EngineSetup, fileSecurityWorkingDir) == 312);
static_assert(offsetof(EngineSetup, fileSecurityDirList) == 320);
static_assert(offsetof(EngineSetup, hostFontCacheFile) == 328);
static_assert(offsetof(EngineSetup, value336) == 336);
static_assert(offsetof(EngineSetup, value340) == 340);
static_assert(offsetof(EngineSetup, value344) == 344);
static_assert(offsetof(EngineSetup, iccProfileDirectories) == 352);
static_assert(offsetof(EngineSetup, iccProfilesStandardFolders) == 360);
static_assert(offsetof(EngineSetup, value364) == 364);
static_assert(offsetof(EngineSetup, allocateCommentBuffer) == 368);
static_assert(offsetof(EngineSetup, onExternalProcessComment) == 376);
static_assert(offsetof(EngineSetup, freeCommentBuffer) == 384);
static_assert(offsetof(EngineSetup, acquireHostFontMutex) == 392);
static_assert(offsetof(EngineSetup, releaseHostFontMutex) == 400);
static_assert(offsetof(EngineSetup, ignoreStandardTrueTypeFonts) == 408);
static_assert(offsetof(EngineSetup, disablePostScriptFileSystemEmulation) == 412);
static_assert(offsetof(EngineSetup, value416) == 416);
static_assert(offsetof(EngineSetup, relaxDscSetup) == 420);

// Five pointers, 40 bytes. The state also appears inside the setup record, so the two pointers
// should be set together.
struct EngineInitRecord {
    ConverterState* state;
    // Not const, because the engine writes engineText through it.
    EngineSetup* setup;
    // Takes the same arguments as onPageEnd in the setup but returns an int32_t, so one function
    // cannot fill both slots.
    PageInfoFn onPageInfo;
    OpenPageOutputFileFn openPageOutputFileEntry;
    ClosePageOutputFileFn closePageOutputFile;
};
static_assert(sizeof(EngineInitRecord) == 40);
static_assert(offsetof(EngineInitRecord, setup) == 8);
static_assert(offsetof(EngineInitRecord, onPageInfo) == 16);
static_assert(offsetof(EngineInitRecord, openPageOutputFileEntry) == 24);
static_assert(offsetof(EngineInitRecord, closePageOutputFile) == 32);

// Job flag word bits.
inline constexpr uint32_t JOB_USE_FONT_DATABASE = 0x1;
// Each flag is a distinct bit, so flags combine with | and are tested with &. A new flag needs a
// bit that is still free, such as 0x1000.
inline constexpr uint32_t JOB_FILE_PER_PAGE = 0x2;
inline constexpr uint32_t JOB_IMAGE_SIDELINING = 0x4;
inline constexpr uint32_t JOB_EPS_SIDELINING = 0x8;
inline constexpr uint32_t JOB_EMBED_JOB_FONTS = 0x10;
inline constexpr uint32_t JOB_REFERENCE_XOBJECTS = 0x20;
inline constexpr uint32_t JOB_FULL_DOCUMENT = 0x40;
inline constexpr uint32_t JOB_DISABLE_AUTO_T1_EMBED = 0x80;
inline constexpr uint32_t JOB_TEXT_POSITION_OPTIMIZATION = 0x100;
inline constexpr uint32_t JOB_DISABLE_CLIPPING = 0x200;
inline constexpr uint32_t JOB_IGNORE_FONT_EMBEDDING_PROBLEMS = 0x400;
inline constexpr uint32_t JOB_DISABLE_FLATE_OVERRIDE = 0x800;
// 0x100 + 0x40 + 0x10 + 0xF: font database, file per page, image and EPS sidelining, embedded job
// fonts, full document and text position optimization. Reference XObjects (0x20) and the bits
// 0x80, 0x200, 0x400 and 0x800 start clear.
inline constexpr uint32_t JOB_DEFAULT_FLAGS = 0x15F;

// Describes one job by pointers to text and a stream that the record does not own.
struct JobRecord {
    const char* outputPath;          // 0
    uint32_t flags;                  // 8
    // Keeps the stream pointer at 16, since flags ends at byte 12.
    uint32_t padding12;
    OutputStream* stream;            // 16
    void* reserved24;                // 24
    void* reserved32;                // 32
    void* reserved40;                // 40
    const char* jobOptions;          // 48
    // A reader callback that supplies text as a pointer and a length, in contrast to the plain
    // string pointer in jobOptions.
    ReadJobOptionsFileFn jobOptionsReader; // 56
    int32_t reserved64;              // 64
    int32_t padding68;
    const char* outputResourceFinalStatus; // 72
};
static_assert(sizeof(JobRecord) == 80);
static_assert(offsetof(JobRecord, flags) == 8);
static_assert(offsetof(JobRecord, stream) == 16);
static_assert(offsetof(JobRecord, reserved24) == 24);
static_assert(offsetof(JobRecord, reserved32) == 32);
static_assert(offsetof(JobRecord, reserved40) == 40);
static_assert(offsetof(JobRecord, jobOptions) == 48);
static_assert(offsetof(JobRecord, jobOptionsReader) == 56);
static_assert(offsetof(JobRecord, reserved64) == 64);
static_assert(offsetof(JobRecord, outputResourceFinalStatus) == 72);

// Part of the record layout, not just a limit: changing it changes the size of ImageJobConfig and
// trips the size check below.
inline constexpr int kPageSkipCapacity = 1000;

// The list is stored inline, so copying the record copies all its entries. No entry count is
// stored beside the cursor.
struct ImageJobConfig {
    uint32_t uncompressImage;
    // Valid indexes into skipList run from 0 to 999, so a cursor of 1000 must not be used to read
    // an entry.
    int32_t skipCursor;
    int32_t skipList[kPageSkipCapacity];
};
// Two 4-byte fields plus 1000 entries of 4 bytes: 8 + 4000 = 4008.
static_assert(sizeof(ImageJobConfig) == 4008);
static_assert(offsetof(ImageJobConfig, skipCursor) == 4);
static_assert(offsetof(ImageJobConfig, skipList) == 8);
