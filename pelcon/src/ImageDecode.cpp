#include "ImageDecode.h"

#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace pelcon {

ImageFormat DetectImageFormat(const unsigned char* head, size_t size) {
  if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return ImageFormat::kJpeg;
  static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(head, kPngSignature, 8) == 0) return ImageFormat::kPng;
  if (size >= 4 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                    (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42))) {
    return ImageFormat::kTiff;
  }
  if (size >= 2 && head[0] == 'B' && head[1] == 'M') return ImageFormat::kBmp;
  return ImageFormat::kUnknown;
}

// ---- JPEG ----

namespace {

// Reads a file through one window of its bytes, so that scanning markers
// byte by byte costs a system call per window, not per byte.
class WindowedFile {
 public:
  explicit WindowedFile(int fd) : fd_(fd) {}

  bool ReadAt(uint64_t offset, unsigned char* out, size_t size) {
    while (size > 0) {
      if (offset < start_ || offset >= start_ + length_) {
        if (!Fill(offset)) return false;
      }
      const size_t from = static_cast<size_t>(offset - start_);
      const size_t take = std::min(size, length_ - from);
      std::memcpy(out, window_ + from, take);
      out += take;
      offset += take;
      size -= take;
    }
    return true;
  }

 private:
  bool Fill(uint64_t offset) {
    for (;;) {
      const ssize_t got = ::pread(fd_, window_, sizeof window_, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      start_ = offset;
      length_ = static_cast<size_t>(got);
      return true;
    }
  }

  int fd_;
  uint64_t start_ = 0;
  size_t length_ = 0;
  unsigned char window_[64 * 1024];
};

int BigEndian16(const unsigned char* bytes) { return (bytes[0] << 8) | bytes[1]; }

bool IsStartOfFrame(int marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

bool ReadJpegInfo(int fd, JpegInfo& info) {
  WindowedFile file(fd);
  unsigned char bytes[16];
  if (!file.ReadAt(0, bytes, 2) || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
  uint64_t position = 2;
  bool haveFrame = false;
  for (int segments = 0; segments < 100000; ++segments) {
    if (!file.ReadAt(position, bytes, 2)) return false;
    if (bytes[0] != 0xFF) return false;
    int marker = bytes[1];
    ++position;
    while (marker == 0xFF) {  // fill bytes
      if (!file.ReadAt(++position, bytes, 1)) return false;
      marker = bytes[0];
    }
    ++position;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    if (marker == 0xD9) return false;
    if (marker == 0xDA) break;
    if (!file.ReadAt(position, bytes, 2)) return false;
    const int length = BigEndian16(bytes);
    if (length < 2) return false;
    if (IsStartOfFrame(marker)) {
      if (length < 8 || !file.ReadAt(position + 2, bytes, 6)) return false;
      if (bytes[0] != 8) return false;  // only 8-bit samples are embedded
      info.height = BigEndian16(bytes + 1);
      info.width = BigEndian16(bytes + 3);
      info.components = bytes[5];
      haveFrame = true;
    } else if (marker == 0xE0 && length >= 16) {
      if (!file.ReadAt(position + 2, bytes, 12)) return false;
      if (std::memcmp(bytes, "JFIF\0", 5) == 0) {
        const int units = bytes[7];
        const int x = BigEndian16(bytes + 8);
        const int y = BigEndian16(bytes + 10);
        const double scale = units == 1 ? 1.0 : units == 2 ? 2.54 : 0.0;
        info.xDpi = x * scale;
        info.yDpi = y * scale;
      }
    } else if (marker == 0xEE && length >= 14) {
      if (!file.ReadAt(position + 2, bytes, 5)) return false;
      if (std::memcmp(bytes, "Adobe", 5) == 0) info.adobe = true;
    }
    position += static_cast<uint64_t>(length);
  }
  return haveFrame && info.width > 0 && info.height > 0 &&
         (info.components == 1 || info.components == 3 || info.components == 4);
}

// ---- PNG ----

namespace {

uint32_t BigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

void ReadPngResolution(const std::vector<uint8_t>& file, DecodedImage& image) {
  size_t at = 8;
  while (at + 8 <= file.size()) {
    const uint32_t length = BigEndian32(&file[at]);
    const uint8_t* type = &file[at + 4];
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return;
    if (length > file.size() - at - 8) return;
    if (std::memcmp(type, "pHYs", 4) == 0 && length >= 9 && file[at + 16] == 1) {
      image.xDpi = BigEndian32(&file[at + 8]) * 0.0254;
      image.yDpi = BigEndian32(&file[at + 12]) * 0.0254;
      return;
    }
    if (file.size() - at - 8 < uint64_t{length} + 4) return;
    at += 12 + static_cast<size_t>(length);
  }
}

// Splits interleaved samples with a trailing alpha channel into colour and alpha planes.
void SplitAlpha(const std::vector<uint8_t>& interleaved, int colour, DecodedImage& image) {
  const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  image.pixels.resize(pixels * static_cast<size_t>(colour));
  image.alpha.resize(pixels);
  bool opaque = true;
  const size_t stride = static_cast<size_t>(colour) + 1;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* source = &interleaved[i * stride];
    std::memcpy(&image.pixels[i * static_cast<size_t>(colour)], source, static_cast<size_t>(colour));
    image.alpha[i] = source[colour];
    opaque = opaque && source[colour] == 0xFF;
  }
  if (opaque) image.alpha.clear();
}

}  // namespace

bool DecodePng(const std::vector<uint8_t>& file, DecodedImage& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&png, file.data(), file.size()) == 0) return false;
  if (png.width == 0 || png.height == 0 || uint64_t{png.width} * png.height > kMaxDecodedPixels) {
    png_image_free(&png);
    return false;
  }
  const bool colour = (png.format & PNG_FORMAT_FLAG_COLOR) != 0;
  const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.format = colour ? (alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB) : (alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY);
  std::vector<uint8_t> samples(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, samples.data(), 0, nullptr) == 0) {
    png_image_free(&png);
    return false;
  }
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.components = colour ? 3 : 1;
  if (alpha) {
    SplitAlpha(samples, image.components, image);
  } else {
    image.pixels = std::move(samples);
  }
  ReadPngResolution(file, image);
  return true;
}

// ---- TIFF ----

bool DecodeTiff(const char* path, DecodedImage& image) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tiff = TIFFOpen(path, "r");
  if (tiff == nullptr) return false;
  uint32_t width = 0;
  uint32_t height = 0;
  bool ok = TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) == 1 && TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) == 1 &&
            width > 0 && height > 0 && uint64_t{width} * height <= kMaxDecodedPixels;
  std::vector<uint32_t> raster;
  if (ok) {
    raster.resize(static_cast<size_t>(width) * height);
    ok = TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0) == 1;
  }
  if (!ok) {
    TIFFClose(tiff);
    return false;
  }
  uint16_t photometric = PHOTOMETRIC_RGB;
  uint16_t samplesPerPixel = 1;
  uint16_t extraCount = 0;
  uint16_t* extraTypes = nullptr;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
  float xResolution = 0;
  float yResolution = 0;
  uint16_t unit = RESUNIT_INCH;
  const bool haveX = TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xResolution) == 1;
  const bool haveY = TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yResolution) == 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
  TIFFClose(tiff);

  const bool gray = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
                    samplesPerPixel - extraCount == 1;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.components = gray ? 1 : 3;
  const size_t pixels = raster.size();
  image.pixels.resize(pixels * static_cast<size_t>(image.components));
  if (extraCount > 0) image.alpha.resize(pixels);
  bool opaque = true;
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t pixel = raster[i];
    if (gray) {
      image.pixels[i] = static_cast<uint8_t>(TIFFGetR(pixel));
    } else {
      image.pixels[i * 3] = static_cast<uint8_t>(TIFFGetR(pixel));
      image.pixels[i * 3 + 1] = static_cast<uint8_t>(TIFFGetG(pixel));
      image.pixels[i * 3 + 2] = static_cast<uint8_t>(TIFFGetB(pixel));
    }
    if (extraCount > 0) {
      image.alpha[i] = static_cast<uint8_t>(TIFFGetA(pixel));
      opaque = opaque && image.alpha[i] == 0xFF;
    }
  }
  if (opaque) {
    image.alpha.clear();
  } else {
    // The RGBA reader hands out colour multiplied by alpha; a soft mask wants it plain.
    for (size_t i = 0; i < pixels; ++i) {
      const unsigned a = image.alpha[i];
      for (int c = 0; c < image.components; ++c) {
        uint8_t& sample = image.pixels[i * static_cast<size_t>(image.components) + static_cast<size_t>(c)];
        sample = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (sample * 255u + a / 2) / a));
      }
    }
  }
  const double scale = unit == RESUNIT_INCH ? 1.0 : unit == RESUNIT_CENTIMETER ? 2.54 : 0.0;
  if (haveX && haveY && xResolution > 0 && yResolution > 0) {
    image.xDpi = xResolution * scale;
    image.yDpi = yResolution * scale;
  }
  return true;
}

// ---- BMP ----

namespace {

uint32_t Little32(const std::vector<uint8_t>& file, size_t at) {
  return uint32_t{file[at]} | (uint32_t{file[at + 1]} << 8) | (uint32_t{file[at + 2]} << 16) |
         (uint32_t{file[at + 3]} << 24);
}
uint16_t Little16(const std::vector<uint8_t>& file, size_t at) {
  return static_cast<uint16_t>(file[at] | (file[at + 1] << 8));
}

// One colour channel under a bit mask, scaled to 8 bits.
uint8_t MaskedChannel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const uint32_t maximum = mask >> shift;
  const uint64_t value = (pixel & mask) >> shift;
  return static_cast<uint8_t>((value * 255 + maximum / 2) / maximum);
}

}  // namespace

bool DecodeBmp(const std::vector<uint8_t>& file, DecodedImage& image) {
  constexpr size_t kFileHeader = 14;
  if (file.size() < kFileHeader + 12 || file[0] != 'B' || file[1] != 'M') return false;
  const uint32_t dataOffset = Little32(file, 10);
  const uint32_t headerSize = Little32(file, 14);
  if (headerSize < 12 || headerSize > file.size() - kFileHeader) return false;
  int64_t width = 0;
  int64_t height = 0;
  uint32_t bitsPerPixel = 0;
  uint32_t compression = 0;
  uint32_t coloursUsed = 0;
  size_t paletteEntrySize = 4;
  uint32_t masks[3] = {0, 0, 0};
  if (headerSize == 12) {
    width = Little16(file, 18);
    height = Little16(file, 20);
    bitsPerPixel = Little16(file, 24);
    paletteEntrySize = 3;
  } else {
    if (headerSize < 40) return false;
    width = static_cast<int32_t>(Little32(file, 18));
    height = static_cast<int32_t>(Little32(file, 22));
    bitsPerPixel = Little16(file, 28);
    compression = Little32(file, 30);
    coloursUsed = Little32(file, 46);
    const uint32_t xPixelsPerMetre = Little32(file, 38);
    const uint32_t yPixelsPerMetre = Little32(file, 42);
    if (xPixelsPerMetre > 0 && yPixelsPerMetre > 0) {
      image.xDpi = xPixelsPerMetre * 0.0254;
      image.yDpi = yPixelsPerMetre * 0.0254;
    }
  }
  const size_t paletteStart = kFileHeader + headerSize + (headerSize == 40 && compression == 3 ? 12 : 0);
  if (compression == 3) {  // bit fields: in the header from version 2 on, else right after it
    const size_t maskAt = kFileHeader + 40;
    if (maskAt + 12 > file.size()) return false;
    for (int i = 0; i < 3; ++i) masks[i] = Little32(file, maskAt + 4 * static_cast<size_t>(i));
    if (bitsPerPixel != 16 && bitsPerPixel != 32) return false;
  } else if (compression != 0) {
    return false;  // run-length and embedded formats are not read
  } else if (bitsPerPixel == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bitsPerPixel == 32) {
    masks[0] = 0x00FF0000;
    masks[1] = 0x0000FF00;
    masks[2] = 0x000000FF;
  }
  const bool bottomUp = height > 0;
  if (height < 0) height = -height;
  if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxDecodedPixels) {
    return false;
  }
  if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 &&
      bitsPerPixel != 32) {
    return false;
  }

  // The palette, bounds-checked against the file.
  std::vector<uint8_t> palette;  // RGB triples
  bool grayPalette = true;
  if (bitsPerPixel <= 8) {
    const uint32_t maximum = 1u << bitsPerPixel;
    uint32_t count = coloursUsed == 0 || coloursUsed > maximum ? maximum : coloursUsed;
    // Files that give no count often hold a shorter palette: what fits before the pixels.
    if (coloursUsed == 0 && dataOffset > paletteStart) {
      count = static_cast<uint32_t>(std::min<uint64_t>(count, (dataOffset - paletteStart) / paletteEntrySize));
    }
    if (paletteStart > file.size() || (file.size() - paletteStart) / paletteEntrySize < count) return false;
    palette.resize(size_t{count} * 3);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = paletteStart + i * paletteEntrySize;
      palette[i * 3] = file[at + 2];
      palette[i * 3 + 1] = file[at + 1];
      palette[i * 3 + 2] = file[at];
      grayPalette = grayPalette && file[at] == file[at + 1] && file[at + 1] == file[at + 2];
    }
  }

  const uint64_t stride = ((static_cast<uint64_t>(width) * bitsPerPixel + 31) / 32) * 4;
  if (dataOffset > file.size() || (file.size() - dataOffset) / stride < static_cast<uint64_t>(height)) return false;

  const bool gray = bitsPerPixel <= 8 && grayPalette;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.components = gray ? 1 : 3;
  image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(image.components));
  const size_t paletteCount = palette.size() / 3;
  for (int64_t row = 0; row < height; ++row) {
    const size_t sourceRow = static_cast<size_t>(bottomUp ? height - 1 - row : row);
    const uint8_t* source = file.data() + dataOffset + sourceRow * stride;
    uint8_t* target = &image.pixels[static_cast<size_t>(row) * static_cast<size_t>(width) *
                                    static_cast<size_t>(image.components)];
    for (int64_t x = 0; x < width; ++x) {
      uint8_t rgb[3] = {0, 0, 0};
      if (bitsPerPixel <= 8) {
        const uint64_t bit = static_cast<uint64_t>(x) * bitsPerPixel;
        const uint32_t shift = 8 - bitsPerPixel - static_cast<uint32_t>(bit % 8);
        const uint32_t index = (source[bit / 8] >> shift) & ((1u << bitsPerPixel) - 1);
        if (index < paletteCount) std::memcpy(rgb, &palette[index * 3], 3);
      } else if (bitsPerPixel == 24) {
        rgb[0] = source[x * 3 + 2];
        rgb[1] = source[x * 3 + 1];
        rgb[2] = source[x * 3];
      } else {
        uint32_t pixel = 0;
        if (bitsPerPixel == 16) {
          pixel = static_cast<uint32_t>(source[x * 2] | (source[x * 2 + 1] << 8));
        } else {
          std::memcpy(&pixel, source + x * 4, 4);
        }
        for (int c = 0; c < 3; ++c) rgb[c] = MaskedChannel(pixel, masks[c]);
      }
      if (gray) {
        target[x] = rgb[0];
      } else {
        std::memcpy(target + x * 3, rgb, 3);
      }
    }
  }
  return true;
}

}  // namespace pelcon
