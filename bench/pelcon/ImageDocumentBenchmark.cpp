// Whole processes side by side: trelvin (`-f +n -O <folder>`) against img2pdf (when
// installed), each run as a process of its own so that neither start-up is left out, on
// three sets of generated photograph-like images:
//   - JPEG: 3000 x 2000 RGB, quality 85;
//   - PNG: 2000 x 1500 RGB, libpng's default compression and filters;
//   - mixed: 2000 x 1500 RGBA PNG, RGB TIFF (LZW with the horizontal predictor) and
//     24-bit BMP, in turn.
// Targets: trelvin's time at most 1.0x img2pdf's on every set (medians of the runs), its
// PDF at most 1.02x img2pdf's size on the PNG set, and every JPEG stream of its PDF the
// file byte for byte. A target whose peer is missing or failed prints "not measured".
//
// The images are smooth gradients and soft shapes with sensor-like noise, so that they
// compress about as much as photographs do. Everything goes to a new folder under $TMPDIR
// (or /tmp), removed at the end.
#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchRun.h"
#include "BenchSupport.h"

// POSIX leaves the declaration of this variable to the program; Environment copies from it what
// the child processes get.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// ---- photograph-like pixels ----

uint32_t Hash(uint32_t value) {
  // Xor-shifts and odd multiplications spread each input bit over the whole word. The arithmetic
  // is unsigned, so overflow wraps. The result depends on the input alone, so the same seed gives
  // the same image in every run and on any thread. Zero maps to zero.
  value ^= value >> 16;
  value *= 0x7FEB352Du;
  value ^= value >> 15;
  value *= 0x846CA68Bu;
  value ^= value >> 16;
  return value;
}

// Rows of one image: per-channel smooth waves along x, y and the diagonal, a few soft
// discs, a hard-edged block, fine texture at three scales and triangular noise of about
// +-4 levels.
class Photo {
 public:
  // Computes the slow sine and cosine terms once per column, row and diagonal, so that Row only
  // adds three table entries for each channel of a pixel. The width must be positive and the
  // height at least 5, because width, height and height / 5 are divisors below.
  Photo(int width, int height, unsigned seed) : width_(width), height_(height), seed_(seed) {
    const double phase = seed * 0.7;
    for (int c = 0; c < 3; ++c) {
      columns_[c].resize(static_cast<size_t>(width));
      rows_[c].resize(static_cast<size_t>(height));
      // Indexed by x + y, which is at most width + height - 2, so this size covers every pixel.
      diagonal_[c].resize(static_cast<size_t>(width + height));
      // The channels start at different levels and the seed shifts them: channel 1 of seed 3 gets
      // 60 + 40 + 10 * (4 % 5) = 140.
      const double base = 60 + 40 * c + 10 * ((seed + static_cast<unsigned>(c)) % 5);
      for (int x = 0; x < width; ++x) {
        const double t = static_cast<double>(x) / width;
        // 6.2832 is a full turn, so the factor beside it is the number of waves over the width:
        // 1.3 for channel 0, 1.5 for channel 1.
        columns_[c][static_cast<size_t>(x)] =
            base + 50 * t + 25 * std::sin(6.2832 * (1.3 + 0.2 * c) * t + phase) + 6 * std::sin(40.0 * t + c);
      }
      for (int y = 0; y < height; ++y) {
        const double t = static_cast<double>(y) / height;
        rows_[c][static_cast<size_t>(y)] = -30 * t + 20 * std::cos(6.2832 * (0.8 + 0.3 * c) * t + 2 * phase);
      }
      for (int d = 0; d < width + height; ++d) {
        const double t = static_cast<double>(d) / (width + height);
        diagonal_[c][static_cast<size_t>(d)] = 12 * std::sin(6.2832 * 3.0 * t + phase + c);
      }
    }
    for (int i = 0; i < 4; ++i) {
      Disc& disc = discs_[i];
      // The offset of 8 keeps the hash inputs of x and y apart, as i stays below 4. The centre
      // always falls inside the image, though the disc may reach over its edge.
      disc.x = static_cast<int>(Hash(seed * 16 + static_cast<unsigned>(i)) % static_cast<unsigned>(width));
      disc.y = static_cast<int>(Hash(seed * 16 + 8 + static_cast<unsigned>(i)) % static_cast<unsigned>(height));
      // For a height of 2000 this is 250 plus 0 to 399 pixels.
      disc.radius = height / 8 + static_cast<int>(Hash(seed * 32 + static_cast<unsigned>(i)) % static_cast<unsigned>(height / 5));
      // Brightening and darkening discs take turns: 25, -35, 45, -55.
      disc.lift = (i % 2 == 0 ? 1 : -1) * (25 + 10 * i);
    }
  }

  // One row of 8-bit RGB (3 bytes a pixel) or RGBA (4 bytes: alpha a soft vignette).
  void Row(int y, unsigned char* out, bool alpha) const {
    // The caller provides width * 3 bytes, or width * 4 with alpha. Any row can be asked for in
    // any order, since nothing is kept between calls; WriteBmp relies on this to go from the last
    // row to the first.
    const int step = alpha ? 4 : 3;
    const bool inBlock = y > height_ / 3 && y < height_ / 2;
    for (int x = 0; x < width_; ++x) {
      double lift = 0;
      for (const Disc& disc : discs_) {
        const double dx = x - disc.x;
        const double dy = y - disc.y;
        const double r2 = dx * dx + dy * dy;
        const double rr = static_cast<double>(disc.radius) * disc.radius;
        // The lift is full at the centre and falls to zero at the rim, so the disc has no visible
        // edge: with radius 200, a pixel 100 away gets 1 - 10000 / 40000 = 0.75 of it.
        if (r2 < rr) lift += disc.lift * (1 - r2 / rr);
      }
      // All the limits are strict: at 3000 x 2000 the block covers x 601 to 999 and y 667 to 999.
      // Its sudden step of 35 levels gives the image sharp edges beside the soft shapes.
      if (inBlock && x > width_ / 5 && x < width_ / 3) lift += 35;
      // The coarsest scale weighs most, and the three together stay within +-45 levels before the
      // channel factor below.
      const double texture = Texture(x, y, 16, 0) * 22 + Texture(x, y, 5, 1) * 14 + Texture(x, y, 2, 2) * 9;
      // One hash serves the three channels: each takes six bits from a byte of its own.
      const uint32_t noise = Hash(static_cast<uint32_t>(y) * 0x9E3779B1u + static_cast<uint32_t>(x) * 0x85EBCA77u + seed_);
      unsigned char* pixel = out + static_cast<size_t>(x) * step;
      for (int c = 0; c < 3; ++c) {
        // The sum of two numbers from 0 to 7, less 7, runs from -7 to 7 with 0 the most frequent.
        // Times 0.6 it adds at most 4.2 levels.
        const int grain = static_cast<int>((noise >> (c * 8)) & 0x7) + static_cast<int>((noise >> (c * 8 + 3)) & 0x7) - 7;
        const double value = columns_[c][static_cast<size_t>(x)] + rows_[c][static_cast<size_t>(y)] +
                             diagonal_[c][static_cast<size_t>(x + y)] + lift + texture * (1 - 0.15 * c) +
                             grain * 0.6;
        // The clamp has to come before the cast, because converting a double outside the range of
        // the target type is undefined. The cast then drops the fraction.
        pixel[c] = static_cast<unsigned char>(std::clamp(value, 0.0, 255.0));
      }
      if (alpha) {
        const double dx = (x - width_ / 2.0) / (width_ / 2.0);
        const double dy = (y - height_ / 2.0) / (height_ / 2.0);
        // Opaque in the middle and clear in the corners: the centre gives 1.6, clamped to 1; the
        // middle of the left edge gives 0.4, an alpha of about 102; the top left corner gives
        // -0.8, clamped to 0.
        const double fade = std::clamp(1.6 - 1.2 * (dx * dx + dy * dy), 0.0, 1.0);
        pixel[3] = static_cast<unsigned char>(255 * fade);
      }
    }
  }

 private:
  // Value noise from -1 to 1: random values on a lattice of `cell` pixels, blended
  // bilinearly (the fine detail of a photograph, mostly in brightness).
  double Texture(int x, int y, int cell, unsigned octave) const {
    // Finds the lattice cell of the pixel and its position in it: x = 20 with cells of 16 gives
    // cell 1 and fraction 0.25, so the left corners weigh 0.75 and the right ones 0.25.
    // Neighbouring cells share their corner values, which keeps the texture free of seams. The
    // coordinates must not be negative, as / and % round towards zero.
    const int cx = x / cell;
    const int cy = y / cell;
    const double fx = static_cast<double>(x % cell) / cell;
    const double fy = static_cast<double>(y % cell) / cell;
    auto at = [&](int lx, int ly) {
      // The octave goes into the hash so that the three scales do not repeat one pattern. The low
      // 16 bits are then mapped to the range: 0 gives -1 and 65535 gives 1.
      const uint32_t h = Hash(static_cast<uint32_t>(lx) * 0x27D4EB2Du ^ Hash(static_cast<uint32_t>(ly) + seed_ * 8 + octave));
      return static_cast<double>(h & 0xFFFF) / 32767.5 - 1;
    };
    const double top = at(cx, cy) * (1 - fx) + at(cx + 1, cy) * fx;
    const double bottom = at(cx, cy + 1) * (1 - fx) + at(cx + 1, cy + 1) * fx;
    return top * (1 - fy) + bottom * fy;
  }

  // A round patch of light or shade: centre and radius in pixels, and the levels added at the
  // centre, negative to darken.
  struct Disc {
    int x = 0;
    int y = 0;
    int radius = 1;
    int lift = 0;
  };
  int width_;
  int height_;
  unsigned seed_;
  // One table per colour channel in each of these three: by x, by y and by x + y.
  std::vector<double> columns_[3];
  std::vector<double> rows_[3];
  std::vector<double> diagonal_[3];
  Disc discs_[4];
};

// ---- writers; each answers false when the file could not be written ----

bool WriteJpeg(const fs::path& path, const Photo& photo, int width, int height) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  jpeg_compress_struct compress;
  jpeg_error_mgr error;
  // The standard handler ends the whole process on a fatal libjpeg error, so no error comes back
  // from the calls below. Failed writes to the file are caught by the checks at the end.
  compress.err = jpeg_std_error(&error);
  jpeg_create_compress(&compress);
  jpeg_stdio_dest(&compress, file);
  compress.image_width = static_cast<JDIMENSION>(width);
  compress.image_height = static_cast<JDIMENSION>(height);
  compress.input_components = 3;
  compress.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that must be set first. They also set a
  // quality, so the call for 85 must follow.
  jpeg_set_defaults(&compress);
  jpeg_set_quality(&compress, 85, TRUE);
  jpeg_start_compress(&compress, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  // libjpeg expects exactly image_height rows before jpeg_finish_compress.
  for (int y = 0; y < height; ++y) {
    photo.Row(y, row.data(), false);
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&compress, &pointer, 1);
  }
  jpeg_finish_compress(&compress);
  jpeg_destroy_compress(&compress);
  // The error flag has to be read while the stream is still open. fclose flushes the last buffer
  // and can fail too, so both results count, and it stands first in the condition so that the file
  // is closed either way.
  const bool written = std::ferror(file) == 0;
  return std::fclose(file) == 0 && written;
}

// libpng reports errors by a long jump: nothing with a destructor lives in this frame.
bool WritePngRows(FILE* file, const Photo& photo, int width, int height, bool alpha, unsigned char* row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // The jump target must be set before the first libpng call that can fail. An error in any call
  // below comes back here with a value other than zero, and the structures are freed on this one
  // path.
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    photo.Row(y, row, alpha);
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Owns the file and the row buffer, so that both are released normally even when WritePngRows came
// back through a long jump.
bool WritePng(const fs::path& path, const Photo& photo, int width, int height, bool alpha) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // Four bytes a pixel are enough for both layouts; RGB rows leave the rest unused.
  std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
  const bool written = WritePngRows(file, photo, width, height, alpha, row.data()) && std::ferror(file) == 0;
  return std::fclose(file) == 0 && written;
}

bool WriteTiff(const fs::path& path, const Photo& photo, int width, int height) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // The predictor tag belongs to the LZW codec, so libtiff knows it only once the compression has
  // been set.
  TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  // The default strip size is worked out from the row size, so the width, samples and bits must be
  // set before it.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  bool written = true;
  for (int y = 0; y < height && written; ++y) {
    photo.Row(y, row.data(), false);
    // Rows go in from top to bottom, as a compressed strip can only be written in sequence. The
    // first failure ends the loop, and the file is still closed.
    written = TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) == 1;
  }
  TIFFClose(tiff);
  return written;
}

// Appends the lowest byte first: 54 in 4 bytes becomes 0x36, 0, 0, 0. At most 4 bytes, since a
// shift by 32 would be undefined.
void Little(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// 24 bits a pixel, bottom-up, rows padded to four bytes.
bool WriteBmp(const fs::path& path, const Photo& photo, int width, int height) {
  // Rounds up to a multiple of four: a width of 2000 gives 6000 bytes with no padding, a width of
  // 2 gives 8 bytes for 6 of pixels.
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t pixels = stride * static_cast<uint32_t>(height);
  std::string head = "BM";
  // The file size: 54 is the 14 bytes of the file header and the 40 of the info header. It is also
  // the offset of the pixels, written two fields on.
  Little(head, 54 + pixels, 4);
  Little(head, 0, 4);
  Little(head, 54, 4);
  Little(head, 40, 4);
  Little(head, static_cast<uint32_t>(width), 4);
  // A positive height tells readers that the bottom row comes first, which the loop below must
  // match.
  Little(head, static_cast<uint32_t>(height), 4);
  Little(head, 1, 2);
  Little(head, 24, 2);
  Little(head, 0, 4);  // no compression
  Little(head, pixels, 4);
  Little(head, 0, 4);  // no resolution, as the other formats
  Little(head, 0, 4);
  Little(head, 0, 4);
  Little(head, 0, 4);
  std::ofstream out(path, std::ios::binary);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * 3);
  // Zeroed once; the loop never writes past width * 3, so the padding stays zero in every row.
  std::vector<char> bgr(stride, 0);
  for (int y = height - 1; y >= 0; --y) {
    photo.Row(y, rgb.data(), false);
    for (int x = 0; x < width; ++x) {
      // BMP stores blue, green, red, so the first and third bytes change places.
      bgr[static_cast<size_t>(x) * 3] = static_cast<char>(rgb[static_cast<size_t>(x) * 3 + 2]);
      bgr[static_cast<size_t>(x) * 3 + 1] = static_cast<char>(rgb[static_cast<size_t>(x) * 3 + 1]);
      bgr[static_cast<size_t>(x) * 3 + 2] = static_cast<char>(rgb[static_cast<size_t>(x) * 3]);
    }
    out.write(bgr.data(), static_cast<std::streamsize>(stride));
  }
  // Closing flushes the rest. A failed open, write or close leaves the stream in a failed state,
  // so one test covers them all.
  out.close();
  return static_cast<bool>(out);
}

// ---- the sets ----

enum class Kind { kJpeg, kPng, kPngAlpha, kTiff, kBmp };

// One file to generate; the seed and the size alone decide its pixels.
struct Image {
  fs::path path;
  Kind kind;
  int width;
  int height;
  unsigned seed;
};

// One group of inputs, measured and judged by itself. The label also selects the extra checks in
// main, which compare it with "png" and "jpeg".
struct Set {
  std::string name;   // in the verdicts
  std::string label;  // short, for folders
  std::vector<Image> images;
};

// Builds the Photo here, in the calling thread, so the threads of WriteAll share no pixel state.
bool Write(const Image& image) {
  const Photo photo(image.width, image.height, image.seed);
  switch (image.kind) {
    case Kind::kJpeg: return WriteJpeg(image.path, photo, image.width, image.height);
    case Kind::kPng: return WritePng(image.path, photo, image.width, image.height, false);
    case Kind::kPngAlpha: return WritePng(image.path, photo, image.width, image.height, true);
    case Kind::kTiff: return WriteTiff(image.path, photo, image.width, image.height);
    case Kind::kBmp: return WriteBmp(image.path, photo, image.width, image.height);
  }
  return false;
}

// Writes every image of every set on all cores; false when one could not be written.
bool WriteAll(const std::vector<Set>& sets) {
  // Holds pointers into the sets, which must not change until the threads have ended.
  std::vector<const Image*> work;
  for (const Set& set : sets) {
    for (const Image& image : set.images) work.push_back(&image);
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  // hardware_concurrency may answer 0 when the number is unknown; one thread then does the work.
  // There are never more threads than images.
  const unsigned threads = std::max(1u, std::min(std::thread::hardware_concurrency(), static_cast<unsigned>(work.size())));
  std::vector<std::jthread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      // The shared counter hands each index to one thread, and a thread stops at the first index
      // past the end. A failed image does not stop the others.
      for (size_t i = next++; i < work.size(); i = next++) {
        if (!Write(*work[i])) failed = true;
      }
    });
  }
  // Destroying a jthread joins it, so this waits for all the images. It has to come before the
  // flag is read.
  pool.clear();
  return !failed;
}

// ---- running a process ----

struct Outcome {
  // False when posix_spawnp returned an error; the other values then mean nothing.
  bool started = false;
  int status = -1;  // exit status, -1 when it did not end by itself
  double seconds = 0;
  double cpuSeconds = 0;  // user and system time of the process
  std::string firstError;  // the first line it wrote to standard error
};

// The environment without PELCON_TRACE (a trace would slow the engine down).
std::vector<char*> Environment(std::vector<std::string>& keep, const std::string& lock) {
  // The strings live in `keep` and the result only points into them, so the caller must leave
  // `keep` alone until the process has been spawned.
  keep.clear();
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // The lengths include the equals sign, so only these exact names are dropped. The inherited
    // lock entry goes so that the one added below is the only one.
    if (std::strncmp(*entry, "PELCON_TRACE=", 13) != 0 && std::strncmp(*entry, "TRELVIN_HOSTFONT_LOCK=", 22) != 0) {
      keep.emplace_back(*entry);
    }
  }
  keep.push_back("TRELVIN_HOSTFONT_LOCK=" + lock);
  std::vector<char*> pointers;
  // Pointers are taken only after the last string is in, because a growing vector moves its
  // strings.
  for (std::string& entry : keep) pointers.push_back(entry.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Runs `arguments` (looked up in PATH), standard output thrown away and standard error kept
// in `errors`; the wall time covers the spawn up to the end of the process.
Outcome Run(std::vector<std::string> arguments, const fs::path& errors, const std::string& lock) {
  // The arguments are a copy because argv needs writable characters; the copy lives until the end
  // of the call.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> keep;
  std::vector<char*> environment = Environment(keep, lock);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // O_TRUNC drops what the previous run wrote, as all the runs share this file.
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Outcome outcome;
  pid_t child = 0;
  int raw = 0;
  struct rusage usage {};
  const auto start = std::chrono::steady_clock::now();
  outcome.started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environment.data()) == 0;
  // wait4 gives the CPU time of this one child, where getrusage would add up all the children so
  // far.
  if (outcome.started && ::wait4(child, &raw, 0, &usage) == child) {
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A process ended by a signal gets -1, which main treats as a failure like any other status
    // but 0.
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  posix_spawn_file_actions_destroy(&actions);
  const std::string text = bench::ReadFile(errors.string());
  // Without a newline, find answers npos and the limit of 200 characters applies; an empty file
  // gives an empty string.
  outcome.firstError = text.substr(0, std::min(text.find('\n'), size_t{200}));
  return outcome;
}

// The PDF in a folder (trelvin names its document after the first input); empty when none.
fs::path OnlyPdf(const fs::path& folder) {
  // With the error code, a folder that cannot be opened gives an empty loop rather than an
  // exception. The first match is taken, so the folder must hold the PDF of one run only.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file() && entry.path().extension() == ".pdf") return entry.path();
  }
  return {};
}

void EmptyFolder(const fs::path& folder) {
  // Called before each run, so that a PDF left by an earlier round cannot pass for the result of a
  // run that wrote none.
  std::error_code error;
  fs::remove_all(folder, error);
  fs::create_directories(folder, error);
}

// ---- reading the PDF ----

// Every DCTDecode stream of a PDF, by the direct /Length of its dictionary.
std::vector<std::string> JpegStreams(const std::string& pdf) {
  // Searches the raw text rather than parsing the objects: from each filter name back to the
  // nearest "<<" and on to the next "stream". It therefore sees only dictionaries that are not
  // themselves compressed.
  std::vector<std::string> streams;
  for (size_t at = pdf.find("/DCTDecode"); at != std::string::npos; at = pdf.find("/DCTDecode", at + 1)) {
    const size_t open = pdf.rfind("<<", at);
    const size_t keyword = pdf.find("stream", at);
    if (open == std::string::npos || keyword == std::string::npos) break;
    const size_t length = pdf.find("/Length", open);
    // A length found after the keyword belongs to a later object, so this match is passed over.
    if (length == std::string::npos || length > keyword) continue;
    // Skips the 7 characters of "/Length"; the 6 added below skip "stream".
    const char* digits = pdf.c_str() + length + 7;
    while (*digits == ' ') ++digits;
    const size_t size = std::strtoull(digits, nullptr, 10);
    size_t data = keyword + 6;
    // The line end after the keyword, CR LF or LF alone, is not part of the data.
    if (data < pdf.size() && pdf[data] == '\r') ++data;
    if (data < pdf.size() && pdf[data] == '\n') ++data;
    // A length that reaches past the end of the file ends the search, and the streams found so far
    // are returned.
    if (data + size > pdf.size()) break;
    streams.push_back(pdf.substr(data, size));
  }
  return streams;
}

// True when the JPEG streams of the PDF are the files, byte for byte, in any order.
bool StreamsAreFiles(const std::string& pdf, const std::vector<Image>& images, size_t* found) {
  std::vector<std::string> streams = JpegStreams(pdf);
  *found = streams.size();
  std::vector<std::string> files;
  for (const Image& image : images) files.push_back(bench::ReadFile(image.path.string()));
  // Sorting both sides makes the order irrelevant while still counting duplicates: a missing,
  // extra or repeated stream makes the lists differ.
  std::sort(streams.begin(), streams.end());
  std::sort(files.begin(), files.end());
  return streams == files;
}

// Sorts its own copy. An even count gives the upper of the two middle values: 1, 2, 3, 4 gives 3.
// No values give 0.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The results of one program on one set. `times` and `cpu` get one entry per successful run, and
// `pdfBytes` keeps the size from the latest one.
struct Side {
  std::vector<double> times;
  std::vector<double> cpu;
  uintmax_t pdfBytes = 0;
  std::string problem;  // why it measured nothing; empty when it did
};

}  // namespace

int main(int argc, char** argv) {
  bench::BenchRun run("bench_pelcon",
                      "Times trelvin as a process against img2pdf as a process (when installed) putting the\n"
                      "same generated images into one PDF: 20 JPEG photographs of 3000x2000, 20 PNG photographs\n"
                      "of 2000x1500 (RGB) and 20 mixed images of 2000x1500 (RGBA PNG, LZW TIFF, 24-bit BMP).\n"
                      "Targets: trelvin's time <= 1.00 x img2pdf's on every set (medians); trelvin's PDF <= 1.02 x\n"
                      "img2pdf's size on the PNG set; every JPEG stream of trelvin's PDF is its file byte for\n"
                      "byte. Without img2pdf the time and size targets are not measured.");
  int fileCount = 20;
  int runCount = 5;
  run.Number("files", "images in each set", fileCount, 1, 100);
  run.Number("runs", "runs of each program on each set (the median counts)", runCount, 1, 100);
  run.Parse(argc, argv);

  const std::string trelvin = TRELVIN_PATH;
  std::error_code error;
  if (!fs::exists(trelvin, error)) run.Die("no program at " + trelvin);
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the X's in place, so this string becomes the name of the new folder.
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/pelcon-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) run.Die("cannot make a folder under " + pattern);
  const fs::path folder = pattern;
  const std::string lock = (folder / "hostfont.lock").string();

  std::vector<Set> sets = {{"20 JPEG photographs 3000x2000", "jpeg", {}},
                           {"20 PNG photographs 2000x1500", "png", {}},
                           {"20 mixed PNG-alpha/TIFF/BMP 2000x1500", "mixed", {}}};
  for (Set& set : sets) {
    const std::string count = std::to_string(fileCount);
    // Puts the chosen count over the leading "20", so each name must begin with a count of two
    // characters: with 5 files, "5 JPEG photographs 3000x2000".
    set.name.replace(0, 2, count);
    fs::create_directories(folder / set.label, error);
  }
  for (int i = 0; i < fileCount; ++i) {
    const unsigned seed = static_cast<unsigned>(i);
    // Two digits are enough, as at most 100 files give the numbers 0 to 99.
    const std::string stem = "image" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    sets[0].images.push_back({folder / "jpeg" / (stem + ".jpg"), Kind::kJpeg, 3000, 2000, seed});
    // The offsets of 100 and 200 keep the seeds of the three sets apart for up to 100 files each.
    sets[1].images.push_back({folder / "png" / (stem + ".png"), Kind::kPng, 2000, 1500, seed + 100});
    static const Kind kMixed[] = {Kind::kPngAlpha, Kind::kTiff, Kind::kBmp};
    static const char* const kExtension[] = {".png", ".tif", ".bmp"};
    // The kind and the extension share the index i % 3, so the two arrays must keep the same
    // order. 20 files make 7 PNG, 7 TIFF and 6 BMP.
    sets[2].images.push_back({folder / "mixed" / (stem + kExtension[i % 3]), kMixed[i % 3], 2000, 1500, seed + 200});
  }
  if (!WriteAll(sets)) {
    fs::remove_all(folder, error);
    run.Die("cannot write the images under " + folder.string());
  }
  for (const Set& set : sets) {
    uintmax_t bytes = 0;
    for (const Image& image : set.images) bytes += fs::file_size(image.path, error);
    std::printf("%s: %.1f MB of input\n", set.name.c_str(), static_cast<double>(bytes) / 1e6);
  }
  std::fflush(stdout);

  for (const Set& set : sets) {
    const fs::path trelvinOut = folder / (set.label + "-trelvin");
    const fs::path img2pdfOut = folder / (set.label + "-img2pdf");
    const fs::path errors = folder / "stderr.txt";
    std::vector<std::string> trelvinArguments = {trelvin, "-f", "+n", "-O", trelvinOut.string()};
    std::vector<std::string> img2pdfArguments = {"img2pdf", "-o", (img2pdfOut / "out.pdf").string()};
    for (const Image& image : set.images) {
      trelvinArguments.push_back(image.path.string());
      img2pdfArguments.push_back(image.path.string());
    }
    Side ours;
    Side peer;
    std::string lastPdf;
    std::string peerJpeg;  // whether img2pdf's JPEG streams are the files, for the JPEG set
    for (int round = 0; round < runCount; ++round) {
      // Which program goes first alternates, so neither always finds the caches warmer.
      for (int turn = 0; turn < 2; ++turn) {
        // Round 0 starts with trelvin, round 1 with img2pdf, and so on.
        const bool trelvinTurn = (round + turn) % 2 == 0;
        Side& side = trelvinTurn ? ours : peer;
        // After one failure a program is not run again on this set, and its earlier times are not
        // reported.
        if (!side.problem.empty()) continue;
        const fs::path& out = trelvinTurn ? trelvinOut : img2pdfOut;
        EmptyFolder(out);
        const Outcome outcome = Run(trelvinTurn ? trelvinArguments : img2pdfArguments, errors, lock);
        const fs::path pdf = OnlyPdf(out);
        const std::string who = trelvinTurn ? "trelvin" : "img2pdf";
        // The order matters: the status means something only for a process that started, and a
        // missing PDF is a separate problem only when the status was 0.
        if (!outcome.started) {
          side.problem = who + (trelvinTurn ? " could not be started" : " is not installed");
        } else if (outcome.status != 0) {
          side.problem = who + " failed with status " + std::to_string(outcome.status) +
                         (outcome.firstError.empty() ? "" : ": " + outcome.firstError);
        } else if (pdf.empty()) {
          side.problem = who + " wrote no PDF";
        } else {
          side.times.push_back(outcome.seconds);
          side.cpu.push_back(outcome.cpuSeconds);
          side.pdfBytes = fs::file_size(pdf, error);
          // Read after the timed run and only in the last round. When trelvin has no problem at
          // the end, that round succeeded, so the text is there for the check below.
          if (trelvinTurn && round == runCount - 1) lastPdf = bench::ReadFile(pdf.string());
          if (!trelvinTurn && round == runCount - 1 && set.label == "jpeg") {
            size_t found = 0;
            const bool same = StreamsAreFiles(bench::ReadFile(pdf.string()), set.images, &found);
            // Printed for comparison only; no verdict depends on it.
            peerJpeg = std::string(same ? "yes" : "no") + " (" + std::to_string(found) + " streams)";
          }
        }
      }
    }

    std::printf("%s:\n", set.name.c_str());
    for (const Side* side : {&ours, &peer}) {
      const char* who = side == &ours ? "trelvin" : "img2pdf";
      if (side->problem.empty()) {
        std::printf("  %s: median %.3f s wall, %.3f s CPU, of %zu runs; PDF %.2f MB\n", who, Median(side->times),
                    Median(side->cpu), side->times.size(), static_cast<double>(side->pdfBytes) / 1e6);
      } else {
        std::printf("  %s: %s\n", who, side->problem.c_str());
      }
    }
    if (!peerJpeg.empty()) std::printf("  img2pdf's JPEG streams byte-identical to the files: %s\n", peerJpeg.c_str());
    if (ours.problem.empty() && peer.problem.empty()) {
      std::printf("  size trelvin / img2pdf: %.3f\n",
                  static_cast<double>(ours.pdfBytes) / static_cast<double>(peer.pdfBytes));
    }
    std::fflush(stdout);

    // A ratio needs both sides, so a problem on either one cancels it; trelvin's is named first.
    const std::string why = !ours.problem.empty() ? ours.problem : peer.problem;
    const std::string timeWhat = "trelvin / img2pdf time, " + set.name;
    if (why.empty()) {
      run.Ratio(timeWhat, Median(ours.times), Median(peer.times), 1.0);
    } else {
      run.NotMeasured(timeWhat, why);
    }
    if (set.label == "png") {
      const std::string sizeWhat = "trelvin / img2pdf PDF size, " + set.name;
      if (why.empty()) {
        run.Ratio(sizeWhat, static_cast<double>(ours.pdfBytes), static_cast<double>(peer.pdfBytes), 1.02);
      } else {
        run.NotMeasured(sizeWhat, why);
      }
    }
    if (set.label == "jpeg") {
      const std::string what = "JPEG streams of trelvin's PDF byte-identical to their files";
      // Depends on trelvin alone, so it is judged even when img2pdf is missing.
      if (ours.problem.empty()) {
        size_t found = 0;
        const bool same = StreamsAreFiles(lastPdf, set.images, &found);
        std::printf("  trelvin's JPEG streams: %zu found for %zu files\n", found, set.images.size());
        run.Holds(what, same, set.images.size());
      } else {
        run.NotMeasured(what, ours.problem);
      }
    }
  }
  // Takes the images, the PDFs, the error file and the lock file with it.
  fs::remove_all(folder, error);
  return run.ExitStatus();
}
