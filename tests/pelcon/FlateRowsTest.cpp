/*
 * Checks that FlateRowWriter turns rows of pixels into a zlib stream of PNG-filtered rows, written
 * to a file from a given offset. MakePlane produces repeatable rows, Encode sends them through a
 * writer and reads the stream back, and the result is decoded in two ways: by zlib with
 * UnfilterPngRows, and by libpng after WrapAsPng has put a PNG around it. Further tests cover the
 * filter choice, failing writes, the life of worker threads and running out of memory. They rely
 * on Linux paths such as /dev/full and /proc/self/task.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "FlateRows.h"
#include "FakeProgram.h"
#include "ImageFixtures.h"

namespace pelcon_test {
namespace {

using pelcon::FlateRowWriter;
using pelcon_test::UnfilterPngRows;
using Bytes = std::vector<uint8_t>;

// The gradients give the filters something to predict, while noise hardly compresses and so keeps
// the stream about as long as the plane.
enum class Look { kPhoto, kNoise };

// `rows` rows of `rowBytes`: smooth gradients with a little noise, or noise alone.
Bytes MakePlane(size_t rowBytes, size_t rows, size_t bpp, Look look, uint32_t seed = 1) {
  Bytes plane(rowBytes * rows);
  // The standard fixes this generator's sequence, so a seed gives the same plane on each run and
  // platform.
  std::mt19937 random(seed);
  for (size_t y = 0; y < rows; ++y) {
    for (size_t i = 0; i < rowBytes; ++i) {
      const size_t x = i / bpp;
      const size_t c = i % bpp;
      const uint32_t noise = random();
      // For column 30, channel 1 and row 10 this is 30 * 2 / 3 + 5 + 40 = 65, and the noise lifts
      // it to between 65 and 69. Sums beyond a byte wrap around, which adds sharp edges to the
      // gradient.
      const uint32_t smooth = static_cast<uint32_t>((x * (c + 1) / 3 + y / 2 + c * 40) & 0xFF);
      plane[y * rowBytes + i] = static_cast<uint8_t>(look == Look::kNoise ? noise : smooth + noise % 5);
    }
  }
  return plane;
}

// `rowAnswers` keeps AddRow's answers in order, so a test can see where refusal began; `finished`
// is what Finish returned.
struct Encoded {
  Bytes stream;
  std::vector<bool> rowAnswers;
  bool finished = false;
};

constexpr uint64_t kOffset = 7;  // the stream starts after bytes that are not its own

// Writes the plane's rows through a writer to `fd` and answers what it wrote.
Encoded EncodeTo(int fd, const Bytes& plane, size_t rowBytes, size_t bpp, unsigned threads, size_t rows) {
  Encoded encoded;
  FlateRowWriter writer(fd, kOffset, rowBytes, bpp, threads);
  // Keeps adding rows after a refusal, which lets the failure test check that later rows are
  // refused too.
  for (size_t y = 0; y < rows; ++y) encoded.rowAnswers.push_back(writer.AddRow(plane.data() + y * rowBytes));
  encoded.finished = writer.Finish();
  encoded.stream.resize(writer.Length());
  // A file that cannot be read back fails here whenever Length is not zero, so the failure test
  // also requires a writer that wrote nothing to report no length.
  if (!encoded.stream.empty() && ::pread(fd, encoded.stream.data(), encoded.stream.size(), kOffset) !=
                                     static_cast<ssize_t>(encoded.stream.size())) {
    ADD_FAILURE() << "short read back";
  }
  return encoded;
}

// For runs that must succeed: each row has to be accepted and Finish has to answer true.
Bytes Encode(const Bytes& plane, size_t rowBytes, size_t bpp, unsigned threads) {
  TempFolder folder;
  const std::string path = (folder.Path() / "plane").string();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  // A row size of zero would divide by zero, so it counts as no rows.
  const size_t rows = rowBytes == 0 ? 0 : plane.size() / rowBytes;
  Encoded encoded = EncodeTo(fd, plane, rowBytes, bpp, threads, rows);
  EXPECT_TRUE(encoded.finished);
  EXPECT_EQ(std::count(encoded.rowAnswers.begin(), encoded.rowAnswers.end(), false), 0);
  // The file must end exactly where the stream does, which shows that the writer kept to its
  // offset and left nothing behind the stream.
  EXPECT_EQ(static_cast<uint64_t>(::lseek(fd, 0, SEEK_END)), kOffset + encoded.stream.size());
  ::close(fd);
  return encoded.stream;
}

// Inflates a zlib stream; `answer` is inflate's last answer (Z_STREAM_END once the check value matched).
Bytes Inflate(const Bytes& stream, int& answer) {
  z_stream zlib{};
  EXPECT_EQ(inflateInit(&zlib), Z_OK);
  Bytes out;
  // zlib declares its input pointer without const, but inflate does not write through it.
  zlib.next_in = const_cast<Bytef*>(stream.data());
  zlib.avail_in = static_cast<uInt>(stream.size());
  do {
    const size_t have = out.size();
    // Grows the output by 256 KiB per round and afterwards trims what inflate left unused, so
    // `out` holds exactly the decoded bytes. A truncated stream ends the loop with an answer other
    // than Z_OK instead of spinning.
    out.resize(have + 256 * 1024);
    zlib.next_out = out.data() + have;
    zlib.avail_out = static_cast<uInt>(out.size() - have);
    answer = inflate(&zlib, Z_NO_FLUSH);
    out.resize(out.size() - zlib.avail_out);
  } while (answer == Z_OK);
  EXPECT_EQ(zlib.avail_in, 0u) << "bytes after the end of the stream";
  inflateEnd(&zlib);
  return out;
}

Bytes InflateWhole(const Bytes& stream) {
  int answer = 0;
  Bytes filtered = Inflate(stream, answer);
  EXPECT_EQ(answer, Z_STREAM_END);
  return filtered;
}

// The stream from one thread is the reference, and 2, 7 and 0 as thread counts must give the same
// bytes. Only the reference then needs decoding, since the others equal it.
TEST(FlateRowWriter, RoundTripsByteIdenticalForAnyThreadCount) {
  struct Case {
    const char* name;
    size_t rowBytes, rows, bpp;
    Look look;
  };
  // The sizes aim at edges: a 2-byte row with 4-byte pixels has no left neighbour at all, a row of
  // 700001 bytes exceeds a block, and a plane without rows must still give a complete zlib stream
  // that decodes to nothing.
  const Case cases[] = {
      {"1x1 RGB", 3, 1, 3, Look::kPhoto},
      {"row narrower than a pixel", 2, 5, 4, Look::kNoise},
      {"gray", 37, 23, 1, Look::kPhoto},
      {"gray and alpha", 37 * 2, 23, 2, Look::kPhoto},
      {"RGB", 37 * 3, 23, 3, Look::kNoise},
      {"RGBA", 37 * 4, 23, 4, Look::kPhoto},
      {"16-bit RGBA", 37 * 8, 23, 8, Look::kPhoto},
      {"photo over many blocks", 1000 * 3, 400, 3, Look::kPhoto},
      {"noise over many blocks", 700 * 3, 300, 3, Look::kNoise},
      {"rows bigger than a block", 700001, 3, 4, Look::kPhoto},
      {"no rows", 12, 0, 3, Look::kPhoto},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes plane = MakePlane(c.rowBytes, c.rows, c.bpp, c.look);
    const Bytes reference = Encode(plane, c.rowBytes, c.bpp, 1);
    for (unsigned threads : {2u, 7u, 0u}) {
      // Compared with == inside EXPECT_TRUE so that a mismatch does not print whole planes.
      EXPECT_TRUE(Encode(plane, c.rowBytes, c.bpp, threads) == reference) << threads << " threads";
    }
    const Bytes filtered = InflateWhole(reference);
    // Each row carries one filter byte in front: the gray case has 23 rows of 37 bytes and so 23 *
    // 38 = 874 decoded bytes.
    ASSERT_EQ(filtered.size(), c.rows * (c.rowBytes + 1));
    Bytes rows;
    ASSERT_TRUE(UnfilterPngRows(filtered.data(), filtered.size(), c.rowBytes, c.bpp, rows));
    EXPECT_TRUE(rows == plane);
  }
}

// The rows of a PNG read by libpng's own reader, filters undone; empty on an error.
struct MemoryPng {
  const uint8_t* data;
  size_t size;
  size_t at;
};
// png_error jumps back to the setjmp in ReadPngRows and does not return, so the copy runs only
// when enough bytes remain. `at` never passes `size`, which keeps the unsigned subtraction from
// wrapping.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<MemoryPng*>(png_get_io_ptr(png));
  if (length > source->size - source->at) png_error(png, "short PNG");
  std::memcpy(out, source->data + source->at, length);
  source->at += length;
}
bool ReadPngRows(const Bytes& file, Bytes& rows) {
  MemoryPng source{file.data(), file.size(), 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Errors inside libpng land here through longjmp, which runs no destructors; therefore only
  // plain numbers are declared below this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, ReadFromMemory);
  png_read_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  const size_t height = png_get_image_height(png, info);
  rows.resize(rowBytes * height);
  // No transformations are requested, so libpng delivers the samples as stored, 16-bit ones
  // included, and the rows can be compared byte for byte.
  for (size_t y = 0; y < height; ++y) png_read_row(png, rows.data() + y * rowBytes, nullptr);
  // Reads on to the end chunk, so damage after the last row is noticed as well.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Writes the length with the highest byte first (13 becomes 0, 0, 0, 13), then the type, the data
// and the checksum. `type` must have four characters.
void PutChunk(Bytes& file, const char* type, const Bytes& data) {
  const uint32_t length = static_cast<uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(length >> shift));
  // Taken after the length field because a PNG checksum covers the type and the data but not the
  // length.
  const size_t start = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data.begin(), data.end());
  const uint32_t crc = static_cast<uint32_t>(crc32(0, file.data() + start, static_cast<uInt>(file.size() - start)));
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(crc >> shift));
}

// A PNG whose image data is `stream`, pixels of `bpp` bytes (gray, gray and alpha, RGB, RGBA, 16-bit RGBA).
Bytes WrapAsPng(const Bytes& stream, uint32_t width, uint32_t height, size_t bpp) {
  // Indexed by bytes per pixel, so only 1, 2, 3, 4 and 8 are meaningful; the other entries just
  // fill the gaps.
  static const uint8_t kColourType[] = {0, 0, 4, 2, 6, 0, 0, 0, 6};
  Bytes header;
  for (uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<uint8_t>(value >> shift));
  }
  // Eight bytes per pixel means four 16-bit samples; the other sizes use 8 bits. The closing zeros
  // choose standard compression, standard filtering and no interlacing, so rows are stored in
  // order from top to bottom.
  header.insert(header.end(), {static_cast<uint8_t>(bpp == 8 ? 16 : 8), kColourType[bpp], 0, 0, 0});
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(file, "IHDR", header);
  PutChunk(file, "IDAT", stream);
  PutChunk(file, "IEND", {});
  return file;
}

// A PNG reader that shares no code with the writer decodes the stream to the rows given.
TEST(FlateRowWriter, StreamIsImageDataLibpngDecodes) {
  struct Case {
    uint32_t width, height;
    size_t bpp;
    Look look;
  };
  // The 53 x 31 cases go through every pixel size WrapAsPng supports, and the last case is large
  // enough to give the four threads more data.
  const Case cases[] = {{1, 1, 3, Look::kPhoto},   {53, 31, 1, Look::kPhoto}, {53, 31, 2, Look::kNoise},
                        {53, 31, 3, Look::kPhoto}, {53, 31, 4, Look::kPhoto}, {53, 31, 8, Look::kPhoto},
                        {900, 250, 3, Look::kPhoto}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " + std::to_string(c.bpp) + " bytes");
    const size_t rowBytes = c.width * c.bpp;
    const Bytes plane = MakePlane(rowBytes, c.height, c.bpp, c.look, 5);
    Bytes rows;
    ASSERT_TRUE(ReadPngRows(WrapAsPng(Encode(plane, rowBytes, c.bpp, 4), c.width, c.height, c.bpp), rows));
    EXPECT_TRUE(rows == plane);
  }
}

TEST(FlateRowWriter, ChoosesTheFilterMadeForTheRow) {
  constexpr size_t kBpp = 3;
  constexpr size_t kRowBytes = 300;
  // PNG's predictor with left `a`, above `b` and upper left `c`; ties favour `a`, then `b`. For
  // 10, 20 and 15 the estimate is 15, at distances 5, 5 and 0, so `c` is chosen.
  const auto paeth = [](int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  };
  // Two rows each, the second built so that one filter makes it (almost) all zeros.
  struct Case {
    const char* name;
    uint8_t filter;
    Bytes above, row;
  };
  const Bytes noise = MakePlane(kRowBytes, 1, kBpp, Look::kNoise, 9);
  std::vector<Case> cases = {{"small values of either sign", 0, noise, Bytes(kRowBytes)},
                             {"a ramp", 1, noise, Bytes(kRowBytes)},
                             {"the row above again", 2, noise, noise},
                             {"the mean of left and above", 3, noise, Bytes(kRowBytes)},
                             {"the Paeth prediction, often the upper left", 4, noise, Bytes(kRowBytes)}};
  Case& forPaeth = cases[4];
  for (size_t i = 0; i < kRowBytes; ++i) {
    const bool left = i >= kBpp;  // a left neighbour exists
    // Alternates between 1 and -1. The neighbour one pixel back is three bytes away and has the
    // opposite sign, so Sub would turn these into 2 and -2, and no filter is the better choice.
    cases[0].row[i] = i % 2 ? 0x01 : 0xFF;
    // Each byte is 21 above the one three bytes earlier (7 * 3, modulo 256), so Sub leaves a
    // constant after the first pixel.
    cases[1].row[i] = static_cast<uint8_t>(100 + 7 * i);
    // The sum is formed as an int before halving, so it is not cut to a byte: left 200 and above
    // 100 give 150.
    cases[3].row[i] = static_cast<uint8_t>(((left ? cases[3].row[i - kBpp] : 0) + noise[i]) >> 1);
    // Over noise alone the prediction settles on the byte above; an upper row that makes
    // it pick the upper left byte keeps Up and Sub from doing as well.
    if (left) {
      const int a = forPaeth.row[i - kBpp], c = forPaeth.above[i - kBpp];
      // This makes a + b - c equal to c plus at most 2, so the upper left byte is the nearest.
      // With a = 100, c = 120 and i % 3 = 1, b becomes 141 and the estimate 121, at distances 21,
      // 20 and 1.
      const int b = 2 * c - a + static_cast<int>(i % 3);
      // Left and upper left must differ by at least 8, or the left byte could win as well, and the
      // new value must fit a byte; otherwise the noise byte stays. Later columns read this byte as
      // their upper left, so it must be final before the loop moves on.
      if (std::abs(a - c) >= 8 && b >= 0 && b <= 255) forPaeth.above[i] = static_cast<uint8_t>(b);
      forPaeth.row[i] = static_cast<uint8_t>(paeth(a, forPaeth.above[i], c));
    } else {
      // The first pixel has nothing to its left, so Paeth predicts the byte above. Flipping one
      // bit keeps the two rows 64 apart, which gives the next pixel the difference the
      // construction needs.
      forPaeth.row[i] = forPaeth.above[i] ^ 0x40;
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes plane = c.above;
    plane.insert(plane.end(), c.row.begin(), c.row.end());
    const Bytes stream = Encode(plane, kRowBytes, kBpp, 1);
    const Bytes filtered = InflateWhole(stream);
    ASSERT_EQ(filtered.size(), 2 * (kRowBytes + 1));
    // The second row's filter byte follows the first row's 301 bytes, so it is at index 301 of
    // 602.
    EXPECT_EQ(filtered[kRowBytes + 1], c.filter);
    // libpng undoes each filter as UnfilterPngRows does.
    Bytes rows;
    ASSERT_TRUE(ReadPngRows(WrapAsPng(stream, kRowBytes / kBpp, 2, kBpp), rows));
    EXPECT_TRUE(rows == plane);
    ASSERT_TRUE(UnfilterPngRows(filtered.data(), filtered.size(), kRowBytes, kBpp, rows));
    EXPECT_TRUE(rows == plane);
  }
}

// Writing to /dev/full fails for lack of space, and writing to a descriptor opened for reading
// fails at once, so both a full disk and an unusable file are covered, each with and without
// workers.
TEST(FlateRowWriter, WriteFailureIsReportedToTheEnd) {
  TempFolder folder;
  const std::string readOnly = (folder.Path() / "read-only").string();
  WriteFile(readOnly, "");
  const size_t rowBytes = 1000 * 3;
  const size_t rows = 400;  // several blocks
  const Bytes plane = MakePlane(rowBytes, rows, 3, Look::kPhoto);
  for (const std::string& path : {std::string("/dev/full"), readOnly}) {
    for (unsigned threads : {1u, 7u}) {
      SCOPED_TRACE(path + ", " + std::to_string(threads) + " threads");
      const int fd = ::open(path.c_str(), path == readOnly ? O_RDONLY : O_WRONLY);
      ASSERT_GE(fd, 0);
      const Encoded encoded = EncodeTo(fd, plane, rowBytes, 3, threads, rows);
      ::close(fd);
      // With several threads the failure may first show up here, which is why an earlier refusal
      // is demanded of the single-thread run alone.
      EXPECT_FALSE(encoded.finished);
      // Once a row is refused, so is every later one.
      const auto refused = std::find(encoded.rowAnswers.begin(), encoded.rowAnswers.end(), false);
      EXPECT_TRUE(std::all_of(refused, encoded.rowAnswers.end(), [](bool ok) { return !ok; }));
      // On the calling thread, the first block is written as the second begins.
      if (threads == 1) {
        EXPECT_NE(refused, encoded.rowAnswers.end());
      }
    }
  }
}

// Linux lists one entry per live thread in this directory, so their number includes the main
// thread.
size_t ThreadsOfThisProcess() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                           std::filesystem::directory_iterator()));
}

TEST(FlateRowWriter, WorkersStartOnlyForSeveralBlocksAndEndWithTheWriter) {
  TempFolder folder;
  const std::string path = (folder.Path() / "plane").string();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const size_t before = ThreadsOfThisProcess();
  const size_t rowBytes = 4000;
  const Bytes plane = MakePlane(rowBytes, 300, 4, Look::kPhoto);
  // A row takes one extra byte for its filter, and the division rounds down, so these rows fill at
  // most one block.
  const size_t rowsInABlock = FlateRowWriter::kBlockBytes / (rowBytes + 1);
  {
    FlateRowWriter writer(fd, 0, rowBytes, 4, 4);
    for (size_t y = 0; y < rowsInABlock; ++y) ASSERT_TRUE(writer.AddRow(plane.data() + y * rowBytes));
    EXPECT_EQ(ThreadsOfThisProcess(), before) << "a plane of one block is compressed on the calling thread";
    ASSERT_TRUE(writer.Finish());
  }
  for (bool finish : {true, false}) {
    SCOPED_TRACE(finish ? "finished" : "abandoned halfway");
    {
      FlateRowWriter writer(fd, 0, rowBytes, 4, 4);
      // The 300 rows come to about 1.2 million bytes, more than a single block, so workers must be
      // running by the time the last one is added.
      for (size_t y = 0; y < 300; ++y) ASSERT_TRUE(writer.AddRow(plane.data() + y * rowBytes));
      EXPECT_GT(ThreadsOfThisProcess(), before);
      if (finish) {
        ASSERT_TRUE(writer.Finish());
        // Finish has to end the workers before it returns, not leave that to the destructor, and
        // the writer then accepts no more rows.
        EXPECT_EQ(ThreadsOfThisProcess(), before);
        EXPECT_FALSE(writer.AddRow(plane.data()));
      }
    }
    // In the abandoned run Finish was never called, so this shows that the destructor alone ends
    // the workers.
    EXPECT_EQ(ThreadsOfThisProcess(), before);
  }
  ::close(fd);
}

TEST(FlateRowWriter, RunningOutOfMemoryThrowsBadAllocAndLeavesAWriterThatRefuses) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator does not honour an address-space limit";
#else
  TempFolder folder;
  const std::string path = (folder.Path() / "plane").string();
  // Runs in a child because the address-space limit would otherwise stay in force for the tests
  // that follow. The codes 100 to 103 tell which step went wrong.
  const ChildRun run = RunInChild([&] {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    // A row of 256 MiB that reads as zeros and costs no memory, then too little address space for a copy.
    const size_t rowBytes = size_t{256} << 20;
    void* row = ::mmap(nullptr, rowBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fd < 0 || row == MAP_FAILED) return 100;
    // Must follow the mapping, since the limit counts what is mapped at this moment. 64 MiB more
    // cannot hold a copy of the 256 MiB row.
    if (!LimitAddressSpace(uint64_t{64} << 20)) return 101;
    FlateRowWriter writer(fd, 0, rowBytes, 4, 4);
    try {
      writer.AddRow(static_cast<const uint8_t*>(row));
      return 102;
    } catch (const std::bad_alloc&) {
    }
    // After the exception the writer must still answer calls, with false from both AddRow and
    // Finish.
    if (writer.AddRow(static_cast<const uint8_t*>(row)) || writer.Finish()) return 103;
    return 0;
  });
  EXPECT_EQ(run.exitCode, 0);
#endif
}

TEST(UnfilterPngRows, RefusesWhatIsNotWholeFilteredRows) {
  struct Case {
    const char* name;
    Bytes data;
    size_t rowBytes, bpp;
  };
  // With 2 bytes per row each filtered row takes 3, so 5 bytes are one row and a fragment. Filter
  // bytes above 4 are not defined in PNG and must be refused even when the row has no pixels.
  const Case cases[] = {
      {"filter byte 5", {0, 1, 2, 5, 1, 2}, 2, 1},
      {"filter byte 255 in a row of no bytes", {0, 255}, 0, 1},
      {"a row cut short", {1, 1, 2, 1, 1}, 2, 1},
      {"no distance to look back", {1, 1, 2}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with one byte so that an empty result proves a refusal clears the output.
    Bytes out = {9};
    EXPECT_FALSE(UnfilterPngRows(c.data.data(), c.data.size(), c.rowBytes, c.bpp, out));
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
}  // namespace pelcon_test
