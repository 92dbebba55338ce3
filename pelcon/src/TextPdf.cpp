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

std::string BuildTextPdf(const std::vector<TextPage>& pages) {
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;  // offsets[i] of object i + 1
  auto begin = [&](size_t id) {
    if (offsets.size() < id) offsets.resize(id);
    offsets[id - 1] = pdf.size();
    pdf += Cat(id, " 0 obj\n");
  };
  const size_t pageCount = pages.size();
  // 1 catalog, 2 page tree, 3 font, then page and content per page.
  begin(1);
  pdf += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  begin(2);
  pdf += "<< /Type /Pages /Kids [";
  for (size_t i = 0; i < pageCount; ++i) pdf += Cat(" ", 4 + 2 * i, " 0 R");
  pdf += Cat(" ] /Count ", pageCount, " >>\nendobj\n");
  begin(3);
  pdf += "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n";
  for (size_t i = 0; i < pageCount; ++i) {
    const TextPage& page = pages[i];
    const size_t pageId = 4 + 2 * i;
    begin(pageId);
    pdf.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ").append(Number(page.width)).append(" ");
    pdf.append(Number(page.height)).append("] /Resources << /Font << /F1 3 0 R >> >> /Contents ");
    pdf.append(std::to_string(pageId + 1)).append(" 0 R >>\nendobj\n");
    std::string content = "BT /F1 24 Tf 72 ";
    content.append(Number(page.height > 144 ? page.height - 96 : page.height / 2)).append(" Td ");
    content.append(PdfLiteral(page.text)).append(" Tj ET\n");
    begin(pageId + 1);
    pdf.append("<< /Length ").append(std::to_string(content.size())).append(" >>\nstream\n");
    pdf.append(content).append("endstream\nendobj\n");
  }
  const size_t xref = pdf.size();
  pdf += Cat("xref\n0 ", offsets.size() + 1, "\n0000000000 65535 f \n");
  for (size_t offset : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += Cat("trailer\n<< /Size ", offsets.size() + 1, " /Root 1 0 R >>\nstartxref\n", xref, "\n%%EOF\n");
  return pdf;
}

}  // namespace pelcon
