// Peak resident memory of one trelvin run that puts a 16384 x 16384 RGBA PNG
// into an image document (target: below 256 MB). The PNG is written here with
// stored deflate blocks (about 1 GiB on disk), then trelvin runs on it as a
// process of its own and its peak resident set is read from the kernel.
//
// The program is pdfjob/trelvin of the build tree this benchmark belongs to;
// the files go to a new folder under $TMPDIR (or /tmp), removed at the end.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// The header of bench_run, taken by its place in the tree.
#include "BenchRun.h"

// Builds a noise-like test image row by row, hands it to a separate converter process and reports
// that process's peak memory against a limit. Pixel rows pass through Raw into blocks, through
// FlushBlock into chunk bodies and through Chunk to the file, so the writer buffers about 1 MiB at
// a time. The main function then spawns the converter, waits for it, looks for its output and
// deletes the folder before reporting. A number is compared with the limit only if each of those
// steps worked.
extern char** environ;

namespace {

// Decoded at four bytes a pixel, this side gives exactly 1 GiB, four times the target, so a
// converter that holds the whole image cannot pass.
constexpr uint32_t kSide = 16384;
// In KiB, the unit in which Linux fills ru_maxrss.
constexpr long kTargetKiB = 256 * 1024;

// Each entry is the CRC-32 of one byte value, low bit first. For n = 128, seven shifts bring the
// bit down to 1 and the eighth step yields 0xEDB88320.
std::array<uint32_t, 256> CrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

// Good for one image: the checksums and buffers are never reset. The caller opens and closes the
// file.
class PngWriter {
 public:
  explicit PngWriter(FILE* file) : file_(file), crcTable_(CrcTable()) {}

  bool Write() {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::fwrite(kSignature, 1, sizeof kSignature, file_);
    std::string header;
    Big32(header, kSide);
    Big32(header, kSide);
    // The explicit length keeps the zero bytes; without it the string would end after two.
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, not interlaced
    Chunk("IHDR", header);
    data_ = "\x78\x01";  // zlib header
    std::vector<unsigned char> row(1 + size_t{kSide} * 4);
    for (uint32_t y = 0; y < kSide; ++y) {
      row[0] = 0;  // no filter
      for (uint32_t x = 0; x < kSide; ++x) {
        unsigned char* pixel = &row[1 + size_t{x} * 4];
        pixel[0] = static_cast<unsigned char>((x * 37 + y * 11) & 0xFF);
        pixel[1] = static_cast<unsigned char>((x * 5 + y * 3 + 50) & 0xFF);
        pixel[2] = static_cast<unsigned char>((x + y * 7 + 100) & 0xFF);
        // Alpha alternates in 64-pixel squares: 0x80 at (0, 0), 0xFF at (64, 0).
        pixel[3] = static_cast<unsigned char>(((x / 64 + y / 64) & 1) != 0 ? 0xFF : 0x80);
      }
      Raw(row.data(), row.size());
    }
    FlushBlock(true);
    // Adler-32 closes the zlib stream, so it must follow the last block and go into the same final
    // IDAT chunk.
    Big32(data_, (adlerB_ << 16) | adlerA_);
    Chunk("IDAT", data_);
    Chunk("IEND", "");
    // Single fwrite results are ignored because the stream's error flag is sticky; the flush
    // brings out failures still hidden in the buffer.
    return std::fflush(file_) == 0 && std::ferror(file_) == 0;
  }

 private:
  static void Big32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }

  void Chunk(const char* type, const std::string& body) {
    std::string head;
    Big32(head, static_cast<uint32_t>(body.size()));
    std::fwrite(head.data(), 1, head.size(), file_);
    uint32_t crc = 0xFFFFFFFFu;
    auto feed = [&](const char* bytes, size_t size) {
      for (size_t i = 0; i < size; ++i) crc = crcTable_[(crc ^ static_cast<unsigned char>(bytes[i])) & 0xFF] ^ (crc >> 8);
      std::fwrite(bytes, 1, size, file_);
    };
    // The CRC covers type and body but not the length, which is why the length is written outside
    // feed.
    feed(type, 4);
    feed(body.data(), body.size());
    std::string tail;
    Big32(tail, crc ^ 0xFFFFFFFFu);
    std::fwrite(tail.data(), 1, tail.size(), file_);
  }

  // The checksum runs over the raw bytes, filter byte included, not over the block headers. A row
  // has 65537 bytes, so the first one fills a block and leaves 2 bytes for the next.
  void Raw(const unsigned char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      adlerA_ = (adlerA_ + bytes[i]) % 65521;
      adlerB_ = (adlerB_ + adlerA_) % 65521;
    }
    while (size > 0) {
      // A full block is flushed at once, so there is room here for at least one byte and the loop
      // ends.
      const size_t take = std::min(size, size_t{65535} - block_.size());
      block_.append(reinterpret_cast<const char*>(bytes), take);
      bytes += take;
      size -= take;
      if (block_.size() == 65535) FlushBlock(false);
    }
  }

  // One stored deflate block; every 16 blocks make an IDAT chunk.
  void FlushBlock(bool last) {
    const uint16_t length = static_cast<uint16_t>(block_.size());
    data_.push_back(last ? 1 : 0);
    data_.push_back(static_cast<char>(length & 0xFF));
    data_.push_back(static_cast<char>(length >> 8));
    // The length is repeated inverted, as the format demands: 65535 gives FF FF 00 00.
    data_.push_back(static_cast<char>(~length & 0xFF));
    data_.push_back(static_cast<char>((~length >> 8) & 0xFF));
    data_ += block_;
    block_.clear();
    // A full block takes 5 + 65535 = 65540 bytes. The last block stays in data_ so that Write can
    // append the checksum.
    if (!last && data_.size() >= 16 * 65540) {
      Chunk("IDAT", data_);
      data_.clear();
    }
  }

  FILE* file_;
  std::array<uint32_t, 256> crcTable_;
  std::string data_;
  std::string block_;
  uint32_t adlerA_ = 1;
  uint32_t adlerB_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  bench::BenchRun run("bench_pelcon_memory",
                      "Peak resident memory of one trelvin run converting a 16384 x 16384 RGBA PNG\n"
                      "(target: below 256 MB).");
  run.Parse(argc, argv);
  std::error_code error;
  const fs::path trelvin =
      fs::read_symlink("/proc/self/exe", error).parent_path() / ".." / ".." / "pdfjob" / "trelvin";
  if (!fs::exists(trelvin)) run.Die("no program at " + trelvin.string());
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/pelcon-memory-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real folder name from here on.
  if (::mkdtemp(pattern.data()) == nullptr) run.Die("cannot make a folder under " + pattern);
  const fs::path folder = pattern;
  const fs::path png = folder / "huge.png";
  const fs::path out = folder / "out";
  fs::create_directories(out, error);
  FILE* file = std::fopen(png.c_str(), "wb");
  const bool written = file != nullptr && PngWriter(file).Write();
  if (file != nullptr) std::fclose(file);
  if (!written) {
    fs::remove_all(folder, error);
    run.Die("cannot write " + png.string());
  }

  // These strings must outlive the spawn, since the argument array points into them.
  const std::string program = trelvin.string();
  const std::string outFolder = out.string();
  const std::string input = png.string();
  std::vector<char*> arguments = {const_cast<char*>(program.c_str()), const_cast<char*>("-O"),
                                  const_cast<char*>(outFolder.c_str()), const_cast<char*>(input.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int status = 0;
  struct rusage usage {};
  // wait4 runs only if the spawn succeeded, and it returns the usage of this child alone.
  const bool ran = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environ) == 0 &&
                   ::wait4(child, &status, 0, &usage) == child;
  posix_spawn_file_actions_destroy(&actions);

  // The run counts only when trelvin succeeded and wrote a PDF.
  uintmax_t pdfBytes = 0;
  for (const auto& entry : fs::directory_iterator(out, error)) {
    if (entry.path().extension() == ".pdf") pdfBytes = std::max(pdfBytes, entry.file_size(error));
  }
  fs::remove_all(folder, error);
  const std::string what = "peak resident memory of trelvin, one 16384 x 16384 RGBA PNG";
  if (!ran) {
    run.NotMeasured(what, "trelvin did not run");
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // Death by a signal counts as failure too; the exit code means something only after a normal
    // exit.
    run.NotMeasured(what, "trelvin failed");
  } else if (pdfBytes == 0) {
    run.NotMeasured(what, "trelvin wrote no PDF");
  } else {
    std::printf("PDF written: %.1f MB\n", static_cast<double>(pdfBytes) / (1024.0 * 1024.0));
    run.Below(what, static_cast<double>(usage.ru_maxrss) / 1024.0, static_cast<double>(kTargetKiB) / 1024.0, " MB");
  }
  return run.ExitStatus();
}
