/*
 * Builds a PDF front to back through one buffer, so the sink gets the bytes in order and earlier
 * bytes are never revisited. Every object starts through Begin, which notes its byte position;
 * Finish turns those positions into the cross-reference table. AddPage may run any number of
 * times, then Finish once, last.
 */
#include "TextPdf.h"

#include <cstdio>

#include "Cat.h"

namespace pelcon {

namespace {
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}
}  // namespace

std::string PdfLiteral(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    out.push_back(c);
  }
  out.push_back(')');
  return out;
}

namespace {
constexpr size_t kWriterBuffer = 64 * 1024;
}  // namespace

TextPdfWriter::TextPdfWriter(Output out) : out_(std::move(out)) {
  buffer_.reserve(kWriterBuffer);
  Put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  // 1 catalog, 2 page tree (written last), 3 font, then page and content per page.
  offsets_.resize(3, 0);
  Begin(1);
  Put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  Begin(3);
  Put("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n");
}

void TextPdfWriter::Put(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= kWriterBuffer) Flush();
}

void TextPdfWriter::Flush() {
  if (ok_ && !buffer_.empty()) ok_ = out_(buffer_);
  // Counted even after a failed write, which also stops further calls of the sink.
  written_ += buffer_.size();
  buffer_.clear();
}

void TextPdfWriter::Begin(size_t id) {
  if (offsets_.size() < id) offsets_.resize(id, 0);
  // Bytes still in the buffer count too. This must come before the Put below, which may flush and
  // moves the position.
  offsets_[id - 1] = written_ + buffer_.size();
  Put(Cat(id, " 0 obj\n"));
}

void TextPdfWriter::AddPage(const TextPage& page) {
  // Page i (from 0) takes objects 4 + 2i and 5 + 2i: the first page 4 and 5, the second 6 and 7.
  // Finish relies on the same formula.
  const size_t pageId = 4 + 2 * pages_++;
  Begin(pageId);
  Put(Cat("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ", Number(page.width), " ", Number(page.height),
          "] /Resources << /Font << /F1 3 0 R >> >> /Contents ", pageId + 1, " 0 R >>\nendobj\n"));
  // A 792-high page puts the baseline at 696; one 100 high, too low for that margin, at 50.
  const std::string content = Cat("BT /F1 24 Tf 72 ", Number(page.height > 144 ? page.height - 96 : page.height / 2),
                                  " Td ", PdfLiteral(page.text), " Tj ET\n");
  Begin(pageId + 1);
  Put(Cat("<< /Length ", content.size(), " >>\nstream\n", content, "endstream\nendobj\n"));
}

bool TextPdfWriter::Finish() {
  Begin(2);
  Put("<< /Type /Pages /Kids [");
  for (size_t i = 0; i < pages_; ++i) Put(Cat(" ", 4 + 2 * i, " 0 R"));
  Put(Cat(" ] /Count ", pages_, " >>\nendobj\n"));
  const uint64_t xref = written_ + buffer_.size();
  // The extra entry is the free object 0: one page makes 5 objects and 6 entries.
  Put(Cat("xref\n0 ", offsets_.size() + 1, "\n0000000000 65535 f \n"));
  for (uint64_t offset : offsets_) {
    char entry[32];
    // Each entry must be exactly 20 bytes, its trailing blank and newline included, because
    // readers find entries by position.
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
    Put(entry);
  }
  Put(Cat("trailer\n<< /Size ", offsets_.size() + 1, " /Root 1 0 R >>\nstartxref\n", xref, "\n%%EOF\n"));
  Flush();
  return ok_;
}

std::string BuildTextPdf(const std::vector<TextPage>& pages) {
  std::string pdf;
  TextPdfWriter writer([&](std::string_view bytes) {
    pdf.append(bytes);
    return true;
  });
  for (const TextPage& page : pages) writer.AddPage(page);
  writer.Finish();
  return pdf;
}

}  // namespace pelcon
