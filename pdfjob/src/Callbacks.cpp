// The callbacks through which the engine reads input, writes output, reports
// messages and pages, asks for side files and memory.
#include "Trelvin.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kNullDevice = "/dev/null";
// This is 512 * 1024 bytes; AllocateMemory raises smaller flagged requests to it.
constexpr int32_t kMinimumFlaggedBlock = 524288;
constexpr const char* kTestComment = "%%trelvin-comment-test";
// kTestReplacement carries this same text, so the two must change together for ProcessComment to
// recognise the comment inside its own replacement.
constexpr const char* kTestComment2 = "%%trelvin-comment-test2";
constexpr const char* kTestReplacement = "(We found the test comment\\n) print flush\n%%trelvin-comment-test2\n";
constexpr const char* kExternalResponse = "demo external command response";
// Counts the characters of kExternalResponse without the terminator; OnExternalCommand copies this
// many bytes plus one, so it must follow the text.
constexpr int32_t kExternalResponseLength = 30;
constexpr int kDosEpsHeaderSize = 12;

// Needs four readable bytes and works whatever the machine's byte order or the pointer's
// alignment. The bytes C5 D0 D3 C6 give 0xC6D3D0C5, the mark ReadInput looks for. Each byte is
// widened first because a high byte shifted by 24 may not fit a signed int.
uint32_t ReadLittleEndian32(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Comment texts may come with their line end; compare without it.
bool SameComment(const char* comment, const char* expected)
{
    std::string_view text(comment);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    // The whole text must match: the first test comment is a prefix of the second, so a prefix
    // test would confuse them.
    return text == expected;
}

void Indent(int indentation)
{
    for (int i = 0; i < indentation; ++i) std::fputc(' ', stdout);
}

// Walks the linked list and calls itself for arrays and dictionaries, indenting each nested level
// by two more spaces. A null list prints nothing.
void DumpKeyList(const PageDeviceKeyNode* node, int indentation)
{
    for (; node != nullptr; node = node->next) {
        Indent(indentation);
        std::printf("***Key #%d (%s) = ", node->key, node->name != nullptr ? node->name : "");
        // The type tag decides which member of the value is read, so a new key type needs its own
        // case here.
        switch (node->type) {
        case KEY_NULL: std::printf("(NULL)"); break;
        case KEY_BOOLEAN: std::printf("%s", node->value.integer != 0 ? "true" : "false"); break;
        case KEY_INTEGER: std::printf("%d", node->value.integer); break;
        case KEY_REAL: std::printf("%f", double(node->value.real)); break;
        case KEY_STRING: std::printf("%s", node->value.text != nullptr ? node->value.text : "null"); break;
        case KEY_POINT: std::printf("(%f, %f)", double(node->value.point[0]), double(node->value.point[1])); break;
        case KEY_ARRAY:
            std::printf("(Array):\n");
            DumpKeyList(node->value.list, indentation + 2);
            break;
        case KEY_DICTIONARY:
            std::printf("(Dictionary):\n");
            DumpKeyList(node->value.list, indentation + 2);
            break;
        case KEY_PROCEDURE: std::printf("(Procedure)"); break;
        case KEY_DONT_CARE: std::printf("(DON'T CARE)\n"); break;
        default: std::printf("###ERROR UNDEFINED TYPE###"); break;
        }
        std::printf("\n");
    }
}

// Opens the next file of a chained input; false when none is left or it does not open.
enum class ChainStep { None, Switched, Failed };

// Takes the next name off the '+'-separated remainder: "a.ps+b.ps" opens a.ps and leaves "b.ps"
// for the following call. Failed is kept apart from None so that ReadInput can report an error
// instead of a normal end of input.
ChainStep SwitchToNextChainedFile(ConverterState* state)
{
    if (state->chainRemainder.empty()) return ChainStep::None;
    std::string next;
    size_t plus = state->chainRemainder.find('+');
    if (plus == std::string::npos) {
        next = state->chainRemainder;
        state->chainRemainder.clear();
    } else {
        next = state->chainRemainder.substr(0, plus);
        state->chainRemainder.erase(0, plus + 1);
    }
    if (state->inputDescriptor >= 0) ::close(state->inputDescriptor);
    state->inputDescriptor = -1;
    if (!state->quiet) std::printf("Switch to file %s\n", next.c_str());
    state->inputDescriptor = ::open(next.c_str(), O_RDONLY);
    if (state->inputDescriptor < 0) {
        std::printf("Couldn't open additional input files %s\n", next.c_str());
        std::fflush(stdout);
        // Dropping the rest means that a later call returns None and does not go on with the names
        // after the failed one.
        state->chainRemainder.clear();
        return ChainStep::Failed;
    }
    RememberInput(state->inputDescriptor, next);
    // The per-file state must start afresh: startOfFile makes ReadInput look for a header again,
    // and a sectionExhausted left true would stop it from reading the new file at all.
    state->startOfFile = true;
    state->insideEps = false;
    state->sectionExhausted = false;
    return ChainStep::Switched;
}

// Reads from the input descriptor until the buffer holds `want` bytes or the file ends.
ssize_t ReadSome(int descriptor, unsigned char* buffer, size_t want)
{
    size_t got = 0;
    while (got < want) {
        ssize_t n = ::read(descriptor, buffer + got, want - got);
        // Bytes gathered before the error are not reported; the caller sees only -1.
        if (n < 0) return -1;
        if (n == 0) break;
        got += size_t(n);
    }
    return ssize_t(got);
}

}  // namespace

// Accepts both kinds of slash. A path without one comes back whole, and one ending in a slash
// gives an empty view. The result points into the argument, so it must not outlive that text.
std::string_view LastPathComponent(std::string_view path)
{
    size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Numbers the output by file in dynamic mode and by page otherwise: "out.pdf" on page 3 becomes
// "out.pg3.pdf".
std::string PageFileName(const ConverterState& state)
{
    if (state.outputToNull) return kNullDevice;
    std::string base = state.outputPath;
    // The size test keeps a name that is nothing but ".pdf" from being cut down to an empty base.
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".pdf") == 0) base.resize(base.size() - 4);
    char suffix[32];
    if (state.dynamicMode)
        std::snprintf(suffix, sizeof suffix, ".file%d.pdf", state.fileNumber);
    else
        std::snprintf(suffix, sizeof suffix, ".pg%d.pdf", state.pageNumber);
    return base + suffix;
}

// Kind 3 builds on the reference path and its own counter, other kinds on the output path and the
// side file counter. It only reads the counters; OpenAuxiliaryOutputFile advances them.
std::string SideFileName(const ConverterState& state, int32_t kind)
{
    if (state.outputToNull) return kNullDevice;
    char suffix[40];
    if (kind == 3) {
        const std::string& path = state.referencePath;
        std::snprintf(suffix, sizeof suffix, "xx%d.pdf", state.referenceCounter);
        // A path of four characters or fewer has no room for a name plus extension, so nothing is
        // cut: "ab" with counter 2 gives "abxx2.pdf", while "ref.pdf" gives "ref.xx2.pdf".
        if (path.size() <= 4) return path + suffix;
        return path.substr(0, path.size() - 4) + "." + suffix;
    }
    // The suffix follows the full output name, extension included: "out.pdf" with counter 0 gives
    // "out.pdf.xi0" for kind 1 and "out.pdf.xe0" for the rest.
    std::snprintf(suffix, sizeof suffix, ".x%c%d", kind == 1 ? 'i' : 'e', state.sideFileCounter);
    return state.outputPath + suffix;
}

int32_t OpenPageOutputFile(void* client, void** file)
{
    auto* state = static_cast<ConverterState*>(client);
    std::string name = PageFileName(*state);
    if (state->pageFile.descriptor >= 0) ::close(state->pageFile.descriptor);
    state->pageFile.descriptor = OpenOutputFile(name, O_WRONLY);
    if (state->pageFile.descriptor < 0) {
        if (state->pageFile.descriptor != kOutputIsInput) std::printf("Couldn't open output file %s\n", name.c_str());
        state->pageFile.descriptor = -1;
        return -1;
    }
    state->pageFile.bytesWritten = 0;
    if (file != nullptr) *file = &state->pageFile;
    return 0;
}

void OnPageEnd(void* client, void* keyList, void* pageInfo)
{
    auto* state = static_cast<ConverterState*>(client);
    const auto* keys = static_cast<const PageDeviceKeyNode*>(keyList);
    const auto* info = static_cast<const PageInfoRecord*>(pageInfo);
    if (keys != nullptr && state->inputDescriptor >= 0 && state->pageDeviceDump) {
        std::printf("**** DemoSetPageDevice ****\n");
        DumpKeyList(keys, 0);
    }
    if (state->progressMarks) {
        std::printf("#");
        if (state->pageNumber % 100 == 0) std::printf("(%d)", state->pageNumber);
        std::fflush(stdout);
    }
    if (info != nullptr && info->plateColor != nullptr && info->plateColor[0] != '\0')
        std::printf("Plate Color is '%s', page label is '%s'\n", info->plateColor,
                    info->pageLabel != nullptr ? info->pageLabel : "UNKNOWN");
    if (!state->dynamicMode) ClosePageFileIfOpen(state);
    if (info != nullptr) ++state->pageNumber;
    if (state->distilModulus > 0) {
        if (state->pageNumber % state->distilModulus == state->distilRemainder)
            PlanarixEnableDistilling(state->engineHandle);
        else
            PlanarixDisableDistilling(state->engineHandle);
    }
}

int32_t OnPageInfo(void* client, void* keyList, void* pageInfo)
{
    auto* state = static_cast<ConverterState*>(client);
    const auto* keys = static_cast<const PageDeviceKeyNode*>(keyList);
    if (pageInfo != nullptr) {
        OnPageEnd(client, keyList, pageInfo);
        return (state->pageNumber - 1) % 10 == 0 ? 1 : 0;
    }
    int32_t answer = 0;
    for (const PageDeviceKeyNode* node = keys; node != nullptr; node = node->next) {
        if (node->key != 63 || node->type != KEY_INTEGER) continue;
        int32_t value = node->value.integer;
        if ((value == 1 && state->pageKeyMemory != 1) || (value == 0 && state->pageKeyMemory != 0)) {
            state->pageKeyMemory = value;
            answer = 1;
        }
    }
    return answer;
}

void ClosePageFileIfOpen(ConverterState* state)
{
    if (state->pageFile.descriptor >= 0) {
        ::close(state->pageFile.descriptor);
        state->pageFile.descriptor = -1;
    }
}

void ClosePageOutputFile(void* client)
{
    auto* state = static_cast<ConverterState*>(client);
    ClosePageFileIfOpen(state);
    ++state->fileNumber;
}

int32_t WriteOutput(void*, void* fileRecord, const void* bytes, int32_t length)
{
    auto* file = static_cast<FileRecord*>(fileRecord);
    if (length <= 0 || file == nullptr || bytes == nullptr) return -1;
    const char* cursor = static_cast<const char*>(bytes);
    int32_t left = length;
    while (left > 0) {
        ssize_t n = ::write(file->descriptor, cursor, size_t(left));
        if (n <= 0) {
            std::printf("I/O error writing local output file\n");
            return -1;
        }
        cursor += n;
        left -= int32_t(n);
    }
    file->bytesWritten += length;
    return 0;
}

int32_t ReadInput(void* client, const char** data, int32_t* length, int32_t usePrologue)
{
    auto* state = static_cast<ConverterState*>(client);
    if (state->inputBuffer == nullptr) {
        state->inputBuffer = static_cast<unsigned char*>(std::malloc(kInputBufferSize));
        if (state->inputBuffer == nullptr) return -1;
        std::printf("UsePrologue is %s.\n", usePrologue != 0 ? "true" : "false");
        std::fflush(stdout);
    }
    for (;;) {
        unsigned char* start = state->inputBuffer;
        ssize_t count = 0;
        if (!state->sectionExhausted && state->inputDescriptor >= 0) {
            count = ReadSome(state->inputDescriptor, state->inputBuffer, kInputBufferSize);
            if (count < 0) return -1;
        }
        if (state->startOfFile) {
            state->startOfFile = false;
            state->insideEps = false;
            if (count >= kDosEpsHeaderSize && ReadLittleEndian32(start) == 0xC6D3D0C5u) {
                uint32_t offset = ReadLittleEndian32(start + 4);
                uint32_t sectionLength = ReadLittleEndian32(start + 8);
                struct stat info {};
                // A header whose section lies outside the file is not trusted: the file goes out as it is.
                if (::fstat(state->inputDescriptor, &info) == 0 && offset >= kDosEpsHeaderSize &&
                    uint64_t(offset) + sectionLength <= uint64_t(info.st_size)) {
                    state->insideEps = true;
                    state->psOffset = offset;
                    state->psLength = sectionLength;
                    state->psRemaining = sectionLength;
                    if (offset >= uint64_t(count)) {
                        if (::lseek(state->inputDescriptor, off_t(offset), SEEK_SET) < 0) return -1;
                        count = ReadSome(state->inputDescriptor, state->inputBuffer, kInputBufferSize);
                        if (count < 0) return -1;
                    } else {
                        start += offset;
                        count -= offset;
                    }
                }
            }
        }
        if (state->insideEps) {
            if (uint64_t(count) >= state->psRemaining) {
                count = ssize_t(state->psRemaining);
                state->sectionExhausted = true;
            }
            state->psRemaining -= uint32_t(count);
        }
        if (count == 0) {
            ChainStep step = SwitchToNextChainedFile(state);
            if (step == ChainStep::Switched) continue;
            if (step == ChainStep::Failed) return -1;
        }
        *data = reinterpret_cast<const char*>(start);
        *length = int32_t(count);
        state->bytesRead += count;
        return 0;
    }
}

void PrintMessage(void*, const char* text)
{
    if (text != nullptr) std::fputs(text, stdout);
    std::fflush(stdout);
}

void FatalMessage(void*, const char* text)
{
    // Printing first also flushes, so the text is out before the shutdown begins.
    PrintMessage(nullptr, text);
    ExitWithShutdown(1);
}

// Answers 1 only when a replacement was stored. That text is a constant with static lifetime, so
// the caller must not free it.
int32_t ProcessComment(void*, const char* comment, const char** replacement)
{
    if (comment == nullptr) return 0;
    if (SameComment(comment, kTestComment)) {
        if (replacement == nullptr) return 0;
        *replacement = kTestReplacement;
        return 1;
    }
    if (SameComment(comment, kTestComment2)) {
        std::printf("We saw the replacement test comment\n");
        std::fflush(stdout);
    }
    return 0;
}

int32_t OpenAuxiliaryOutputFile(void* client, int32_t kind, void** file, char* name, int32_t capacity)
{
    auto* state = static_cast<ConverterState*>(client);
    std::string fullName = SideFileName(*state, kind);
    bool reference = kind == 3;
    std::string copied = reference && !state->referenceFollowsOutput ? fullName
                                                                     : std::string(LastPathComponent(fullName));
    // The side file's name and its terminator must fit the engine's buffer (the copied name is never longer).
    if (name == nullptr || file == nullptr || capacity <= 0 || fullName.size() + 1 > size_t(capacity)) return -1;
    auto* record = static_cast<FileRecord*>(std::malloc(sizeof(FileRecord)));
    if (record == nullptr) return -2;
    int descriptor = -1;
    if (reference && !state->referenceFollowsOutput && !IsAbsolutePath(fullName)) {
        std::string saved = CurrentDirectory();
        if (::chdir(state->outputDirectory) == 0) {
            descriptor = OpenOutputFile(fullName, O_WRONLY);
            if (!saved.empty() && ::chdir(saved.c_str()) != 0) {
                // The previous directory vanished; the file stays open where it was made.
            }
        }
    } else {
        descriptor = OpenOutputFile(fullName, O_WRONLY);
    }
    if (descriptor < 0) {
        std::free(record);
        return -3;
    }
    record->descriptor = descriptor;
    record->padding = 0;
    record->bytesWritten = 0;
    if (reference)
        ++state->referenceCounter;
    else
        ++state->sideFileCounter;
    std::memcpy(name, copied.c_str(), copied.size() + 1);
    *file = record;
    return 0;
}

void CloseAuxiliaryOutputFile(void*, void* fileRecord)
{
    auto* file = static_cast<FileRecord*>(fileRecord);
    if (file == nullptr) return;
    if (file->descriptor >= 0) ::close(file->descriptor);
    std::free(file);
}

int32_t ReturnZeroCallback(void)
{
    return 0;
}

int32_t OnExternalCommand(void* client, const char* data, int32_t length, char* response,
                          int32_t* responseLength)
{
    auto* state = static_cast<ConverterState*>(client);
    std::printf("ExternalCommand on page %d :", state->pageNumber);
    if (data != nullptr && length > 0) std::fwrite(data, 1, size_t(length), stdout);
    std::printf("\n");
    // The response buffer's capacity comes in through the length: the response and its
    // terminator are copied only when they fit.
    if (response == nullptr || responseLength == nullptr || *responseLength < kExternalResponseLength + 1) {
        if (responseLength != nullptr) *responseLength = 0;
        return 0;
    }
    std::memcpy(response, kExternalResponse, size_t(kExternalResponseLength) + 1);
    *responseLength = kExternalResponseLength;
    return 1;
}

int32_t NextSkippedPage(void* client, int32_t* page)
{
    auto* state = static_cast<ConverterState*>(client);
    ImageJobConfig& config = state->imageConfig;
    int32_t entry = config.skipList[config.skipCursor];
    if (page != nullptr) *page = entry;
    if (entry > 0 && config.skipCursor < kPageSkipCapacity - 1) ++config.skipCursor;
    return 0;
}

void ReportJobPageCount(void*, int32_t count)
{
    std::printf("Total Number of Pages in Job=%d\n", count);
}

void ReportDuplicateFont(const void* recordA, const void* recordB)
{
    const auto* a = static_cast<const DuplicateFontRecord*>(recordA);
    const auto* b = static_cast<const DuplicateFontRecord*>(recordB);
    auto text = [](const char* s) { return s != nullptr ? s : ""; };
    std::printf("Dup Font: %s in %s and %s.\n", a != nullptr ? text(a->fontName) : "",
                a != nullptr ? text(a->fileName) : "", b != nullptr ? text(b->fileName) : "");
}

void* AllocateMemory(void*, int32_t* size, int32_t* flag)
{
    if (size == nullptr || *size < 0) return nullptr;
    if (flag != nullptr && *flag != 0 && *size < kMinimumFlaggedBlock) *size = kMinimumFlaggedBlock;
    return std::malloc(*size > 0 ? size_t(*size) : 1);
}

void FreeMemory(void*, void* block)
{
    std::free(block);
}

void CantHappen(uint32_t errorId, ...)
{
    std::printf("CantHappen called - error id = %lu\n", static_cast<unsigned long>(errorId));
}

void FatalExit(void)
{
    ExitWithShutdown(1);
}

char* AllocateCommentBuffer(void* client)
{
    auto* state = static_cast<ConverterState*>(client);
    std::free(state->commentBuffer);
    state->commentBuffer = static_cast<char*>(std::calloc(kCommentBufferSize, 1));
    return state->commentBuffer;
}

void OnExternalProcessComment(void* client, const char* comment, void*, SendCommentFn send)
{
    auto* state = static_cast<ConverterState*>(client);
    if (comment == nullptr || send == nullptr || state->commentBuffer == nullptr) return;
    if (std::strstr(comment, "ExternalProcessComment") == nullptr) return;
    const char* marker = std::strstr(comment, "%%");
    if (marker == nullptr) return;  // nothing to name as the data source
    // snprintf keeps the pdfmark within the comment buffer, cutting an over-long text.
    std::snprintf(state->commentBuffer, kCommentBufferSize, "[/DataSource (%s) /PS pdfmark ", marker + 2);
    send(state->commentBuffer);
}

void FreeCommentBuffer(void* client)
{
    auto* state = static_cast<ConverterState*>(client);
    std::free(state->commentBuffer);
    state->commentBuffer = nullptr;
}

int32_t ReadJobOptionsFile(void* client, const char** data, int32_t* length)
{
    auto* state = static_cast<ConverterState*>(client);
    if (state->jobOptionsBuffer == nullptr) {
        state->jobOptionsBuffer = static_cast<char*>(std::malloc(kJobOptionsBufferSize));
        if (state->jobOptionsBuffer == nullptr) return -1;
        state->jobOptionsDescriptor = ::open(state->jobOptionsFile, O_RDONLY);
        if (state->jobOptionsDescriptor < 0) {
            std::printf("Couldn't open input file %s\n", state->jobOptionsFile);
            ExitWithShutdown(1);
        }
        RememberInput(state->jobOptionsDescriptor, state->jobOptionsFile);
    }
    ssize_t count = ReadSome(state->jobOptionsDescriptor, reinterpret_cast<unsigned char*>(state->jobOptionsBuffer),
                             kJobOptionsBufferSize);
    if (count < 0) return -1;
    if (count == 0) {
        ::close(state->jobOptionsDescriptor);
        state->jobOptionsDescriptor = -1;
        std::free(state->jobOptionsBuffer);
        state->jobOptionsBuffer = nullptr;
        *data = nullptr;
        *length = 0;
        return 0;
    }
    *data = state->jobOptionsBuffer;
    *length = int32_t(count);
    state->jobOptionsBytes += count;
    return 0;
}

namespace {

int32_t StreamRead(void*, int32_t descriptor, void* buffer, int32_t size)
{
    // A negative size becomes 0, as converting it to size_t would ask for a huge read. One call
    // may return fewer bytes than asked for, and -1 reports an error.
    return int32_t(::read(descriptor, buffer, size > 0 ? size_t(size) : 0));
}

int32_t StreamWrite(void*, int32_t descriptor, const void* data, int32_t length)
{
    // Makes a single attempt, unlike WriteOutput, so the engine must look at the returned count.
    return int32_t(::write(descriptor, data, length > 0 ? size_t(length) : 0));
}

int32_t StreamSeek(void*, int32_t descriptor, int32_t offset, int32_t origin)
{
    // The origin goes straight to lseek and must therefore be one of its SEEK values; the new
    // position is returned.
    return int32_t(::lseek(descriptor, off_t(offset), origin));
}

// The job loop closes the stream's file after the job unless the engine closed it already.
int32_t StreamClose(void*, int32_t descriptor)
{
    // The current stream comes from the global state because the callback's own context pointer is
    // unused.
    OutputStream* stream = g_state.outputStream;
    if (stream != nullptr && stream->descriptor == descriptor) {
        if (descriptor < 0) return -1;
        // Marking the stream closed before the call keeps the job loop from closing the same
        // number again, which might by then belong to another file.
        stream->descriptor = -1;
    }
    return ::close(descriptor);
}

int32_t StreamTruncate(void*, int32_t descriptor, int32_t size)
{
    // A size beyond the present end extends the file with zero bytes.
    return ::ftruncate(descriptor, off_t(size));
}

int32_t StreamGetInfo(void*, void*, int32_t* info)
{
    if (info != nullptr) *info = 0;
    return 0;
}

}  // namespace

// The entries are matched by position, so their order must follow the members of StreamProcs.
const StreamProcs g_streamProcs = {StreamRead, StreamWrite, StreamSeek, StreamClose, StreamTruncate, StreamGetInfo};
