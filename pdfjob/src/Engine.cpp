// The engine's setup and init records, its initialisation and shutdown.
#include "Trelvin.h"

#include <cstdio>
#include <cstdlib>

// Holds the program's single state instance with the records the engine reads, and brings the
// engine up and down. Option values flow one way, from g_state into the setup and init records by
// FillEngineRecords. InitializeEngine first turns startup file names into full paths, then fills
// the records and calls OrxInit, whose handle lands in g_state.engineHandle. ExitWithShutdown is
// the way out for fatal errors here and in the job loop.
ConverterState g_state;
EngineSetup g_setup{};
EngineInitRecord g_initRecord{};
JobRecord g_jobRecord{};

namespace {

struct NumberTable {
    int32_t values[71];
    constexpr NumberTable() : values{}
    {
        // Entries run from values[0] = 1 to values[70] = 71; FillEngineRecords passes the table
        // with the same count, 71, in value240.
        for (int i = 0; i < 71; ++i) values[i] = i + 1;
    }
};
constexpr NumberTable kNumberTable;

}  // namespace

void RequirePathFits(std::string_view what, std::string_view text)
{
    // The limit is inclusive: 255 bytes pass, 256 end the run. Both views are printed with
    // explicit lengths because a string_view need not be terminated.
    if (text.size() <= kMaxPathText) return;
    std::printf("%.*s is too long (%zu bytes, at most %zu): %.*s\n", int(what.size()), what.data(), text.size(),
                kMaxPathText, int(text.size()), text.data());
    ExitWithShutdown(1);
}

// Points the setup record at the current option values; the texts themselves live for the whole run.
void FillEngineRecords()
{
    ConverterState& s = g_state;
    EngineSetup& e = g_setup;
    e.state = &s;
    e.openPageOutputFile = OpenPageOutputFile;
    e.onPageEnd = OnPageEnd;
    e.writeOutput = WriteOutput;
    e.readInput = ReadInput;
    e.printMessage = PrintMessage;
    e.printMessage2 = PrintMessage;
    e.fatalMessage = FatalMessage;
    e.processComment = ProcessComment;
    e.openAuxiliaryOutputFile = OpenAuxiliaryOutputFile;
    e.closeAuxiliaryOutputFile = CloseAuxiliaryOutputFile;
    e.returnZero = ReturnZeroCallback;
    e.onExternalCommand = OnExternalCommand;
    e.nextSkippedPage = NextSkippedPage;
    e.reportJobPageCount = ReportJobPageCount;
    e.reportDuplicateFont = ReportDuplicateFont;
    // The two memory callbacks are set or cleared together, so a block is not allocated by one
    // side and freed by the other.
    e.allocateMemory = s.memoryCallbacks ? AllocateMemory : nullptr;
    e.freeMemory = s.memoryCallbacks ? FreeMemory : nullptr;
    e.cantHappen = CantHappen;
    e.fatalExit = FatalExit;
    e.reserved160 = nullptr;
    e.reserved168 = nullptr;
    // Head() is null for an empty list, so a list that gains its first node later is seen only
    // after the records are filled again.
    e.fontDirectories = s.fontDirectories.Head();
    e.scratchDirectory = s.scratchDirectory;
    e.initialVmFile = s.initialVmFile;
    e.fontDatabaseFile = s.fontDatabaseFile;
    e.startupFile = s.startupFile;
    e.reserved216 = nullptr;
    e.reserved224 = nullptr;
    e.value232 = 0;
    e.value236 = 1000;
    e.value240 = 71;
    e.value244 = 0;
    e.table248 = kNumberTable.values;
    e.value256 = 0x8000000;
    e.value260 = 0;
    e.productName = "Lattimer 3.2";
    e.value272 = 0;
    e.value280 = 0;
    e.value284 = 0;
    e.value296 = 15;
    e.value300 = 0;
    e.hostFontDirectories = s.hostFontDirectories.Head();
    e.fileSecurityWorkingDir = s.fileSecurityWorkingDir;
    e.fileSecurityDirList = s.fileSecurityDirs.Head();
    e.hostFontCacheFile = s.hostFontCacheFile;
    e.value336 = 0x100000;
    e.value340 = 0;
    e.value344 = 0;
    e.iccProfileDirectories = s.iccProfileDirectories.Head();
    e.iccProfilesStandardFolders = s.iccProfilesStandardFolders;
    e.value364 = 0;
    e.allocateCommentBuffer = AllocateCommentBuffer;
    e.onExternalProcessComment = OnExternalProcessComment;
    e.freeCommentBuffer = FreeCommentBuffer;
    e.acquireHostFontMutex = AcquireHostFontMutex;
    e.releaseHostFontMutex = ReleaseHostFontMutex;
    e.ignoreStandardTrueTypeFonts = s.ignoreStandardTrueTypeFonts;
    e.disablePostScriptFileSystemEmulation = s.disablePostScriptFileSystemEmulation;
    e.value416 = -1;
    e.relaxDscSetup = s.relaxDscSetup;

    g_initRecord.state = &s;
    g_initRecord.setup = &e;
    g_initRecord.onPageInfo = OnPageInfo;
    g_initRecord.openPageOutputFileEntry = OpenPageOutputFile;
    g_initRecord.closePageOutputFile = ClosePageOutputFile;
}

std::string JoinPath(std::string_view directory, std::string_view path)
{
    // An absolute path ignores the directory. Otherwise "lib" and "lib/" joined with "a.vm" both
    // give "lib/a.vm"; a trailing backslash also counts as a separator.
    if (IsAbsolutePath(path)) return std::string(path);
    std::string joined(directory);
    if (joined.empty() || (joined.back() != '/' && joined.back() != '\\')) joined += kPathSeparator;
    joined += path;
    return joined;
}

void InitializeEngine(EngineSetup* setup, void** handle, const char* startupDirectory)
{
    // Besides avoiding a second OrxInit, this keeps relative names from being joined twice, which
    // would turn "lib/a.vm" into "lib/lib/a.vm".
    if (*handle != nullptr) return;
    ConverterState& s = g_state;
    std::string vmFile = JoinPath(startupDirectory, s.initialVmFile);
    std::string databaseFile = JoinPath(startupDirectory, s.fontDatabaseFile);
    RequirePathFits("Initial VM file", vmFile);
    RequirePathFits("Tyvok file", databaseFile);
    s.initialVmFile = s.texts.Keep(std::move(vmFile));
    s.fontDatabaseFile = s.texts.Keep(std::move(databaseFile));
    s.startupFile = s.texts.Keep(JoinPath(startupDirectory, s.startupFile));
    s.hostFontCacheFile = s.texts.Keep(JoinPath(startupDirectory, s.hostFontCacheFile));
    // Only the first font directory is taken relative to the startup directory. Its node is
    // changed in place, so the list head stays the same.
    if (PathListNode* first = s.fontDirectories.MutableHead())
        first->directory = s.texts.Keep(JoinPath(startupDirectory, first->directory));
    // Must follow the joins above, since the records copy the pointers as they are now.
    FillEngineRecords();
    int status = OrxInit(&g_initRecord, handle);
    if (status != 0) {
        std::printf("Planarix init failed (%d)\n", status);
        ExitWithShutdown(1);
    }
    // Bit 0 carries autocorrectOpm and bit 1 oneTransferFunction, so both options together give 3.
    OrxSetPDFX4Setting(uint16_t((s.autocorrectOpm != 0 ? 1 : 0) | (s.oneTransferFunction != 0 ? 2 : 0)));
    std::printf("%s\n", setup->engineText != nullptr ? setup->engineText : "");
}

void ExitWithShutdown(int status)
{
    RemoveScratchCopy();
    // The images added so far are saved, as at the normal end of the run.
    if (!EndImageDocument(true) && status == 0) status = 1;
    PlanarixServerShutdown(g_state.engineHandle);
    std::fflush(stdout);
    std::exit(status);
}
