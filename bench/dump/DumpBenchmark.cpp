// Saves 1,000 materials of the shape a user saves (every plain parameter changed, Albedo
// and Normal textures with file names), loads them into the repository with a scan, then
// times in the same run: loading one material (ReadMaterialFromFile, per file) and the
// report of the whole list (DumpMaterials, per material). Prints both and their ratio
// (target: the report costs at most half of what loading costs).
//
// bench_dump [materials] [rounds]
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchRun.h"
#include "tovanel/VrelInterfaces.h"

namespace {

using namespace tovanel;
namespace fs = std::filesystem;

// Measures what DumpMaterials costs per material against ReadMaterialFromFile, through the COM
// interfaces of a library loaded at run time. SaveMaterials writes its own input into a temporary
// folder, and the scan in main then loads those files into the repository, which gives
// DumpMaterials its list and the read loop its paths. Both timings go through Best and are divided
// by the same count, so main insists that exactly that many materials loaded. Failures end the
// process through Die, mostly by way of Check, so the steps carry no error handling of their own.
[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "bench_dump: %s\n", what.c_str());
    std::exit(1);
}

void Check(platform::HRESULT result, const std::string& what) {
    if (platform::FAILED(result)) Die(what + " failed: " + std::to_string(result));
}

// Follows the usual COM path: the library's DllGetClassObject gives a class factory, and the
// factory creates the repository. The caller owns the returned count. The library is never closed,
// because the code behind the returned object lives in it.
IVrelRepository* OpenRepository() {
    // RTLD_NOW resolves every function at load, so an unresolved one is reported here and no lazy
    // binding falls into the timed loops.
    void* library = dlopen(TOVANEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) Die(std::string("cannot load ") + TOVANEL_LIBRARY_PATH + ": " + dlerror());
    using GetClassObject = platform::HRESULT (*)(platform::REFCLSID, platform::REFIID, void**) noexcept;
    const auto getClassObject = reinterpret_cast<GetClassObject>(dlsym(library, "DllGetClassObject"));
    if (getClassObject == nullptr) Die("no DllGetClassObject");
    void* factory = nullptr;
    Check(getClassObject(CLSID_VrelRepository, platform::IID_IClassFactory, &factory), "DllGetClassObject");
    void* repository = nullptr;
    Check(static_cast<platform::IClassFactory*>(factory)->CreateInstance(nullptr, IID_IVrelRepository, &repository),
          "CreateInstance");
    static_cast<platform::IClassFactory*>(factory)->Release();
    return static_cast<IVrelRepository*>(repository);
}

// The paths and names here are ASCII, so each byte is one UTF-16 unit.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A value in [0.05, 0.95) that differs by material and by parameter.
float Fraction(int material, int parameter) {
    // Material 3 with parameter 2 gives (111 + 202) % 1000 = 313, so 0.05 + 0.9 x 0.313 = 0.3317.
    // Neither 37 nor 101 shares a factor with 1000, so stepping one of the two repeats a value
    // only after 1000 steps.
    return 0.05f + 0.9f * static_cast<float>((material * 37 + parameter * 101) % 1000) / 1000.0f;
}

// Sets the file name on the texture that the parameter already holds; it does not create a
// texture, and a parameter without one ends the run.
void SetTextureFile(IVrelMaterial& material, const char16_t* parameter, const std::string& file) {
    const ParameterVariant record = material.GetParameterValueByNameEx(parameter, 2);
    void* texture = nullptr;
    // The null test comes first, so QueryInterface is never called without an object. On success
    // it hands out a count that the Release below gives back.
    if (record.object == nullptr || platform::FAILED(record.object->QueryInterface(IID_IVrelTexture2D, &texture))) {
        Die("no texture on a parameter");
    }
    Check(static_cast<IVrelTexture2D*>(texture)->SetFilename(Wide(file).c_str()), "SetFilename");
    static_cast<IVrelTexture2D*>(texture)->Release();
}

void SaveMaterials(IVrelRepository& repository, const fs::path& folder, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string name = "Material " + std::to_string(i);
        IVrelMaterial* material = nullptr;
        Check(repository.CreateMaterial(Wide(name).c_str(), &material), "CreateMaterial");
        std::vector<ParameterListEntry> parameters;
        material->GetParameters(parameters, 1);
        for (size_t k = 0; k < parameters.size(); ++k) {
            IVrelParameter& parameter = *parameters[k].parameter;
            // Float-valued parameters only: the record carries no other kind of value in.
            const int32_t type = parameter.GetType();
            if (type != 7 && type != 13 && type != 14 && type != 15 && type != 47 && type != 49) continue;
            // Taken from the current value, so the new record has as many components as the
            // parameter holds.
            const size_t components = parameter.GetValue().values.size();
            ParameterVariant record;
            // Components continue the numbering of the parameter: parameter 4 with three
            // components gets the fractions for 4, 5 and 6, so they differ from each other.
            for (size_t c = 0; c < components; ++c) record.values.push_back(Fraction(i, int(k + c)));
            Check(parameter.SetValue(record), "SetValue");
        }
        // Only the names are stored; nothing in this program creates the image files.
        SetTextureFile(*material, u"Albedo", "Textures/Walnut " + std::to_string(i) + ".png");
        SetTextureFile(*material, u"Normal", "Textures/Walnut " + std::to_string(i) + " normal.png");
        // Drops the entries before the material is released, so that none of them outlives it.
        parameters.clear();
        const std::string path = (folder / (name + ".vrel")).string();
        Check(repository.WriteMaterialToFile(material, Wide(path).c_str()), "WriteMaterialToFile");
        material->Release();
    }
}

// The best time of `rounds` runs of `body`, in seconds.
double Best(int rounds, const std::function<void()>& body) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        body();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    bench::BenchRun run("bench_dump",
                        "Saves materials of the shape a user saves, loads them into the repository with a scan, then\n"
                        "times loading one material (ReadMaterialFromFile) and the report of the whole list\n"
                        "(DumpMaterials), both per material, through the COM interfaces of libTovanel.so.\n"
                        "Target: the report costs at most 0.5 x what loading costs.");
    int count = 1000;
    int rounds = 5;
    run.Number("materials", "materials saved, loaded and reported", count, 1, 1000000);
    run.Number("rounds", "timed rounds (the best counts)", rounds, 1, 1000);
    run.Parse(argc, argv);

    // The process id keeps runs at the same time out of each other's folders.
    const fs::path folder = fs::temp_directory_path() / ("bench_dump_" + std::to_string(getpid()));
    // Materials get a subfolder of their own, which keeps the report, written one level up, out of
    // the scanned folder.
    fs::create_directories(folder / "Materials");
    IVrelRepository* repository = OpenRepository();
    SaveMaterials(*repository, folder / "Materials", count);

    std::vector<MaterialListEntry> entries;
    Check(repository->ScanMaterials(Wide((folder / "Materials").string()).c_str(), entries, 1), "ScanMaterials");
    // An entry whose material is null was listed but not loaded. Such entries would make the
    // per-material figures below wrong.
    const auto loaded = std::count_if(entries.begin(), entries.end(), [](auto& e) { return e.material != nullptr; });
    if (static_cast<int>(loaded) != count) Die("not every material loaded");

    std::vector<std::u16string> paths;
    // Copied before the clock starts, so the timed loop does nothing but read and release.
    for (const MaterialListEntry& entry : entries) paths.push_back(entry.path);
    const double load = Best(rounds, [&] {
        for (const std::u16string& path : paths) {
            IVrelMaterial* material = nullptr;
            Check(repository->ReadMaterialFromFile(path.c_str(), &material), "ReadMaterialFromFile");
            material->Release();
        }
    });
    const std::u16string report = Wide((folder / "report.csv").string());
    const double dump = Best(rounds, [&] { Check(repository->DumpMaterials(report.c_str()), "DumpMaterials"); });
    const auto reportBytes = fs::file_size(folder / "report.csv");
    // The report must hold a row for every material.
    size_t rows = 0;
    {
        std::ifstream in(folder / "report.csv", std::ios::binary);
        // Counts a last line without a newline as well. Lines beyond one per material are
        // accepted, so a heading does no harm.
        for (std::string line; std::getline(in, line);) ++rows;
    }
    if (rows < size_t(count)) Die("the report holds " + std::to_string(rows) + " lines for " + std::to_string(count) + " materials");

    // Seconds for the whole list become microseconds per material: 0.2 s for 1000 materials is 200
    // us.
    const double loadPer = load / count * 1e6;
    const double dumpPer = dump / count * 1e6;
    std::printf("%d loaded materials, report of %ju bytes, best of %d rounds\n", count, std::uintmax_t(reportBytes),
                rounds);
    std::printf("load:   ReadMaterialFromFile %8.1f us/material\n", loadPer);
    std::printf("report: DumpMaterials        %8.1f us/material   ratio to loading %.2f (target <= 0.5)\n", dumpPer,
                dumpPer / loadPer);
    // A ratio above 0.5 prints "not met" and still exits with 0.
    run.Ratio("report / loading, per material", dumpPer, loadPer, 0.5);

    // The entries go first, then the repository's own list, then the repository; the folder is
    // removed only when nothing here uses its files any more.
    entries.clear();
    repository->ClearMaterials();
    repository->Release();
    fs::remove_all(folder);
    return run.ExitStatus();
}
