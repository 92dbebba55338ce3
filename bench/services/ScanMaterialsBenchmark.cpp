// Saves a tree of material files (by default 10,000 in 100 folders), then times, in the
// same run: ScanMaterials without loading against a bare recursive walk that collects the
// same paths, and ScanMaterials with loading against a bare read and JSON parse of the
// same files. Prints both ratios (targets: scan at most 1.5, loading scan at most 1.6), and
// for their account the platform's folder enumeration of the tree alone and the material
// factory's reads of the same files alone.
//
// bench_services [files] [folders] [rounds]
#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "BenchRun.h"
#include "BenchSupport.h"
#include "VrelRepository.h"
#include "platform/Folder.h"
#include "platform/Unicode.h"

namespace {

using bench::Fail;
using bench::ReadFile;
using bench::Seconds;

namespace fs = std::filesystem;
using tovanel::IVrelMaterial;
using tovanel::MaterialListEntry;
using tovanel::VrelRepository;



bool EndsWithMaterialExtension(std::string_view name) {
    constexpr std::string_view extension = ".vrel";
    if (name.size() <= extension.size()) return false;
    for (size_t i = 0; i < extension.size(); ++i) {
        const char c = name[name.size() - extension.size() + i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != extension[i]) return false;
    }
    return true;
}

// The bare walk: readdir recursion collecting the path of every material file.
void Walk(const std::string& folder, std::vector<std::string>& paths) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string path = folder + "/" + entry->d_name;
        if (entry->d_type == DT_DIR) {
            Walk(path, paths);
        } else if (entry->d_type == DT_REG && EndsWithMaterialExtension(entry->d_name)) {
            paths.push_back(std::move(path));
        }
    }
    closedir(dir);
}

// The platform's enumeration of the tree, as the scan walks it, keeping nothing.
size_t Enumerate(const std::u16string& folder) {
    std::vector<platform::FolderEntry> entries;
    if (!platform::EnumerateFolder(folder, entries)) return 0;
    size_t count = entries.size();
    for (const platform::FolderEntry& entry : entries) {
        if (entry.type == platform::FolderEntryType::Directory)
            count += Enumerate(folder + u"/" + entry.name);
    }
    return count;
}


}  // namespace

int main(int argc, char** argv) {
    bench::BenchRun run("bench_services",
                        "Saves a tree of material files, then times ScanMaterials without loading against a bare\n"
                        "recursive walk collecting the same paths, and ScanMaterials with loading against a bare\n"
                        "read and JSON parse of the same files.\n"
                        "Targets: scan <= 1.5 x bare walk, loading scan <= 1.6 x bare read + parse.");
    int files = 10000;
    int folders = 100;
    int rounds = 5;
    run.Number("files", "material files", files, 1, 1000000);
    run.Number("folders", "folders they are spread over", folders, 1, 100000);
    run.Number("rounds", "timed rounds (the best counts)", rounds, 1, 1000);
    run.Parse(argc, argv);

    const fs::path root = fs::temp_directory_path() / ("vrel-scan-bench-" + std::to_string(::getpid()));
    const std::u16string wideRoot = platform::Utf8ToUtf16(root.string()).value();
    VrelRepository* repository = VrelRepository::New();
    if (repository == nullptr) Fail("no repository");

    // One saved material, its bytes copied into every file under its own name.
    std::string document;
    {
        IVrelMaterial* material = nullptr;
        if (repository->CreateMaterial(u"Walnut, oiled", &material) != 0) Fail("cannot create a material");
        if (repository->WriteMaterialToString(material, document) != 0) Fail("cannot write a material");
        material->Release();
    }
    for (int folder = 0; folder < folders; ++folder)
        fs::create_directories(root / ("Folder " + std::to_string(folder)));
    for (int i = 0; i < files; ++i) {
        const fs::path path =
            root / ("Folder " + std::to_string(i % folders)) / ("Walnut " + std::to_string(i) + ".vrel");
        std::ofstream(path, std::ios::binary).write(document.data(), std::streamsize(document.size()));
    }

    std::vector<MaterialListEntry> list;
    std::vector<std::string> paths;
    volatile size_t sink = 0;
    int32_t scanned = 0;  // the status of the last scan
    const auto scan = [&] { scanned = repository->ScanMaterials(wideRoot.c_str(), list, 0); };
    const auto scanAndLoad = [&] {
        scanned = repository->ScanMaterials(wideRoot.c_str(), list, tovanel::kScanLoadMaterials);
    };
    const auto walk = [&] {
        paths.clear();
        Walk(root.string(), paths);
    };
    const auto enumerate = [&] { sink = sink + Enumerate(wideRoot); };
    size_t parsed = 0;
    const auto readAndParse = [&] {
        std::vector<std::string> found;
        Walk(root.string(), found);
        for (const std::string& path : found) {
            const std::string text = ReadFile(path);
            sink = sink + nlohmann::json::parse(text.begin(), text.end()).size();
        }
        parsed = found.size();
    };
    // The library's share: every file read through the factory, the materials kept as the
    // loading scan keeps them.
    const ov::vrel::MaterialFactoryHandle factory;
    std::vector<ov::vrel::MaterialView> views;
    const auto factoryReads = [&] {
        std::vector<std::string> found;
        Walk(root.string(), found);
        for (const std::string& path : found) {
            views.push_back(factory.ReadMaterialFromFileArchive(
                path, ov::vrel::MaterialFactoryHandle::ArchiveCompatibility::Lenient));
        }
    };
    // Letting the loaded materials go is not part of the next side's time, nor is the
    // allocator's tidying of the millions of blocks they leave (it would otherwise fall on
    // the next large allocation, wherever that is).
    const auto release = [&] {
        list.clear();
        repository->ClearMaterials();
        views.clear();
        malloc_trim(0);
    };

    // Every timed side must have done its whole work; checked after each timing.
    const auto checkScan = [&](bool loaded) {
        if (scanned < 0 || list.size() != size_t(files)) Fail("the scan did not list every file");
        for (const MaterialListEntry& entry : list) {
            if (loaded && entry.material == nullptr) Fail("a material did not load");
        }
    };
    const auto checkCount = [&](size_t count, const char* what) {
        if (count != size_t(files)) Fail(std::string(what) + " did not see every file");
    };
    scan();
    checkScan(false);
    walk();
    checkCount(paths.size(), "the walk");
    scanAndLoad();
    checkScan(true);
    release();

    double bestScan = 1e300, bestWalk = 1e300, bestEnumerate = 1e300, bestLoad = 1e300, bestParse = 1e300,
           bestFactory = 1e300;
    for (int round = 0; round < rounds; ++round) {
        // The scans are short: ten turns each per round.
        for (int turn = 0; turn < 10; ++turn) {
            bestScan = std::min(bestScan, Seconds(scan));
            checkScan(false);
            bestWalk = std::min(bestWalk, Seconds(walk));
            checkCount(paths.size(), "the walk");
            bestEnumerate = std::min(bestEnumerate, Seconds(enumerate));
        }
        release();
        bestLoad = std::min(bestLoad, Seconds(scanAndLoad));
        checkScan(true);
        release();
        bestParse = std::min(bestParse, Seconds(readAndParse));
        checkCount(parsed, "the bare read + parse");
        bestFactory = std::min(bestFactory, Seconds(factoryReads));
        checkCount(views.size(), "the factory's reads");
        release();
    }
    repository->Release();
    fs::remove_all(root);

    const double perFile = 1e6 / files;
    std::printf("%d material files of %zu bytes in %d folders, best of %d rounds\n", files, document.size(),
                folders, rounds);
    std::printf(
        "scan:         ScanMaterials          %8.2f us/file   bare walk          %8.2f us/file   "
        "ratio %.2f (target <= 1.5)\n",
        bestScan * perFile, bestWalk * perFile, bestScan / bestWalk);
    std::printf(
        "  of the scan: the platform's folder enumeration alone %.2f us/file (ratio %.2f to the walk), "
        "the repository's own part %.2f us/file\n",
        bestEnumerate * perFile, bestEnumerate / bestWalk, (bestScan - bestEnumerate) * perFile);
    std::printf(
        "loading scan: ScanMaterials, loading %8.2f us/file   bare read + parse  %8.2f us/file   "
        "ratio %.2f (target <= 1.6)\n",
        bestLoad * perFile, bestParse * perFile, bestLoad / bestParse);
    std::printf(
        "  of the loading scan: the material factory's reads alone %.2f us/file (ratio %.2f to the "
        "bare side), the repository's own part %.2f us/file\n",
        bestFactory * perFile, bestFactory / bestParse, (bestLoad - bestFactory) * perFile);
    run.Ratio("scan / bare walk", bestScan, bestWalk, 1.5);
    run.Ratio("loading scan / bare read + parse", bestLoad, bestParse, 1.6);
    return run.ExitStatus();
}
