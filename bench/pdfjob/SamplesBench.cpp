// Time of one run of trelvin over all bundled samples (images, PostScript, PPML). It has no
// target: it prints the time, and fails when a run fails or leaves no document.
//
// trelvin_samples_bench
#include "BenchRun.h"
#include "RunTrelvin.h"

#include <algorithm>
#include <filesystem>

int main(int argc, char** argv)
{
    bench::BenchRun run("trelvin_samples_bench",
                        "Times one run of trelvin over the bundled samples (images, PostScript, PPML): the best of 5.\n"
                        "No target: prints the time only, and fails when a run fails or leaves no document.");
    run.Parse(argc, argv);

    std::string folder = MakeFolder("trelvin-samples");
    std::vector<std::string> args = {"+q", "-O", "out"};
    for (const auto& entry : std::filesystem::directory_iterator(SAMPLES_DIR)) {
        if (!entry.is_regular_file()) continue;  // samples/materials/ and the like are not trelvin's
        std::filesystem::copy_file(entry.path(), folder + "/" + entry.path().filename().string());
        args.push_back(entry.path().filename().string());
    }
    std::sort(args.begin() + 3, args.end());
    if (args.size() == 3) {
        std::filesystem::remove_all(folder);
        run.Die(std::string("no sample files in ") + SAMPLES_DIR);
    }
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        std::filesystem::remove_all(folder + "/out");
        std::filesystem::create_directory(folder + "/out");
        int status = 0;
        best = std::min(best, RunTrelvin(folder, args, &status));
        const int documents = CountDocuments(folder + "/out");
        if (status != 0 || documents == 0) {
            std::filesystem::remove_all(folder);
            run.Die("trelvin ended with status " + std::to_string(status) + " and " + std::to_string(documents) +
                    " documents");
        }
    }
    std::printf("%zu sample files in one run: %.2f ms\n", args.size() - 3, best * 1000.0);
    std::filesystem::remove_all(folder);
    return run.ExitStatus();
}
