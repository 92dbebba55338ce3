// Command line: defaults, option letters, long options, option files and the usage text.
#include "Trelvin.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kDefaultHostFontCache = "./HostFontCache/hfcache";
constexpr int kMaxOptionFileWords = 256;
// Option files may name option files; a file that names itself (directly or through
// others) would otherwise recurse until the stack or the descriptors run out.
constexpr int kMaxOptionFileDepth = 64;
constexpr int kMaxSkipEntries = 999;
// Longest option-file line taken; a longer one (a file without line ends, such as a
// device that never ends) is refused rather than read into memory without end.
constexpr size_t kMaxOptionFileLine = 1 << 20;

// One walk over an argument list: the command line or one option-file line.
struct ArgumentList {
    int count;
    char** arguments;
    int index;
    bool fontListReplaced = false;
    bool hostFontListReplaced = false;
    bool iccListReplaced = false;
};

enum class OptionKind {
    Flag,            // takes the group's sign
    Value,           // first letter of a "-" group, value attached or in the next argument
    AnyPlaceValue,   // like Value, without the sign and place test (a, W)
    AttachedValue,   // first letter of a "-" group, value only attached (r, x)
    Removed,         // prints its message, then is an invalid parameter
    LongOnOff,
    LongNumber,
    LongText,
};

struct Option;

enum class EchoWhen { After, Before, OnlyWhenOn };

struct OptionContext {
    const Option& option;
    ArgumentList& list;
    JobRecord* job;
    const char* argument;
    bool on;                        // group sign, or the value of an on/off long option
    const char* value;              // first value, the attached text, or a long option's value
    const char* extra[2];           // further values (M, U, V)
    int32_t number;                 // value of a number long option

    // Prints one of the option's echo lines unless quiet mode is on.
    void Echo(int which, ...) const;
    // Prints it regardless of quiet mode.
    void EchoAlways(int which, ...) const;
};

struct Option {
    char letter;                    // 0 for long options
    const char* name;               // long option name, else null
    OptionKind kind;
    int extraValues;                // values after the first
    EchoWhen echoWhen;              // flags: when the echo line is printed
    void (*apply)(OptionContext&);
    const char* echoes[3];
};

ConverterState& S()
{
    return g_state;
}

[[noreturn]] void ReportInvalidParameter(const char* argument)
{
    std::printf("Invalid parameter '%s'\n", argument);
    PrintUsage();
    ExitWithShutdown(1);
}

const char* Keep(std::string text)
{
    return S().texts.Keep(std::move(text));
}

const char* EnsureTrailingBackslash(const char* directory)
{
    std::string text(directory);
    if (!text.empty() && (text.back() == '/' || text.back() == '\\')) return Keep(std::move(text));
    text += kPathSeparator;
    return Keep(std::move(text));
}

bool ParseUnsigned(const char* text, int32_t& out)
{
    if (text == nullptr || *text == '\0') return false;
    int64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + (*c - '0');
        if (value > INT32_MAX) return false;
    }
    out = int32_t(value);
    return true;
}

bool ParseInteger(const char* text, int32_t& out)
{
    if (text == nullptr || *text == '\0') return false;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    int32_t magnitude = 0;
    if (!ParseUnsigned(text, magnitude)) return false;
    out = negative ? -magnitude : magnitude;
    return true;
}

int32_t RequireInteger(const OptionContext& context, const char* text)
{
    int32_t value = 0;
    if (!ParseInteger(text, value)) ReportInvalidParameter(context.argument);
    return value;
}

void SetJobFlag(JobRecord* job, uint32_t bit, bool on)
{
    if (on)
        job->flags |= bit;
    else
        job->flags &= ~bit;
}

template <uint32_t Bit>
void ApplyJobFlag(OptionContext& c)
{
    SetJobFlag(c.job, Bit, c.on);
}

void ReadOptionFile(const char* name, JobRecord* job);
void ReadPageSkipFile(OptionContext& c);

// Flag letters.
void ApplySignals(OptionContext& c)
{
    if (!c.on) return;
    S().catchSignals = true;
    InstallSignalHandlers();
}
void ApplyStreams(OptionContext& c) { S().writeViaStreams = c.on; }
void ApplyFilePerPage(OptionContext& c)
{
    SetJobFlag(c.job, JOB_FILE_PER_PAGE, c.on);
    if (c.on) S().dynamicMode = false;
}
void ApplyDynamic(OptionContext& c)
{
    S().dynamicMode = c.on;
    if (c.on) SetJobFlag(c.job, JOB_FILE_PER_PAGE, false);
}
void ApplyNothing(OptionContext&) {}
void ApplyKeepNames(OptionContext& c) { S().keepNames = c.on; }
void ApplyProgress(OptionContext& c) { S().progressMarks = c.on; }
void ApplyQuiet(OptionContext& c) { S().quiet = c.on; }
void ApplyPageDeviceDump(OptionContext& c) { S().pageDeviceDump = c.on; }
void ApplyTimetest(OptionContext& c) { S().timetest = c.on; }
void ApplyHelp(OptionContext&)
{
    PrintUsage();
    ExitWithShutdown(0);
}

// Value letters.
void ApplyFontDatabase(OptionContext& c)
{
    RequirePathFits("Tyvok file", c.value);
    S().fontDatabaseFile = Keep(c.value);
    c.Echo(0, S().fontDatabaseFile);
}
void ApplyJobOptionsFile(OptionContext& c)
{
    if (std::strcmp(c.value, "NONE") == 0) {
        S().jobOptionsNone = true;
        S().jobOptionsFile = nullptr;
        c.Echo(1);
        return;
    }
    S().jobOptionsNone = false;
    S().jobOptionsFile = Keep(c.value);
    RememberInputByName(c.value);
    c.Echo(0, S().jobOptionsFile);
}
void ApplyHostFontCache(OptionContext& c)
{
    S().hostFontCacheFile = Keep(c.value);
    c.Echo(0, S().hostFontCacheFile);
}
void ApplyStartupDirectory(OptionContext& c)
{
    S().startupDirectory = EnsureTrailingBackslash(c.value);
    c.Echo(0, S().startupDirectory);
}
void ApplyOutputResourceFinalStatus(OptionContext& c)
{
    if (std::strcmp(c.value, "NULL") == 0) {
        S().outputResourceFinalStatus = nullptr;
        c.Echo(1);
        return;
    }
    S().outputResourceFinalStatus = Keep(c.value);
    c.Echo(0, S().outputResourceFinalStatus);
}
void AppendDirectory(PathList& list, bool& replaced, OptionContext& c)
{
    if (!replaced) {
        list.Clear();
        replaced = true;
    }
    const char* directory = EnsureTrailingBackslash(c.value);
    list.Append(directory);
    c.Echo(0, directory);
}
void ApplyFontDirectory(OptionContext& c) { AppendDirectory(S().fontDirectories, c.list.fontListReplaced, c); }
void ApplyHostFontDirectory(OptionContext& c)
{
    AppendDirectory(S().hostFontDirectories, c.list.hostFontListReplaced, c);
}
void ApplyInitialVm(OptionContext& c)
{
    RequirePathFits("Initial VM file", c.value);
    S().initialVmFile = Keep(c.value);
    c.Echo(0, S().initialVmFile);
}
void ApplyFileSecurityWorkingDir(OptionContext& c)
{
    const char* directory = EnsureTrailingBackslash(c.value);
    RequirePathFits("fileSecurityWorkingDir", directory);
    S().fileSecurityWorkingDir = directory;
    c.Echo(0, directory);
}
void ApplyFileSecurityDir(OptionContext& c)
{
    const char* directory = EnsureTrailingBackslash(c.value);
    const char* extension = Keep(c.extra[0]);
    S().fileSecurityDirs.Append(directory, extension);
    c.Echo(0, directory, extension);
}
void ApplyNewHostFontList(OptionContext& c)
{
    const char* directory = EnsureTrailingBackslash(c.value);
    S().hostFontDirectories.Append(directory);
    FillEngineRecords();
    PlanarixNewHostFontList(S().engineHandle, S().hostFontDirectories.MutableHead(), 0,
                            S().ignoreStandardTrueTypeFonts);
    c.Echo(0, directory);
}
void ApplyOutputDirectory(OptionContext& c)
{
    ConverterState& s = S();
    if (!s.referenceFollowsOutput) {
        std::printf("\n -O option must be specified before in -Y option \n");
        ExitWithShutdown(1);
    }
    if (std::strncmp(c.value, "/dev/null", 9) == 0) {
        s.outputToNull = true;
        s.outputDirectory = s.scratchDirectory;
        s.referenceDirectory = s.outputDirectory;
        c.Echo(1);
        return;
    }
    s.outputToNull = false;
    const char* directory = c.value[0] == '\0' ? s.scratchDirectory : EnsureTrailingBackslash(c.value);
    RequirePathFits("Output directory", directory);
    s.outputDirectory = directory;
    s.referenceDirectory = directory;
    c.Echo(0, directory);
}
void ApplyIccProfileDirectory(OptionContext& c)
{
    if (std::strcmp(c.value, "NULL") == 0) {
        S().iccProfileDirectories.Clear();
        c.list.iccListReplaced = true;
        c.Echo(1);
        return;
    }
    AppendDirectory(S().iccProfileDirectories, c.list.iccListReplaced, c);
}
void ApplyOptionFile(OptionContext& c)
{
    bool fromStandardInput = c.value == nullptr || c.value[0] == '\0';
    if (fromStandardInput) c.EchoAlways(0);
    ReadOptionFile(fromStandardInput ? nullptr : c.value, c.job);
}
void ApplyScratchDirectory(OptionContext& c)
{
    ConverterState& s = S();
    s.scratchDirectory = EnsureTrailingBackslash(c.value);
    if (s.outputToNull) {
        RequirePathFits("Output directory", s.scratchDirectory);
        s.outputDirectory = s.scratchDirectory;
        if (s.referenceFollowsOutput) s.referenceDirectory = s.outputDirectory;
    }
    c.Echo(0, s.scratchDirectory);
}
void ApplyStartupFile(OptionContext& c)
{
    S().startupFile = Keep(c.value);
    c.Echo(0, S().startupFile);
}
void ApplyDiskDevice(OptionContext& c)
{
    int32_t disk = RequireInteger(c, c.value);
    int32_t priority = RequireInteger(c, c.extra[1]);
    PlanarixAddDiskStorageDevice(disk, EnsureTrailingBackslash(c.extra[0]), priority);
}
void ApplyDisk0(OptionContext& c)
{
    InitializeEngine(&g_setup, &S().engineHandle, S().startupDirectory);
    PlanarixSetDisk0Prefix(EnsureTrailingBackslash(c.value));
}
void ApplyReferenceDirectory(OptionContext& c)
{
    ConverterState& s = S();
    if (s.outputToNull || c.value[0] == '\0') {
        // Output to null, or no directory of its own: references go with the output.
        s.referenceDirectory = s.outputToNull ? s.scratchDirectory : s.outputDirectory;
        s.referenceFollowsOutput = true;
        c.Echo(0, s.referenceDirectory);
        return;
    }
    const char* directory = EnsureTrailingBackslash(c.value);
    RequirePathFits("Reference xobject directory", directory);
    s.referenceDirectory = directory;
    s.referenceFollowsOutput = false;
    bool made = false;
    if (IsAbsolutePath(directory)) {
        made = MakeDirectories(directory) || errno == EEXIST;
    } else {
        if (!MakeDirectories(s.outputDirectory) && errno != EEXIST) {
            std::printf("\n cannot create output directory (%d)\n", errno);
            ExitWithShutdown(1);
        }
        std::string saved = CurrentDirectory();
        if (::chdir(s.outputDirectory) != 0) {
            std::printf("\n SetCurrentDirectory failed (%d)\n", errno);
            ExitWithShutdown(1);
        }
        made = MakeDirectories(directory) || errno == EEXIST;
        if (::chdir(saved.c_str()) != 0) {
            std::printf("\n SetCurrentDirectory failed (%d)\n", errno);
            ExitWithShutdown(1);
        }
    }
    if (!made) {
        s.referenceDirectory = s.outputDirectory;
        s.referenceFollowsOutput = true;
    }
    c.Echo(0, s.referenceDirectory);
}
void ApplyPdfX4Bits(OptionContext& c)
{
    int32_t bits = RequireInteger(c, c.value);
    S().autocorrectOpm = bits & 1;
    S().oneTransferFunction = (bits >> 1) & 1;
    c.Echo(0, S().autocorrectOpm);
    c.Echo(1, S().oneTransferFunction);
}
void ApplyIccStandardFolders(OptionContext& c)
{
    if (c.value[0] == '\0') return;
    int32_t value = 0;
    if (!ParseUnsigned(c.value, value)) ReportInvalidParameter(c.argument);
    S().iccProfilesStandardFolders = value;
    c.Echo(0, value);
}
void ApplyDistilling(OptionContext& c)
{
    ConverterState& s = S();
    if (c.value[0] == '\0') {
        s.distilNone = false;
        s.distilModulus = 0;
        c.Echo(0);
        return;
    }
    if (std::strcmp(c.value, "0") == 0) {
        s.distilNone = true;
        s.distilModulus = 0;
        c.Echo(1);
        return;
    }
    std::string text(c.value);
    size_t colon = text.find(':');
    int32_t n = 0;
    int32_t m = 0;
    if (colon == std::string::npos || !ParseUnsigned(text.substr(0, colon).c_str(), n) ||
        !ParseUnsigned(text.substr(colon + 1).c_str(), m) || n < 2 || m >= n)
        ReportInvalidParameter(c.argument);
    s.distilNone = false;
    s.distilModulus = n;
    s.distilRemainder = m;
    c.Echo(2, n, m);
}

// Long options.
void ApplyEmbedAllFonts(OptionContext& c) { S().embedAllFonts = c.on; }
void ApplyIgnoreStdTtFonts(OptionContext& c) { S().ignoreStandardTrueTypeFonts = c.on ? 1 : 0; }
void ApplyDisablePsFileSystemEmulation(OptionContext& c) { S().disablePostScriptFileSystemEmulation = c.on ? 1 : 0; }
void ApplyRelaxDscSetup(OptionContext& c) { S().relaxDscSetup = c.on ? 1 : 0; }
void ApplyMemoryCallbacks(OptionContext& c) { S().memoryCallbacks = c.on; }
void ApplyAllowDefaultFont(OptionContext& c) { S().allowDefaultFont = c.on; }
void ApplyDefaultFont(OptionContext& c)
{
    S().defaultFont = Keep(c.value);
    c.Echo(0, S().defaultFont);
}
void ApplyResolution(OptionContext& c)
{
    S().resolution = c.number;
    c.Echo(0, c.number);
}
void ApplyPageWidth(OptionContext& c)
{
    S().pageWidth = c.number;
    c.Echo(0, c.number);
}
void ApplyPageHeight(OptionContext& c)
{
    S().pageHeight = c.number;
    c.Echo(0, c.number);
}
void ApplyUseImageSize(OptionContext& c)
{
    S().useImageSize = c.number;
    c.Echo(c.number != 0 ? 0 : 1);
}
void ApplyUncompressImage(OptionContext& c)
{
    S().imageConfig.uncompressImage = uint32_t(c.number);
    c.Echo(c.number != 0 ? 0 : 1);
}
void ApplyDeOptimizationLevel(OptionContext& c) { S().deOptimizationLevel = c.number; }

using K = OptionKind;

// Every option letter and long option with its effect and echo lines.
const Option kOptions[] = {
    {'b', nullptr, K::Flag, 0, EchoWhen::OnlyWhenOn, ApplySignals, {"Signals being caught.\n"}},
    {'c', nullptr, K::Flag, 0, EchoWhen::After, ApplyStreams, {"Write PDF via callbacks is %s\n"}},
    {'e', nullptr, K::Flag, 0, EchoWhen::After, ApplyJobFlag<JOB_EPS_SIDELINING>, {"EPS sidelining is %s\n"}},
    {'f', nullptr, K::Flag, 0, EchoWhen::After, ApplyFilePerPage, {"File-per-page is %s\n"}},
    {'g', nullptr, K::Flag, 0, EchoWhen::After, ApplyDynamic, {"Dynamic Mode is %s\n"}},
    {'i', nullptr, K::Flag, 0, EchoWhen::After, ApplyJobFlag<JOB_IMAGE_SIDELINING>, {"Image sidelining is %s\n"}},
    {'j', nullptr, K::Flag, 0, EchoWhen::After, ApplyNothing, {"Font sidelining is no longer available as an option.\n"}},
    {'m', nullptr, K::Flag, 0, EchoWhen::After, ApplyJobFlag<JOB_USE_FONT_DATABASE>, {"Use of Tyvok font database is %s\n"}},
    {'n', nullptr, K::Flag, 0, EchoWhen::After, ApplyKeepNames, {}},
    {'p', nullptr, K::Flag, 0, EchoWhen::After, ApplyProgress, {}},
    {'q', nullptr, K::Flag, 0, EchoWhen::After, ApplyQuiet, {}},
    {'s', nullptr, K::Flag, 0, EchoWhen::After, ApplyPageDeviceDump, {}},
    {'t', nullptr, K::Flag, 0, EchoWhen::Before, ApplyTimetest, {"Timetest mode is %s\n"}},
    {'v', nullptr, K::Flag, 0, EchoWhen::After, ApplyJobFlag<JOB_REFERENCE_XOBJECTS>, {"Reference form xObject creation is %s\n"}},
    {'w', nullptr, K::Flag, 0, EchoWhen::After, ApplyJobFlag<JOB_FULL_DOCUMENT>, {"Full document PDF file creation is %s\n"}},
    {'y', nullptr, K::Flag, 0, EchoWhen::After, ApplyJobFlag<JOB_TEXT_POSITION_OPTIMIZATION>, {"Text position optimization is %s\n"}},
    {'h', nullptr, K::Flag, 0, EchoWhen::After, ApplyHelp, {}},

    {'A', nullptr, K::Value, 0, EchoWhen::After, ApplyFontDatabase, {"Tyvok file is %s\n"}},
    {'B', nullptr, K::Value, 0, EchoWhen::After, ApplyJobOptionsFile, {"JobOption file is %s\n", "Running with NO JobOptions\n"}},
    {'C', nullptr, K::Value, 0, EchoWhen::After, ApplyHostFontCache, {"Host font cache path is %s\n"}},
    {'D', nullptr, K::Value, 0, EchoWhen::After, ApplyStartupDirectory, {"Startup files path is %s\n"}},
    {'E', nullptr, K::Value, 0, EchoWhen::After, ApplyOutputResourceFinalStatus,
     {"outputResourceFinalStatus =  %s\n", "outputResourceFinalStatus = NULL \n"}},
    {'F', nullptr, K::Value, 0, EchoWhen::After, ApplyFontDirectory, {"Added font path %s\n"}},
    {'H', nullptr, K::Value, 0, EchoWhen::After, ApplyHostFontDirectory, {"Added host font path %s\n"}},
    {'I', nullptr, K::Value, 0, EchoWhen::After, ApplyInitialVm, {"Initial VM file is %s\n"}},
    {'L', nullptr, K::Value, 0, EchoWhen::After, ApplyFileSecurityWorkingDir, {"fileSecurityWorkingDir is %s\n"}},
    {'M', nullptr, K::Value, 1, EchoWhen::After, ApplyFileSecurityDir, {"Added fileSecurityDirList %s, extension %s\n"}},
    {'N', nullptr, K::Value, 0, EchoWhen::After, ApplyNewHostFontList, {"PlanarixNewHostFontList added host font path %s\n"}},
    {'O', nullptr, K::Value, 0, EchoWhen::After, ApplyOutputDirectory, {"Output directory is %s\n", "Writing output to NULL\n"}},
    {'P', nullptr, K::Value, 0, EchoWhen::After, ApplyIccProfileDirectory,
     {"Added ICC profile path %s\n", "Added ICC profile path set to NULL.\n"}},
    {'R', nullptr, K::Value, 0, EchoWhen::After, ApplyOptionFile, {"Reading from stdin.\n"}},
    {'S', nullptr, K::Value, 0, EchoWhen::After, ApplyScratchDirectory, {"Scratch directory is %s\n"}},
    {'T', nullptr, K::Value, 0, EchoWhen::After, ApplyStartupFile, {"startup file is %s\n"}},
    {'U', nullptr, K::Value, 1, EchoWhen::After, ReadPageSkipFile, {"ProcessingInPageSkip is %d\nPageSkipFile is %s\n"}},
    {'V', nullptr, K::Value, 2, EchoWhen::After, ApplyDiskDevice, {}},
    {'W', nullptr, K::AnyPlaceValue, 0, EchoWhen::After, ApplyDisk0, {}},
    {'Y', nullptr, K::Value, 0, EchoWhen::After, ApplyReferenceDirectory, {"Reference xobject directory is %s\n"}},
    {'a', nullptr, K::AnyPlaceValue, 0, EchoWhen::After, ApplyPdfX4Bits,
     {"Autocorrect OPM is %d\n", "Use one transfer function per colorant is %d\n"}},
    {'r', nullptr, K::AttachedValue, 0, EchoWhen::After, ApplyIccStandardFolders, {"iccProfilesStandardFolders set to %d\n"}},
    {'x', nullptr, K::AttachedValue, 0, EchoWhen::After, ApplyDistilling,
     {"Distilling ALL pages\n", "Distilling NO pages\n", "Distilling pages with page# mod %d = %d\n"}},

    {'J', nullptr, K::Removed, 0, EchoWhen::After, nullptr, {"JDF support has been removed from Planarix 8.0\n"}},
    {'K', nullptr, K::Removed, 0, EchoWhen::After, nullptr, {"JDF support has been removed from Planarix 8.0\n"}},
    {'d', nullptr, K::Removed, 0, EchoWhen::After, nullptr, {"JDF Support has been removed from Planarix 8.0 \n"}},

    {0, "embedallfonts", K::LongOnOff, 0, EchoWhen::After, ApplyEmbedAllFonts, {"Embed All Fonts is %s\n"}},
    {0, "disableautot1embed", K::LongOnOff, 0, EchoWhen::After, ApplyJobFlag<JOB_DISABLE_AUTO_T1_EMBED>,
     {"Disable auto-embedding of Type 1 fonts is %s\n"}},
    {0, "disableclipping", K::LongOnOff, 0, EchoWhen::After, ApplyJobFlag<JOB_DISABLE_CLIPPING>,
     {"Disable auto-clipping of data outside of PageSize is %s\n"}},
    {0, "ignorefontembeddingproblems", K::LongOnOff, 0, EchoWhen::After, ApplyJobFlag<JOB_IGNORE_FONT_EMBEDDING_PROBLEMS>,
     {"Ignore fonts that can't be embedded in output is %s\n"}},
    {0, "embedjobsfonts", K::LongOnOff, 0, EchoWhen::After, ApplyJobFlag<JOB_EMBED_JOB_FONTS>, {"Embed Jobs Fonts is %s\n"}},
    {0, "ignorestdttfonts", K::LongOnOff, 0, EchoWhen::After, ApplyIgnoreStdTtFonts, {"Ignore Standard TT Fonts is %s\n"}},
    {0, "disablepsfilesystememulation", K::LongOnOff, 0, EchoWhen::After, ApplyDisablePsFileSystemEmulation,
     {"Disable PostScript File System Emulation is %s\n"}},
    {0, "relaxDSCSetup", K::LongOnOff, 0, EchoWhen::After, ApplyRelaxDscSetup, {"Relax DSC Setup is %s\n"}},
    {0, "disableOverridingCompressionWithFlate", K::LongOnOff, 0, EchoWhen::After, ApplyJobFlag<JOB_DISABLE_FLATE_OVERRIDE>,
     {"disableOverridingCompressionWithFlate %s\n"}},
    {0, "usememcallbacks", K::LongOnOff, 0, EchoWhen::After, ApplyMemoryCallbacks, {"Use Memory Callbacks is %s\n"}},
    {0, "allowdefaultfont", K::LongOnOff, 0, EchoWhen::After, ApplyAllowDefaultFont, {"Allow default font is %s\n"}},
    {0, "defaultfont", K::LongText, 0, EchoWhen::After, ApplyDefaultFont, {"Default font is %s\n"}},
    {0, "resolution", K::LongNumber, 0, EchoWhen::After, ApplyResolution, {"Resolution is %d\n"}},
    {0, "pagewidth", K::LongNumber, 0, EchoWhen::After, ApplyPageWidth, {"Page Width is %d\n"}},
    {0, "pageheight", K::LongNumber, 0, EchoWhen::After, ApplyPageHeight, {"Page Height is %d\n"}},
    {0, "useimagesize", K::LongNumber, 0, EchoWhen::After, ApplyUseImageSize,
     {"Using Image Dimensions \n", "Using Custom Dimensions \n"}},
    {0, "uncompressimage", K::LongNumber, 0, EchoWhen::After, ApplyUncompressImage,
     {"Not Compressing Images in PDF \n", "Compressing Images in PDF \n"}},
    {0, "deOptimizationLevel", K::LongNumber, 0, EchoWhen::After, ApplyDeOptimizationLevel, {}},
};

void OptionContext::Echo(int which, ...) const
{
    const char* format = option.echoes[which];
    if (S().quiet || format == nullptr) return;
    va_list args;
    va_start(args, which);
    std::vprintf(format, args);
    va_end(args);
}

void OptionContext::EchoAlways(int which, ...) const
{
    const char* format = option.echoes[which];
    if (format == nullptr) return;
    va_list args;
    va_start(args, which);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

const Option* FindLetter(char letter)
{
    for (const Option& option : kOptions)
        if (option.letter == letter && letter != 0) return &option;
    return nullptr;
}

const Option* FindLongOption(std::string_view name)
{
    for (const Option& option : kOptions)
        if (option.name != nullptr && name == option.name) return &option;
    return nullptr;
}

void ProcessLongOption(ArgumentList& list, JobRecord* job, const char* argument)
{
    const char* equals = std::strchr(argument, '=');
    if (equals == nullptr) ReportInvalidParameter(argument);
    std::string_view name(argument + 2, size_t(equals - argument - 2));
    const char* value = equals + 1;
    const Option* option = FindLongOption(name);
    if (option == nullptr) ReportInvalidParameter(argument);
    OptionContext context{*option, list, job, argument, false, value, {nullptr, nullptr}, 0};
    switch (option->kind) {
    case K::LongOnOff:
        if (std::strcmp(value, "on") == 0)
            context.on = true;
        else if (std::strcmp(value, "off") != 0)
            ReportInvalidParameter(argument);
        option->apply(context);
        context.Echo(0, context.on ? "ON" : "OFF");
        break;
    case K::LongNumber:
        if (!ParseUnsigned(value, context.number)) ReportInvalidParameter(argument);
        option->apply(context);
        break;
    default:
        option->apply(context);
        break;
    }
}

// Takes the value of the letter at `position`: the rest of the argument, else the next argument.
const char* TakeValue(ArgumentList& list, const char* argument, size_t position, bool required)
{
    const char* rest = argument + position + 1;
    if (*rest != '\0') return rest;
    if (list.index + 1 < list.count) return list.arguments[++list.index];
    if (required) ReportInvalidParameter(argument);
    return nullptr;
}

// Takes the values of the value letter at `position` into the context, moving the walk past
// those taken from the next arguments; false when the letter may not stand there or a value is missing.
bool TakeLetterValues(OptionContext& c, size_t position)
{
    if (c.option.kind == K::Value && (c.on || position != 1)) return false;
    c.value = TakeValue(c.list, c.argument, position, false);
    if (c.value == nullptr && c.option.letter != 'R') return false;
    for (int i = 0; i < c.option.extraValues; ++i) {
        if (c.list.index + 1 >= c.list.count) return false;
        c.extra[i] = c.list.arguments[++c.list.index];
    }
    return true;
}

// Before any job of an argument list runs, remembers as the run's inputs the files it names:
// input files (each part of a "+" chain too), option files, the job-options file and the
// page-skip file. So no job writes over a file that a later argument reads. Option values are
// skipped as the walk takes them; the scan stops where the walk would end the run.
void RememberNamedInputs(int count, char** arguments, JobRecord* job)
{
    ArgumentList list{count, arguments, 0};
    for (; list.index < count; ++list.index) {
        const char* argument = arguments[list.index];
        if (argument[0] != '+' && argument[0] != '-') {
            RememberNamedInput(argument);
            continue;
        }
        if (argument[1] == '-') continue;  // a long option is one argument
        for (size_t position = 1; argument[position] != '\0'; ++position) {
            const Option* option = FindLetter(argument[position]);
            if (option == nullptr || option->kind == K::Removed) return;
            if (option->kind == K::Flag) continue;
            if (option->kind == K::AttachedValue) break;
            OptionContext context{*option, list, job, argument, argument[0] == '+', nullptr, {nullptr, nullptr}, 0};
            if (!TakeLetterValues(context, position)) return;
            if (option->letter == 'R' && context.value != nullptr && context.value[0] != '\0')
                RememberInputByName(context.value);
            else if (option->letter == 'B' && std::strcmp(context.value, "NONE") != 0)
                RememberInputByName(context.value);
            else if (option->letter == 'U')
                RememberInputByName(context.extra[0]);
            break;
        }
    }
}

void ProcessOptionGroup(ArgumentList& list, JobRecord* job, const char* argument)
{
    bool on = argument[0] == '+';
    if (argument[1] == '-') {
        ProcessLongOption(list, job, argument);
        return;
    }
    for (size_t position = 1; argument[position] != '\0'; ++position) {
        const Option* option = FindLetter(argument[position]);
        if (option == nullptr) {
            std::printf("Unrecognized parameter %s (-h for help)\n", argument);
            ExitWithShutdown(1);
        }
        OptionContext context{*option, list, job, argument, on, nullptr, {nullptr, nullptr}, 0};
        switch (option->kind) {
        case K::Flag:
            if (option->echoWhen == EchoWhen::Before) context.Echo(0, on ? "on" : "off");
            option->apply(context);
            if (option->echoWhen == EchoWhen::After || (option->echoWhen == EchoWhen::OnlyWhenOn && on))
                context.Echo(0, on ? "on" : "off");
            continue;
        case K::Removed:
            std::printf("%s", option->echoes[0]);
            ReportInvalidParameter(argument);
        case K::AttachedValue:
            if (on || position != 1) ReportInvalidParameter(argument);
            context.value = argument + position + 1;
            option->apply(context);
            return;
        case K::Value:
        case K::AnyPlaceValue:
            if (!TakeLetterValues(context, position)) ReportInvalidParameter(argument);
            option->apply(context);
            return;
        default:
            ReportInvalidParameter(argument);
        }
    }
}

enum class LineRead { Line, End, TooLong };

// Reads one line, its line feed included, into `line`.
LineRead ReadOptionLine(FILE* file, std::string& line)
{
    line.clear();
    int c = 0;
    while ((c = std::getc(file)) != EOF) {
        if (c == '\n') {
            line.push_back('\n');
            return LineRead::Line;
        }
        if (line.size() == kMaxOptionFileLine) return LineRead::TooLong;
        line.push_back(char(c));
    }
    return line.empty() ? LineRead::End : LineRead::Line;
}

void ReadOptionFile(const char* name, JobRecord* job)
{
    static int depth = 0;
    if (depth >= kMaxOptionFileDepth) {
        std::printf("Command files nested too deeply (more than %d) at %s\n", kMaxOptionFileDepth,
                    name != nullptr ? name : "standard input");
        ExitWithShutdown(1);
    }
    struct DepthScope {
        DepthScope() { ++depth; }
        ~DepthScope() { --depth; }
    } depthScope;
    bool fromStandardInput = name == nullptr;
    FILE* file = stdin;
    if (!fromStandardInput) {
        file = std::fopen(name, "rb");
        if (file == nullptr) {
            std::printf("Unable to open command file %s\n", name);
            ExitWithShutdown(1);
        }
    }
    RememberInput(::fileno(file), fromStandardInput ? "standard input" : name);
    // Whole lines are read, up to kMaxOptionFileLine, so no tail of a line becomes an argument of its own.
    std::string line;
    int lineNumber = 0;
    for (;;) {
        LineRead read = ReadOptionLine(file, line);
        if (read == LineRead::End) break;
        ++lineNumber;
        if (read == LineRead::TooLong) {
            std::printf("Line %d of command file %s is longer than %zu bytes\n", lineNumber,
                        fromStandardInput ? "standard input" : name, kMaxOptionFileLine);
            ExitWithShutdown(1);
        }
        if (line[0] == '#') continue;
        std::vector<std::string> words;
        const char* cursor = line.c_str();
        while (*cursor != '\0' && int(words.size()) < kMaxOptionFileWords) {
            while (*cursor != '\0' && std::strchr(" \t\r\n\v\f", *cursor) != nullptr) ++cursor;
            const char* start = cursor;
            while (*cursor != '\0' && std::strchr(" \t\r\n\v\f", *cursor) == nullptr) ++cursor;
            if (cursor > start) words.emplace_back(start, cursor);
        }
        std::vector<char*> arguments;
        arguments.reserve(words.size());
        for (std::string& word : words) arguments.push_back(word.data());
        ProcessArguments(int(arguments.size()), arguments.data(), job);
    }
    if (!fromStandardInput) std::fclose(file);
}

// Reads the next decimal number (white space before it, an optional sign); false at the end
// of the file, at text that is not a number (a NUL byte included) and at a number beyond int32.
bool ReadSkipNumber(FILE* file, int32_t& out)
{
    int c = std::getc(file);
    while (c != EOF && std::strchr(" \t\n\v\f\r", c) != nullptr && c != '\0') c = std::getc(file);
    bool negative = c == '-';
    if (c == '-' || c == '+') c = std::getc(file);
    if (c < '0' || c > '9') return false;
    int64_t magnitude = 0;
    for (; c >= '0' && c <= '9'; c = std::getc(file)) {
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > int64_t(INT32_MAX) + 1) return false;
    }
    if (c != EOF) std::ungetc(c, file);
    int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX) return false;
    out = int32_t(value);
    return true;
}

void ReadPageSkipFile(OptionContext& c)
{
    int32_t flag = RequireInteger(c, c.value);
    const char* fileName = c.extra[0];
    c.Echo(0, flag, fileName);
    FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "Cannot open %s\n", fileName);
        ReportInvalidParameter(c.argument);
    }
    RememberInput(::fileno(file), fileName);
    // Numbers are taken as they are read, so the file is read only as far as its numbers go.
    ImageJobConfig& config = S().imageConfig;
    int count = 0;
    int32_t value = 0;
    while (count < kMaxSkipEntries && ReadSkipNumber(file, value)) config.skipList[count++] = value;
    std::fclose(file);
    config.skipList[count] = 0;
    config.skipCursor = 0;
    std::printf("Pages in SkipPageList are:");
    for (int i = 0; i < count; ++i) std::printf(" %d", config.skipList[i]);
    std::printf("\n");
    OrxPageSkipEnable();
    if (flag != 0) OrxEnableProcessingInPageSkip();
}

}  // namespace

void SetDefaults()
{
    ConverterState& s = S();
    std::string windows;
    if (!GetWindowsFolder(windows)) {
        std::printf("Unable to retrieve directory\n");
        ExitWithShutdown(1);
    }
    s.fontDirectories.Append("fonts/");
    s.hostFontDirectories.Append(Keep(windows + "/Fonts/"));
    s.hostFontDirectories.Append("Resource/CMap/");
    s.hostFontDirectories.Append("Resource/CIDFont/");
    s.hostFontDirectories.Append("fonts/");
    s.hostFontDirectories.Append("/psfonts/");
    s.iccProfileDirectories.Append("ICCProfiles/");
    s.scratchDirectory = Keep(TemporaryFolder());
    s.outputDirectory = s.scratchDirectory;
    s.referenceDirectory = s.scratchDirectory;
    s.startupDirectory = Keep(CurrentDirectory());
    s.initialVmFile = "PS.VM";
    s.startupFile = "startupPLNX.ps";
    s.fontDatabaseFile = "supertyvok.db";
    s.hostFontCacheFile = kDefaultHostFontCache;
    s.imageConfig.skipList[0] = 0;
}

void ProcessArguments(int count, char** arguments, JobRecord* job)
{
    RememberNamedInputs(count, arguments, job);
    ArgumentList list{count, arguments, 0};
    for (list.index = 0; list.index < count; ++list.index) {
        const char* argument = arguments[list.index];
        if (argument[0] != '+' && argument[0] != '-')
            RunJob(argument, job);
        else
            ProcessOptionGroup(list, job, argument);
    }
}

void PrintUsage()
{
    static const char* const kUsage[] = {
#include "UsageText.inc"
    };
    std::string temporary = TemporaryFolder();
    for (const char* line : kUsage) {
        if (std::strstr(line, "(default %s)") == nullptr)
            std::fputs(line, stdout);
        else if (std::strstr(line, "hostfont cache") != nullptr)
            std::printf(line, kDefaultHostFontCache);
        else
            std::printf(line, temporary.c_str());
    }
    std::fflush(stdout);
}
