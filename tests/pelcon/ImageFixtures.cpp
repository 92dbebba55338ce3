/*
 * Writes JPEG, PNG and TIFF images to disk for tests, and reads image samples back out of JPEG
 * files and PDF text so they can be compared with what went in. Most writers take their pixels
 * from SamplePlane, so a test can recompute the expected bytes; WritePngSamples and WriteTiffRgba
 * take them from the caller. On the PDF side FindImages cuts out each image's dictionary and
 * stream, PdfImage::Samples undoes the compression and row prediction, and DeviceSamples goes on
 * to replace palette indices with RGB. A file that cannot be opened raises std::runtime_error.
 */
#include "ImageFixtures.h"

#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace pelcon_test {

// Rows run top to bottom with channels interleaved, so the value for (x, y, c) sits at (y * width
// + x) * channels + c. With width 4 and 3 channels, (1, 2, 0) is byte 27.
std::vector<uint8_t> SamplePlane(int width, int height, int channels) {
  std::vector<uint8_t> plane;
  plane.reserve(static_cast<size_t>(width * height * channels));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) plane.push_back(Sample(x, y, c));
    }
  }
  return plane;
}

// A densityDpi of zero or less leaves the library's default density. Component counts other than 1
// and 4 are treated as RGB.
void WriteJpeg(const std::filesystem::path& path, int width, int height, int components, int densityDpi,
               JpegCoding coding) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path.string());
  jpeg_compress_struct compress;
  jpeg_error_mgr error;
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it. The standard one exits the process on a fatal error, so no error path follows
  // here.
  compress.err = jpeg_std_error(&error);
  jpeg_create_compress(&compress);
  jpeg_stdio_dest(&compress, file);
  compress.image_width = static_cast<JDIMENSION>(width);
  compress.image_height = static_cast<JDIMENSION>(height);
  compress.input_components = components;
  compress.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first. They also reset the coding
  // settings, so quality, progression and arithmetic coding have to come afterwards.
  jpeg_set_defaults(&compress);
  jpeg_set_quality(&compress, 90, TRUE);
  if (coding == JpegCoding::kProgressive || coding == JpegCoding::kArithmeticProgressive) {
    jpeg_simple_progression(&compress);
  }
  compress.arith_code = coding == JpegCoding::kArithmetic || coding == JpegCoding::kArithmeticProgressive;
  if (densityDpi > 0) {
    // Density is stored in the JFIF header, which the defaults leave out for CMYK, so it is
    // switched on explicitly. Unit 1 means dots per inch.
    compress.write_JFIF_header = TRUE;
    compress.density_unit = 1;
    compress.X_density = static_cast<UINT16>(densityDpi);
    compress.Y_density = static_cast<UINT16>(densityDpi);
  }
  jpeg_start_compress(&compress, TRUE);
  const std::vector<uint8_t> pixels = SamplePlane(width, height, components);
  // jpeg_write_scanlines advances next_scanline itself, so the loop needs no counter of its own.
  while (compress.next_scanline < compress.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&pixels[compress.next_scanline * static_cast<size_t>(width * components)]);
    jpeg_write_scanlines(&compress, &row, 1);
  }
  jpeg_finish_compress(&compress);
  jpeg_destroy_compress(&compress);
  std::fclose(file);
}

// Returns interleaved rows without padding, in the library's default output colour space for the
// file. JPEG is lossy, so compare these samples with a tolerance.
std::vector<uint8_t> DecodeJpegSamples(const std::filesystem::path& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot read " + path.string());
  jpeg_decompress_struct decompress;
  jpeg_error_mgr error;
  decompress.err = jpeg_std_error(&error);
  jpeg_create_decompress(&decompress);
  jpeg_stdio_src(&decompress, file);
  jpeg_read_header(&decompress, TRUE);
  jpeg_start_decompress(&decompress);
  // The output dimensions are valid only once jpeg_start_decompress has run.
  const size_t stride = size_t{decompress.output_width} * static_cast<size_t>(decompress.output_components);
  std::vector<uint8_t> samples(stride * decompress.output_height);
  while (decompress.output_scanline < decompress.output_height) {
    JSAMPROW row = &samples[decompress.output_scanline * stride];
    jpeg_read_scanlines(&decompress, &row, 1);
  }
  jpeg_finish_decompress(&decompress);
  jpeg_destroy_decompress(&decompress);
  std::fclose(file);
  return samples;
}

// Takes one element per sample, row by row with channels interleaved. channels must be 1 to 4, and
// samples must hold no more than width * height * channels values, because the copy loop runs over
// its whole size.
void WritePngSamples(const std::filesystem::path& path, int width, int height, int channels, int bitDepth,
                     bool interlaced, uint32_t gamma, const std::vector<uint16_t>& samples) {
  // Indexed directly by channel count; entry 0 is only a filler.
  static const int kColourTypes[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                      PNG_COLOR_TYPE_RGB_ALPHA};
  const size_t bytesPerSample = bitDepth > 8 ? 2 : 1;
  const size_t stride = static_cast<size_t>(width * channels) * bytesPerSample;
  std::vector<uint8_t> bytes(stride * static_cast<size_t>(height));
  for (size_t i = 0; i < samples.size(); ++i) {
    if (bytesPerSample == 2) {
      // PNG stores 16-bit samples high byte first, so 0x1234 becomes 0x12, 0x34 whatever the
      // host's byte order.
      bytes[2 * i] = static_cast<uint8_t>(samples[i] >> 8);
      bytes[2 * i + 1] = static_cast<uint8_t>(samples[i] & 0xFF);
    } else {
      bytes[i] = static_cast<uint8_t>(samples[i]);
    }
  }
  std::vector<png_bytep> rows;
  // These pointers reach into bytes, which must not be resized until png_write_image has finished.
  for (int y = 0; y < height; ++y) rows.push_back(&bytes[static_cast<size_t>(y) * stride]);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path.string());
  // libpng's own error handler ends the test program on an error: fixtures are well-formed.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth,
               kColourTypes[channels], interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The value is the gamma times 100000, so 45455 stands for 1/2.2. Zero omits the gAMA chunk. It
  // must be set before png_write_info, which writes the chunks that precede the pixels.
  if (gamma != 0) png_set_gAMA_fixed(png, info, static_cast<png_fixed_point>(gamma));
  png_write_info(png, info);
  // Takes the full rows even for Adam7 and makes the interlace passes itself.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

void WritePng(const std::filesystem::path& path, int width, int height, PngKind kind) {
  png_image image;
  // libpng's simplified API requires the structure to be zeroed before the version and other
  // fields are filled in.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> colormap;
  switch (kind) {
    case PngKind::kGray:
      image.format = PNG_FORMAT_GRAY;
      pixels = SamplePlane(width, height, 1);
      break;
    case PngKind::kRgb:
      image.format = PNG_FORMAT_RGB;
      pixels = SamplePlane(width, height, 3);
      break;
    case PngKind::kRgba:
      image.format = PNG_FORMAT_RGBA;
      pixels = SamplePlane(width, height, 4);
      break;
    case PngKind::kPalette:
      image.format = PNG_FORMAT_RGB_COLORMAP;
      // Four RGB entries, matched by the i % 4 indices below. The index runs on across rows: at
      // width 5 the second row starts at index 1, while at a width divisible by 4 the colours form
      // vertical stripes.
      image.colormap_entries = 4;
      colormap = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
      for (int i = 0; i < width * height; ++i) pixels.push_back(static_cast<uint8_t>(i % 4));
      break;
  }
  // A row stride of 0 tells libpng that the rows are tightly packed.
  if (png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, colormap.empty() ? nullptr : colormap.data()) ==
      0) {
    throw std::runtime_error(std::string("png write failed: ") + image.message);
  }
}

namespace {
// One directory of SamplePlane's samples.
void WriteTiffImage(TIFF* tiff, int width, int height, int samplesPerPixel, int rowsPerStrip, uint16_t compression) {
  // TIFFSetField is variadic, so the compiler converts nothing to the type a tag expects; the
  // casts here and below do that. The directory itself is left for the caller to finish with
  // TIFFWriteDirectory or TIFFClose.
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(samplesPerPixel));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, samplesPerPixel == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
  // Zero or less puts the whole image in one strip. Height 10 with 4 rows per strip gives strips
  // of 4, 4 and 2 rows.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rowsPerStrip > 0 ? rowsPerStrip : height));
  const std::vector<uint8_t> pixels = SamplePlane(width, height, samplesPerPixel);
  for (int y = 0; y < height; ++y) {
    TIFFWriteScanline(tiff, const_cast<uint8_t*>(&pixels[static_cast<size_t>(y * width * samplesPerPixel)]),
                      static_cast<uint32_t>(y), 0);
  }
}
}  // namespace

void WriteTiff(const std::filesystem::path& path, int width, int height, int samplesPerPixel, int rowsPerStrip) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) throw std::runtime_error("cannot write " + path.string());
  WriteTiffImage(tiff, width, height, samplesPerPixel, rowsPerStrip, COMPRESSION_LZW);
  // Closing also writes out the directory that WriteTiffImage left pending.
  TIFFClose(tiff);
}

// rgba must hold width * height * 4 bytes, in rows without padding.
void WriteTiffRgba(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) throw std::runtime_error("cannot write " + path.string());
  const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(4));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
  // RGB accounts for three of the four samples, so the fourth must be declared as extra.
  // Unassociated alpha means the colours are not premultiplied.
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
  for (int y = 0; y < height; ++y) {
    TIFFWriteScanline(tiff, const_cast<uint8_t*>(&rgba[static_cast<size_t>(y * width * 4)]), static_cast<uint32_t>(y), 0);
  }
  TIFFClose(tiff);
}

void WriteTiffPages(const std::filesystem::path& path, const std::vector<std::tuple<int, int, int>>& pages) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) throw std::runtime_error("cannot write " + path.string());
  for (const auto& [width, height, samplesPerPixel] : pages) {
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    WriteTiffImage(tiff, width, height, samplesPerPixel, 0, COMPRESSION_NONE);
    // Finishes this page and starts an empty directory, which is why every tag is set again for
    // the next one.
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
}

// Follows the directory chain of a classic little-endian TIFF without checking the byte-order
// mark. Offsets outside the string make at() throw std::out_of_range.
std::vector<uint32_t> TiffDirectoryOffsets(const std::string& tiff) {
  auto little = [&](size_t at, int bytes) {
    uint32_t value = 0;
    // Starts at the last byte, the most significant one: bytes 34 12 (hex) give 0x12, then 0x1234.
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(tiff.at(at + static_cast<size_t>(i)));
    return value;
  };
  std::vector<uint32_t> offsets;
  // The first offset is at byte 4. A directory is a 2-byte count, 12 bytes per entry and the next
  // offset, so one at 8 with 10 entries has its link at 8 + 2 + 120 = 130. Zero ends the chain,
  // and the limit of 100 stops a chain that loops.
  for (uint32_t at = little(4, 4); at != 0 && offsets.size() < 100; at = little(at + 2 + 12 * little(at, 2), 4)) {
    offsets.push_back(at);
  }
  return offsets;
}

namespace {
// Reads the integer after the first occurrence of key, or returns -1 if there is none. The added
// space keeps "/Width" from matching a longer name such as "/Widths".
int NumberAfter(const std::string& dictionary, const std::string& key) {
  const size_t at = dictionary.find(key + " ");
  if (at == std::string::npos) return -1;
  return std::stoi(dictionary.substr(at + key.size() + 1));
}
}  // namespace

int PdfImage::Width() const { return NumberAfter(dictionary, "/Width"); }
int PdfImage::Height() const { return NumberAfter(dictionary, "/Height"); }

namespace {

std::vector<uint8_t> Inflate(const std::string& data) {
  z_stream zlib{};
  if (inflateInit(&zlib) != Z_OK) throw std::runtime_error("inflateInit failed");
  std::vector<uint8_t> out;
  uint8_t buffer[1 << 16];
  zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zlib.avail_in = static_cast<uInt>(data.size());
  int answer = Z_OK;
  // Each pass drains up to one buffer. Truncated or empty input ends the loop with an error code
  // instead of Z_STREAM_END, and so throws after inflateEnd has released the state.
  while (answer == Z_OK) {
    zlib.next_out = buffer;
    zlib.avail_out = sizeof buffer;
    answer = inflate(&zlib, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - zlib.avail_out));
  }
  inflateEnd(&zlib);
  if (answer != Z_STREAM_END) throw std::runtime_error("inflate failed");
  return out;
}

}  // namespace

namespace {
// Picks whichever of left (a), above (b) and upper left (c) is closest to a + b - c, with ties
// going to a, then b. For 10, 20, 12 the target is 18 and the distances are 8, 2, 6, so the result
// is 20.
uint8_t PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}
}  // namespace

// Undoes PNG row filters, where each row is a filter byte followed by rowBytes of data. Returns
// false with out empty on bad input; zero size succeeds with no rows. data must not point into
// out, which is cleared first.
bool UnfilterPngRows(const uint8_t* data, size_t size, size_t rowBytes, size_t bytesPerPixel,
                     std::vector<uint8_t>& out) {
  out.clear();
  // A rowBytes of SIZE_MAX would wrap stride to 0, and the remainder below would divide by zero.
  if (bytesPerPixel == 0 || rowBytes == SIZE_MAX) return false;
  const size_t stride = rowBytes + 1;
  if (size % stride != 0) return false;
  const size_t rows = size / stride;
  // Checking every filter byte before out grows keeps it empty on failure and lets the switch
  // below go without a default.
  for (size_t r = 0; r < rows; ++r) {
    if (data[r * stride] > 4) return false;
  }
  out.resize(rows * rowBytes);
  // Stands in for the row above the first one. With no rows, nothing ties rowBytes to the input
  // size, so no memory is requested for it.
  const std::vector<uint8_t> zeros(rows > 0 ? rowBytes : 0, 0);
  const size_t bpp = bytesPerPixel;
  for (size_t r = 0; r < rows; ++r) {
    const uint8_t filter = data[r * stride];
    const uint8_t* in = data + r * stride + 1;
    uint8_t* row = out.data() + r * rowBytes;
    // Filters refer to reconstructed bytes, not filtered ones, so rows must be handled from top to
    // bottom.
    const uint8_t* above = r == 0 ? zeros.data() : row - rowBytes;
    const size_t first = std::min(bpp, rowBytes);  // bytes with no left neighbour
    switch (filter) {
      case 0:
        if (rowBytes > 0) std::memcpy(row, in, rowBytes);
        break;
      case 1:
        for (size_t i = 0; i < first; ++i) row[i] = in[i];
        // Sums wrap modulo 256, as the filters require: 250 + 10 gives 4.
        for (size_t i = first; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(in[i] + row[i - bpp]);
        break;
      case 2:
        for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(in[i] + above[i]);
        break;
      case 3:
        for (size_t i = 0; i < first; ++i) row[i] = static_cast<uint8_t>(in[i] + (above[i] >> 1));
        for (size_t i = first; i < rowBytes; ++i) {
          // The sum is formed as int, so its carry survives the halving: 200 and 100 average to
          // 150.
          row[i] = static_cast<uint8_t>(in[i] + ((row[i - bpp] + above[i]) >> 1));
        }
        break;
      case 4:
        // With left and upper left both zero the Paeth choice always equals the byte above, so no
        // call is needed.
        for (size_t i = 0; i < first; ++i) row[i] = static_cast<uint8_t>(in[i] + above[i]);
        for (size_t i = first; i < rowBytes; ++i) {
          row[i] = static_cast<uint8_t>(in[i] + PaethPredictor(row[i - bpp], above[i], above[i - bpp]));
        }
        break;
    }
  }
  return true;
}

// Data without /FlateDecode is returned as stored, still in any other encoding. Without
// /DecodeParms the inflated bytes are already the samples.
std::vector<uint8_t> PdfImage::Samples() const {
  if (!Has("/FlateDecode")) return std::vector<uint8_t>(data.begin(), data.end());
  std::vector<uint8_t> out = Inflate(data);
  const size_t parameters = dictionary.find("/DecodeParms");
  if (parameters == std::string::npos) return out;
  // Cutting here makes the lookups below find the predictor's own entries instead of same-named
  // keys earlier in the dictionary.
  const std::string decode = dictionary.substr(parameters);
  if (NumberAfter(decode, "/Predictor") != 15) throw std::runtime_error("unexpected predictor");
  const size_t colours = static_cast<size_t>(NumberAfter(decode, "/Colors"));
  const size_t bits = static_cast<size_t>(NumberAfter(decode, "/BitsPerComponent"));
  const size_t columns = static_cast<size_t>(NumberAfter(decode, "/Columns"));
  std::vector<uint8_t> samples;
  // Row length rounds up to whole bytes: 5 columns of one 4-bit colour take (20 + 7) / 8 = 3.
  // Pixels smaller than a byte use a filter distance of 1, since UnfilterPngRows rejects 0.
  if (!UnfilterPngRows(out.data(), out.size(), (columns * colours * bits + 7) / 8, std::max<size_t>(1, colours * bits / 8),
                       samples)) {
    throw std::runtime_error("predicted data is not whole rows of known filters");
  }
  return samples;
}

int PdfImage::BitsPerComponent() const { return NumberAfter(dictionary, "/BitsPerComponent"); }

// Expands an indexed image to 8-bit RGB through the palette held as a hex string in its
// dictionary; other images come back unchanged from Samples.
std::vector<uint8_t> PdfImage::DeviceSamples() const {
  std::vector<uint8_t> samples = Samples();
  const size_t indexed = dictionary.find("/Indexed /DeviceRGB ");
  if (indexed == std::string::npos) return samples;
  const size_t open = dictionary.find('<', indexed);
  const size_t close = dictionary.find('>', open);
  std::vector<uint8_t> lookup;
  // Two hex digits make one byte, so FF0000 becomes 255, 0, 0. The digits must follow each other
  // without spaces.
  for (size_t at = open + 1; at + 1 < close; at += 2) {
    lookup.push_back(static_cast<uint8_t>(std::stoi(dictionary.substr(at, 2), nullptr, 16)));
  }
  const size_t bits = static_cast<size_t>(BitsPerComponent());
  const size_t width = static_cast<size_t>(Width());
  const size_t rowBytes = (width * bits + 7) / 8;
  std::vector<uint8_t> rgb;
  // Each row starts on a byte boundary, so padding bits at its end are skipped. An incomplete last
  // row is ignored.
  for (size_t row = 0; row + rowBytes <= samples.size(); row += rowBytes) {
    for (size_t x = 0; x < width; ++x) {
      const size_t bit = x * bits;
      // Indices are packed from the high bit down and must not straddle bytes, so bits is 1, 2, 4
      // or 8. With 2 bits, x = 1 and byte 0x1B, the shift is 8 - 2 - 2 = 4 and the index is 1.
      const size_t index = (samples[row + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      if (index * 3 + 3 > lookup.size()) throw std::runtime_error("index beyond the palette");
      rgb.insert(rgb.end(), lookup.begin() + static_cast<long>(index * 3),
                 lookup.begin() + static_cast<long>(index * 3 + 3));
    }
  }
  return rgb;
}

// Returns images in file order by plain text search, so the dictionaries must be uncompressed and
// spaced exactly like the search strings.
std::vector<PdfImage> FindImages(const std::string& pdf) {
  std::vector<PdfImage> images;
  for (size_t at = pdf.find("/Subtype /Image"); at != std::string::npos; at = pdf.find("/Subtype /Image", at + 1)) {
    // Takes the nearest "<<" before the match, so /Subtype /Image has to precede any nested
    // dictionary for the outer one to be found.
    const size_t open = pdf.rfind("<<", at);
    const size_t streamAt = pdf.find(">>\nstream\n", at);
    if (open == std::string::npos || streamAt == std::string::npos) break;
    PdfImage image;
    // The extra 2 keeps the closing ">>" in the dictionary.
    image.dictionary = pdf.substr(open, streamAt + 2 - open);
    const int length = NumberAfter(image.dictionary, "/Length");
    // ">>\nstream\n" is 10 characters long, so the data starts right after it. Its size comes from
    // /Length, which must be a direct number, because binary data could contain any end marker.
    image.data = pdf.substr(streamAt + 10, static_cast<size_t>(length));
    images.push_back(std::move(image));
  }
  return images;
}

}  // namespace pelcon_test
