#pragma once
// Reading the image files of image documents: JPEG headers (the data of what
// PDF readers decode is embedded as it is, other JPEGs are decoded), and PNG,
// TIFF and BMP decoded to 8-bit samples.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct tiff;  // libtiff's TIFF

namespace pelcon {

enum class ImageFormat { kUnknown, kJpeg, kPng, kTiff, kBmp };

ImageFormat DetectImageFormat(const unsigned char* head, size_t size);

struct JpegInfo {
  int width = 0;
  int height = 0;
  int components = 0;
  bool adobe = false;  // an Adobe marker: CMYK data is stored inverted
  // Huffman-coded (sequential or progressive) 8-bit data, which PDF readers decode:
  // embedded as it is. Other codings and precisions are decoded.
  bool embeddable = false;
  double xDpi = 0;
  double yDpi = 0;
};

// Reads the markers of a JPEG file up to the start of scan; false when it is not a JPEG image.
bool ReadJpegInfo(int fd, JpegInfo& info);

struct ImageHeader {
  int width = 0;
  int height = 0;
  int components = 0;  // 1 gray, 3 RGB or 4 CMYK
  bool alpha = false;  // rows come with an alpha plane
  double xDpi = 0;
  double yDpi = 0;
};

// Takes a decoded image row by row, top to bottom, so that no decoder holds
// the whole image. Either call answers false to stop the decoding.
class RowSink {
 public:
  virtual bool Begin(const ImageHeader& header) = 0;
  // `colour`: width * components samples; `alpha`: width samples, or null when the image has none.
  virtual bool Row(const uint8_t* colour, const uint8_t* alpha) = 0;

 protected:
  ~RowSink() = default;
};

// Largest image decoded: width * height (about 40000 x 40000 would already be 1.6 G pixels).
inline constexpr uint64_t kMaxDecodedPixels = uint64_t{1} << 28;
// Most memory one piece of a decoded TIFF may take (libtiff's own limit for one allocation,
// and the converted rows of one strip or row of tiles).
inline constexpr uint64_t kMaxTiffPiece = uint64_t{256} << 20;
// Most samples per pixel of a TIFF: colour (up to four) and a few extra samples.
inline constexpr uint16_t kMaxTiffSamplesPerPixel = 8;

// Most memory libjpeg may take for one image (a progressive or multi-scan file holds all its coefficients).
inline constexpr uint64_t kMaxJpegMemory = uint64_t{256} << 20;

// The layout of a PNG file, from its chunks.
struct PngLayout {
  // IHDR first, PLTE (if any) before the data, the image data in one run of chunks, an
  // IEND after it, no critical chunk of another kind, IHDR and PLTE with right checksums.
  bool wellFormed = false;
  uint32_t width = 0;
  uint32_t height = 0;
  int bitDepth = 0;
  int colourType = 0;
  bool interlaced = false;
  bool transparency = false;     // a tRNS chunk
  std::vector<uint8_t> palette;  // RGB triples
  double xDpi = 0;
  double yDpi = 0;
  uint64_t firstImageData = 0;  // where the first IDAT chunk starts (0: none)
  uint64_t imageDataBytes = 0;   // in all IDAT chunks, as far as the file holds them
};
PngLayout ReadPngLayout(int fd);

// Gray, RGB or palette PNG data without transparency and not interlaced: PDF readers
// decode it as it is stored (Flate with PNG predictors), so it goes into the PDF unchanged.
bool PngStoredAsIs(const PngLayout& layout);

// Hands the compressed image data of `layout` to `out` piece by piece, checking on the way
// every chunk's checksum and that the data is one whole zlib stream (its check value right,
// nothing after it) of exactly the image's rows, each with a filter type of 0 to 4. False
// when it is not, a read fails or `out` answers false; throws std::bad_alloc when zlib has
// no memory.
bool CopyPngImageData(int fd, const PngLayout& layout, const std::function<bool(const uint8_t*, size_t)>& out);

// Each answers false when the file cannot be decoded; the sink may have seen some rows then.
// JPEG: gray, RGB or CMYK (Adobe CMYK given as plain ink values).
bool DecodeJpeg(int fd, const JpegInfo& info, RowSink& sink);
// PNG: `layout` is ReadPngLayout's answer for the file (its resolution and data size).
bool DecodePng(int fd, const PngLayout& layout, RowSink& sink);
bool DecodeBmp(const std::vector<uint8_t>& file, RowSink& sink);

// The pages of a TIFF file: its chain of image directories, one page each.
class TiffPages {
 public:
  TiffPages() = default;
  ~TiffPages();
  TiffPages(const TiffPages&) = delete;
  TiffPages& operator=(const TiffPages&) = delete;

  // Opens the file at its first page; false when it cannot be read as a TIFF.
  bool Open(const char* path);
  // Decodes the current page; false when it cannot be decoded.
  bool DecodePage(RowSink& sink);
  // Moves to the next page; false at the end of the chain, or where it leads back to a page already read.
  bool NextPage();

 private:
  ::tiff* tiff_ = nullptr;
  std::vector<uint64_t> seen_;  // offsets of the directories read
};

}  // namespace pelcon
