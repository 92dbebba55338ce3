#pragma once
// Small image files made on the spot, and a reader of the image objects of a PDF.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pelcon_test {

// The sample every fixture holds at (x, y), channel c.
inline uint8_t Sample(int x, int y, int c) { return static_cast<uint8_t>((x * 37 + y * 11 + c * 50) & 0xFF); }
std::vector<uint8_t> SamplePlane(int width, int height, int channels);

void WriteJpeg(const std::filesystem::path& path, int width, int height, int components, int densityDpi = 0);
enum class PngKind { kGray, kRgb, kRgba, kPalette };
void WritePng(const std::filesystem::path& path, int width, int height, PngKind kind);
// One strip unless `rowsPerStrip` is given.
void WriteTiff(const std::filesystem::path& path, int width, int height, int samplesPerPixel, int rowsPerStrip = 0);
// RGBA with unassociated alpha: the samples given, interleaved.
void WriteTiffRgba(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba);

struct PdfImage {
  std::string dictionary;
  std::string data;  // the stream bytes as stored
  int Width() const;
  int Height() const;
  bool Has(const std::string& text) const { return dictionary.find(text) != std::string::npos; }
  std::vector<uint8_t> Samples() const;  // data inflated when Flate-compressed
};

// The image objects of a PDF in file order (soft masks included).
std::vector<PdfImage> FindImages(const std::string& pdf);

}  // namespace pelcon_test
