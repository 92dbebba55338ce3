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
    if (!EndImageDocument(false)) g_state.exitStatus = 1;
    PlanarixServerShutdown(g_state.engineHandle);
    FreeCommentBuffer(&g_state);
    std::fflush(stdout);
    return g_state.exitStatus;
}
