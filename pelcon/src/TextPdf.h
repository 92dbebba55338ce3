#pragma once
// Small valid PDF documents of text pages, as the job runner writes them.
#include <string>
#include <vector>

namespace pelcon {

struct TextPage {
  double width = 612;
  double height = 792;
  std::string text;  // one line drawn on the page
};

std::string BuildTextPdf(const std::vector<TextPage>& pages);

// Escapes a text for a PDF literal string.
std::string PdfLiteral(const std::string& text);

}  // namespace pelcon
