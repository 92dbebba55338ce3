// trelvin: converts PostScript, EPS, PPML and raster images to PDF through the engine library.
#include "Trelvin.h"

#include <cstdio>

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
    const std::string* clash = g_state.imageDocument.empty() ? nullptr : InputAtPath(g_state.imageDocument);
    if (clash != nullptr) {
        std::printf("Image pdf %s not saved: it would overwrite the input file %s\n", g_state.imageDocument.c_str(),
                    clash->c_str());
        g_state.exitStatus = 1;
    } else if (OrxSaveDoc() == 0) {
        std::printf("Image pdf successfully saved \n");
    }
    if (!g_state.discardedImageDocument.empty()) RemoveFile(g_state.discardedImageDocument);
    PlanarixServerShutdown(g_state.engineHandle);
    FreeCommentBuffer(&g_state);
    std::fflush(stdout);
    return g_state.exitStatus;
}
