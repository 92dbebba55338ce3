#pragma once
// Small valid PDF documents of text pages, as the job runner writes them.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelcon {

struct TextPage {
  double width = 612;
  double height = 792;
  std::string text;  // one line drawn on the page
};

// Writes a text-page PDF page by page to `out`, holding only the object offsets:
// catalog and font first, each page and its content as they come, the page tree
// and the cross-reference table at the end.
class TextPdfWriter {
 public:
  using Output = std::function<bool(std::string_view bytes)>;
  explicit TextPdfWriter(Output out);
  TextPdfWriter(const TextPdfWriter&) = delete;
  TextPdfWriter& operator=(const TextPdfWriter&) = delete;

  void AddPage(const TextPage& page);
  // Completes the document; false when any write failed.
  bool Finish();

 private:
  void Put(std::string_view bytes);
  void Begin(size_t id);
  void Flush();

  Output out_;
  std::string buffer_;
  uint64_t written_ = 0;
  bool ok_ = true;
  size_t pages_ = 0;
  std::vector<uint64_t> offsets_;  // offsets_[i] of object i + 1
};

std::string BuildTextPdf(const std::vector<TextPage>& pages);

// Escapes a text for a PDF literal string.
std::string PdfLiteral(const std::string& text);

}  // namespace pelcon
