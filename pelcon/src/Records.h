#pragma once
// Byte-offset access to the records the program hands the engine. The engine
// never sees the program's structs: it reads and writes fields at the offsets
// of the documented layouts, so a layout mistake on either side shows.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pelcon {

inline int32_t ReadInt32(const void* record, size_t offset) {
  int32_t value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

inline uint32_t ReadUInt32(const void* record, size_t offset) {
  uint32_t value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

inline int64_t ReadInt64(const void* record, size_t offset) {
  int64_t value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

inline void* ReadPointer(const void* record, size_t offset) {
  void* value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

inline const char* ReadText(const void* record, size_t offset) {
  return static_cast<const char*>(ReadPointer(record, offset));
}

// A function pointer stored at an offset, as the given function type.
template <typename Function>
Function ReadFunction(const void* record, size_t offset) {
  static_assert(sizeof(Function) == sizeof(void*));
  Function value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

inline void WriteInt32(void* record, size_t offset, int32_t value) {
  std::memcpy(static_cast<unsigned char*>(record) + offset, &value, sizeof value);
}

inline void WritePointer(void* record, size_t offset, const void* value) {
  std::memcpy(static_cast<unsigned char*>(record) + offset, &value, sizeof value);
}

// Offsets of the setup record (424 bytes).
namespace setup {
inline constexpr size_t kState = 0;
inline constexpr size_t kOpenPageOutputFile = 8;
inline constexpr size_t kOnPageEnd = 16;
inline constexpr size_t kWriteOutput = 24;
inline constexpr size_t kReadInput = 32;
inline constexpr size_t kPrintMessage = 40;
inline constexpr size_t kPrintError = 48;
inline constexpr size_t kFatalMessage = 56;
inline constexpr size_t kProcessComment = 64;
inline constexpr size_t kOpenAuxiliaryOutputFile = 72;
inline constexpr size_t kCloseAuxiliaryOutputFile = 80;
inline constexpr size_t kReturnZero = 88;
inline constexpr size_t kOnExternalCommand = 96;
inline constexpr size_t kNextSkippedPage = 104;
inline constexpr size_t kReportJobPageCount = 112;
inline constexpr size_t kReportDuplicateFont = 120;
inline constexpr size_t kAllocateMemory = 128;
inline constexpr size_t kFreeMemory = 136;
inline constexpr size_t kCantHappen = 144;
inline constexpr size_t kFatalExit = 152;
inline constexpr size_t kFontList = 176;
inline constexpr size_t kScratchDirectory = 184;
inline constexpr size_t kInitialVmFile = 192;
inline constexpr size_t kFontDatabaseFile = 200;
inline constexpr size_t kStartupFile = 208;
inline constexpr size_t kValueTable = 248;
inline constexpr size_t kProductName = 264;
inline constexpr size_t kEngineText = 288;
inline constexpr size_t kHostFontList = 304;
inline constexpr size_t kSecurityWorkingDir = 312;
inline constexpr size_t kSecurityDirList = 320;
inline constexpr size_t kHostFontCacheFile = 328;
inline constexpr size_t kIccProfileList = 352;
inline constexpr size_t kIccStandardFolders = 360;
inline constexpr size_t kAllocateCommentBuffer = 368;
inline constexpr size_t kOnExternalProcessComment = 376;
inline constexpr size_t kFreeCommentBuffer = 384;
inline constexpr size_t kAcquireHostFontMutex = 392;
inline constexpr size_t kReleaseHostFontMutex = 400;
inline constexpr size_t kIgnoreStandardTrueType = 408;
inline constexpr size_t kDisableFileSystemEmulation = 412;
inline constexpr size_t kRelaxDscSetup = 420;
inline constexpr size_t kSize = 424;
}  // namespace setup

// Offsets of the init record given to OrxInit.
namespace init {
inline constexpr size_t kState = 0;
inline constexpr size_t kSetup = 8;
inline constexpr size_t kOnPageInfo = 16;
inline constexpr size_t kOpenPageOutputFileEntry = 24;
inline constexpr size_t kClosePageOutputFile = 32;
}  // namespace init

// Offsets of the job record.
namespace job {
inline constexpr size_t kOutputPath = 0;
inline constexpr size_t kFlags = 8;
inline constexpr size_t kStream = 16;
inline constexpr size_t kJobOptionsText = 48;
inline constexpr size_t kJobOptionsReader = 56;
inline constexpr size_t kReserved = 64;
inline constexpr size_t kFinalStatus = 72;

inline constexpr uint32_t kFlagFilePerPage = 0x2;
inline constexpr uint32_t kFlagEpsSidelining = 0x8;
inline constexpr uint32_t kFlagFullDocument = 0x40;
}  // namespace job

// File record (16 bytes): int32 descriptor, padding, int64 bytes written.
namespace file_record {
inline constexpr size_t kDescriptor = 0;
inline constexpr size_t kBytesWritten = 8;
}  // namespace file_record

// Output stream (16 bytes): int32 descriptor, padding, procedure table.
namespace output_stream {
inline constexpr size_t kDescriptor = 0;
inline constexpr size_t kProcedures = 8;
}  // namespace output_stream

// Image job configuration: uint32 uncompress, int32 skip cursor, 1000 int32 skip entries.
namespace image_config {
inline constexpr size_t kUncompress = 0;
inline constexpr size_t kSkipCursor = 4;
inline constexpr size_t kSkipList = 8;
inline constexpr size_t kSkipListEntries = 1000;
}  // namespace image_config

// Path list node (32 bytes): text, next, int64, int32. Security node: text, next, extension, int32.
namespace path_node {
inline constexpr size_t kText = 0;
inline constexpr size_t kNext = 8;
inline constexpr size_t kExtension = 16;
}  // namespace path_node

// Records the engine builds for the program.
namespace key_node {
inline constexpr size_t kName = 0;
inline constexpr size_t kKey = 8;
inline constexpr size_t kType = 12;
inline constexpr size_t kValue = 16;
inline constexpr size_t kNext = 24;
inline constexpr size_t kSize = 32;
}  // namespace key_node

namespace page_info {
inline constexpr size_t kPlateColor = 0;
inline constexpr size_t kPageLabel = 8;
inline constexpr size_t kSize = 16;
}  // namespace page_info

namespace font_record {
inline constexpr size_t kFontName = 8;
inline constexpr size_t kFileName = 16;
inline constexpr size_t kSize = 24;
}  // namespace font_record

}  // namespace pelcon
