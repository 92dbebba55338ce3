#pragma once
// Reading the image files of image documents: JPEG headers (the data itself
// is embedded as it is), and PNG, TIFF and BMP decoded to 8-bit samples.
#include <cstdint>
#include <string>
#include <vector>

namespace pelcon {

enum class ImageFormat { kUnknown, kJpeg, kPng, kTiff, kBmp };

ImageFormat DetectImageFormat(const unsigned char* head, size_t size);

struct JpegInfo {
  int width = 0;
  int height = 0;
  int components = 0;
  bool adobe = false;  // an Adobe marker: CMYK data is stored inverted
  double xDpi = 0;
  double yDpi = 0;
};

// Reads the markers of a JPEG file up to the start of scan; false when it is not one we can embed.
bool ReadJpegInfo(int fd, JpegInfo& info);

struct DecodedImage {
  int width = 0;
  int height = 0;
  int components = 0;           // 1 gray or 3 RGB
  std::vector<uint8_t> pixels;  // width * height * components, rows top to bottom
  std::vector<uint8_t> alpha;   // width * height, or empty
  double xDpi = 0;
  double yDpi = 0;
};

// Largest image decoded: width * height (about 40000 x 40000 would already be 1.6 G pixels).
inline constexpr uint64_t kMaxDecodedPixels = uint64_t{1} << 28;

bool DecodePng(const std::vector<uint8_t>& file, DecodedImage& image);
bool DecodeTiff(const char* path, DecodedImage& image);
bool DecodeBmp(const std::vector<uint8_t>& file, DecodedImage& image);

}  // namespace pelcon
