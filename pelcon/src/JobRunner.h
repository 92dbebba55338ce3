#pragma once
// What PostScript and PPML jobs share: the job record, the program's memory
// and comment buffer, page skipping and distilling, page ends and the output
// files (per page, per file in dynamic mode, whole document).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine.h"
#include "TextPdf.h"

namespace pelcon {

// A page-device key list in the byte layout the program reads.
class KeyList {
 public:
  // Parses "<key> <name> <type> <value> ; ..." (see README); false on a syntax error.
  bool Parse(std::string_view text);
  void* Head() const { return head_; }
  bool Empty() const { return head_ == nullptr; }

 private:
  struct alignas(8) Node {
    unsigned char bytes[32];
  };
  bool ParseList(const std::vector<std::string>& words, size_t& at, void*& head, int depth);
  const char* Keep(std::string text);
  std::vector<std::unique_ptr<Node>> nodes_;
  std::vector<std::unique_ptr<std::string>> texts_;
  void* head_ = nullptr;
};

// A text-page document written page by page into a spill file and read back
// in pieces when it is handed out.
class PdfSpool {
 public:
  explicit PdfSpool(const std::string& nearPath);
  ~PdfSpool();
  PdfSpool(const PdfSpool&) = delete;
  PdfSpool& operator=(const PdfSpool&) = delete;

  bool Opened() const { return fd_ >= 0; }
  void AddPage(const TextPage& page) { writer_.AddPage(page); }
  // Completes the document; false when the spill file could not be written.
  bool Finish() { return writer_.Finish(); }
  uint64_t Size() const { return size_; }
  bool Read(uint64_t offset, char* buffer, size_t size) const;

 private:
  int fd_;
  uint64_t size_ = 0;
  TextPdfWriter writer_;
};

class JobRunner {
 public:
  JobRunner(EngineState& engine, const void* jobRecord, const char* wholeDocumentPath, const char* kind);
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  const Callbacks& Slots() const { return callbacks_; }
  void* State() const { return callbacks_.state; }
  uint32_t Flags() const { return flags_; }
  const void* Stream() const { return stream_; }

  // Memory, comment buffer, job options, first skipped page; returns 0 or a status.
  int Begin();
  const std::string& JobOptions() const { return jobOptions_; }

  bool Failed() const { return status_ != 0; }
  int Status() const { return status_; }
  void Fail(int status, const std::string& reason);

  // The current page is skipped and its content should not be interpreted.
  bool IgnoringPageContent() const;

  // Ends the current page (showpage or a PPML PAGE); 0 or a status.
  int EndPage();
  int PagesEnded() const { return pagesEnded_; }
  int PagesShown() const { return pagesShown_; }
  // Page ends met in the input, skipped pages included.
  int PagesMet() const { return inputPage_ - 1; }

  void SetPageSize(double width, double height);
  void SetPendingKeys(std::unique_ptr<KeyList> keys) { pendingKeys_ = std::move(keys); }
  void SetPageInfo(std::string plate, std::string label, bool labelIsNull);
  void SetPageEndDirect(bool direct) { pageEndDirect_ = direct; }

  // Dynamic mode: writes and closes the current per-file output.
  int CloseDynamicFile();
  // Writes bytes through WriteOutput to a file record; 0 or a status.
  int WriteThroughCallback(void* fileRecord, std::string_view bytes, const char* what);
  // The open per-page or per-file record, or null.
  void* OpenOutputRecord() const { return pageRecord_ != nullptr ? pageRecord_ : dynamicRecord_; }

  // Closes files, writes the whole document, reports the page count; the final status.
  int Finish();

 private:
  bool WantsWholeDocument() const;
  // The spill file of a document, made on first use; null (and the job failed) when it cannot be made.
  PdfSpool* Spool(std::unique_ptr<PdfSpool>& spool);
  int WriteWholeDocument();
  int WriteToStream(const PdfSpool& pdf);
  int WriteToPath(const PdfSpool& pdf);
  void AskNextSkippedPage();
  void CallPageEnd();

  EngineState& engine_;
  const void* job_;
  std::string wholeDocumentPath_;
  bool hasWholeDocumentPath_;
  const char* kind_;
  Callbacks callbacks_;
  uint32_t flags_ = 0;
  const void* stream_ = nullptr;
  int status_ = 0;
  bool finished_ = false;

  void* workBlock_ = nullptr;
  bool workBlockFromCallback_ = false;
  char* commentBuffer_ = nullptr;
  std::string jobOptions_;

  int inputPage_ = 1;  // pages met in the input so far + 1
  int nextSkippedPage_ = 0;
  bool pageDistilled_ = true;
  int pagesEnded_ = 0;
  int pagesShown_ = 0;
  double pageWidth_ = 612;
  double pageHeight_ = 792;
  bool pageEndDirect_ = false;
  std::unique_ptr<KeyList> pendingKeys_;
  std::string plate_;
  std::string label_;
  bool labelIsNull_ = true;

  // Pages are written out as they end: the whole document and the per-file output of dynamic mode.
  std::unique_ptr<PdfSpool> document_;
  std::unique_ptr<PdfSpool> dynamic_;
  void* pageRecord_ = nullptr;     // per-page file, closed by the page end
  void* dynamicRecord_ = nullptr;  // per-file output in dynamic mode
};

}  // namespace pelcon
