#include "ImageDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Cat.h"
#include "FlateRows.h"
#include "ImageDecode.h"
#include "SpillFile.h"
#include "Trace.h"
#include "pelcon/pelcon.h"

namespace pelcon {

namespace {

constexpr int kSaveFailed = 4;
constexpr int kNoDocument = 1;  // also a document that holds no page: nothing is written
constexpr size_t kWriterBuffer = 256 * 1024;
constexpr uint64_t kMaxImageFile = uint64_t{1} << 31;

struct Placement {
  double pageWidth = 0;
  double pageHeight = 0;
  double drawWidth = 0;
  double drawHeight = 0;
  double x = 0;
  double y = 0;
};

// Where one encoded stream of a decoded image waits for the save.
struct SpillSpan {
  uint64_t offset = 0;
  uint64_t length = 0;
};

struct DocumentImage {
  bool jpeg = false;
  std::string path;       // JPEG: read again when saving
  int width = 0;
  int height = 0;
  int components = 0;     // samples a pixel in the stream (1 for a palette image)
  int bitsPerComponent = 8;
  std::string palette;    // RGB triples of an Indexed colour space; empty for a device colour space
  bool adobe = false;
  bool flate = false;
  bool predicted = false;  // Flate data with PNG predictors (one filter byte a row)
  SpillSpan samples;      // other images: their stream data in the colour spill file
  bool hasAlpha = false;
  SpillSpan alpha;        // encoded alpha plane in the alpha spill file
  Placement placement;
};

// Decoded images are encoded as they are read into two nameless files beside
// the document (colour and alpha planes), and copied from there when it is saved,
// so memory does not grow with the images.
enum Spill { kColourSpill, kAlphaSpill };

struct Document {
  std::string path;
  std::string temporaryPath;  // written first, renamed over `path` by the save
  int fd = -1;
  int spill[2] = {-1, -1};
  uint64_t spillSize[2] = {0, 0};
  std::vector<DocumentImage> images;
};

bool gUncompressed = false;
std::optional<Document> gDocument;

// Gives back what the last image left in the spill files beyond its booked streams
// (all of it when refused, an alpha plane of full opacity when kept).
void TrimSpill() {
  if (!gDocument) return;
  for (int plane : {kColourSpill, kAlphaSpill}) {
    if (gDocument->spill[plane] >= 0) {
      [[maybe_unused]] const int answer =
          ::ftruncate(gDocument->spill[plane], static_cast<off_t>(gDocument->spillSize[plane]));
    }
  }
}

void CloseSpillFiles(Document& document) {
  for (int& fd : document.spill) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

Placement Place(int pixelsWide, int pixelsHigh, double xDpi, double yDpi, float width, float height) {
  Placement placement;
  const double naturalWidth = pixelsWide * 72.0 / (xDpi > 0 ? xDpi : 72.0);
  const double naturalHeight = pixelsHigh * 72.0 / (yDpi > 0 ? yDpi : 72.0);
  if (width <= 0 || height <= 0) {
    placement.pageWidth = placement.drawWidth = naturalWidth;
    placement.pageHeight = placement.drawHeight = naturalHeight;
    return placement;
  }
  // A given page size: the image fits inside it, keeping its proportions, centred.
  placement.pageWidth = width;
  placement.pageHeight = height;
  const double scale = std::min(width / naturalWidth, height / naturalHeight);
  placement.drawWidth = naturalWidth * scale;
  placement.drawHeight = naturalHeight * scale;
  placement.x = (width - placement.drawWidth) / 2;
  placement.y = (height - placement.drawHeight) / 2;
  return placement;
}

// One plane of an image, written into a spill file as rows arrive: PNG-predicted and
// deflated (on all cores), or kept as it is.
class SpillEncoder {
 public:
  SpillEncoder(int fd, uint64_t offset, bool flate, size_t rowBytes, size_t bytesPerPixel)
      : fd_(fd), start_(offset), end_(offset), rowBytes_(rowBytes) {
    if (flate) deflater_.emplace(fd, offset, rowBytes, bytesPerPixel);
  }

  bool AddRow(const uint8_t* row) {
    if (deflater_) return deflater_->AddRow(row);
    if (!WriteAllAt(fd_, row, rowBytes_, end_)) return false;
    end_ += rowBytes_;
    return true;
  }
  bool Finish() {
    if (!deflater_) return true;
    if (!deflater_->Finish()) return false;
    end_ = start_ + deflater_->Length();
    return true;
  }
  SpillSpan Span() const { return {start_, end_ - start_}; }

 private:
  int fd_;
  uint64_t start_;
  uint64_t end_;
  size_t rowBytes_;
  std::optional<FlateRowWriter> deflater_;
};

// Encodes a decoded image's rows into the document's spill files.
class SpillSink final : public RowSink {
 public:
  SpillSink(Document& document, bool flate) : document_(document), flate_(flate) {}

  bool Begin(const ImageHeader& header) override {
    header_ = header;
    for (int plane : {kColourSpill, kAlphaSpill}) {
      if (plane == kAlphaSpill && !header.alpha) break;
      if (document_.spill[plane] < 0) document_.spill[plane] = OpenSpillFile(document_.path);
      if (document_.spill[plane] < 0) return false;
    }
    const size_t width = static_cast<size_t>(header.width);
    const size_t components = static_cast<size_t>(header.components);
    colour_.emplace(document_.spill[kColourSpill], document_.spillSize[kColourSpill], flate_, width * components,
                    components);
    if (header.alpha) alpha_.emplace(document_.spill[kAlphaSpill], document_.spillSize[kAlphaSpill], flate_, width, 1);
    return true;
  }

  bool Row(const uint8_t* colour, const uint8_t* alpha) override {
    ++rows_;
    if (!colour_->AddRow(colour)) return false;
    if (!alpha_) return true;
    const size_t width = static_cast<size_t>(header_.width);
    for (size_t x = 0; opaque_ && x < width; ++x) opaque_ = alpha[x] == 0xFF;
    return alpha_->AddRow(alpha);
  }

  // Completes the streams and books them in the document; false when the image is incomplete.
  bool Finish(DocumentImage& image) {
    if (!colour_ || rows_ != static_cast<uint64_t>(header_.height) || !colour_->Finish() ||
        (alpha_ && !opaque_ && !alpha_->Finish())) {
      return false;
    }
    image.width = header_.width;
    image.height = header_.height;
    image.components = header_.components;
    image.flate = flate_;
    image.predicted = flate_;
    image.samples = colour_->Span();
    document_.spillSize[kColourSpill] = image.samples.offset + image.samples.length;
    image.hasAlpha = alpha_ && !opaque_;  // a plane of full opacity is left out
    if (image.hasAlpha) {
      image.alpha = alpha_->Span();
      document_.spillSize[kAlphaSpill] = image.alpha.offset + image.alpha.length;
    }
    return true;
  }

  const ImageHeader& Header() const { return header_; }

 private:
  Document& document_;
  bool flate_;
  ImageHeader header_;
  uint64_t rows_ = 0;
  bool opaque_ = true;
  std::optional<SpillEncoder> colour_;
  std::optional<SpillEncoder> alpha_;
};

// PNG data that PDF readers decode as it is stored goes into the document unchanged;
// false (nothing booked) for any other PNG, and for one whose data does not check out.
bool StorePngAsIs(int fd, const PngLayout& layout, float width, float height, std::vector<DocumentImage>& pages) {
  if (!PngStoredAsIs(layout)) return false;
  Document& document = *gDocument;
  int& spill = document.spill[kColourSpill];
  if (spill < 0) spill = OpenSpillFile(document.path);
  if (spill < 0) return false;
  const uint64_t start = document.spillSize[kColourSpill];
  uint64_t end = start;
  const bool copied = CopyPngImageData(fd, layout, [&](const uint8_t* data, size_t size) {
    if (!WriteAllAt(spill, data, size, end)) return false;
    end += size;
    return true;
  });
  if (!copied) return false;
  DocumentImage page;
  page.width = static_cast<int>(layout.width);
  page.height = static_cast<int>(layout.height);
  page.components = layout.colourType == 2 ? 3 : 1;
  page.bitsPerComponent = layout.bitDepth;
  if (layout.colourType == 3) {
    // Indices beyond the palette show black, as when the file is decoded.
    page.palette.assign(layout.palette.begin(), layout.palette.end());
    page.palette.resize(size_t{3} << layout.bitDepth, '\0');
  }
  page.flate = true;
  page.predicted = true;
  page.samples = {start, end - start};
  page.placement = Place(page.width, page.height, layout.xDpi, layout.yDpi, width, height);
  document.spillSize[kColourSpill] = end;
  pages.push_back(std::move(page));
  return true;
}

bool ReadWholeFile(int fd, std::vector<uint8_t>& data) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > kMaxImageFile) {
    return false;
  }
  data.resize(static_cast<size_t>(info.st_size));
  return ReadAllAt(fd, data.data(), data.size(), 0);
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  std::string out = text;
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out.empty() ? "0" : out;
}

// Buffered PDF output to a descriptor that records object offsets and can
// copy whole files into the output without passing them through the buffer.
class PdfFileWriter {
 public:
  explicit PdfFileWriter(int fd) : fd_(fd) { buffer_.reserve(kWriterBuffer); }

  void Put(std::string_view text) {
    if (buffer_.size() + text.size() > kWriterBuffer) Flush();
    if (text.size() >= kWriterBuffer) {
      WriteAll(text.data(), text.size());
    } else {
      buffer_.append(text);
    }
  }
  void BeginObject(size_t id) {
    if (offsets_.size() < id) offsets_.resize(id, 0);
    offsets_[id - 1] = Position();
    Put(Cat(id, " 0 obj\n"));
  }
  uint64_t Position() const { return written_ + buffer_.size(); }
  bool Ok() const { return ok_; }

  void Flush() {
    if (!buffer_.empty()) WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

  // Appends `length` bytes of `source` from `offset`.
  void CopyFile(int source, uint64_t length, uint64_t offset = 0) {
    Flush();
    if (!ok_) return;
    off_t in = static_cast<off_t>(offset);
    uint64_t done = 0;
    while (done < length) {
      const ssize_t copied = ::copy_file_range(source, &in, fd_, nullptr, length - done, 0);
      if (copied < 0 && errno == EINTR) continue;
      if (copied <= 0) break;
      done += static_cast<uint64_t>(copied);
      written_ += static_cast<uint64_t>(copied);
    }
    if (done < length) {  // the kernel cannot copy between these files: read and write
      std::vector<char> chunk(1 << 20);
      while (ok_ && done < length) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), length - done));
        const ssize_t got = ::pread(source, chunk.data(), want, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          ok_ = false;
          break;
        }
        WriteAll(chunk.data(), static_cast<size_t>(got));
        done += static_cast<uint64_t>(got);
      }
    }
  }

  void Finish() {
    const uint64_t xref = Position();
    Put(Cat("xref\n0 ", offsets_.size() + 1, "\n0000000000 65535 f \n"));
    for (uint64_t offset : offsets_) {
      char entry[32];
      std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
      Put(entry);
    }
    Put(Cat("trailer\n<< /Size ", offsets_.size() + 1, " /Root 1 0 R >>\nstartxref\n", xref, "\n%%EOF\n"));
    Flush();
  }

 private:
  void WriteAll(const char* data, size_t size) {
    size_t done = 0;
    while (ok_ && done < size) {
      const ssize_t wrote = ::write(fd_, data + done, size - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        ok_ = false;
        break;
      }
      done += static_cast<size_t>(wrote);
    }
    written_ += done;
  }

  int fd_;
  std::string buffer_;
  uint64_t written_ = 0;
  bool ok_ = true;
  std::vector<uint64_t> offsets_;
};

const char* DeviceColourSpace(int components) {
  return components == 1 ? "/DeviceGray" : components == 4 ? "/DeviceCMYK" : "/DeviceRGB";
}

std::string ColourSpace(const DocumentImage& image) {
  if (image.palette.empty()) return DeviceColourSpace(image.components);
  static const char kHex[] = "0123456789ABCDEF";
  std::string lookup;
  lookup.reserve(image.palette.size() * 2);
  for (const char byte : image.palette) {
    lookup += kHex[static_cast<unsigned char>(byte) >> 4];
    lookup += kHex[static_cast<unsigned char>(byte) & 0xF];
  }
  return Cat("[/Indexed /DeviceRGB ", image.palette.size() / 3 - 1, " <", lookup, ">]");
}

// The filter entries of a stream of Flate data, with its predictors when it has them.
std::string FlateEntries(bool predicted, int colours, int bitsPerComponent, int columns) {
  if (!predicted) return " /Filter /FlateDecode";
  return Cat(" /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors ", colours, " /BitsPerComponent ",
             bitsPerComponent, " /Columns ", columns, " >>");
}

// Writes one image document; false on any read or write failure.
bool WriteDocument(const Document& document) {
  PdfFileWriter out(document.fd);
  // 16-bit samples came with PDF 1.5.
  const bool deepSamples = std::any_of(document.images.begin(), document.images.end(),
                                       [](const DocumentImage& image) { return image.bitsPerComponent > 8; });
  out.Put(deepSamples ? "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n" : "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  out.BeginObject(1);
  out.Put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  size_t nextId = 3;
  std::string kids;
  for (const DocumentImage& image : document.images) {
    const size_t pageId = nextId++;
    const size_t contentId = nextId++;
    const size_t imageId = nextId++;
    const size_t maskId = image.hasAlpha ? nextId++ : 0;
    kids += Cat(" ", pageId, " 0 R");
    const Placement& place = image.placement;
    out.BeginObject(pageId);
    out.Put(Cat("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ", Number(place.pageWidth), " ", Number(place.pageHeight),
                "] /Resources << /XObject << /Im0 ", imageId, " 0 R >> >> /Contents ", contentId,
                " 0 R >>\nendobj\n"));
    const std::string content = Cat("q ", Number(place.drawWidth), " 0 0 ", Number(place.drawHeight), " ",
                                    Number(place.x), " ", Number(place.y), " cm /Im0 Do Q\n");
    out.BeginObject(contentId);
    out.Put(Cat("<< /Length ", content.size(), " >>\nstream\n", content, "endstream\nendobj\n"));

    std::string head = Cat("<< /Type /XObject /Subtype /Image /Width ", image.width, " /Height ", image.height,
                           " /ColorSpace ", ColourSpace(image), " /BitsPerComponent ", image.bitsPerComponent);
    if (image.jpeg) {
      const int fd = ::open(image.path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return false;
      struct stat info {};
      JpegInfo check;
      // The file is read again: it must still be the JPEG that was added.
      if (::fstat(fd, &info) != 0 || !ReadJpegInfo(fd, check) || !check.embeddable || check.width != image.width ||
          check.height != image.height || check.components != image.components) {
        ::close(fd);
        return false;
      }
      if (image.components == 4 && image.adobe) head += " /Decode [1 0 1 0 1 0 1 0]";
      out.BeginObject(imageId);
      out.Put(Cat(head, " /Filter /DCTDecode /Length ", static_cast<int64_t>(info.st_size), " >>\nstream\n"));
      out.CopyFile(fd, static_cast<uint64_t>(info.st_size));
      ::close(fd);
      out.Put("\nendstream\nendobj\n");
    } else {
      if (maskId != 0) head += Cat(" /SMask ", maskId, " 0 R");
      if (image.flate) head += FlateEntries(image.predicted, image.components, image.bitsPerComponent, image.width);
      out.BeginObject(imageId);
      out.Put(Cat(head, " /Length ", image.samples.length, " >>\nstream\n"));
      out.CopyFile(document.spill[kColourSpill], image.samples.length, image.samples.offset);
      out.Put("\nendstream\nendobj\n");
      if (maskId != 0) {
        out.BeginObject(maskId);
        out.Put(Cat("<< /Type /XObject /Subtype /Image /Width ", image.width, " /Height ", image.height,
                    " /ColorSpace /DeviceGray /BitsPerComponent 8",
                    image.flate ? FlateEntries(image.predicted, 1, 8, image.width) : "",
                    " /Length ", image.alpha.length, " >>\nstream\n"));
        out.CopyFile(document.spill[kAlphaSpill], image.alpha.length, image.alpha.offset);
        out.Put("\nendstream\nendobj\n");
      }
    }
    if (!out.Ok()) return false;
  }
  out.BeginObject(2);
  out.Put(Cat("<< /Type /Pages /Kids [", kids, " ] /Count ", document.images.size(), " >>\nendobj\n"));
  out.Finish();
  return out.Ok();
}

}  // namespace

void ConfigureImageDocument(bool uncompressed) { gUncompressed = uncompressed; }

int CreateImageDocument(const char* outputPath) {
  if (gDocument) return PELCON_ALREADY_EXISTS;
  if (outputPath == nullptr || *outputPath == '\0') return PELCON_CANNOT_CREATE;
  struct stat info {};
  if (::stat(outputPath, &info) == 0 && S_ISDIR(info.st_mode)) return PELCON_CANNOT_CREATE;
  // The document is written to a new file beside the target and renamed over it
  // when saved, so an existing file stays whole until then.
  std::string temporary = Cat(outputPath, ".pelcon-XXXXXX");
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return PELCON_CANNOT_CREATE;
  ::fchmod(fd, 0644);
  gDocument.emplace();
  gDocument->path = outputPath;
  gDocument->temporaryPath = std::move(temporary);
  gDocument->fd = fd;
  return PELCON_OK;
}

void DiscardImageDocument() {
  if (!gDocument) return;
  CloseSpillFiles(*gDocument);
  ::close(gDocument->fd);
  ::unlink(gDocument->temporaryPath.c_str());
  TraceLine("ev image-document-discarded").Text("path", gDocument->path.c_str());
  gDocument.reset();
}

namespace {

int AddImage(const char* imagePath, float width, float height);

}  // namespace

int AddImageToDocument(const char* imagePath, float width, float height) {
  uint64_t before[2] = {0, 0};
  if (gDocument) std::memcpy(before, gDocument->spillSize, sizeof before);
  try {
    return AddImage(imagePath, width, height);
  } catch (...) {  // out of memory while decoding: the image is refused, the document stays usable
    if (gDocument) std::memcpy(gDocument->spillSize, before, sizeof before);
    TrimSpill();
    TraceLine("ev image").Text("path", imagePath).Word("ok=0 out-of-memory");
    return PELCON_INVALID_IMAGE;
  }
}

namespace {

int AddImage(const char* imagePath, float width, float height) {
  if (!gDocument) return PELCON_CANNOT_CREATE;
  if (imagePath == nullptr) return PELCON_NO_SUCH_FILE;
  struct stat info {};
  if (::stat(imagePath, &info) != 0) return errno == ENOENT || errno == ENOTDIR ? PELCON_NO_SUCH_FILE : PELCON_INVALID_IMAGE;
  struct Descriptor {
    int fd;
    ~Descriptor() {
      if (fd >= 0) ::close(fd);
    }
  } input{::open(imagePath, O_RDONLY | O_CLOEXEC)};
  const int fd = input.fd;
  if (fd < 0) return PELCON_INVALID_IMAGE;
  unsigned char head[8] = {};
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  const ImageFormat format = got > 0 ? DetectImageFormat(head, static_cast<size_t>(got)) : ImageFormat::kUnknown;
  DocumentImage image;  // the first page, for the trace
  std::vector<DocumentImage> pages;
  bool ok = false;
  JpegInfo jpeg;
  const bool jpegFile = format == ImageFormat::kJpeg && ReadJpegInfo(fd, jpeg);
  const PngLayout png = format == ImageFormat::kPng ? ReadPngLayout(fd) : PngLayout{};
  if (format == ImageFormat::kJpeg && (!jpegFile || jpeg.embeddable)) {
    ok = jpegFile;
    if (ok) {
      image.jpeg = true;
      image.path = imagePath;
      image.width = jpeg.width;
      image.height = jpeg.height;
      image.components = jpeg.components;
      image.adobe = jpeg.adobe;
      image.placement = Place(jpeg.width, jpeg.height, jpeg.xDpi, jpeg.yDpi, width, height);
    }
  } else if (format == ImageFormat::kPng && !gUncompressed && StorePngAsIs(fd, png, width, height, pages)) {
    ok = true;
    image = pages.front();
  } else if (format != ImageFormat::kUnknown) {
    // Pages of a file are booked one after the other; a file that fails gives back all of them.
    uint64_t before[2];
    std::memcpy(before, gDocument->spillSize, sizeof before);
    auto decodePage = [&](const auto& decode) {
      SpillSink sink(*gDocument, !gUncompressed);
      DocumentImage page;
      if (!decode(sink) || !sink.Finish(page)) return false;
      const ImageHeader& header = sink.Header();
      page.placement = Place(header.width, header.height, header.xDpi, header.yDpi, width, height);
      pages.push_back(std::move(page));
      return true;
    };
    if (format == ImageFormat::kJpeg) {
      ok = decodePage([&](RowSink& sink) { return DecodeJpeg(fd, jpeg, sink); });
    } else if (format == ImageFormat::kTiff) {
      TiffPages tiff;
      ok = tiff.Open(imagePath);
      while (ok) {
        ok = decodePage([&](RowSink& sink) { return tiff.DecodePage(sink); });
        if (!ok || !tiff.NextPage()) break;
      }
    } else if (format == ImageFormat::kPng) {
      ok = decodePage([&](RowSink& sink) { return DecodePng(fd, png, sink); });
    } else {
      std::vector<uint8_t> file;
      ok = ReadWholeFile(fd, file) && decodePage([&](RowSink& sink) { return DecodeBmp(file, sink); });
    }
    if (ok) {
      image = pages.front();
    } else {
      pages.clear();
      std::memcpy(gDocument->spillSize, before, sizeof before);
    }
  }
  if (ok && pages.empty()) pages.push_back(image);
  TraceLine("ev image")
      .Text("path", imagePath)
      .Word(format == ImageFormat::kJpeg  ? "format=jpeg"
            : format == ImageFormat::kPng ? "format=png"
            : format == ImageFormat::kTiff ? "format=tiff"
            : format == ImageFormat::kBmp  ? "format=bmp"
                                           : "format=unknown")
      .Int("ok", ok)
      .Int("width", image.width)
      .Int("height", image.height)
      .Int("components", image.components)
      .Int("alpha", image.hasAlpha)
      .Int("pages", static_cast<int64_t>(pages.size()));
  TrimSpill();
  if (!ok) return PELCON_INVALID_IMAGE;
  for (DocumentImage& page : pages) gDocument->images.push_back(std::move(page));
  return PELCON_OK;
}

}  // namespace

int SaveImageDocument() {
  if (!gDocument) return kNoDocument;
  Document document = std::move(*gDocument);
  gDocument.reset();
  if (document.images.empty()) {
    CloseSpillFiles(document);
    ::close(document.fd);
    ::unlink(document.temporaryPath.c_str());
    TraceLine("ev image-document").Text("path", document.path.c_str()).Int("pages", 0).Int("ok", 0);
    return kNoDocument;
  }
  bool ok = WriteDocument(document);
  CloseSpillFiles(document);
  if (::close(document.fd) != 0) ok = false;
  if (ok && ::rename(document.temporaryPath.c_str(), document.path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(document.temporaryPath.c_str());  // the target stays as it was
  TraceLine("ev image-document").Text("path", document.path.c_str()).Int("pages", static_cast<int64_t>(document.images.size())).Int("ok", ok);
  return ok ? PELCON_OK : kSaveFailed;
}

}  // namespace pelcon
