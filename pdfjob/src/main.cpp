// trelvin: converts PostScript, EPS, PPML and raster images to PDF through the engine library.
#include "Trelvin.h"

#include <cstdio>

namespace {
// OrxSaveDoc's answer when no document is open or it holds no page (every image job failed already).
constexpr int kNothingToSave = 1;
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        PrintUsage();
        return 0;
    }
    SetDefaults();
    g_jobRecord.flags = JOB_DEFAULT_FLAGS;
    ProcessArguments(argc - 1, argv + 1, &g_jobRecord);
    // The image document is written only now: an input read since it was begun may have its name.
    if (ImageDocumentWouldOverwriteInput()) {
        // Not saved: the input keeps every byte, the run ends with status 1.
    } else if (const int saved = OrxSaveDoc(); saved == 0) {
        std::printf("Image pdf successfully saved \n");
    } else if (!g_state.imageDocument.empty() && saved != kNothingToSave) {
        // The document holds images but could not be written: the run has lost its output.
        std::printf("Image pdf %s could not be saved (%d)\n", g_state.imageDocument.c_str(), saved);
        g_state.exitStatus = 1;
    }
    if (!g_state.discardedImageDocument.empty()) RemoveFile(g_state.discardedImageDocument);
    PlanarixServerShutdown(g_state.engineHandle);
    FreeCommentBuffer(&g_state);
    std::fflush(stdout);
    return g_state.exitStatus;
}
