#include "ImageDecode.h"

#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>

#include "SpillFile.h"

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
      info.embeddable = (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) && bytes[0] == 8;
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

namespace {

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr common) { std::longjmp(reinterpret_cast<JpegErrors*>(common->err)->jump, 1); }
void JpegMessage(j_common_ptr) {}

struct JpegReader {
  jpeg_decompress_struct decompress{};
  JpegErrors errors{};
  bool created = false;
  ~JpegReader() {
    if (created) jpeg_destroy_decompress(&decompress);
  }
};

// libjpeg leaves these two by longjmp on an error: their frames hold no C++ objects.
bool StartJpeg(JpegReader& reader, FILE* file) {
  reader.decompress.err = jpeg_std_error(&reader.errors.manager);
  reader.errors.manager.error_exit = &JpegErrorExit;
  reader.errors.manager.output_message = &JpegMessage;
  if (setjmp(reader.errors.jump)) return false;
  jpeg_create_decompress(&reader.decompress);
  reader.created = true;
  reader.decompress.mem->max_memory_to_use = static_cast<long>(kMaxJpegMemory);
  jpeg_stdio_src(&reader.decompress, file);
  jpeg_read_header(&reader.decompress, TRUE);
  const J_COLOR_SPACE space = reader.decompress.jpeg_color_space;
  reader.decompress.out_color_space = reader.decompress.num_components == 1 ? JCS_GRAYSCALE
                                      : reader.decompress.num_components == 3 ? JCS_RGB
                                      : space == JCS_YCCK || space == JCS_CMYK ? JCS_CMYK
                                                                               : JCS_UNKNOWN;
  if (reader.decompress.out_color_space == JCS_UNKNOWN ||
      uint64_t{reader.decompress.image_width} * reader.decompress.image_height > kMaxDecodedPixels) {
    return false;
  }
  jpeg_start_decompress(&reader.decompress);
  return true;
}

bool ReadJpegRow(JpegReader& reader, JSAMPROW row) {
  if (setjmp(reader.errors.jump)) return false;
  return jpeg_read_scanlines(&reader.decompress, &row, 1) == 1;
}

}  // namespace

bool DecodeJpeg(int fd, const JpegInfo& info, RowSink& sink) {
  const int copy = ::dup(fd);
  if (copy < 0) return false;
  FILE* file = ::fdopen(copy, "rb");
  if (file == nullptr) {
    ::close(copy);
    return false;
  }
  struct Closer {
    FILE* file;
    ~Closer() { std::fclose(file); }
  } closer{file};
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  JpegReader reader;
  if (!StartJpeg(reader, file)) return false;
  const jpeg_decompress_struct& decompress = reader.decompress;
  ImageHeader header;
  header.width = static_cast<int>(decompress.output_width);
  header.height = static_cast<int>(decompress.output_height);
  header.components = decompress.output_components;
  header.xDpi = info.xDpi;
  header.yDpi = info.yDpi;
  if (header.components != 1 && header.components != 3 && header.components != 4) return false;
  const bool inverted = header.components == 4 && decompress.saw_Adobe_marker;
  std::vector<uint8_t> row(size_t{decompress.output_width} * static_cast<size_t>(header.components));
  if (!sink.Begin(header)) return false;
  for (int y = 0; y < header.height; ++y) {
    if (!ReadJpegRow(reader, row.data())) return false;
    if (inverted) {
      for (uint8_t& sample : row) sample = static_cast<uint8_t>(255 - sample);
    }
    if (!sink.Row(row.data(), nullptr)) return false;
  }
  return true;
}

// ---- PNG ----

namespace {

uint32_t BigEndian32(const unsigned char* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// The body of a chunk whose data starts at `at`, checked against its stored checksum.
bool ReadCheckedChunk(WindowedFile& file, uint64_t at, const unsigned char* type, uint32_t length,
                      std::vector<unsigned char>& body) {
  body.resize(size_t{length});
  unsigned char stored[4];
  if ((length > 0 && !file.ReadAt(at, body.data(), body.size())) || !file.ReadAt(at + length, stored, 4)) return false;
  uLong crc = crc32(0, type, 4);
  crc = crc32(crc, body.data(), static_cast<uInt>(body.size()));
  return crc == BigEndian32(stored);
}

}  // namespace

PngLayout ReadPngLayout(int fd) {
  PngLayout layout;
  WindowedFile file(fd);
  unsigned char head[8];
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!file.ReadAt(0, head, sizeof head) || std::memcmp(head, kSignature, 8) != 0) return layout;
  bool haveHeader = false;
  bool ordered = true;  // IHDR first, PLTE before the data, the data in one run, critical chunks known and whole
  bool haveResolution = false;
  bool ended = false;
  bool dataEnded = false;  // a chunk of another kind came after image data
  std::vector<unsigned char> body;
  // A chunk may claim more bytes than the file holds: only those it holds count as image data.
  struct stat status {};
  const uint64_t fileSize = ::fstat(fd, &status) == 0 && status.st_size > 0 ? static_cast<uint64_t>(status.st_size) : 0;
  for (uint64_t at = 8; file.ReadAt(at, head, sizeof head); at += 12 + uint64_t{BigEndian32(head)}) {
    const uint32_t length = BigEndian32(head);
    const unsigned char* type = head + 4;
    auto is = [type](const char* name) { return std::memcmp(type, name, 4) == 0; };
    if (length > 0x7FFFFFFFu || (!haveHeader && !is("IHDR"))) break;
    if (is("IDAT")) {
      if (dataEnded) ordered = false;
      if (layout.firstImageData == 0) layout.firstImageData = at;
      layout.imageDataBytes += std::min<uint64_t>(length, fileSize > at + 8 ? fileSize - (at + 8) : 0);
      continue;
    }
    if (layout.firstImageData != 0) dataEnded = true;
    if (is("IEND")) {
      ended = true;
      break;
    }
    if (is("IHDR")) {
      if (haveHeader || length != 13 || !ReadCheckedChunk(file, at + 8, type, length, body)) break;
      layout.width = BigEndian32(body.data());
      layout.height = BigEndian32(body.data() + 4);
      layout.bitDepth = body[8];
      layout.colourType = body[9];
      layout.interlaced = body[12] != 0;
      if (body[10] != 0 || body[11] != 0 || body[12] > 1) ordered = false;
      haveHeader = true;
    } else if (is("PLTE")) {
      if (layout.firstImageData != 0 || !layout.palette.empty() || length == 0 || length % 3 != 0 || length > 3 * 256 ||
          !ReadCheckedChunk(file, at + 8, type, length, body)) {
        ordered = false;
      } else {
        layout.palette = body;
      }
    } else if (is("tRNS")) {
      layout.transparency = true;
    } else if (is("pHYs")) {
      if (layout.firstImageData == 0 && !haveResolution && length >= 9) {
        unsigned char resolution[9];
        if (file.ReadAt(at + 8, resolution, sizeof resolution) && resolution[8] == 1) {
          layout.xDpi = BigEndian32(resolution) * 0.0254;
          layout.yDpi = BigEndian32(resolution + 4) * 0.0254;
          haveResolution = true;
        }
      }
    } else if ((type[0] & 0x20) == 0) {
      ordered = false;  // a critical chunk of a kind not read here
    }
  }
  layout.wellFormed = haveHeader && ordered && ended && layout.firstImageData != 0;
  return layout;
}

bool PngStoredAsIs(const PngLayout& layout) {
  if (!layout.wellFormed || layout.interlaced || layout.transparency || layout.width == 0 || layout.height == 0 ||
      uint64_t{layout.width} * layout.height > kMaxDecodedPixels) {
    return false;
  }
  const int depth = layout.bitDepth;
  switch (layout.colourType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 2: return depth == 8 || depth == 16;
    case 3: return (depth == 1 || depth == 2 || depth == 4 || depth == 8) && !layout.palette.empty();
    default: return false;
  }
}

bool CopyPngImageData(int fd, const PngLayout& layout, const std::function<bool(const uint8_t*, size_t)>& out) {
  const size_t samplesPerPixel = layout.colourType == 2 ? 3 : 1;
  const uint64_t rowBytes = (uint64_t{layout.width} * samplesPerPixel * static_cast<uint64_t>(layout.bitDepth) + 7) / 8;
  const uint64_t rawBytes = uint64_t{layout.height} * (rowBytes + 1);
  z_stream zlib{};
  if (inflateInit(&zlib) != Z_OK) throw std::bad_alloc();
  struct Ender {
    z_stream& zlib;
    ~Ender() { inflateEnd(&zlib); }
  } ender{zlib};
  std::vector<uint8_t> chunk(256 * 1024);
  std::vector<uint8_t> rows(64 * 1024);
  uint64_t inflated = 0;
  bool streamEnded = false;
  // The run of IDAT chunks is walked again: headers and checksums through a window of the
  // file, the data read straight into the chunk buffer.
  WindowedFile file(fd);
  unsigned char head[8];
  for (uint64_t at = layout.firstImageData;
       at != 0 && file.ReadAt(at, head, sizeof head) && std::memcmp(head + 4, "IDAT", 4) == 0;
       at += 12 + uint64_t{BigEndian32(head)}) {
    // Each chunk is read once: checked against its checksum, inflated to check the rows, and handed on.
    const uint64_t offset = at + 8;
    const uint32_t length = BigEndian32(head);
    uLong crc = crc32(0, head + 4, 4);
    for (uint64_t done = 0; done < length;) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), length - done));
      if (!ReadAllAt(fd, chunk.data(), want, offset + done)) return false;
      crc = crc32(crc, chunk.data(), static_cast<uInt>(want));
      zlib.next_in = chunk.data();
      zlib.avail_in = static_cast<uInt>(want);
      // Inflating stops at the end of the stream, or once more than the rows came out.
      while (!streamEnded && zlib.avail_in > 0 && inflated <= rawBytes) {
        zlib.next_out = rows.data();
        zlib.avail_out = static_cast<uInt>(rows.size());
        const int answer = inflate(&zlib, Z_NO_FLUSH);
        if (answer == Z_MEM_ERROR) throw std::bad_alloc();
        if (answer != Z_OK && answer != Z_STREAM_END) return false;
        const size_t produced = static_cast<size_t>(zlib.next_out - rows.data());
        // Every row starts with its filter type, 0 to 4.
        const uint64_t end = std::min(inflated + produced, rawBytes);
        for (uint64_t row = (inflated + rowBytes) / (rowBytes + 1) * (rowBytes + 1); row < end; row += rowBytes + 1) {
          if (rows[static_cast<size_t>(row - inflated)] > 4) return false;
        }
        inflated += produced;
        streamEnded = answer == Z_STREAM_END;
      }
      // Bytes after the end of the stream, or a stream that is not over with the rows: not as stored.
      if (zlib.avail_in > 0) return false;
      if (!out(chunk.data(), want)) return false;
      done += want;
    }
    unsigned char stored[4];
    if (!file.ReadAt(offset + length, stored, 4) || BigEndian32(stored) != crc) return false;
  }
  return streamEnded && inflated == rawBytes;
}

namespace {

// Splits interleaved rows with a trailing alpha channel into colour and alpha rows for a sink.
class InterleavedRows {
 public:
  InterleavedRows(RowSink& sink, const ImageHeader& header)
      : sink_(sink),
        width_(static_cast<size_t>(header.width)),
        colour_(static_cast<size_t>(header.components)),
        alpha_(header.alpha) {
    if (alpha_) {
      colourRow_.resize(width_ * colour_);
      alphaRow_.resize(width_);
    }
  }

  bool Put(const uint8_t* row) {
    if (!alpha_) return sink_.Row(row, nullptr);
    const size_t stride = colour_ + 1;
    for (size_t x = 0; x < width_; ++x) {
      std::memcpy(&colourRow_[x * colour_], row + x * stride, colour_);
      alphaRow_[x] = row[x * stride + colour_];
    }
    return sink_.Row(colourRow_.data(), alphaRow_.data());
  }

 private:
  RowSink& sink_;
  size_t width_;
  size_t colour_;
  bool alpha_;
  std::vector<uint8_t> colourRow_;
  std::vector<uint8_t> alphaRow_;
};

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// libpng leaves these two by longjmp on an error: their frames hold no C++ objects.
bool ReadPngInfo(png_structp png, png_infop info, FILE* file) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  return true;
}

// Expands to 8-bit gray, gray and alpha, RGB or RGBA, and hands the rows on one by one.
bool ReadPngRows(png_structp png, uint8_t* row, uint32_t height, InterleavedRows& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (uint32_t y = 0; y < height; ++y) {
    png_read_row(png, row, nullptr);
    if (!rows.Put(row)) return false;
  }
  return true;
}

// Interlaced images: every pass is read into the whole image.
bool ReadPngImage(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

struct StdioFile {
  FILE* file = nullptr;
  ~StdioFile() {
    if (file != nullptr) std::fclose(file);
  }
};

}  // namespace

// Samples come out as stored: no gamma is applied (a PDF image holds the file's
// values), and 16-bit samples are scaled to the nearest 8-bit value.
bool DecodePng(int fd, const PngLayout& layout, RowSink& sink) {
  StdioFile file;
  const int copy = ::dup(fd);
  if (copy < 0) return false;
  file.file = ::fdopen(copy, "rb");
  if (file.file == nullptr) {
    ::close(copy);
    return false;
  }
  PngReader reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngError, &PngWarning);
  if (reader.png == nullptr) return false;
  // Every ancillary chunk but tRNS is skipped unread: the document uses none of them
  // (the resolution comes from the chunk walk), and libpng would otherwise allocate
  // and clear the length a text, profile or palette chunk claims before reading it.
  png_set_keep_unknown_chunks(reader.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  reader.info = png_create_info_struct(reader.png);
  if (reader.info == nullptr || !ReadPngInfo(reader.png, reader.info, file.file)) return false;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colourType = 0;
  int interlace = 0;
  png_get_IHDR(reader.png, reader.info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
  if (width == 0 || height == 0 || uint64_t{width} * height > kMaxDecodedPixels) return false;
  const bool interlaced = interlace != PNG_INTERLACE_NONE;
  if (interlaced) {
    // The whole image is held: no more than the compressed data can hold, since
    // deflate packs at most 1032 bytes into one.
    constexpr uint64_t kMostDeflateRatio = 1032;
    const uint64_t rawBytes = uint64_t{height} * (1 + (uint64_t{width} * png_get_channels(reader.png, reader.info) *
                                                          static_cast<uint64_t>(bitDepth) + 7) / 8);
    if (rawBytes > (layout.imageDataBytes + 64) * kMostDeflateRatio) return false;
  }

  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(reader.png);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(reader.png);
  if (png_get_valid(reader.png, reader.info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(reader.png);
  if (bitDepth == 16) png_set_scale_16(reader.png);
  if (interlaced) png_set_interlace_handling(reader.png);
  png_read_update_info(reader.png, reader.info);
  const int channels = png_get_channels(reader.png, reader.info);
  ImageHeader header;
  header.width = static_cast<int>(width);
  header.height = static_cast<int>(height);
  header.components = channels >= 3 ? 3 : 1;
  header.alpha = channels == 2 || channels == 4;
  header.xDpi = layout.xDpi;
  header.yDpi = layout.yDpi;
  const size_t rowBytes = size_t{width} * static_cast<size_t>(channels);
  if (png_get_rowbytes(reader.png, reader.info) != rowBytes) return false;
  if (!interlaced) {
    std::vector<uint8_t> row(rowBytes);
    if (!sink.Begin(header)) return false;
    InterleavedRows rows(sink, header);
    return ReadPngRows(reader.png, row.data(), height, rows);
  }
  std::vector<uint8_t> samples(rowBytes * height);
  std::vector<png_bytep> rowPointers(height);
  for (uint32_t y = 0; y < height; ++y) rowPointers[y] = &samples[y * rowBytes];
  if (!ReadPngImage(reader.png, rowPointers.data()) || !sink.Begin(header)) return false;
  InterleavedRows rows(sink, header);
  for (uint32_t y = 0; y < height; ++y) {
    if (!rows.Put(rowPointers[y])) return false;
  }
  return true;
}

// ---- TIFF ----

namespace {

struct RgbaReader {
  TIFFRGBAImage image{};
  bool begun = false;
  ~RgbaReader() {
    if (begun) TIFFRGBAImageEnd(&image);
  }
};

}  // namespace

TiffPages::~TiffPages() {
  if (tiff_ != nullptr) TIFFClose(tiff_);
}

bool TiffPages::Open(const char* path) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return false;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxTiffPiece));
  tiff_ = TIFFOpenExt(path, "r", options);
  TIFFOpenOptionsFree(options);
  if (tiff_ == nullptr) return false;
  seen_.push_back(TIFFCurrentDirOffset(tiff_));
  return true;
}

bool TiffPages::NextPage() {
  // libtiff stops at a directory it has read before too; the offsets kept here
  // make sure of it whatever the library version.
  if (tiff_ == nullptr || TIFFLastDirectory(tiff_) != 0 || TIFFReadDirectory(tiff_) != 1) return false;
  const uint64_t offset = TIFFCurrentDirOffset(tiff_);
  if (std::find(seen_.begin(), seen_.end(), offset) != seen_.end()) return false;
  seen_.push_back(offset);
  return true;
}

bool TiffPages::DecodePage(RowSink& sink) {
  TIFF* tiff = tiff_;
  if (tiff == nullptr) return false;
  uint32_t width = 0;
  uint32_t height = 0;
  if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1 ||
      width == 0 || height == 0 || uint64_t{width} * height > kMaxDecodedPixels) {
    return false;
  }
  uint16_t photometric = PHOTOMETRIC_RGB;
  uint16_t samplesPerPixel = 1;
  uint16_t extraCount = 0;
  uint16_t* extraTypes = nullptr;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  if (samplesPerPixel == 0 || samplesPerPixel > kMaxTiffSamplesPerPixel) return false;

  // Rows are converted a strip (or a row of tiles) at a time; files stored in
  // another orientation are turned as a whole.
  uint32_t band = height;
  if (orientation == ORIENTATION_TOPLEFT) {
    uint32_t pieceRows = 0;
    if (TIFFIsTiled(tiff) != 0) {
      TIFFGetField(tiff, TIFFTAG_TILELENGTH, &pieceRows);
    } else {
      TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &pieceRows);
    }
    if (pieceRows > 0 && pieceRows < height) band = pieceRows;
  }
  if (uint64_t{width} * band * 4 > kMaxTiffPiece) return false;

  float xResolution = 0;
  float yResolution = 0;
  uint16_t unit = RESUNIT_INCH;
  const bool haveX = TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xResolution) == 1;
  const bool haveY = TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yResolution) == 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);

  char message[1024] = {};
  RgbaReader reader;
  if (TIFFRGBAImageOK(tiff, message) != 1 || TIFFRGBAImageBegin(&reader.image, tiff, 0, message) != 1) return false;
  reader.begun = true;
  reader.image.req_orientation = ORIENTATION_TOPLEFT;

  const bool gray = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
                    samplesPerPixel - extraCount == 1;
  ImageHeader header;
  header.width = static_cast<int>(width);
  header.height = static_cast<int>(height);
  header.components = gray ? 1 : 3;
  header.alpha = extraCount > 0;
  const double scale = unit == RESUNIT_INCH ? 1.0 : unit == RESUNIT_CENTIMETER ? 2.54 : 0.0;
  if (haveX && haveY && xResolution > 0 && yResolution > 0) {
    header.xDpi = xResolution * scale;
    header.yDpi = yResolution * scale;
  }

  std::vector<uint32_t> raster(size_t{width} * band);
  std::vector<uint8_t> colour(size_t{width} * static_cast<size_t>(header.components));
  std::vector<uint8_t> alpha(header.alpha ? width : 0);
  if (!sink.Begin(header)) return false;
  for (uint32_t top = 0; top < height; top += band) {
    const uint32_t rows = std::min(band, height - top);
    reader.image.row_offset = static_cast<int>(top);
    reader.image.col_offset = 0;
    if (TIFFRGBAImageGet(&reader.image, raster.data(), width, rows) != 1) return false;
    for (uint32_t y = 0; y < rows; ++y) {
      const uint32_t* source = &raster[size_t{y} * width];
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t pixel = source[x];
        uint8_t* target = &colour[size_t{x} * static_cast<size_t>(header.components)];
        target[0] = static_cast<uint8_t>(TIFFGetR(pixel));
        if (!gray) {
          target[1] = static_cast<uint8_t>(TIFFGetG(pixel));
          target[2] = static_cast<uint8_t>(TIFFGetB(pixel));
        }
        if (header.alpha) {
          // The RGBA reader hands out colour multiplied by alpha; a soft mask wants it plain.
          const unsigned a = TIFFGetA(pixel);
          alpha[x] = static_cast<uint8_t>(a);
          for (int c = 0; c < header.components; ++c) {
            target[c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (target[c] * 255u + a / 2) / a));
          }
        }
      }
      if (!sink.Row(colour.data(), header.alpha ? alpha.data() : nullptr)) return false;
    }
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

bool DecodeBmp(const std::vector<uint8_t>& file, RowSink& sink) {
  ImageHeader image;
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
  if (!sink.Begin(image)) return false;
  std::vector<uint8_t> row(static_cast<size_t>(width) * static_cast<size_t>(image.components));
  const size_t paletteCount = palette.size() / 3;
  for (int64_t y = 0; y < height; ++y) {
    const size_t sourceRow = static_cast<size_t>(bottomUp ? height - 1 - y : y);
    const uint8_t* source = file.data() + dataOffset + sourceRow * stride;
    uint8_t* target = row.data();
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
    if (!sink.Row(row.data(), nullptr)) return false;
  }
  return true;
}

}  // namespace pelcon
