#pragma once
// The program's state: one static instance whose address the engine hands back
// to every "state" callback, plus the lists and texts the records point into.
#include "Records.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// Separator the program inserts between directory and file name.
inline constexpr char kPathSeparator = '/';
// Longest text the engine's fixed path fields hold (a terminator follows).
inline constexpr size_t kMaxPathText = 255;
inline constexpr int32_t kInputBufferSize = 32768;
inline constexpr int32_t kJobOptionsBufferSize = 256;
inline constexpr int32_t kCommentBufferSize = 256;

// Texts that stay valid for the whole run (the records point into them).
class TextStore {
public:
    const char* Keep(std::string text)
    {
        texts_.push_back(std::move(text));
        return texts_.back().c_str();
    }

private:
    std::deque<std::string> texts_;
};

// A linked PathListNode list whose nodes stay where they are.
class PathList {
public:
    // Cleared nodes stay alive for the run: the engine may still hold a list head it was given.
    void Clear()
    {
        for (auto& node : nodes_) retired_.push_back(std::move(node));
        nodes_.clear();
    }
    void Append(const char* directory)
    {
        auto node = std::make_unique<PathListNode>();
        node->directory = directory;
        if (!nodes_.empty()) nodes_.back()->next = node.get();
        nodes_.push_back(std::move(node));
    }
    const PathListNode* Head() const
    {
        return nodes_.empty() ? nullptr : nodes_.front().get();
    }
    PathListNode* MutableHead()
    {
        return nodes_.empty() ? nullptr : nodes_.front().get();
    }
    size_t Size() const
    {
        return nodes_.size();
    }

private:
    std::vector<std::unique_ptr<PathListNode>> nodes_;
    std::vector<std::unique_ptr<PathListNode>> retired_;
};

class SecurityDirList {
public:
    void Append(const char* directory, const char* extension)
    {
        auto node = std::make_unique<SecurityDirNode>();
        node->directory = directory;
        node->extension = extension;
        if (!nodes_.empty()) nodes_.back()->next = node.get();
        nodes_.push_back(std::move(node));
    }
    const SecurityDirNode* Head() const
    {
        return nodes_.empty() ? nullptr : nodes_.front().get();
    }

private:
    std::vector<std::unique_ptr<SecurityDirNode>> nodes_;
};

enum class JobKind { PostScript, Image, Ppml };

struct ConverterState {
    void* engineHandle = nullptr;  // first member: written by OrxInit

    // Per job.
    int32_t pageNumber = 1;
    int32_t fileNumber = 1;
    int32_t sideFileCounter = 0;
    int32_t referenceCounter = 0;
    int inputDescriptor = -1;
    int64_t bytesRead = 0;
    FileRecord pageFile{-1, 0, 0};
    unsigned char* inputBuffer = nullptr;
    std::string chainRemainder;
    std::string outputPath;
    std::string referencePath;
    std::string inputName;
    std::string generatedJobOptions;
    // EPS header state of the current input file.
    bool startOfFile = true;
    bool insideEps = false;
    uint32_t psOffset = 0;
    uint32_t psLength = 0;
    uint32_t psRemaining = 0;
    bool sectionExhausted = false;
    int32_t pageKeyMemory = 0;
    OutputStream* outputStream = nullptr;
    // The image document's path when it is saved only to be thrown away (output to null).
    std::string discardedImageDocument;
    // An output of the job was refused because it is one of the run's inputs.
    bool outputRefused = false;

    // Options.
    bool pageDeviceDump = false;
    bool progressMarks = false;
    bool quiet = false;
    bool outputToNull = false;
    bool keepNames = false;
    bool timetest = false;
    bool writeViaStreams = false;
    bool catchSignals = false;
    bool dynamicMode = false;
    bool preserveOpiComments = true;
    bool referenceFollowsOutput = true;
    bool distilNone = false;
    int32_t distilModulus = 0;
    int32_t distilRemainder = 0;
    const char* fontDatabaseFile = nullptr;
    const char* initialVmFile = nullptr;
    const char* startupFile = nullptr;
    const char* hostFontCacheFile = nullptr;
    const char* startupDirectory = nullptr;
    const char* scratchDirectory = nullptr;
    const char* outputDirectory = nullptr;
    const char* referenceDirectory = nullptr;
    const char* fileSecurityWorkingDir = nullptr;
    const char* outputResourceFinalStatus = nullptr;
    const char* defaultFont = "Courier";
    bool embedAllFonts = false;
    bool allowDefaultFont = true;
    int32_t resolution = 300;
    int32_t pageWidth = 612;
    int32_t pageHeight = 792;
    int32_t useImageSize = 1;
    int32_t deOptimizationLevel = 0;
    bool memoryCallbacks = true;
    int32_t autocorrectOpm = 0;
    int32_t oneTransferFunction = 0;
    int32_t iccProfilesStandardFolders = 0;
    int32_t ignoreStandardTrueTypeFonts = 1;
    int32_t disablePostScriptFileSystemEmulation = 0;
    int32_t relaxDscSetup = 0;
    PathList fontDirectories;
    PathList hostFontDirectories;
    PathList iccProfileDirectories;
    SecurityDirList fileSecurityDirs;

    // Job options from a file (-B).
    bool jobOptionsNone = false;
    const char* jobOptionsFile = nullptr;
    int jobOptionsDescriptor = -1;
    char* jobOptionsBuffer = nullptr;
    int64_t jobOptionsBytes = 0;

    char* commentBuffer = nullptr;
    ImageJobConfig imageConfig{};

    // Across jobs.
    int32_t jobNumber = 0;
    int exitStatus = 0;
    // The image document being gathered ("" while none is open).
    std::string imageDocument;
    // Every regular file the run has read as input, chained parts included: name by (device, inode).
    std::map<std::pair<dev_t, ino_t>, std::string> runInputs;
    // The timetest copy the program made for the current job, and its identity ("" when none).
    std::string scratchCopy;
    std::pair<dev_t, ino_t> scratchCopyIdentity{};

    TextStore texts;
};

// The program's one state instance and records.
extern ConverterState g_state;
extern EngineSetup g_setup;
extern EngineInitRecord g_initRecord;
extern JobRecord g_jobRecord;
