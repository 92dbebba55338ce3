// Time of one run of trelvin over all bundled samples (images, PostScript, PPML).
#include "RunTrelvin.h"

#include <algorithm>
#include <filesystem>

int main()
{
    std::string folder = MakeFolder("trelvin-samples");
    std::filesystem::create_directory(folder + "/out");
    std::vector<std::string> args = {"+q", "-O", "out"};
    for (const auto& entry : std::filesystem::directory_iterator(SAMPLES_DIR)) {
        std::filesystem::copy_file(entry.path(), folder + "/" + entry.path().filename().string());
        args.push_back(entry.path().filename().string());
    }
    std::sort(args.begin() + 3, args.end());
    int status = 0;
    double best = 1e9;
    for (int round = 0; round < 5; ++round) best = std::min(best, RunTrelvin(folder, args, &status));
    std::printf("%zu sample files in one run: %.2f ms (status %d)\n", args.size() - 3, best * 1000.0, status);
    std::filesystem::remove_all(folder);
    return status;
}
