// One job per input file: naming, opening, the engine call of its kind, clean-up and the report.
#include "Trelvin.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Carries one input argument through a complete job. RunJob picks the kind from the ending, resets
// the per-job state, settles the output names, opens and registers the input, prepares job options
// and an optional output stream, and lets RunEngine make the matching engine call. Afterwards it
// releases what the job opened, removes unwanted output and reports. Most of this passes through
// g_state, which the engine callbacks share, so the resets must come before the engine call and
// the report must read its counters before the next job.
constexpr size_t kCopyPieceSize = 8192;
// GenerateJobOptions must supply the arguments in this order: three texts, then page width, page
// height and the resolution twice.
constexpr const char* kDistillerFormat =
    "<< /PreserveOPIComments %s                                      /EmbedAllFonts %s                                      /CannotEmbedFontPolicy %s                                      >> setdistillerparams \n                                     << /PageSize [ %d %d ] /HWResolution [ %d %d ] >> setpagedevice \n";

// Status reported for a job that had an output refused while the engine answered 0 or never ran:
// the engine's own status for an output it cannot write.
constexpr int kOutputRefusedStatus = 4;

void ReportFailedJob(int jobNumber, int status, int64_t bytesRead, const char* argument)
{
    std::printf("Planarix job %d failed (%d) -- aborting\n", jobNumber + 1, status);
    std::printf("%ld bytes read from file\n", long(bytesRead));
    std::printf("%s: FAILED\n", argument);
}

// OrxSaveDoc's answer when no document is open or it holds no page (every image job failed already).
constexpr int kNothingToSave = 1;

// Set while the engine runs a PostScript or PPML job: its callbacks may end the run, and the
// engine must not be entered again from them.
bool g_insideEngineJob = false;
// Images added to the pending image document.
int g_imagesInDocument = 0;

struct InsideEngineJob {
    InsideEngineJob() { g_insideEngineJob = true; }
    ~InsideEngineJob() { g_insideEngineJob = false; }
};

bool EndsWith(std::string_view text, std::string_view ending)
{
    // The length test comes first because the subtraction would wrap around for a text shorter
    // than the ending.
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

JobKind KindOf(std::string_view input)
{
    // Only all-lower and all-upper endings are listed, so "scan.Tif" is treated as PostScript, as
    // is a name with no known ending.
    static constexpr const char* kImageEndings[] = {".tif", ".tiff", ".jpg", ".jpe", ".jpeg", ".jfif", ".bmp",
                                                    ".dib", ".png",  ".TIF", ".TIFF", ".JPG", ".JPE", ".JPEG",
                                                    ".JFIF", ".BMP", ".DIB", ".PNG"};
    std::string_view name = LastPathComponent(input);
    for (const char* ending : kImageEndings)
        if (EndsWith(name, ending)) return JobKind::Image;
    if (EndsWith(name, ".ppml") || EndsWith(name, ".PPML")) return JobKind::Ppml;
    return JobKind::PostScript;
}

// The output name in a directory: the job's number, or with keep-names the input's own name.
std::string OutputName(const ConverterState& s, const char* directory, std::string_view input)
{
    std::string name(directory);
    name += kPathSeparator;
    if (!s.keepNames) {
        // jobNumber counts from 0, so the first job writes "trelvin1.pdf".
        name += "trelvin" + std::to_string(s.jobNumber + 1) + ".pdf";
        return name;
    }
    std::string_view component = LastPathComponent(input);
    // Only the last ending is replaced: "a.b.ps" becomes "a.b.pdf". With keep-names, inputs
    // "x/a.ps" and "y/a.eps" therefore share the output name "a.pdf".
    size_t dot = component.rfind('.');
    // A name without "." keeps all of it and gains ".pdf".
    name += component.substr(0, dot);
    name += ".pdf";
    return name;
}

// Copies the input to `target`, a new file: never one that is there already, nor where a link
// there points. False, with nothing touched, when the name is taken.
bool CopyPlanarixFile(const std::string& source, const std::string& target)
{
    int from = ::open(source.c_str(), O_RDONLY);
    if (from < 0) {
        std::printf("CopyPlanarixFile file open error\n");
        ExitWithShutdown(1);
    }
    int to = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (to < 0) {
        // Saved at once because the close below may change errno.
        int error = errno;
        ::close(from);
        if (error == EEXIST) return false;
        std::printf("CopyPlanarixFile file open error\n");
        ExitWithShutdown(1);
    }
    // From here the copy is the program's own, removed when the job or the run ends.
    struct stat made {};
    ::fstat(to, &made);
    // Recorded before the first byte is copied, so that a read or write error, which leaves
    // through ExitWithShutdown, also removes the partial copy.
    g_state.scratchCopy = target;
    g_state.scratchCopyIdentity = {made.st_dev, made.st_ino};
    char piece[kCopyPieceSize];
    for (;;) {
        ssize_t n = ::read(from, piece, sizeof piece);
        if (n < 0) {
            std::printf("CopyPlanarixFile file read error\n");
            ExitWithShutdown(1);
        }
        if (n == 0) break;
        // A short write counts as an error too; the loop does not retry the rest of a piece.
        if (::write(to, piece, size_t(n)) != n) {
            std::printf("CopyPlanarixFile file write error\n");
            ExitWithShutdown(1);
        }
    }
    ::close(from);
    ::close(to);
    return true;
}

std::string GenerateJobOptions(const ConverterState& s)
{
    char text[1024];
    // The buffer only receives fixed words and four integers. The font name, whose length is open,
    // is appended to the string afterwards.
    std::snprintf(text, sizeof text, kDistillerFormat, "true", s.embedAllFonts ? "true" : "false",
                  s.embedAllFonts ? "/Error" : "/Warning", s.pageWidth, s.pageHeight, s.resolution, s.resolution);
    std::string options(text);
    // The substitute procedure drops the requested font name and leaves the default one, as in "{
    // pop /Courier }". The empty procedure in the other branch leaves the requested name in place.
    if (s.allowDefaultFont) {
        const char* font = s.defaultFont != nullptr && s.defaultFont[0] != '\0' ? s.defaultFont : "Courier";
        options += " $error /SubstituteFont { pop /";
        options += font;
        options += " } put\n";
    } else {
        options += " $error /SubstituteFont {} put\n";
    }
    return options;
}

// Runs the job's engine call; answers its status.
int RunEngine(JobKind kind, const std::string& input, JobRecord* job)
{
    ConverterState& s = g_state;
    if (s.distilNone || (s.distilModulus >= 2 && s.distilRemainder != 1))
        PlanarixDisableDistilling(s.engineHandle);
    else
        PlanarixEnableDistilling(s.engineHandle);

    int status = 0;
    switch (kind) {
    case JobKind::PostScript:
        if (!s.quiet) std::printf("trelvin: started %s\n", input.c_str());
        OrxEnableDynamicGeneration(s.dynamicMode ? 1 : 0);
        OrxDisableOptimizationPStoPDF(s.deOptimizationLevel);
        s.pageKeyMemory = 0;
        {
            InsideEngineJob inside;
            status = PlanarixServerRunJob(s.engineHandle, job);
        }
        break;
    case JobKind::Image: {
        OrxConfigureImageJob(&s.imageConfig);
        int created = OrxCreateDoc(s.outputPath.c_str());
        if (created == PELCON_OK) {
            std::printf("Empty Doc Container for Images created \n");
            // The document is saved at the end of the run, after the last job's clean-up:
            // in output-to-null mode it is removed then.
            s.imageDocument = s.outputPath;
            s.discardedImageDocument = s.outputToNull ? s.outputPath : std::string();
        } else if (created == PELCON_ALREADY_EXISTS)
            std::printf("Doc Container for Images Already Exists \n");
        else if (created == PELCON_CANNOT_CREATE)
            std::printf("Unable to create Doc Container for Images \n");
        float width = s.useImageSize != 0 ? -1.0f : float(s.pageWidth);
        float height = s.useImageSize != 0 ? -1.0f : float(s.pageHeight);
        status = OrxAddImage(input.c_str(), width, height);
        if (status == PELCON_NO_SUCH_FILE)
            std::printf("File %s does not exist \n", input.c_str());
        else if (status == PELCON_INVALID_IMAGE)
            std::printf("Invalid image format in file %s \n", input.c_str());
        else if (status == PELCON_OK) {
            std::printf("File %s successfully added to the Doc \n", input.c_str());
            ++g_imagesInDocument;
        }
        break;
    }
    case JobKind::Ppml: {
        InsideEngineJob inside;
        status = OrxConvertPPMLtoPDF(input.c_str(), s.outputPath.c_str(), s.engineHandle, job);
        if (status == 0) std::printf("ppml file %s was successfully processed ", input.c_str());
        break;
    }
    }
    return status;
}

// After a failed job: the per-page file of a page that never ended, or the per-file output of
// dynamic mode that the engine closed with nothing in it, is no PDF and goes. Completed page
// files stay.
void RemoveUnfinishedPageFile(bool pageFileUnfinished)
{
    ConverterState& s = g_state;
    if (s.outputToNull) return;  // those went to the null device
    if (!s.dynamicMode) {
        if (pageFileUnfinished) RemoveFile(PageFileName(s));
        return;
    }
    // The file number moved on when the engine closed the file; 1 means none was opened.
    if (s.fileNumber > 1 && s.pageFile.bytesWritten == 0) {
        --s.fileNumber;
        std::string name = PageFileName(s);
        ++s.fileNumber;
        RemoveFile(name);
    }
}

}  // namespace

bool EndImageDocument(bool runEndsEarly)
{
    static bool ended = false;
    if (ended) return true;
    ended = true;
    ConverterState& s = g_state;
    if (runEndsEarly && s.imageDocument.empty()) return true;  // none was begun
    if (runEndsEarly && g_insideEngineJob) {
        // Ended from a callback of a running job: saving would enter the engine again.
        if (g_imagesInDocument > 0 && s.discardedImageDocument.empty())
            std::printf("Image pdf %s not saved: the run ended during job %d\n", s.imageDocument.c_str(),
                        s.jobNumber + 1);
        return true;
    }
    bool ok = true;
    // The image document is written only now: an input read since it was begun may have its name.
    if (ImageDocumentWouldOverwriteInput()) {
        ok = false;
    } else if (const int saved = OrxSaveDoc(); saved == 0) {
        std::printf("Image pdf successfully saved \n");
    } else if (!s.imageDocument.empty() && saved != kNothingToSave) {
        // The document holds images but could not be written: the run has lost its output.
        std::printf("Image pdf %s could not be saved (%d)\n", s.imageDocument.c_str(), saved);
        ok = false;
    }
    if (!s.discardedImageDocument.empty()) RemoveFile(s.discardedImageDocument);
    return ok;
}

void RemoveScratchCopy()
{
    ConverterState& s = g_state;
    // Both RunJob and ExitWithShutdown call this, so a call with no copy recorded must do nothing.
    if (s.scratchCopy.empty()) return;
    // Only the file the program made: not one that has taken its name since.
    struct stat info {};
    // lstat looks at the name itself, so a symbolic link put there is compared as a link and not
    // as the file it points to.
    if (::lstat(s.scratchCopy.c_str(), &info) == 0 &&
        std::pair(info.st_dev, info.st_ino) == s.scratchCopyIdentity) {
        // Inputs are known by device and inode, and the system may give that pair to a new file
        // once this one is gone, so the copy is forgotten before it is unlinked.
        ForgetInput(s.scratchCopy);
        ::unlink(s.scratchCopy.c_str());
    }
    s.scratchCopy.clear();
}

void RunJob(const char* argument, JobRecord* job)
{
    ConverterState& s = g_state;
    std::string input = argument;
    JobKind kind = KindOf(input);
    InitializeEngine(&g_setup, &s.engineHandle, s.startupDirectory);
    FillEngineRecords();

    s.sideFileCounter = 0;
    s.referenceCounter = 0;
    if (s.inputDescriptor >= 0) ::close(s.inputDescriptor);
    s.inputDescriptor = -1;
    s.pageNumber = 1;
    s.fileNumber = 1;
    s.startOfFile = true;
    s.insideEps = false;
    s.sectionExhausted = false;
    s.psOffset = s.psLength = s.psRemaining = 0;
    s.chainRemainder.clear();
    s.outputRefused = false;

    bool timetestCopy = s.timetest && kind == JobKind::PostScript;
    std::string scratchCopy;
    if (timetestCopy) {
        scratchCopy = std::string(s.scratchDirectory) + std::string(LastPathComponent(input));
        s.outputPath = std::string(s.outputDirectory) + "/trelvin.timetest.pdf";
        s.referencePath = std::string(s.referenceDirectory) + "/trelvin.timetest.pdf";
    } else {
        s.outputPath = OutputName(s, s.outputDirectory, input);
        s.referencePath = kind == JobKind::PostScript ? OutputName(s, s.referenceDirectory, input) : std::string();
    }
    RequirePathFits("Output file name", s.outputPath);
    RequirePathFits("Reference xobject file name", s.referencePath);
    if (timetestCopy) {
        RememberInputByName(input);
        // A file of that name in the scratch directory (the input itself, a link, another file) is left alone.
        if (!CopyPlanarixFile(input, scratchCopy)) {
            std::printf("Timetest copy refused: %s already exists\n", scratchCopy.c_str());
            ReportFailedJob(s.jobNumber, kOutputRefusedStatus, 0, argument);
            std::printf("\nDone\n\n");
            std::fflush(stdout);
            s.exitStatus = 1;
            ++s.jobNumber;
            return;
        }
        input = scratchCopy;
    }

    size_t plus = input.find('+');
    if (plus != std::string::npos) {
        std::string first = input.substr(0, plus);
        int descriptor = ::open(first.c_str(), O_RDONLY);
        if (descriptor >= 0) {
            s.inputDescriptor = descriptor;
            s.chainRemainder = input.substr(plus + 1);
            input = first;
            // The chained parts are inputs from the start: the job must not write over one before it is read.
            RememberNamedInput(s.chainRemainder);
        }
    }
    if (s.inputDescriptor < 0) {
        s.inputDescriptor = ::open(input.c_str(), O_RDONLY);
        if (s.inputDescriptor < 0) {
            std::printf("Couldn't open input file %s\n", input.c_str());
            ExitWithShutdown(1);
        }
    }
    RememberInput(s.inputDescriptor, input);
    // The whole document (or a new image document) must not take the place of any input of the run.
    if (kind != JobKind::Image || s.imageDocument.empty()) {
        if (const std::string* clash = InputAtPath(s.outputPath)) RefuseOutputOverInput(s.outputPath, *clash);
    }
    bool refused = s.outputRefused;

    if (s.jobOptionsNone) {
        job->jobOptions = nullptr;
        job->jobOptionsReader = nullptr;
    } else if (s.jobOptionsFile != nullptr) {
        job->jobOptions = nullptr;
        job->jobOptionsReader = ReadJobOptionsFile;
    } else {
        s.generatedJobOptions = GenerateJobOptions(s);
        job->jobOptions = s.generatedJobOptions.c_str();
        job->jobOptionsReader = nullptr;
    }
    s.bytesRead = 0;
    job->outputPath = s.outputPath.c_str();
    job->outputResourceFinalStatus = s.outputResourceFinalStatus;
    job->stream = nullptr;
    if (s.writeViaStreams && !refused) {
        auto* stream = static_cast<OutputStream*>(std::calloc(1, sizeof(OutputStream)));
        int descriptor = stream != nullptr ? OpenOutputFile(s.outputPath, O_RDWR) : -1;
        if (descriptor == kOutputIsInput) {
            std::free(stream);
            refused = true;
        } else if (descriptor < 0) {
            std::free(stream);
            std::printf("Unable to create output file %s\n", s.outputPath.c_str());
            ExitWithShutdown(1);
        } else {
            stream->descriptor = descriptor;
            stream->procs = &g_streamProcs;
            job->stream = stream;
            s.outputStream = stream;
        }
    }

    int status = 0;
    time_t start = std::time(nullptr);
    auto preciseStart = std::chrono::steady_clock::now();
    // A job refused before it starts never reaches the engine.
    if (!refused) status = RunEngine(kind, input, job);
    time_t end = std::time(nullptr);
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - preciseStart).count();


    if (s.inputDescriptor >= 0) ::close(s.inputDescriptor);
    s.inputDescriptor = -1;
    s.chainRemainder.clear();
    // A page file still open here belongs to a page that never ended.
    bool pageFileUnfinished = s.pageFile.descriptor >= 0;
    ClosePageFileIfOpen(&s);
    s.imageConfig.skipCursor = 0;
    OrxPageSkipDisable();
    if (s.jobOptionsDescriptor >= 0) ::close(s.jobOptionsDescriptor);
    s.jobOptionsDescriptor = -1;
    std::free(s.jobOptionsBuffer);
    s.jobOptionsBuffer = nullptr;
    std::free(s.inputBuffer);
    s.inputBuffer = nullptr;

    // A job that had an output refused fails, even when the engine carried on without it.
    bool failed = status != 0 || s.outputRefused;
    bool wholeDocumentUnwanted =
        (job->flags & JOB_FULL_DOCUMENT) == 0 && ((job->flags & JOB_FILE_PER_PAGE) != 0 || s.dynamicMode);
    if (job->stream != nullptr) {
        if (job->stream->descriptor >= 0) ::close(job->stream->descriptor);
        std::free(job->stream);
        job->stream = nullptr;
        s.outputStream = nullptr;
        if (failed || s.pageNumber == 1 || wholeDocumentUnwanted) RemoveFile(s.outputPath);
    } else if (wholeDocumentUnwanted) {
        RemoveFile(s.outputPath);
    }

    if (failed) {
        s.exitStatus = 1;
        RemoveUnfinishedPageFile(pageFileUnfinished);
    }
    if (status != 0) {
        ReportFailedJob(s.jobNumber, status, s.bytesRead, argument);
    } else if (s.outputRefused) {
        ReportFailedJob(s.jobNumber, kOutputRefusedStatus, s.bytesRead, argument);
    } else if (!s.quiet) {
        int pages = s.pageNumber - 1;
        int seconds = int(end - start);
        std::printf("%s: %d pages %d seconds", argument, pages, seconds);
        // The rate comes from the precise time: whole seconds are 0 for most jobs.
        float minutes = float(elapsed) / 60.0f;
        std::printf(" %.2f ppm", minutes > 0.0f ? double(float(pages) / minutes) : 0.0);
    }
    std::printf("\nDone\n\n");
    std::fflush(stdout);
    RemoveScratchCopy();
    if (s.outputToNull) RemoveFile(s.outputPath);
    ++s.jobNumber;
}
