// Per-job overhead of trelvin: 1000 tiny PostScript jobs in one run, against a run of one job.
// Target: under 1 ms a job.
#include "RunTrelvin.h"

#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    const int jobs = argc > 1 ? std::atoi(argv[1]) : 1000;
    std::string folder = MakeFolder("trelvin-overhead");
    std::filesystem::create_directory(folder + "/out");
    {
        std::ofstream tiny(folder + "/tiny.ps");
        tiny << "%!PS\n(x) show\nshowpage\n";
        // The jobs come from an option file, one file argument per line.
        std::ofstream list(folder + "/jobs.txt");
        for (int i = 0; i < jobs; ++i) list << "tiny.ps\n";
    }
    int status = 0;
    double best1 = 1e9;
    double bestN = 1e9;
    for (int round = 0; round < 3; ++round) {
        best1 = std::min(best1, RunTrelvin(folder, {"+q", "-O", "out", "tiny.ps"}, &status));
        bestN = std::min(bestN, RunTrelvin(folder, {"+q", "-O", "out", "-R", "jobs.txt"}, &status));
        if (status != 0) {
            std::fprintf(stderr, "trelvin failed with status %d\n", status);
            return 1;
        }
    }
    double perJob = (bestN - best1) / (jobs - 1) * 1000.0;
    std::printf("one job: %.2f ms, %d jobs: %.2f ms, per job: %.3f ms (target < 1 ms): %s\n", best1 * 1000.0, jobs,
                bestN * 1000.0, perJob, perJob < 1.0 ? "met" : "MISSED");
    std::filesystem::remove_all(folder);
    return 0;
}
