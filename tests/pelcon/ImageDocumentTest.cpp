/*
 * Checks which image files become PDF images, with what samples and dictionary entries, and which
 * are refused. Helpers assemble BMP, PNG and TIFF bytes by hand, so one field can lie or be
 * damaged; a test writes them to its folder, adds them and compares the images found in the saved
 * PDF with separately computed samples. The engine holds one open document for the process, so
 * calls go create, add, save, and the fixture closes what a test leaves open. Files that claim
 * much memory are added in a child process, which reports an exit code and its memory growth.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <tuple>

#include "FakeProgram.h"
#include "ImageFixtures.h"
#include "pelcon/pelcon.h"

namespace pelcon_test {
namespace {

// Little-endian, as BMP and the TIFFs here store numbers: 0x1234 becomes 34 12. It overwrites
// bytes that already exist, so `out` has to be long enough.
void Put16(std::string& out, size_t at, uint32_t value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, size_t at, uint32_t value) {
  // Writes in place as well, which lets tests falsify a header field of a finished file.
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A BMP with a 40-byte header (plus masks for bit fields). `value` gives the
// palette index (up to 8 bits), the packed pixel (16, 32) or 0xRRGGBB (24).
std::string MakeBmp(int width, int height, int bitsPerPixel, const std::vector<uint32_t>& palette,
                    const std::function<uint32_t(int, int)>& value, uint32_t compression = 0,
                    std::vector<uint32_t> masks = {}) {
  // A negative height means that the rows are stored top first; its magnitude is the row count.
  const int rows = height < 0 ? -height : height;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so 16
  // bytes of which 15 hold pixels.
  const size_t stride = ((static_cast<size_t>(width) * bitsPerPixel + 31) / 32) * 4;
  // Compression 3 puts three 4-byte masks between the header and the palette, which moves the
  // palette and the pixels by 12.
  const size_t maskBytes = compression == 3 ? 12 : 0;
  const size_t dataOffset = 14 + 40 + maskBytes + palette.size() * 4;
  // The zero fill supplies the row padding and the header fields not set below, and pixels under 8
  // bits are ORed into it.
  std::string out(dataOffset + stride * static_cast<size_t>(rows), '\0');
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<uint32_t>(out.size()));
  Put32(out, 10, static_cast<uint32_t>(dataOffset));
  Put32(out, 14, 40);
  Put32(out, 18, static_cast<uint32_t>(width));
  // The cast keeps the two's complement bits, so -3 is stored as 0xFFFFFFFD and marks a top-down
  // file.
  Put32(out, 22, static_cast<uint32_t>(height));
  Put16(out, 26, 1);
  Put16(out, 28, static_cast<uint32_t>(bitsPerPixel));
  Put32(out, 30, compression);
  Put32(out, 46, static_cast<uint32_t>(palette.size()));
  for (size_t i = 0; i < masks.size(); ++i) Put32(out, 54 + 4 * i, masks[i]);
  // A palette entry 0xRRGGBB written little-endian comes out as blue, green, red, zero, the order
  // BMP uses.
  for (size_t i = 0; i < palette.size(); ++i) Put32(out, 14 + 40 + maskBytes + 4 * i, palette[i]);
  for (int row = 0; row < rows; ++row) {
    const int y = height > 0 ? rows - 1 - row : row;  // file row `row` holds image row y
    const size_t base = dataOffset + static_cast<size_t>(row) * stride;
    for (int x = 0; x < width; ++x) {
      const uint32_t v = value(x, y);
      if (bitsPerPixel <= 8) {
        const size_t bit = static_cast<size_t>(x) * bitsPerPixel;
        // The leftmost pixel takes the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1 by 0;
        // at 1 bit, x = 9 lands in byte 1 with shift 6. `v` has to fit the depth or it spills into
        // its neighbour.
        const int shift = 8 - bitsPerPixel - static_cast<int>(bit % 8);
        out[base + bit / 8] = static_cast<char>(static_cast<uint8_t>(out[base + bit / 8]) | (v << shift));
      } else if (bitsPerPixel == 24) {
        // Blue comes first in the file, although `v` has red in its highest byte.
        out[base + x * 3] = static_cast<char>(v & 0xFF);
        out[base + x * 3 + 1] = static_cast<char>((v >> 8) & 0xFF);
        out[base + x * 3 + 2] = static_cast<char>((v >> 16) & 0xFF);
      } else if (bitsPerPixel == 16) {
        Put16(out, base + static_cast<size_t>(x) * 2, v);
      } else {
        Put32(out, base + static_cast<size_t>(x) * 4, v);
      }
    }
  }
  return out;
}

void PutBig32(std::string& out, uint32_t value) {
  // PNG numbers are big-endian, so 1 becomes 00 00 00 01. Unlike Put32 this appends.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void PutPngChunk(std::string& out, const char* type, const std::string& body) {
  // The length counts the body alone, while the checksum further down covers the type and the
  // body.
  PutBig32(out, static_cast<uint32_t>(body.size()));
  const std::string typed = std::string(type, 4) + body;
  out += typed;
  PutBig32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// An 8-bit RGBA PNG header of any size over the zlib stream of `zeros` zero bytes.
std::string MakeZeroPng(uint32_t width, uint32_t height, bool interlaced, uint64_t zeros) {
  // The size and the number of zeros are independent, so a caller can claim a huge image over
  // hardly any data. The explicit length 8 leaves out the literal's terminating zero.
  std::string png("\x89PNG\r\n\x1A\n", 8);
  std::string header;
  PutBig32(header, width);
  PutBig32(header, height);
  // Bit depth 8, colour type 6 (RGBA), then compression and filter method 0. The length is given
  // because the literal contains zero bytes.
  header += std::string("\x08\x06\x00\x00", 4) + static_cast<char>(interlaced ? 1 : 0);
  PutPngChunk(png, "IHDR", header);
  z_stream zlib{};
  deflateInit(&zlib, Z_BEST_COMPRESSION);
  const std::string input(1 << 20, '\0');
  std::string data;
  std::string out(1 << 16, '\0');
  // Feeds the zeros in pieces of at most 1 MiB, so hundreds of megabytes of raw data are never
  // held at once.
  for (uint64_t left = zeros;;) {
    const size_t take = static_cast<size_t>(std::min<uint64_t>(left, input.size()));
    left -= take;
    zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    zlib.avail_in = static_cast<uInt>(take);
    int answer = Z_OK;
    do {
      zlib.next_out = reinterpret_cast<Bytef*>(out.data());
      zlib.avail_out = static_cast<uInt>(out.size());
      // The last piece is passed with Z_FINISH, so that deflate also writes the end of the stream
      // and its check value.
      answer = deflate(&zlib, left == 0 ? Z_FINISH : Z_NO_FLUSH);
      // Only the filled part of the buffer is data. A buffer filled to the brim may mean more
      // output is waiting, hence the inner loop.
      data.append(out.data(), out.size() - zlib.avail_out);
    } while (zlib.avail_out == 0);
    if (left == 0 && answer == Z_STREAM_END) break;
  }
  deflateEnd(&zlib);
  PutPngChunk(png, "IDAT", data);
  PutPngChunk(png, "IEND", "");
  return png;
}

// A little-endian TIFF of one strip whose tags (number, type, value) are given in ascending order.
std::string MakeTiff(const std::vector<std::tuple<uint16_t, uint16_t, uint32_t>>& tags, const std::string& strip) {
  // Byte order mark and version number 42. The length 4 keeps the zero byte.
  std::string tiff("II*\0", 4);
  auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) tiff.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  // The only directory starts at offset 8, directly behind this header.
  put(8, 4);
  // Header 8, entry count 2, 12 bytes per entry, link 4. With 7 given tags and the 2 added here
  // that is 8 + 2 + 108 + 4 = 122, where the strip starts.
  const uint32_t stripAt = static_cast<uint32_t>(8 + 2 + 12 * (tags.size() + 2) + 4);
  put(static_cast<uint32_t>(tags.size() + 2), 2);
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    put(tag, 2);
    put(type, 2);
    // The count is always 1, so the value fits into the entry itself. A short sits in the low two
    // bytes, which come first in little-endian order.
    put(1, 4);
    put(value, 4);
  };
  bool offsetsDone = false;
  for (const auto& [tag, type, value] : tags) {
    // Tags have to ascend, so 273 goes in before the first larger tag. The given list therefore
    // needs a tag above 273 and none of 279 or more.
    if (!offsetsDone && tag > 273) {
      entry(273, 4, stripAt);  // StripOffsets
      offsetsDone = true;
    }
    entry(tag, type, value);
  }
  entry(279, 4, static_cast<uint32_t>(strip.size()));  // StripByteCounts
  // A link of zero: no further directory follows.
  put(0, 4);
  return tiff + strip;
}

// A PNG of rows packed at `bitDepth` (filter type None on every row), its zlib stream
// split into IDAT chunks of `chunkBytes`; `damage` spoils one thing of the file.
enum class PngDamage { kNone, kChunkChecksum, kFilterType, kMissingRows, kStreamChecksum, kNoStreamEnd, kBytesAfterStream };
// Keeps the joined stream next to the file, so a test can compare it with the PDF's image stream
// byte for byte.
struct RawPng {
  std::string file;
  std::string imageData;  // the IDAT payloads, joined
};
RawPng MakeRawPng(uint32_t width, uint32_t height, int bitDepth, int colourType, const std::vector<uint8_t>& packedRows,
                  const std::string& palette = "", size_t chunkBytes = 1 << 20, PngDamage damage = PngDamage::kNone) {
  // Colour type 2 is RGB; gray (0) and palette (3) have one sample per pixel. Types with alpha are
  // not handled here.
  const size_t channels = colourType == 2 ? 3 : 1;
  // Each row is rounded up to whole bytes: 13 pixels of 1 bit take (13 + 7) / 8 = 2.
  const size_t rowBytes = (width * channels * static_cast<size_t>(bitDepth) + 7) / 8;
  std::string raw;
  for (uint32_t y = 0; y < height; ++y) {
    // Every row starts with its filter type. PNG defines 0 to 4, so 5 is invalid, and placing it
    // in the last row means that all earlier rows are read without trouble.
    raw.push_back(damage == PngDamage::kFilterType && y == height - 1 ? '\x05' : '\0');
    raw.append(reinterpret_cast<const char*>(packedRows.data()) + y * rowBytes, rowBytes);
  }
  // Removes the last row with its filter byte before compression, so the stream itself is complete
  // and only holds too little.
  if (damage == PngDamage::kMissingRows) raw.resize(raw.size() - rowBytes - 1);
  // compressBound gives the largest size possible; compress then stores the actual size, to which
  // the string is cut.
  std::string data(compressBound(static_cast<uLong>(raw.size())), '\0');
  uLongf size = static_cast<uLongf>(data.size());
  compress(reinterpret_cast<Bytef*>(data.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  data.resize(size);
  // The last byte belongs to the Adler-32 value that ends a zlib stream. The chunk checksums are
  // computed later and still match, so only the stream check can find this.
  if (damage == PngDamage::kStreamChecksum) data.back() = static_cast<char>(data.back() ^ 1);
  if (damage == PngDamage::kNoStreamEnd) data.resize(data.size() - 4);  // the check value left out
  if (damage == PngDamage::kBytesAfterStream) data += "after";
  // `data` is stored after the damage, so imageData is what the file really carries.
  RawPng png{std::string("\x89PNG\r\n\x1A\n", 8), data};
  std::string header;
  PutBig32(header, width);
  PutBig32(header, height);
  header += std::string{static_cast<char>(bitDepth), static_cast<char>(colourType), 0, 0, 0};
  PutPngChunk(png.file, "IHDR", header);
  std::string resolution;
  PutBig32(resolution, 5906);  // 150 dpi
  PutBig32(resolution, 5906);
  // Unit 1 means that the two numbers are pixels per metre: 5906 * 0.0254 is about 150 per inch.
  resolution.push_back('\x01');
  PutPngChunk(png.file, "pHYs", resolution);
  if (!palette.empty()) PutPngChunk(png.file, "PLTE", palette);
  for (size_t at = 0; at < data.size(); at += chunkBytes) PutPngChunk(png.file, "IDAT", data.substr(at, chunkBytes));
  if (damage == PngDamage::kChunkChecksum) {
    // Flips a bit of the first payload byte once the chunk's checksum is already written, so the
    // two no longer agree.
    const size_t idat = png.file.find("IDAT");
    png.file[idat + 4] = static_cast<char>(png.file[idat + 4] ^ 0x40);
  }
  PutPngChunk(png.file, "IEND", "");
  return png;
}

// Rows of `samplesPerRow` samples of `bitDepth` bits, packed as PNG packs them.
std::vector<uint8_t> PackRows(const std::vector<uint16_t>& samples, size_t samplesPerRow, int bitDepth) {
  std::vector<uint8_t> packed;
  // The number of samples has to be a multiple of samplesPerRow, as each round reads a full row.
  for (size_t row = 0; row < samples.size(); row += samplesPerRow) {
    const size_t start = packed.size();
    // Every row begins on a new byte, and unused bits at its end stay zero.
    packed.resize(start + (samplesPerRow * static_cast<size_t>(bitDepth) + 7) / 8, 0);
    for (size_t i = 0; i < samplesPerRow; ++i) {
      const uint16_t value = samples[row + i];
      if (bitDepth == 16) {
        // 16-bit samples are stored high byte first, in PNG as in PDF.
        packed[start + 2 * i] = static_cast<uint8_t>(value >> 8);
        packed[start + 2 * i + 1] = static_cast<uint8_t>(value & 0xFF);
      } else {
        const size_t bit = i * static_cast<size_t>(bitDepth);
        // The first sample takes the highest bits: at 2 bits, sample 1 starts at bit 2 and shifts
        // by 8 - 2 - 2 = 4.
        packed[start + bit / 8] = static_cast<uint8_t>(packed[start + bit / 8] | (value << (8 - bitDepth - bit % 8)));
      }
    }
  }
  return packed;
}

// Read system calls this process has made so far.
uint64_t ReadCalls() {
  const std::string io = ReadFile("/proc/self/io");
  const size_t at = io.find("syscr: ");
  // Skips the 7 characters of the label; the conversion stops at the line end. Without that
  // counter the answer is 0. Reading this file itself adds a few calls, so limits on a difference
  // need some room.
  return at == std::string::npos ? 0 : std::stoull(io.substr(at + 7));
}

// The folder is a member, so it is removed after TearDown has closed the document whose PDF path
// lies in it.
class ImageDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { pdfPath = (folder.Path() / "images.pdf").string(); }
  void TearDown() override {
    OrxSaveDoc();  // never leave a document open for the next test
  }
  std::filesystem::path Fixture(const std::string& name) const { return folder.Path() / name; }

  // One image in a new document; the PDF's image objects.
  std::vector<PdfImage> Convert(const std::filesystem::path& image, int expectedAnswer = PELCON_OK) {
    // EXPECT instead of ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a failure the later steps still run.
    EXPECT_EQ(OrxCreateDoc(pdfPath.c_str()), PELCON_OK);
    // With -1 for both sizes the page follows the image's own size and resolution.
    EXPECT_EQ(OrxAddImage(image.c_str(), -1, -1), expectedAnswer) << image;
    EXPECT_EQ(OrxSaveDoc(), 0);
    return FindImages(ReadFile(pdfPath));
  }

  // Adds the file in a child process: refused (13), its peak memory growing by less than `mostGrowthKiB`.
  void ExpectRefusedWithin(const std::string& name, const std::string& bytes, long mostGrowthKiB) {
    SCOPED_TRACE(name);
    WriteFile(Fixture(name), bytes);
    const std::string image = Fixture(name).string();
    // Peak memory only ever rises within a process, so each file gets a child of its own and an
    // earlier test cannot hide the growth.
    const ChildRun run = RunInChild([&] {
      // 1 differs from the expected refusal, so a document that could not be created fails the
      // check below.
      if (OrxCreateDoc(pdfPath.c_str()) != PELCON_OK) return 1;
      const int answer = OrxAddImage(image.c_str(), -1, -1);
      // The child leaves through _exit without TearDown, so the open document is dropped here.
      PlanarixServerShutdown(nullptr);
      return answer;
    });
    EXPECT_EQ(run.exitCode, PELCON_INVALID_IMAGE);
    EXPECT_LT(run.growthKiB, mostGrowthKiB);
  }

  TempFolder folder;
  std::string pdfPath;
};

// The component count decides the colour space. The stream has to equal the whole file, headers
// included, which rules out decoding and compressing again.
TEST_F(ImageDocumentTest, JpegDataIsEmbeddedByteForByte) {
  struct Case {
    int components;
    const char* colourSpace;
  };
  for (const Case& c : {Case{1, "/DeviceGray"}, Case{3, "/DeviceRGB"}, Case{4, "/DeviceCMYK"}}) {
    const auto path = Fixture("photo" + std::to_string(c.components) + ".jpg");
    WriteJpeg(path, 33, 17, c.components);
    const std::vector<PdfImage> images = Convert(path);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].data, ReadFile(path));
    EXPECT_TRUE(images[0].Has("/Filter /DCTDecode"));
    EXPECT_TRUE(images[0].Has(c.colourSpace)) << images[0].dictionary;
    EXPECT_EQ(images[0].Width(), 33);
    EXPECT_EQ(images[0].Height(), 17);
    // libjpeg marks CMYK with an Adobe segment: inverted samples.
    EXPECT_EQ(images[0].Has("/Decode [1 0 1 0 1 0 1 0]"), c.components == 4);
  }
}

TEST_F(ImageDocumentTest, OnePagePerImageInOrder) {
  WriteJpeg(Fixture("a.jpg"), 10, 20, 3);
  WritePng(Fixture("b.png"), 7, 5, PngKind::kRgb);
  WriteJpeg(Fixture("c.jpg"), 30, 40, 1);
  ASSERT_EQ(OrxCreateDoc(pdfPath.c_str()), PELCON_OK);
  // A second create while a document is open is refused and leaves the first one usable, as the
  // adds that follow show.
  EXPECT_EQ(OrxCreateDoc(pdfPath.c_str()), PELCON_ALREADY_EXISTS);
  for (const char* name : {"a.jpg", "b.png", "c.jpg"}) EXPECT_EQ(OrxAddImage(Fixture(name).c_str(), -1, -1), 0);
  ASSERT_EQ(OrxSaveDoc(), 0);
  const std::string pdf = ReadFile(pdfPath);
  // The space after /Page keeps the /Pages node out of the count.
  EXPECT_EQ(CountOccurrences(pdf, "/Type /Page "), 3);
  EXPECT_NE(pdf.find("/Count 3"), std::string::npos);
  const std::vector<PdfImage> images = FindImages(pdf);
  ASSERT_EQ(images.size(), 3u);
  // The three widths differ, so these checks also prove the order.
  EXPECT_EQ(images[0].Width(), 10);
  EXPECT_EQ(images[1].Width(), 7);
  EXPECT_EQ(images[2].Width(), 30);
  EXPECT_EQ(images[2].data, ReadFile(Fixture("c.jpg")));
  // The document is closed once saved: a new one can be made.
  EXPECT_EQ(OrxSaveDoc(), 1);
  EXPECT_EQ(OrxCreateDoc(pdfPath.c_str()), PELCON_OK);
}

// Each case pairs a function that writes the file with the samples it has to give; those are
// computed here without the engine.
TEST_F(ImageDocumentTest, PngTiffAndBmpAreDecodedAndFlateCompressed) {
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path&)> make;
    int width;
    int height;
    int components;
    std::vector<uint8_t> expected;
    std::vector<uint8_t> alpha;  // expected soft mask, or empty
  };
  const std::vector<uint8_t> rgba = SamplePlane(6, 4, 4);
  std::vector<uint8_t> rgbOfRgba;
  std::vector<uint8_t> alphaOfRgba;
  // Splits each RGBA pixel: three bytes to the expected colour and the fourth to the expected soft
  // mask.
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgbOfRgba.insert(rgbOfRgba.end(), rgba.begin() + static_cast<long>(i), rgba.begin() + static_cast<long>(i) + 3);
    alphaOfRgba.push_back(rgba[i + 3]);
  }
  std::vector<uint8_t> palettePixels;
  const uint8_t paletteRgb[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
  // Pixel i is expected to show palette entry i % 4, already looked up as three colour bytes.
  for (int i = 0; i < 5 * 3; ++i) palettePixels.insert(palettePixels.end(), paletteRgb[i % 4], paletteRgb[i % 4] + 3);

  auto bmpRgb = [](int x, int y) {
    // Packs 0xRRGGBB, the form MakeBmp takes for 24 bits. The 32-bit case without masks uses the
    // same layout.
    return (uint32_t{Sample(x, y, 0)} << 16) | (uint32_t{Sample(x, y, 1)} << 8) | Sample(x, y, 2);
  };
  std::vector<uint8_t> gray8(9 * 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 9; ++x) gray8[static_cast<size_t>(y * 9 + x)] = static_cast<uint8_t>((x + y) * 20);
  std::vector<uint32_t> grayPalette;
  // Multiplying by 0x010101 repeats i in all three channels, so this palette maps each index to
  // the same gray and the image is expected with one component.
  for (uint32_t i = 0; i < 256; ++i) grayPalette.push_back(i * 0x010101);
  std::vector<uint8_t> oneBit;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 11; ++x) {
      // Set pixels take 200, 100, 50, which is the palette entry 0xC86432 of the one-bit case; the
      // others are black.
      const bool on = (x + y) % 3 == 0;
      oneBit.insert(oneBit.end(), {static_cast<uint8_t>(on ? 200 : 0), static_cast<uint8_t>(on ? 100 : 0),
                                   static_cast<uint8_t>(on ? 50 : 0)});
    }
  std::vector<uint8_t> fourBit;
  const uint32_t fourPalette[3] = {0xFF0000, 0x00FF00, 0x123456};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      // The row factor 2 shifts the pattern from row to row, so swapped rows would be noticed: at
      // x = 1, y = 1 the index is 3 % 3 = 0.
      const uint32_t colour = fourPalette[(x + 2 * y) % 3];
      fourBit.insert(fourBit.end(), {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                                     static_cast<uint8_t>(colour)});
    }
  std::vector<uint8_t> fiveBits;  // 16-bit 5-5-5 pixels with channel values 0..31 scaled to 0..255
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const int r = x * 10, g = y * 31, b = 31 - x;
      // Scales 0..31 to 0..255 with rounding, 15 being about half of 31: 10 gives 2565 / 31 = 82
      // and 31 gives 255.
      fiveBits.insert(fiveBits.end(), {static_cast<uint8_t>((r * 255 + 15) / 31), static_cast<uint8_t>((g * 255 + 15) / 31),
                                       static_cast<uint8_t>((b * 255 + 15) / 31)});
    }

  const std::vector<Case> cases = {
      {"gray.png", [](const auto& p) { WritePng(p, 5, 3, PngKind::kGray); }, 5, 3, 1, SamplePlane(5, 3, 1), {}},
      {"rgb.png", [](const auto& p) { WritePng(p, 5, 3, PngKind::kRgb); }, 5, 3, 3, SamplePlane(5, 3, 3), {}},
      {"rgba.png", [](const auto& p) { WritePng(p, 6, 4, PngKind::kRgba); }, 6, 4, 3, rgbOfRgba, alphaOfRgba},
      {"palette.png", [](const auto& p) { WritePng(p, 5, 3, PngKind::kPalette); }, 5, 3, 3, palettePixels, {}},
      {"rgb.tif", [](const auto& p) { WriteTiff(p, 7, 6, 3); }, 7, 6, 3, SamplePlane(7, 6, 3), {}},
      {"gray.tif", [](const auto& p) { WriteTiff(p, 7, 6, 1); }, 7, 6, 1, SamplePlane(7, 6, 1), {}},
      {"strips.tif", [](const auto& p) { WriteTiff(p, 7, 11, 3, 4); }, 7, 11, 3, SamplePlane(7, 11, 3), {}},
      {"bottom-up24.bmp", [&](const auto& p) { WriteFile(p, MakeBmp(5, 3, 24, {}, bmpRgb)); }, 5, 3, 3,
       SamplePlane(5, 3, 3), {}},
      {"top-down24.bmp", [&](const auto& p) { WriteFile(p, MakeBmp(5, -3, 24, {}, bmpRgb)); }, 5, 3, 3,
       SamplePlane(5, 3, 3), {}},
      {"rgb32.bmp", [&](const auto& p) { WriteFile(p, MakeBmp(4, 2, 32, {}, bmpRgb)); }, 4, 2, 3,
       SamplePlane(4, 2, 3), {}},
      {"fields32.bmp",
       [&](const auto& p) {
         // The shift moves red, green and blue to the top three bytes, where the masks say they
         // are. Reading the pixels in the usual 32-bit layout would give wrong colours.
         WriteFile(p, MakeBmp(4, 2, 32, {}, [&](int x, int y) { return bmpRgb(x, y) << 8; }, 3,
                              {0xFF000000, 0x00FF0000, 0x0000FF00}));
       },
       4, 2, 3, SamplePlane(4, 2, 3), {}},
      {"gray8.bmp",
       [&](const auto& p) {
         // The stored index is the gray value itself, at most (8 + 2) * 20 = 200.
         WriteFile(p, MakeBmp(9, 3, 8, grayPalette, [](int x, int y) { return static_cast<uint32_t>((x + y) * 20); }));
       },
       9, 3, 1, gray8, {}},
      {"one-bit.bmp",
       [&](const auto& p) {
         WriteFile(p, MakeBmp(11, 2, 1, {0x000000, 0xC86432}, [](int x, int y) { return (x + y) % 3 == 0 ? 1u : 0u; }));
       },
       11, 2, 3, oneBit, {}},
      {"four-bit.bmp",
       [&](const auto& p) {
         WriteFile(p, MakeBmp(5, 3, 4, {0xFF0000, 0x00FF00, 0x123456},
                              [](int x, int y) { return static_cast<uint32_t>((x + 2 * y) % 3); }));
       },
       5, 3, 3, fourBit, {}},
      {"five-five-five.bmp",
       [&](const auto& p) {
         WriteFile(p, MakeBmp(3, 2, 16, {}, [](int x, int y) {
                     // Five bits per channel with red at bit 10, green at 5 and blue at 0: x = 1,
                     // y = 1 packs 10, 31, 30 into 11262.
                     return static_cast<uint32_t>(((x * 10) << 10) | ((y * 31) << 5) | (31 - x));
                   }));
       },
       3, 2, 3, fiveBits, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(Fixture(c.name));
    const std::vector<PdfImage> images = Convert(Fixture(c.name));
    // The soft mask is an image object too and is found after the picture it belongs to.
    ASSERT_EQ(images.size(), c.alpha.empty() ? 1u : 2u);
    EXPECT_EQ(images[0].Width(), c.width);
    EXPECT_EQ(images[0].Height(), c.height);
    EXPECT_TRUE(images[0].Has("/FlateDecode"));
    EXPECT_TRUE(images[0].Has(c.components == 1 ? "/DeviceGray" : "/DeviceRGB")) << images[0].dictionary;
    // The palette image is stored as indices: one component of 2 bits for its 4 colours, although
    // its device samples are RGB.
    const int colours = c.name == "palette.png" ? 1 : c.components;
    EXPECT_TRUE(images[0].Has("/DecodeParms << /Predictor 15 /Colors " + std::to_string(colours) +
                              (c.name == "palette.png" ? " /BitsPerComponent 2" : " /BitsPerComponent 8") +
                              " /Columns " + std::to_string(c.width) + " >>"))
        << images[0].dictionary;
    EXPECT_EQ(images[0].Has("/Indexed"), c.name == "palette.png");
    // Compares device colours, so the palette case is checked after the lookup and not by its
    // indices.
    EXPECT_EQ(images[0].DeviceSamples(), c.expected);
    if (!c.alpha.empty()) {
      EXPECT_TRUE(images[1].Has("/DecodeParms << /Predictor 15 /Colors 1 /BitsPerComponent 8 /Columns " +
                                std::to_string(c.width) + " >>"))
          << images[1].dictionary;
      EXPECT_TRUE(images[0].Has("/SMask"));
      EXPECT_EQ(images[1].Samples(), c.alpha);
    }
  }
}

TEST_F(ImageDocumentTest, PngSamplesComeOutAsStoredWithoutGammaCorrection) {
  // Data PDF readers decode as it is stored (no alpha, not interlaced) keeps its 16-bit
  // samples; decoded images get the nearest 8-bit value. Neither a gAMA chunk nor the bit
  // depth changes them, and interlacing gives the same pixels in every pass.
  struct Case {
    const char* name;
    int width;
    int height;
    int channels;
    int bitDepth;
    bool interlaced;
    uint32_t gamma;
  };
  const Case cases[] = {
      {"gamma-one.png", 7, 5, 3, 8, false, 100000},      {"gamma-two.png", 7, 5, 1, 8, false, 200000},
      {"gamma-interlaced.png", 9, 10, 3, 8, true, 100000}, {"gray16.png", 7, 5, 1, 16, false, 0},
      {"rgb16.png", 7, 5, 3, 16, false, 0},              {"gray-alpha16.png", 6, 4, 2, 16, false, 45455},
      {"rgb16-interlaced.png", 9, 10, 3, 16, true, 0},   {"rgba16-interlaced.png", 11, 9, 4, 16, true, 0},
      {"gray8-interlaced.png", 9, 10, 1, 8, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint16_t> stored;
    std::vector<uint8_t> colour;
    std::vector<uint8_t> alpha;
    // Two channels are gray with alpha, four are RGB with alpha; alpha comes last.
    const bool hasAlpha = c.channels == 2 || c.channels == 4;
    const bool asStored = !hasAlpha && !c.interlaced;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        for (int ch = 0; ch < c.channels; ++ch) {
          // Times 257 repeats a byte in both halves, so 0xAB becomes 0xABAB. The added 0 to 96
          // makes the low byte differ, and a sum above 65535 wraps, which does no harm because
          // file and expectation use the same value.
          const uint16_t value = c.bitDepth == 16 ? static_cast<uint16_t>(Sample(x, y, ch) * 257 + (x * 7 + y * 3 + ch) % 97)
                                                  : Sample(x, y, ch);
          stored.push_back(value);
          // Data passed through keeps both bytes, high byte first, so the conversion to 8 bits is
          // left out.
          if (asStored && c.bitDepth == 16) {
            colour.insert(colour.end(), {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)});
            continue;
          }
          // Rounds to the nearest value: 200 gives (51000 + 32767) / 65535 = 1, whereas dropping
          // the low byte would give 0.
          const uint8_t eight = c.bitDepth == 16 ? static_cast<uint8_t>((value * 255u + 32767u) / 65535u)
                                                 : static_cast<uint8_t>(value);
          (hasAlpha && ch == c.channels - 1 ? alpha : colour).push_back(eight);
        }
      }
    }
    WritePngSamples(Fixture(c.name), c.width, c.height, c.channels, c.bitDepth, c.interlaced, c.gamma, stored);
    const std::vector<PdfImage> images = Convert(Fixture(c.name));
    ASSERT_EQ(images.size(), hasAlpha ? 2u : 1u);
    EXPECT_TRUE(images[0].Has(c.channels >= 3 ? "/DeviceRGB" : "/DeviceGray")) << images[0].dictionary;
    // Images that had to be decoded come out at 8 bits whatever depth the file had.
    EXPECT_EQ(images[0].BitsPerComponent(), asStored ? c.bitDepth : 8);
    EXPECT_EQ(images[0].Samples(), colour);
    if (hasAlpha) {
      EXPECT_EQ(images[1].Samples(), alpha);
    }
  }
}

TEST_F(ImageDocumentTest, PngDataReadersDecodeGoesInAsItIsStored) {
  // Gray, RGB and palette data without transparency, not interlaced: the IDAT data,
  // joined, is the stream, with the predictors and bit depth the file has.
  struct Case {
    const char* name;
    uint32_t width;
    uint32_t height;
    int bitDepth;
    int colourType;
    int paletteEntries;  // 0: no palette
  };
  const Case cases[] = {
      {"gray1.png", 13, 3, 1, 0, 0},  {"gray2.png", 7, 4, 2, 0, 0},     {"gray4.png", 5, 2, 4, 0, 0},
      {"gray8.png", 9, 5, 8, 0, 0},   {"gray16.png", 4, 3, 16, 0, 0},   {"rgb8.png", 6, 5, 8, 2, 0},
      {"rgb16.png", 3, 7, 16, 2, 0},  {"index1.png", 17, 2, 1, 3, 2},   {"index2.png", 6, 3, 2, 3, 3},
      {"index4.png", 5, 5, 4, 3, 16}, {"index8.png", 20, 3, 8, 3, 256}, {"short-palette.png", 8, 2, 8, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t samplesPerRow = c.width * (c.colourType == 2 ? 3u : 1u);
    // Lets indices run up to two past the palette where the depth allows: 5 entries at 8 bits give
    // levels 0 to 6, so 5 and 6 have no colour, while 2 entries at 1 bit stay at 0 and 1.
    const int levels = c.paletteEntries > 0 ? std::min(1 << c.bitDepth, c.paletteEntries + 2) : 1 << c.bitDepth;
    std::vector<uint16_t> samples;
    for (uint32_t y = 0; y < c.height; ++y) {
      // The product i * y changes the pattern from row to row, so a row read at the wrong place
      // would not match.
      for (size_t i = 0; i < samplesPerRow; ++i) samples.push_back(static_cast<uint16_t>((i * 7 + y * 3 + i * y) % levels));
    }
    std::string palette;
    for (int i = 0; i < c.paletteEntries; ++i) {
      // Entry i is (5i, 255 - i, 3i), each cut to a byte, so its colour tells which entry was
      // used.
      palette += std::string{static_cast<char>(i * 5), static_cast<char>(255 - i), static_cast<char>(i * 3)};
    }
    const std::vector<uint8_t> packed = PackRows(samples, samplesPerRow, c.bitDepth);
    std::vector<uint8_t> expected = packed;  // device colour values
    if (c.paletteEntries > 0) {
      expected.clear();
      for (const uint16_t index : samples) {
        // Indices beyond the palette show black, as libpng decodes them.
        for (unsigned k = 0; k < 3; ++k) {
          expected.push_back(index < c.paletteEntries ? static_cast<uint8_t>(palette[index * 3u + k]) : 0);
        }
      }
    }
    // Payloads of 7 bytes spread the stream over several IDAT chunks, so a stream taken from the
    // first chunk alone would fail.
    const RawPng png = MakeRawPng(c.width, c.height, c.bitDepth, c.colourType, packed, palette, 7);
    WriteFile(Fixture(c.name), png.file);
    const std::vector<PdfImage> images = Convert(Fixture(c.name));
    ASSERT_EQ(images.size(), 1u);
    // Equality with the joined payloads proves that nothing was inflated and compressed again.
    EXPECT_EQ(images[0].data, png.imageData);
    const std::string depth = std::to_string(c.bitDepth);
    EXPECT_TRUE(images[0].Has("/BitsPerComponent " + depth + " /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors " +
                              std::to_string(c.colourType == 2 ? 3 : 1) + " /BitsPerComponent " + depth +
                              " /Columns " + std::to_string(c.width) + " >>"))
        << images[0].dictionary;
    // The highest index follows from the bit depth, not from the number of entries: the palette of
    // 5 at 8 bits is still declared with 255.
    EXPECT_TRUE(images[0].Has(c.paletteEntries > 0 ? "/Indexed /DeviceRGB " + std::to_string((1 << c.bitDepth) - 1) + " <"
                              : c.colourType == 2 ? std::string("/ColorSpace /DeviceRGB")
                                                  : std::string("/ColorSpace /DeviceGray")))
        << images[0].dictionary;
    EXPECT_EQ(images[0].DeviceSamples(), expected);
    const std::string pdf = ReadFile(pdfPath);
    // rfind at position 0 tests for a prefix. Samples of 16 bits came with PDF 1.5, so those files
    // need the higher version.
    EXPECT_EQ(pdf.rfind(c.bitDepth == 16 ? "%PDF-1.5" : "%PDF-1.4", 0), 0u);
    auto points = [](uint32_t pixels) {  // at 150 dpi, as the page writes them
      char text[32];
      // Pixels over dots per inch times 72: 13 pixels at 5906 per metre are 936 / 150.0124,
      // printed as 6.2395.
      std::snprintf(text, sizeof text, "%.4f", pixels * 72.0 / (5906 * 0.0254));
      std::string out = text;
      // Strips trailing zeros and then a bare point, so 6.0000 would be written as 6.
      out.erase(out.find_last_not_of('0') + 1);
      if (out.back() == '.') out.pop_back();
      return out;
    };
    const std::string mediaBox = "/MediaBox [0 0 " + points(c.width) + " " + points(c.height) + "]";
    EXPECT_NE(pdf.find(mediaBox), std::string::npos) << mediaBox;
  }
}

TEST_F(ImageDocumentTest, PngDataThatDoesNotCheckOutIsRefused) {
  // The rows of an 8 x 6 RGB image, every sample 77.
  const std::vector<uint8_t> rows = PackRows(std::vector<uint16_t>(8 * 6 * 3, 77), 8 * 3, 8);
  const std::pair<const char*, PngDamage> cases[] = {
      {"chunk-checksum.png", PngDamage::kChunkChecksum},
      {"filter-type.png", PngDamage::kFilterType},
      {"missing-rows.png", PngDamage::kMissingRows},
      {"stream-checksum.png", PngDamage::kStreamChecksum},
  };
  // One document takes all the refused files and then a whole one, so a refusal must neither close
  // nor spoil it.
  ASSERT_EQ(OrxCreateDoc(pdfPath.c_str()), PELCON_OK);
  for (const auto& [name, damage] : cases) {
    WriteFile(Fixture(name), MakeRawPng(8, 6, 8, 2, rows, "", 40, damage).file);
    EXPECT_EQ(OrxAddImage(Fixture(name).c_str(), -1, -1), PELCON_INVALID_IMAGE) << name;
  }
  WriteFile(Fixture("whole.png"), MakeRawPng(8, 6, 8, 2, rows, "", 40).file);
  EXPECT_EQ(OrxAddImage(Fixture("whole.png").c_str(), -1, -1), PELCON_OK);
  EXPECT_EQ(OrxSaveDoc(), PELCON_OK);
  const std::vector<PdfImage> images = FindImages(ReadFile(pdfPath));
  ASSERT_EQ(images.size(), 1u);  // nothing of a refused file is left in the document
  EXPECT_EQ(images[0].DeviceSamples(), rows);
}

TEST_F(ImageDocumentTest, PngDataThatIsNotOneWholeStreamIsNotStoredAsItIs) {
  // As stored they would give the PDF a cut or padded Flate stream: libpng decides instead,
  // refusing a stream without its check value and reading one with bytes after it.
  const std::vector<uint8_t> rows = PackRows(std::vector<uint16_t>(8 * 6 * 3, 77), 8 * 3, 8);
  WriteFile(Fixture("no-check-value.png"), MakeRawPng(8, 6, 8, 2, rows, "", 40, PngDamage::kNoStreamEnd).file);
  const RawPng padded = MakeRawPng(8, 6, 8, 2, rows, "", 40, PngDamage::kBytesAfterStream);
  WriteFile(Fixture("padded.png"), padded.file);
  ASSERT_EQ(OrxCreateDoc(pdfPath.c_str()), PELCON_OK);
  EXPECT_EQ(OrxAddImage(Fixture("no-check-value.png").c_str(), -1, -1), PELCON_INVALID_IMAGE);
  EXPECT_EQ(OrxAddImage(Fixture("padded.png").c_str(), -1, -1), PELCON_OK);
  ASSERT_EQ(OrxSaveDoc(), PELCON_OK);
  const std::vector<PdfImage> images = FindImages(ReadFile(pdfPath));
  ASSERT_EQ(images.size(), 1u);
  // The stream in the PDF differs from the payloads, which shows that the image was decoded and
  // compressed anew.
  EXPECT_NE(images[0].data, padded.imageData);
  EXPECT_EQ(images[0].DeviceSamples(), rows);  // the reader inflates to the stream's end and its check value
}

TEST_F(ImageDocumentTest, OnlyJpegsPdfReadersDecodeAreEmbedded) {
  // Huffman-coded 8-bit JPEGs go in as they are; arithmetic-coded ones are decoded
  // and kept losslessly (Adobe CMYK turned to plain ink values).
  struct Case {
    const char* name;
    int components;
    JpegCoding coding;
    bool embedded;
  };
  const Case cases[] = {
      {"baseline.jpg", 3, JpegCoding::kBaseline, true},
      {"progressive.jpg", 3, JpegCoding::kProgressive, true},
      {"progressive-gray.jpg", 1, JpegCoding::kProgressive, true},
      {"arithmetic-gray.jpg", 1, JpegCoding::kArithmetic, false},
      {"arithmetic-rgb.jpg", 3, JpegCoding::kArithmetic, false},
      {"arithmetic-cmyk.jpg", 4, JpegCoding::kArithmetic, false},
      {"arithmetic-progressive.jpg", 3, JpegCoding::kArithmeticProgressive, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 0 stands where the page size test passes 144 as the resolution; the coding is the last
    // argument.
    WriteJpeg(Fixture(c.name), 19, 13, c.components, 0, c.coding);
    const std::vector<PdfImage> images = Convert(Fixture(c.name));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].Width(), 19);
    EXPECT_EQ(images[0].Height(), 13);
    EXPECT_TRUE(images[0].Has(c.components == 1 ? "/DeviceGray" : c.components == 3 ? "/DeviceRGB" : "/DeviceCMYK"));
    if (c.embedded) {
      EXPECT_TRUE(images[0].Has("/Filter /DCTDecode"));
      EXPECT_EQ(images[0].data, ReadFile(Fixture(c.name)));
    } else {
      EXPECT_TRUE(images[0].Has("/Filter /FlateDecode")) << images[0].dictionary;
      // Without a /Decode array the stored CMYK samples have to be plain ink values already, hence
      // the inversion of the expected samples.
      EXPECT_FALSE(images[0].Has("/Decode ["));
      // JPEG is lossy, so the expectation comes from decoding the same file and not from the
      // samples it was made of.
      std::vector<uint8_t> expected = DecodeJpegSamples(Fixture(c.name));
      if (c.components == 4) {
        // Full ink is stored as 0 in the inverted form and has to come out as 255.
        for (uint8_t& sample : expected) sample = static_cast<uint8_t>(255 - sample);
      }
      EXPECT_EQ(images[0].Samples(), expected);
    }
  }
}

TEST_F(ImageDocumentTest, JpegsNeitherEmbeddableNorDecodableAreRefused) {
  // 12-bit samples and lossless coding: the frame marker of a small baseline file changed.
  WriteJpeg(Fixture("base.jpg"), 16, 8, 3);
  const std::string base = ReadFile(Fixture("base.jpg"));
  // FF C0 starts a baseline frame header. Two length bytes follow, so the sample precision stands
  // at frame + 4.
  const size_t frame = base.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  std::string twelveBit = base;
  twelveBit[frame + 4] = 12;
  std::string lossless = base;
  // C3 is the marker of lossless Huffman coding; the rest of the file stays baseline.
  lossless[frame + 1] = static_cast<char>(0xC3);
  WriteFile(Fixture("twelve-bit.jpg"), twelveBit);
  WriteFile(Fixture("lossless.jpg"), lossless);
  ASSERT_EQ(OrxCreateDoc(pdfPath.c_str()), PELCON_OK);
  EXPECT_EQ(OrxAddImage(Fixture("twelve-bit.jpg").c_str(), -1, -1), PELCON_INVALID_IMAGE);
  EXPECT_EQ(OrxAddImage(Fixture("lossless.jpg").c_str(), -1, -1), PELCON_INVALID_IMAGE);
  // The unchanged file is accepted by the same document, so the two refusals come from the changed
  // bytes.
  EXPECT_EQ(OrxAddImage(Fixture("base.jpg").c_str(), -1, -1), PELCON_OK);
  ASSERT_EQ(OrxSaveDoc(), 0);
  const std::vector<PdfImage> images = FindImages(ReadFile(pdfPath));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].data, base);
}

TEST_F(ImageDocumentTest, EachTiffPageBecomesAPageAndALoopEndsTheChain) {
  // Width, height and samples per pixel; the sizes all differ, so a page out of order would be
  // noticed.
  const std::vector<std::tuple<int, int, int>> pages = {{5, 3, 3}, {4, 6, 1}, {7, 2, 3}};
  WriteTiffPages(Fixture("pages.tif"), pages);
  const std::string file = ReadFile(Fixture("pages.tif"));
  const std::vector<uint32_t> directories = TiffDirectoryOffsets(file);
  ASSERT_EQ(directories.size(), 3u);
  // The last directory's link points back at the first, or at itself.
  auto linkTo = [&](uint32_t target) {
    std::string looped = file;
    const uint32_t last = directories.back();
    // A directory is a 2-byte entry count, 12 bytes per entry and then the link to the next one.
    // With 10 entries at offset 100 the link is at 100 + 2 + 120 = 222.
    const uint32_t count = static_cast<uint8_t>(looped[last]) | (static_cast<uint8_t>(looped[last + 1]) << 8);
    Put32(looped, last + 2 + 12 * count, target);
    return looped;
  };
  WriteFile(Fixture("loop-first.tif"), linkTo(directories.front()));
  WriteFile(Fixture("loop-self.tif"), linkTo(directories.back()));
  for (const char* name : {"pages.tif", "loop-first.tif", "loop-self.tif"}) {
    SCOPED_TRACE(name);
    const std::vector<PdfImage> images = Convert(Fixture(name));
    ASSERT_EQ(images.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
      const auto& [width, height, samplesPerPixel] = pages[i];
      EXPECT_EQ(images[i].Width(), width);
      EXPECT_EQ(images[i].Height(), height);
      EXPECT_EQ(images[i].Samples(), SamplePlane(width, height, samplesPerPixel));
    }
    // The looped files also give exactly three pages, so no directory is converted twice.
    EXPECT_EQ(CountOccurrences(ReadFile(pdfPath), "/Type /Page "), 3);
  }
}

TEST_F(ImageDocumentTest, BmpWithTheOldTwelveByteHeaderAndItsThreeBytePalette) {
  // 3 x 2, 8 bits per pixel, palette of 2 entries (blue, green, red order).
  std::string bmp(14 + 12 + 2 * 3 + 2 * 4, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  Put32(bmp, 2, static_cast<uint32_t>(bmp.size()));
  Put32(bmp, 10, 14 + 12 + 6);
  // The size 12 selects the old header, in which width and height are 16-bit fields at 18 and 20.
  Put32(bmp, 14, 12);
  Put16(bmp, 18, 3);
  Put16(bmp, 20, 2);
  Put16(bmp, 22, 1);
  Put16(bmp, 24, 8);
  const char palette[6] = {'\x30', '\x20', '\x10', '\x00', '\x00', '\xFF'};  // (16,32,48) and (255,0,0)
  // The palette follows the headers at 14 + 12 = 26, and the pixels follow its 6 bytes at 32.
  bmp.replace(26, 6, palette, 6);
  const char rows[8] = {1, 0, 1, 0, 0, 1, 0, 0};  // bottom row first
  // Three pixels and one padding byte per row.
  bmp.replace(32, 8, rows, 8);
  WriteFile(Fixture("core.bmp"), bmp);
  const std::vector<PdfImage> images = Convert(Fixture("core.bmp"));
  ASSERT_EQ(images.size(), 1u);
  // Top row first: indices 0, 1, 0 and then 1, 0, 1, each replaced by its colour in red, green,
  // blue order.
  const std::vector<uint8_t> expected = {16, 32, 48, 255, 0, 0, 16, 32, 48, 255, 0, 0, 16, 32, 48, 255, 0, 0};
  EXPECT_EQ(images[0].Samples(), expected);
}

TEST_F(ImageDocumentTest, TiffAlphaBecomesASoftMaskOverUnpremultipliedColour) {
  std::vector<uint8_t> rgba;
  std::vector<uint8_t> colour;
  std::vector<uint8_t> alpha;
  for (int i = 0; i < 8; ++i) {
    // Opaque and half transparent pixels alternate, since only the latter show whether colour was
    // divided by alpha.
    const uint8_t a = i % 2 == 0 ? 255 : 128;
    const uint8_t rgb[3] = {static_cast<uint8_t>(200 - i * 10), static_cast<uint8_t>(i * 30), 90};
    rgba.insert(rgba.end(), {rgb[0], rgb[1], rgb[2], a});
    colour.insert(colour.end(), rgb, rgb + 3);
    alpha.push_back(a);
  }
  WriteTiffRgba(Fixture("rgba.tif"), 4, 2, rgba);
  const std::vector<PdfImage> images = Convert(Fixture("rgba.tif"));
  ASSERT_EQ(images.size(), 2u);
  EXPECT_TRUE(images[0].Has("/SMask"));
  EXPECT_EQ(images[1].Samples(), alpha);
  const std::vector<uint8_t> decoded = images[0].Samples();
  ASSERT_EQ(decoded.size(), colour.size());
  // Multiplying by alpha and dividing again loses precision: 190 at alpha 128 becomes 95, and 95 *
  // 255 / 128 is 189.
  for (size_t i = 0; i < colour.size(); ++i) EXPECT_NEAR(decoded[i], colour[i], 2) << i;
}

TEST_F(ImageDocumentTest, UncompressedImagesKeepTheirSamplesAsTheyAre) {
  alignas(8) unsigned char config[8 + 4000] = {};
  const uint32_t uncompress = 1;
  // The 32-bit number at offset 0 of the configuration switches compression off.
  std::memcpy(config, &uncompress, 4);
  OrxConfigureImageJob(config);
  WritePng(Fixture("rgb.png"), 5, 3, PngKind::kRgb);
  const std::vector<PdfImage> images = Convert(Fixture("rgb.png"));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_FALSE(images[0].Has("/FlateDecode"));
  const std::vector<uint8_t> expected = SamplePlane(5, 3, 3);
  // The stream is the bare samples, without a filter byte in front of each row.
  EXPECT_EQ(images[0].data, std::string(expected.begin(), expected.end()));
  // The setting outlasts the document, so it is put back or later tests would get uncompressed
  // images.
  std::memset(config, 0, 4);
  OrxConfigureImageJob(config);
}

TEST_F(ImageDocumentTest, JpegMarkersAreScannedThroughABuffer) {
  // Fill bytes may stand before any marker; a run of them is read in large pieces,
  // when the image is added and again when it is saved.
  constexpr size_t kFill = 1 << 20;
  constexpr uint64_t kMostReads = 1000;
  WriteJpeg(Fixture("plain.jpg"), 16, 8, 3);
  const std::string plain = ReadFile(Fixture("plain.jpg"));
  // The fill goes between the two bytes of the start marker and the next marker.
  WriteFile(Fixture("padded.jpg"), plain.substr(0, 2) + std::string(kFill, '\xFF') + plain.substr(2));
  // Here the fill runs to the end of the file, so a scan never finds a marker and has to stop by
  // itself.
  WriteFile(Fixture("fill-only.jpg"), std::string("\xFF\xD8", 2) + std::string(kFill, '\xFF'));

  ASSERT_EQ(OrxCreateDoc(pdfPath.c_str()), PELCON_OK);
  const uint64_t before = ReadCalls();
  EXPECT_EQ(OrxAddImage(Fixture("fill-only.jpg").c_str(), -1, -1), PELCON_INVALID_IMAGE);
  EXPECT_EQ(OrxAddImage(Fixture("padded.jpg").c_str(), -1, -1), PELCON_OK);
  ASSERT_EQ(OrxSaveDoc(), 0);
  // The range covers two scans while adding and one while saving. Reading the fill byte by byte
  // would take over a million calls for each.
  EXPECT_LT(ReadCalls() - before, kMostReads);
  const std::vector<PdfImage> images = FindImages(ReadFile(pdfPath));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].Width(), 16);
  // The fill bytes are part of the file and go into the PDF with it.
  EXPECT_EQ(images[0].data, ReadFile(Fixture("padded.jpg")));
}

TEST_F(ImageDocumentTest, HeadersClaimingHugeImagesAreRefusedWithoutTheMemory) {
  // Each file is a few hundred bytes; decoding one may not take more than this.
  constexpr long kMostGrowthKiB = 96 * 1024;
  constexpr uint16_t kShort = 3;
  constexpr uint16_t kLong = 4;
  // Cuts the first bytes of the zlib stream out of a tiny PNG: signature 8, IHDR chunk 25, then
  // IDAT length and type 8. At most 11 bytes are taken.
  const std::string deflatedBytes = MakeZeroPng(1, 1, false, 10).substr(8 + 25 + 8, 11);
  // 16384 x 16384 pixels of 4 bytes are 1 GiB, far beyond the limit of 96 MiB, so a decoder that
  // reserves what the header claims fails here. The last file multiplies the samples per pixel and
  // the rows per strip instead.
  const std::pair<std::string, std::string> files[] = {
      {"claims-16384.png", MakeZeroPng(16384, 16384, false, 100)},
      {"claims-16384-interlaced.png", MakeZeroPng(16384, 16384, true, 100)},
      {"claims-16384.tif",
       MakeTiff({{256, kLong, 16384}, {257, kLong, 16384}, {258, kShort, 8}, {259, kShort, 8}, {262, kShort, 2},
                 {277, kShort, 3}, {278, kLong, 16384}},
                deflatedBytes)},
      {"many-samples.tif",
       MakeTiff({{256, kLong, 16384}, {257, kLong, 16384}, {258, kShort, 8}, {259, kShort, 1}, {262, kShort, 1},
                 {277, kShort, 65535}, {278, kLong, 0xFFFFFFFF}},
                std::string(16, '\0'))},
  };
  for (const auto& [name, bytes] : files) ExpectRefusedWithin(name, bytes, kMostGrowthKiB);
}

// A PNG header (8-bit RGB, or RGBA when interlaced) followed by a chunk that claims `length`
// bytes and holds only `body`.
std::string PngWithClaimedChunk(uint32_t side, bool interlaced, const char* type, uint32_t length,
                                const std::string& body = "") {
  std::string png("\x89PNG\r\n\x1A\n", 8);
  std::string header;
  PutBig32(header, side);
  PutBig32(header, side);
  // Braces build the five bytes one by one, zeros included: bit depth 8, colour type 2 or 6, two
  // zero methods and the interlace flag.
  header += std::string{8, static_cast<char>(interlaced ? 6 : 2), 0, 0, static_cast<char>(interlaced ? 1 : 0)};
  PutPngChunk(png, "IHDR", header);
  // Only the claimed length is written. The file ends inside the chunk, without its checksum.
  PutBig32(png, length);
  return png + type + body;
}

TEST_F(ImageDocumentTest, ChunksClaimingMoreThanTheFileHoldsAreRefusedWithoutTheMemory) {
  // Each file is a few dozen bytes; libpng used to allocate and clear what an
  // ancillary chunk claims, and an interlaced image was held as a whole for the
  // image data its chunks claimed.
  constexpr long kMostGrowthKiB = 32 * 1024;
  // A valid start of a zlib stream, so the interlaced case gets as far as inflating image data.
  const std::string someData = MakeZeroPng(1, 1, false, 1000).substr(8 + 25 + 8, 11);
  // PNG allows chunk lengths up to 0x7FFFFFFF. The claims near 2 GiB stay within that, so the
  // length field alone is no reason to refuse a file.
  const std::pair<std::string, std::string> files[] = {
      {"text.png", PngWithClaimedChunk(1, false, "tEXt", 0x74455874)},
      {"itxt.png", PngWithClaimedChunk(1, false, "iTXt", 0x7FFFFFF0)},
      {"ztxt.png", PngWithClaimedChunk(1, false, "zTXt", 0x7FFFFFF0)},
      {"iccp.png", PngWithClaimedChunk(1, false, "iCCP", 0x7FFFFFF0, std::string("icc\0\0", 5))},
      {"splt.png", PngWithClaimedChunk(1, false, "sPLT", 0x7FFFFFF0)},
      {"pcal.png", PngWithClaimedChunk(1, false, "pCAL", 0x7FFFFFF0)},
      {"scal.png", PngWithClaimedChunk(1, false, "sCAL", 0x7FFFFFF0)},
      {"exif.png", PngWithClaimedChunk(1, false, "eXIf", 0x7FFFFFF0)},
      {"unknown.png", PngWithClaimedChunk(1, false, "zzZz", 0x7FFFFFF0)},
      {"interlaced.png", PngWithClaimedChunk(16384, true, "IDAT", 0x7FFFFFFF, someData)},
  };
  for (const auto& [name, bytes] : files) ExpectRefusedWithin(name, bytes, kMostGrowthKiB);

  // Whole ancillary chunks are passed over: the image decodes as without them.
  WritePngSamples(Fixture("plain.png"), 9, 10, 3, 8, true, 0, std::vector<uint16_t>(9 * 10 * 3, 77));
  const std::string plain = ReadFile(Fixture("plain.png"));
  std::string chunks;
  // The explicit length keeps the zero byte that separates keyword and text.
  PutPngChunk(chunks, "tEXt", std::string("Comment\0a few words", 19));
  // From here on the contents are not valid for their chunk type, though lengths and checksums are
  // right. The image still has to decode.
  PutPngChunk(chunks, "zTXt", std::string("Comment\0\0", 9) + "not deflated");
  PutPngChunk(chunks, "iCCP", std::string("icc\0\0", 5) + "not a profile");
  PutPngChunk(chunks, "sPLT", "x");
  // 33 is the signature of 8 and the IHDR chunk of 25 bytes, so the extra chunks stand directly
  // after the header.
  WriteFile(Fixture("with-chunks.png"), plain.substr(0, 33) + chunks + plain.substr(33));
  const std::vector<PdfImage> images = Convert(Fixture("with-chunks.png"));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].Samples(), std::vector<uint8_t>(9 * 10 * 3, 77));
}

TEST_F(ImageDocumentTest, RunningOutOfMemoryRefusesTheImageAndLeavesNothingBehind) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator does not honour an address-space limit";
#else
  // A real interlaced image, decoded as a whole, in a process with too little address space for it.
  constexpr uint32_t kSide = 8192;
  uint64_t raw = 0;
  const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  // Each row of the table is one interlace pass: first column, first row, column step, row step.
  for (const auto& [x0, y0, dx, dy] : passes) {
    // Rounds up: in the second pass (8192 - 4 + 7) / 8 = 1024 columns.
    const uint64_t columns = (kSide - x0 + dx - 1) / dx;
    const uint64_t rows = (kSide - y0 + dy - 1) / dy;
    // One filter byte per row and 4 bytes per pixel. The passes have 15360 rows in all, so the sum
    // is 268435456 + 15360 bytes.
    raw += rows * (1 + columns * 4);
  }
  // The file holds all its image data, so its only obstacle is memory: 256 MiB of pixels against
  // 64 MiB of further address space.
  WriteFile(Fixture("big.png"), MakeZeroPng(kSide, kSide, true, raw));
  WritePng(Fixture("small.png"), 4, 4, PngKind::kRgb);
  const std::string big = Fixture("big.png").string();
  const std::string small = Fixture("small.png").string();
  const ChildRun run = RunInChild([&] {
    // The limit is set before the engine runs. Every step has its own exit code, so a failure
    // names the step: 100 is the limit itself, 102 the image that should have been refused.
    if (!LimitAddressSpace(uint64_t{64} << 20)) return 100;
    if (OrxCreateDoc(pdfPath.c_str()) != PELCON_OK) return 101;
    if (OrxAddImage(big.c_str(), -1, -1) != PELCON_INVALID_IMAGE) return 102;
    // A small image must still fit after the failed one, which shows that its memory was given
    // back.
    if (OrxAddImage(small.c_str(), -1, -1) != PELCON_OK) return 103;
    return OrxSaveDoc();
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(FindImages(ReadFile(pdfPath)).size(), 1u);
  // Counts the folder's entries; a fourth one would be a temporary file left over.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 3);  // two images, the PDF
#endif
}

TEST_F(ImageDocumentTest, PageSizeFollowsTheResolutionOrTheGivenSize) {
  // 288 x 144 pixels at 144 per inch are 2 x 1 inches, which makes the page 144 x 72 points.
  WriteJpeg(Fixture("dense.jpg"), 288, 144, 3, 144);
  ASSERT_EQ(OrxCreateDoc(pdfPath.c_str()), 0);
  ASSERT_EQ(OrxAddImage(Fixture("dense.jpg").c_str(), -1, -1), 0);
  // The width limits the scale: 612 / 288 = 2.125 against 792 / 144 = 5.5. The image becomes 612 x
  // 306 and is moved up by (792 - 306) / 2 = 243.
  ASSERT_EQ(OrxAddImage(Fixture("dense.jpg").c_str(), 612, 792), 0);
  ASSERT_EQ(OrxSaveDoc(), 0);
  const std::string pdf = ReadFile(pdfPath);
  EXPECT_NE(pdf.find("/MediaBox [0 0 144 72]"), std::string::npos);
  EXPECT_NE(pdf.find("/MediaBox [0 0 612 792]"), std::string::npos);
  // Fitted into the given page, proportions kept, centred.
  EXPECT_NE(pdf.find("q 612 0 0 306 0 243 cm /Im0 Do Q"), std::string::npos);
}

TEST_F(ImageDocumentTest, MissingAndUnreadableFilesAreRefused) {
  WriteFile(Fixture("notes.txt"), "just some text\n");
  WriteFile(Fixture("empty.jpg"), "");
  // Start and end markers with no frame between them, so there is no image size to be found.
  WriteFile(Fixture("soi-only.jpg"), std::string("\xFF\xD8\xFF\xD9", 4));
  WritePng(Fixture("whole.png"), 8, 8, PngKind::kRgb);
  // Keeps the signature and IHDR, 33 bytes, and 7 bytes of what follows.
  WriteFile(Fixture("cut.png"), ReadFile(Fixture("whole.png")).substr(0, 40));
  WriteTiff(Fixture("whole.tif"), 8, 8, 3);
  // Keeps the 8-byte header and 4 bytes more, too little for a directory entry.
  WriteFile(Fixture("cut.tif"), ReadFile(Fixture("whole.tif")).substr(0, 12));
  std::filesystem::create_directory(Fixture("folder.png"));
  auto bmpRgb = [](int, int) { return 0x102030u; };
  std::string truncated = MakeBmp(8, 8, 24, {}, bmpRgb);
  // The header stays correct while the last 10 bytes of pixel data are gone.
  truncated.resize(truncated.size() - 10);
  std::string huge = MakeBmp(2, 2, 24, {}, bmpRgb);
  // Width and height at the largest signed value: their product, and even one row's bit count,
  // overflow 32 bits.
  Put32(huge, 18, 0x7FFFFFFF);
  Put32(huge, 22, 0x7FFFFFFF);
  std::string paletteBeyondFile = MakeBmp(2, 2, 8, {0, 0}, [](int, int) { return 0u; });
  Put32(paletteBeyondFile, 46, 200);  // claims 200 entries; the file holds 2
  std::string runLength = MakeBmp(2, 2, 8, {0, 0}, [](int, int) { return 0u; });
  // Compression 1 is run-length coding at 8 bits per pixel.
  Put32(runLength, 30, 1);
  std::string zeroWidth = MakeBmp(2, 2, 24, {}, bmpRgb);
  Put32(zeroWidth, 18, 0);
  std::string badHeader = MakeBmp(2, 2, 24, {}, bmpRgb);
  Put32(badHeader, 14, 0xFFFFFF);
  std::string dataOffsetBeyond = MakeBmp(2, 2, 24, {}, bmpRgb);
  // Adding the 16 bytes of pixels to this offset gives exactly 0 in 32 bits, so a bounds check
  // done in that width would pass.
  Put32(dataOffsetBeyond, 10, 0xFFFFFFF0);
  std::string oddDepth = MakeBmp(2, 2, 24, {}, bmpRgb);
  // 7 bits per pixel is not a depth BMP has.
  Put16(oddDepth, 28, 7);
  const std::pair<std::string, std::string> bmps[] = {
      {"truncated.bmp", truncated},   {"huge.bmp", huge},          {"palette.bmp", paletteBeyondFile},
      {"rle.bmp", runLength},         {"zero.bmp", zeroWidth},     {"header.bmp", badHeader},
      {"offset.bmp", dataOffsetBeyond}, {"depth.bmp", oddDepth},   {"tiny.bmp", "BM"}};
  for (const auto& [name, bytes] : bmps) WriteFile(Fixture(name), bytes);

  // One document stays open for all cases, so no refusal may close it.
  ASSERT_EQ(OrxCreateDoc(pdfPath.c_str()), 0);
  const std::pair<std::string, int> cases[] = {
      {"missing.jpg", PELCON_NO_SUCH_FILE}, {"no-folder/x.png", PELCON_NO_SUCH_FILE},
      {"notes.txt", PELCON_INVALID_IMAGE},  {"empty.jpg", PELCON_INVALID_IMAGE},
      {"soi-only.jpg", PELCON_INVALID_IMAGE}, {"cut.png", PELCON_INVALID_IMAGE},
      {"cut.tif", PELCON_INVALID_IMAGE},    {"folder.png", PELCON_INVALID_IMAGE},
      {"truncated.bmp", PELCON_INVALID_IMAGE}, {"huge.bmp", PELCON_INVALID_IMAGE},
      {"palette.bmp", PELCON_INVALID_IMAGE}, {"rle.bmp", PELCON_INVALID_IMAGE},
      {"zero.bmp", PELCON_INVALID_IMAGE},   {"header.bmp", PELCON_INVALID_IMAGE},
      {"offset.bmp", PELCON_INVALID_IMAGE}, {"depth.bmp", PELCON_INVALID_IMAGE},
      {"tiny.bmp", PELCON_INVALID_IMAGE},
  };
  for (const auto& [name, answer] : cases) EXPECT_EQ(OrxAddImage(Fixture(name).c_str(), -1, -1), answer) << name;
  // A null path gets the same answer as a file that does not exist.
  EXPECT_EQ(OrxAddImage(nullptr, -1, -1), PELCON_NO_SUCH_FILE);
}

TEST_F(ImageDocumentTest, ADocumentWithoutPagesIsNotSaved) {
  WriteFile(Fixture("bad.png"), "not an image");
  // The round without an old file has to come first, as the second one creates the PDF's path
  // itself.
  for (bool oldFile : {false, true}) {
    SCOPED_TRACE(oldFile ? "over an old file" : "no old file");
    if (oldFile) WriteFile(pdfPath, "old document");
    ASSERT_EQ(OrxCreateDoc(pdfPath.c_str()), PELCON_OK);
    EXPECT_EQ(OrxAddImage(Fixture("bad.png").c_str(), -1, -1), PELCON_INVALID_IMAGE);
    // The save fails because no image was accepted, and the loop can create again, so it closes
    // the document all the same.
    EXPECT_NE(OrxSaveDoc(), 0);
    EXPECT_EQ(std::filesystem::exists(pdfPath), oldFile);
    if (oldFile) {
      EXPECT_EQ(ReadFile(pdfPath), "old document");
    }
    // bad.png alone in the first round, joined by the old document in the second: the failed save
    // adds no file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), oldFile ? 2 : 1);
  }
}

TEST_F(ImageDocumentTest, DocumentsThatCannotBeMadeOrSaved) {
  EXPECT_EQ(OrxCreateDoc((folder.Path() / "no-folder" / "x.pdf").c_str()), PELCON_CANNOT_CREATE);
  EXPECT_EQ(OrxCreateDoc(folder.Path().c_str()), PELCON_CANNOT_CREATE);  // a folder
  EXPECT_EQ(OrxCreateDoc(nullptr), PELCON_CANNOT_CREATE);
  // None of the three failed creates leaves a document open, so saving answers 1.
  EXPECT_EQ(OrxSaveDoc(), 1);
  EXPECT_EQ(OrxAddImage("whatever.jpg", -1, -1), PELCON_CANNOT_CREATE);  // no document open
}

TEST_F(ImageDocumentTest, AFailedSaveLeavesTheOldFileWhole) {
  WriteFile(pdfPath, "old document");
  WriteJpeg(Fixture("a.jpg"), 10, 10, 3);
  ASSERT_EQ(OrxCreateDoc(pdfPath.c_str()), 0);
  // Creating a document does not touch a file already at that path.
  EXPECT_EQ(ReadFile(pdfPath), "old document");
  ASSERT_EQ(OrxAddImage(Fixture("a.jpg").c_str(), -1, -1), 0);
  // The JPEG is read again when the document is saved. Its width is now 20 where 10 was recorded,
  // so the save fails with 4.
  WriteJpeg(Fixture("a.jpg"), 20, 10, 3);  // no longer the JPEG that was added
  EXPECT_EQ(OrxSaveDoc(), 4);
  EXPECT_EQ(ReadFile(pdfPath), "old document");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);  // no temporary file left
}

TEST_F(ImageDocumentTest, ShutdownWithoutSaveDropsTheDocumentAndKeepsTheOldFile) {
  WriteFile(pdfPath, "old document");
  WriteJpeg(Fixture("a.jpg"), 10, 10, 3);
  ASSERT_EQ(OrxCreateDoc(pdfPath.c_str()), 0);
  ASSERT_EQ(OrxAddImage(Fixture("a.jpg").c_str(), -1, -1), 0);
  // A null handle is enough here: the image document does not belong to a handle made by OrxInit.
  PlanarixServerShutdown(nullptr);
  EXPECT_EQ(ReadFile(pdfPath), "old document");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
  // Answers 1, as when no document is open, so the shutdown dropped it.
  EXPECT_EQ(OrxSaveDoc(), 1);
  // The same process can start over after a shutdown, and this time the save replaces the old
  // file.
  EXPECT_EQ(OrxCreateDoc(pdfPath.c_str()), 0);
  ASSERT_EQ(OrxAddImage(Fixture("a.jpg").c_str(), -1, -1), 0);
  EXPECT_EQ(OrxSaveDoc(), 0);
  EXPECT_EQ(ReadFile(pdfPath).rfind("%PDF-1.4", 0), 0u);
}

}  // namespace
}  // namespace pelcon_test
