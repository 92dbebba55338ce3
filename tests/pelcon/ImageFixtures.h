#pragma once
// Small image files made on the spot, and a reader of the image objects of a PDF.
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace pelcon_test {

// The sample every fixture holds at (x, y), channel c.
inline uint8_t Sample(int x, int y, int c) { return static_cast<uint8_t>((x * 37 + y * 11 + c * 50) & 0xFF); }
std::vector<uint8_t> SamplePlane(int width, int height, int channels);

enum class JpegCoding { kBaseline, kProgressive, kArithmetic, kArithmeticProgressive };
void WriteJpeg(const std::filesystem::path& path, int width, int height, int components, int densityDpi = 0,
               JpegCoding coding = JpegCoding::kBaseline);
// The samples libjpeg decodes from a file (gray, RGB or CMYK as stored).
std::vector<uint8_t> DecodeJpegSamples(const std::filesystem::path& path);
enum class PngKind { kGray, kRgb, kRgba, kPalette };
void WritePng(const std::filesystem::path& path, int width, int height, PngKind kind);
// A PNG written through libpng's own writer: `samples` holds width * height * channels
// values of `bitDepth` bits (gray, gray-alpha, RGB or RGBA by the channel count),
// with a gAMA chunk when `gamma` (times 100000) is not zero.
void WritePngSamples(const std::filesystem::path& path, int width, int height, int channels, int bitDepth,
                     bool interlaced, uint32_t gamma, const std::vector<uint16_t>& samples);
// One strip unless `rowsPerStrip` is given.
void WriteTiff(const std::filesystem::path& path, int width, int height, int samplesPerPixel, int rowsPerStrip = 0);
// RGBA with unassociated alpha: the samples given, interleaved.
void WriteTiffRgba(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba);

// A TIFF of one page per entry (width, height, samples per pixel), each of SamplePlane's samples.
void WriteTiffPages(const std::filesystem::path& path, const std::vector<std::tuple<int, int, int>>& pages);
// Offsets of a little-endian TIFF's directories, following the chain from the header.
std::vector<uint32_t> TiffDirectoryOffsets(const std::string& tiff);

// Undoes the PNG filters of `size` bytes of filtered rows (a filter-type byte
// 0..4, then `rowBytes` bytes) into `out`; false when `size` is not a whole
// number of rows, a filter byte is out of range or `bytesPerPixel` is 0.
bool UnfilterPngRows(const uint8_t* data, size_t size, size_t rowBytes, size_t bytesPerPixel, std::vector<uint8_t>& out);

struct PdfImage {
  std::string dictionary;
  std::string data;  // the stream bytes as stored
  int Width() const;
  int Height() const;
  bool Has(const std::string& text) const { return dictionary.find(text) != std::string::npos; }
  int BitsPerComponent() const;
  // The data inflated when Flate-compressed, PNG predictors undone: samples as the PDF holds them.
  std::vector<uint8_t> Samples() const;
  // Samples, with palette indices looked up: device colour values.
  std::vector<uint8_t> DeviceSamples() const;
};

// The image objects of a PDF in file order (soft masks included).
std::vector<PdfImage> FindImages(const std::string& pdf);

}  // namespace pelcon_test
