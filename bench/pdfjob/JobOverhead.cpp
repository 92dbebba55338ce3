// Per-job overhead of trelvin: many tiny PostScript jobs in one run, against a run of one
// job. Target: under 1 ms a job.
//
// trelvin_job_overhead [jobs]
#include "BenchRun.h"
#include "RunTrelvin.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    bench::BenchRun run("trelvin_job_overhead",
                        "Times trelvin over many tiny PostScript jobs in one run (from an option file) against a\n"
                        "run of one job; the difference divided by the extra jobs is the overhead of a job.\n"
                        "Target: per-job overhead < 1 ms.");
    int jobs = 1000;
    run.Number("jobs", "jobs of the long run", jobs, 2, 1000000);
    run.Parse(argc, argv);

    std::string folder = MakeFolder("trelvin-overhead");
    {
        std::ofstream tiny(folder + "/tiny.ps");
        tiny << "%!PS\n(x) show\nshowpage\n";
        // The jobs come from an option file, one file argument per line.
        std::ofstream list(folder + "/jobs.txt");
        for (int i = 0; i < jobs; ++i) list << "tiny.ps\n";
    }
    // Each run writes into an empty output folder; it must leave one document per job.
    const auto runOnce = [&](const std::vector<std::string>& args, int expected) {
        std::filesystem::remove_all(folder + "/out");
        std::filesystem::create_directory(folder + "/out");
        int status = 0;
        const double seconds = RunTrelvin(folder, args, &status);
        const int documents = CountDocuments(folder + "/out");
        if (status != 0 || documents != expected) {
            run.Fail("trelvin ended with status " + std::to_string(status) + " and " + std::to_string(documents) +
                     " documents of " + std::to_string(expected));
            std::filesystem::remove_all(folder);
            std::exit(run.ExitStatus());
        }
        return seconds;
    };
    double best1 = 1e9;
    double bestN = 1e9;
    for (int round = 0; round < 3; ++round) {
        best1 = std::min(best1, runOnce({"+q", "-O", "out", "tiny.ps"}, 1));
        bestN = std::min(bestN, runOnce({"+q", "-O", "out", "-R", "jobs.txt"}, jobs));
    }
    const double perJob = (bestN - best1) / (jobs - 1) * 1000.0;
    std::printf("one job: %.2f ms, %d jobs: %.2f ms, per job: %.3f ms (target < 1 ms)\n", best1 * 1000.0, jobs,
                bestN * 1000.0, perJob);
    run.Below("per-job overhead", perJob, 1.0, " ms");
    std::filesystem::remove_all(folder);
    return run.ExitStatus();
}
