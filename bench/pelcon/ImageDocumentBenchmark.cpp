// Puts 20 JPEG files of 3000 x 2000 into one image document through the
// engine library and, in the same run, through img2pdf (when installed) on the
// same files; checks that every JPEG stream in the engine's PDF is the file
// byte for byte, and prints the median times and their ratio
// (target: the engine no slower than img2pdf).
//
// bench_pelcon [files] [runs]
#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchRun.h"
#include "pelcon/pelcon.h"

extern char** environ;

namespace {

constexpr int kWidth = 3000;
constexpr int kHeight = 2000;

void WriteJpeg(const std::filesystem::path& path, unsigned seed) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  jpeg_compress_struct compress;
  jpeg_error_mgr error;
  compress.err = jpeg_std_error(&error);
  jpeg_create_compress(&compress);
  jpeg_stdio_dest(&compress, file);
  compress.image_width = kWidth;
  compress.image_height = kHeight;
  compress.input_components = 3;
  compress.in_color_space = JCS_RGB;
  jpeg_set_defaults(&compress);
  jpeg_set_quality(&compress, 85, TRUE);
  jpeg_start_compress(&compress, TRUE);
  std::vector<unsigned char> row(kWidth * 3);
  unsigned state = seed * 2654435761u + 1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      state = state * 1664525u + 1013904223u;  // some noise so the files have photo-like sizes
      const unsigned noise = (state >> 24) & 0x3F;
      row[x * 3] = static_cast<unsigned char>((x / 12 + noise + seed * 9) & 0xFF);
      row[x * 3 + 1] = static_cast<unsigned char>((y / 8 + noise) & 0xFF);
      row[x * 3 + 2] = static_cast<unsigned char>(((x + y) / 20 + noise / 2) & 0xFF);
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&compress, &pointer, 1);
  }
  jpeg_finish_compress(&compress);
  jpeg_destroy_compress(&compress);
  std::fclose(file);
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool RunEngine(const std::vector<std::string>& files, const std::string& output) {
  if (OrxCreateDoc(output.c_str()) != PELCON_OK) return false;
  for (const std::string& file : files) {
    if (OrxAddImage(file.c_str(), -1, -1) != PELCON_OK) {
      OrxSaveDoc();
      return false;
    }
  }
  return OrxSaveDoc() == 0;
}

// Runs img2pdf; 0 when it succeeded, 127 when it could not be started.
int RunImg2pdf(const std::vector<std::string>& files, const std::string& output) {
  std::vector<std::string> arguments = {"img2pdf", "-o", output};
  arguments.insert(arguments.end(), files.begin(), files.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, "img2pdf", nullptr, nullptr, argv.data(), environ) != 0) return 127;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 1;
  return WEXITSTATUS(status);
}

// Every DCTDecode stream of the PDF, in file order.
std::vector<std::string> JpegStreams(const std::string& pdf) {
  std::vector<std::string> streams;
  for (size_t at = pdf.find("/DCTDecode"); at != std::string::npos; at = pdf.find("/DCTDecode", at + 1)) {
    const size_t open = pdf.rfind("<<", at);
    const size_t length = pdf.find("/Length ", open);
    const size_t data = pdf.find(">>\nstream\n", at);
    if (open == std::string::npos || length == std::string::npos || data == std::string::npos) break;
    const size_t size = std::strtoull(pdf.c_str() + length + 8, nullptr, 10);
    streams.push_back(pdf.substr(data + 10, size));
  }
  return streams;
}

}  // namespace

int main(int argc, char** argv) {
  bench::BenchRun run("bench_pelcon",
                      "Puts JPEG files of 3000x2000 into one image document through the engine library and, in\n"
                      "the same run, through img2pdf (when installed) on the same files.\n"
                      "Targets: every JPEG stream of the engine's PDF is its file byte for byte; engine time <=\n"
                      "1.00 x img2pdf's time (medians). Without img2pdf the time target is not measured.");
  int fileCount = 20;
  int runCount = 5;
  run.Number("files", "JPEG files in the document", fileCount, 1, 1000);
  run.Number("runs", "runs of each side (the median counts)", runCount, 1, 100);
  run.Parse(argc, argv);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("pelcon-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::vector<std::string> files;
  uint64_t totalBytes = 0;
  for (int i = 0; i < fileCount; ++i) {
    const auto path = folder / ("image" + std::to_string(i) + ".jpg");
    WriteJpeg(path, static_cast<unsigned>(i));
    files.push_back(path.string());
    totalBytes += std::filesystem::file_size(path);
  }
  std::printf("%d JPEG files of %dx%d, %.1f MB\n", fileCount, kWidth, kHeight, totalBytes / 1e6);

  const std::string enginePdf = (folder / "engine.pdf").string();
  const std::string img2pdfPdf = (folder / "img2pdf.pdf").string();
  std::vector<double> engineTimes;
  std::vector<double> img2pdfTimes;
  bool img2pdfPresent = true;
  std::string img2pdfProblem;
  int status = 0;
  for (int round = 0; round < runCount; ++round) {
    auto start = std::chrono::steady_clock::now();
    if (!RunEngine(files, enginePdf)) {
      std::printf("engine: the image document failed\n");
      status = 1;
      break;
    }
    engineTimes.push_back(Seconds(std::chrono::steady_clock::now() - start));
    if (img2pdfPresent) {
      start = std::chrono::steady_clock::now();
      const int answer = RunImg2pdf(files, img2pdfPdf);
      if (answer == 127) {
        img2pdfPresent = false;
        img2pdfProblem = "img2pdf is not installed";
      } else if (answer != 0) {
        std::printf("img2pdf failed (%d)\n", answer);
        img2pdfPresent = false;
        img2pdfProblem = "img2pdf failed";
      } else {
        img2pdfTimes.push_back(Seconds(std::chrono::steady_clock::now() - start));
      }
    }
  }

  if (status == 0) {
    const std::vector<std::string> streams = JpegStreams(ReadAll(enginePdf));
    bool identical = streams.size() == files.size();
    for (size_t i = 0; identical && i < files.size(); ++i) identical = streams[i] == ReadAll(files[i]);
    std::printf("JPEG streams in the engine's PDF byte-identical to the files: %s (%zu streams)\n",
                identical ? "yes" : "NO", streams.size());
    const double engine = Median(engineTimes);
    std::printf("engine:  median %.3f s of %d runs (%.0f MB/s)\n", engine, runCount, totalBytes / 1e6 / engine);
    run.Holds("JPEG streams byte-identical to their files", identical, files.size());
    if (img2pdfPresent && !img2pdfTimes.empty()) {
      const double reference = Median(img2pdfTimes);
      std::printf("img2pdf: median %.3f s of %zu runs\n", reference, img2pdfTimes.size());
      std::printf("ratio engine / img2pdf: %.2f (target <= 1.00)\n", engine / reference);
      run.Ratio("engine / img2pdf time", engine, reference, 1.0);
    } else {
      run.NotMeasured("engine / img2pdf time", img2pdfProblem);
    }
  } else {
    run.Fail("the engine's image document failed: no verdict");
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return run.ExitStatus();
}
