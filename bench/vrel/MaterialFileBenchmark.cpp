// Saves 1,000 material files of the shape a user saves (every parameter changed, two
// textures and an emission distribution, about 10 KB each), then times, in the same run:
// reading them through the material factory against reading and parsing the same files
// with the bare JSON library, and writing them through the factory against printing the
// same documents with the bare library into files. Prints both ratios (targets: at most
// 1.5 each).
//
// bench_vrel [files] [rounds] [read|write]: the third argument runs only that loop of the
// factory, untimed, for a profiler.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BenchRun.h"
#include "BenchSupport.h"
#include "ov/common/api/CommonObjects.h"
#include "ov/common/api/ParameterCollection.h"
#include "ov/common/api/Variant.h"
#include "ov/vrel/api/LibraryObjects.h"
#include "ov/vrel/api/MaterialFactoryHandle.h"

namespace {

using bench::Fail;
using bench::ReadFile;
using bench::Seconds;

using namespace ov;
using common::InterfaceRef;
using common::ParameterCollectionHandle;
using common::ParameterHandle;
using common::VariantHandle;
using Mode = vrel::MaterialFactoryHandle::ArchiveCompatibility;
namespace fs = std::filesystem;

// A value in [0.05, 0.95) that differs by file and by parameter.
float Fraction(int file, int parameter) {
    return 0.05f + 0.9f * static_cast<float>((file * 37 + parameter * 101) % 1000) / 1000.0f;
}

// Gives every plain parameter of the collection a value of its own, and does the same
// inside every object a parameter holds (textures, their texture spaces, the emission).
void ChangeEveryParameter(const ParameterCollectionHandle& collection, int file, int& counter) {
    for (ParameterHandle parameter : collection) {
        const int k = ++counter;
        const float f = Fraction(file, k);
        VariantHandle value = VariantHandle::Create();
        parameter.GetValue(value);
        if (value.GetType() == common::TYPE_INTERFACE) {
            const auto object = value.GetInterfacePointer();
            const auto nested = InterfaceRef<common::abi::IParameterCollection>::TryQueryFrom(object);
            if (nested) ChangeEveryParameter(ParameterCollectionHandle(nested), file, counter);
            continue;
        }
        switch (parameter.GetType()) {
        case common::TYPE_BOOL: value.SetBool(!value.GetBool()); break;
        case common::TYPE_INT32: value.SetInt32(value.GetInt32() + 1); break;
        case common::TYPE_FLOAT: value.SetFloat(f); break;
        case common::TYPE_VEC2_FLOAT: value.SetVec2f({{f, 1.0f - f}}); break;
        case common::TYPE_VEC3_FLOAT: value.SetVec3f({{f, 1.0f, 1.0f - f}}); break;
        case common::TYPE_POINT2_FLOAT: value.SetPoint2f({{0.5f * f, f}}); break;
        case common::TYPE_POINT3_FLOAT: value.SetPoint3f({{0.5f * f, f, 0.25f}}); break;
        case common::TYPE_MATRIX4_FLOAT: {
            common::Matrix4f rotation;  // a quarter turn about z, moved along x
            rotation(0, 0) = rotation(1, 1) = 0.0f;
            rotation(0, 1) = -1.0f;
            rotation(1, 0) = 1.0f;
            rotation(0, 3) = f;
            value.SetMatrix4f(rotation);
            break;
        }
        case common::TYPE_COLOR3_FLOAT: value.SetColor3f({{f, 0.5f * f, 1.0f - f}}); break;
        case common::TYPE_NORMAL_FLOAT: value.SetNormal3f({{0.0f, 0.6f, 0.8f}}); break;
        case common::TYPE_STRING:
            value.SetString("Textures/Walnut " + std::to_string(file) + "/" + std::string(parameter.GetName()) +
                            ".png");
            break;
        default: continue;
        }
        parameter.SetValue(value);
    }
}

template <class View>
View NewObject() {
    const InterfaceRef<common::abi::IInterface> object(vrel::CreateLibraryObject(View::InterfaceType::InterfaceId));
    return View(InterfaceRef<typename View::InterfaceType>::QueryFrom(object));
}

// A material as a user saves it: two textures, an emission distribution, and every
// parameter of all of them changed.
vrel::MaterialView MakeUserMaterial(const vrel::MaterialFactoryHandle& factory, int file) {
    vrel::MaterialView material = factory.CreateMaterial("Walnut, oiled " + std::to_string(file), "");
    material.Albedo().SetValueAs(NewObject<vrel::ColorTexture2DView>());
    material.Normal().SetValueAs(NewObject<vrel::NormalMapTexture2DView>());
    material.EmissionIntensity().SetValueAs(NewObject<vrel::GoniometricEmissionView>());
    int counter = 0;
    ChangeEveryParameter(material, file, counter);
    return material;
}




}  // namespace

int main(int argc, char** argv) try {
    bench::BenchRun run("bench_vrel",
                        "Saves material files of the shape a user saves (about 10 KB each), then times reading them\n"
                        "through the material factory against reading and parsing them with the bare JSON library,\n"
                        "and writing them through the factory against printing them with the bare library.\n"
                        "Targets: factory read <= 1.5 x bare read, factory write <= 1.5 x bare write.");
    int files = 1000;
    int rounds = 5;
    std::string only;
    run.Number("files", "material files", files, 1, 1000000);
    run.Number("rounds", "timed rounds (the best counts)", rounds, 1, 1000);
    run.Word("run only that loop of the factory, untimed (for a profiler)", {"read", "write"}, only);
    run.Parse(argc, argv);

    const fs::path folder = fs::temp_directory_path() / ("vrel-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder / "archive");
    fs::create_directories(folder / "bare");
    std::vector<std::string> paths, archiveOut, bareOut;
    for (int i = 0; i < files; ++i) {
        const std::string name = "Walnut " + std::to_string(i) + ".vrel";
        paths.push_back((folder / name).string());
        archiveOut.push_back((folder / "archive" / name).string());
        bareOut.push_back((folder / "bare" / name).string());
    }

    // The files, and the same documents for the bare library; both sides must hold
    // the same bytes.
    const vrel::MaterialFactoryHandle factory;
    std::vector<vrel::MaterialView> materials;
    std::vector<nlohmann::ordered_json> documents;
    size_t bytes = 0;
    for (int i = 0; i < files; ++i) {
        materials.push_back(MakeUserMaterial(factory, i));
        factory.WriteMaterialToFile(materials.back(), paths[i]);
        const std::string text = ReadFile(paths[i]);
        bytes += text.size();
        documents.push_back(nlohmann::ordered_json::parse(text));
        if (documents.back().dump(4) + "\n" != text) Fail("the bare library prints " + paths[i] + " otherwise");
        if (factory.ReadMaterialFromFileArchive(paths[i], Mode::Strict).GetName() != materials.back().GetName()) {
            Fail("the material read from " + paths[i] + " differs");
        }
    }

    const auto readArchive = [&] {
        for (const std::string& path : paths) factory.ReadMaterialFromFileArchive(path, Mode::Lenient);
    };
    volatile size_t sink = 0;
    const auto readBare = [&] {
        for (const std::string& path : paths) {
            const std::string text = ReadFile(path);
            sink = sink + nlohmann::json::parse(text.begin(), text.end()).size();
        }
    };
    const auto writeArchive = [&] {
        for (int i = 0; i < files; ++i) factory.WriteMaterialToFile(materials[i], archiveOut[i]);
    };
    const auto writeBare = [&] {
        for (int i = 0; i < files; ++i) {
            const std::string text = documents[i].dump(4) + "\n";
            std::ofstream(bareOut[i], std::ios::binary | std::ios::trunc).write(text.data(), text.size());
        }
    };
    // For the account of the write: the bare text saved the way the archive saves it,
    // through a temporary file renamed over the target, with and without fsync.
    const auto saveBare = [&](bool sync) {
        for (int i = 0; i < files; ++i) {
            const std::string text = documents[i].dump(4) + "\n";
            const std::string temp = bareOut[i] + ".tmp";
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
                (sync && ::fsync(fd) != 0) || ::close(fd) != 0 || ::rename(temp.c_str(), bareOut[i].c_str()) != 0) {
                Fail("cannot save " + bareOut[i]);
            }
        }
    };
    // For the account of the factory's read and write: opening (and parsing) the archive
    // alone, and the document built and printed without a file.
    const auto inputFactory = InterfaceRef<common::abi::v1_3s::IInputArchiveFactory>::QueryFrom(
        InterfaceRef<common::abi::IInterface>(
            common::CreateCommonObject(common::abi::v1_3s::IInputArchiveFactory::InterfaceId)));
    const auto openArchive = [&] {
        for (const std::string& path : paths) {
            InterfaceRef<common::abi::v1_3s::IInputArchive> archive;
            if (inputFactory->CreateFromFile(path.data(), path.size(), 0, archive.Put()) != common::STATUS_OK) {
                Fail("cannot open " + path);
            }
        }
    };
    const auto writeString = [&] {
        for (const vrel::MaterialView& material : materials) {
            sink = sink + factory.WriteMaterialToString(material).ViewString().size();
        }
    };

    if (only == "read" || only == "write") {
        const std::function<void()> loop = only == "read" ? std::function<void()>(readArchive) : writeArchive;
        for (int round = 0; round < rounds; ++round) loop();
        fs::remove_all(folder);
        return 0;
    }

    // The best of several rounds, the sides taking turns so that a busy machine slows
    // both alike.
    double bestRead = 1e300, bestParse = 1e300, bestWrite = 1e300, bestDump = 1e300, bestSafeDump = 1e300;
    double bestOpen = 1e300, bestString = 1e300, bestRenamed = 1e300;
    for (int round = 0; round < rounds; ++round) {
        bestRead = std::min(bestRead, Seconds(readArchive));
        bestParse = std::min(bestParse, Seconds(readBare));
        bestOpen = std::min(bestOpen, Seconds(openArchive));
        bestWrite = std::min(bestWrite, Seconds(writeArchive));
        bestDump = std::min(bestDump, Seconds(writeBare));
        bestSafeDump = std::min(bestSafeDump, Seconds([&] { saveBare(true); }));
        bestRenamed = std::min(bestRenamed, Seconds([&] { saveBare(false); }));
        bestString = std::min(bestString, Seconds(writeString));
    }
    if (ReadFile(archiveOut.back()) != ReadFile(bareOut.back())) Fail("the two writes differ");
    fs::remove_all(folder);

    const double perFile = 1e6 / files;
    std::printf("%d material files, %zu bytes on average, best of %d rounds\n", files, bytes / files, rounds);
    std::printf("read:  ReadMaterialFromFileArchive %8.1f us/file   bare read + json::parse %8.1f us/file   "
                "ratio %.2f (target <= 1.5)\n",
                bestRead * perFile, bestParse * perFile, bestRead / bestParse);
    std::printf("  of the read: opening and parsing the archive %.1f us/file, the material reading itself %.1f us/file\n",
                bestOpen * perFile, (bestRead - bestOpen) * perFile);
    std::printf("write: WriteMaterialToFile         %8.1f us/file   bare dump(4) + ofstream %8.1f us/file   "
                "ratio %.2f (target <= 1.5)\n",
                bestWrite * perFile, bestDump * perFile, bestWrite / bestDump);
    std::printf("  the bare dump saved through a temporary file and rename: %.1f us/file with fsync "
                "(the factory's write %.2f of it), %.1f us/file without\n",
                bestSafeDump * perFile, bestWrite / bestSafeDump, bestRenamed * perFile);
    std::printf("  of the write: building and printing the document (WriteMaterialToString) %.1f us/file, "
                "saving the file %.1f us/file\n",
                bestString * perFile, (bestWrite - bestString) * perFile);
    run.Ratio("factory read / bare read + parse", bestRead, bestParse, 1.5);
    run.Ratio("factory write / bare dump + ofstream", bestWrite, bestDump, 1.5);
    return run.ExitStatus();
} catch (const ov::common::Exception& e) {
    std::fprintf(stderr, "failed (%u): %s at %s:%llu\n", e.GetStatus(), e.what(), e.GetFile().c_str(),
                 static_cast<unsigned long long>(e.GetLine()));
    return 1;
} catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 1;
}
