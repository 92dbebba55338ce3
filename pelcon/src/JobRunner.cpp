/*
 * Runs one job that turns input pages into PDF output and reports each step to the calling program
 * through its callbacks. Begin must come first: it obtains memory, collects the job options and
 * looks up the first page to skip. EndPage then closes one input page at a time, sending it to the
 * whole-document spool, to a spool shared by several pages, or straight to a file of its own.
 * Finish writes what is still spooled and gives the buffers back; the destructor calls it too. The
 * first failure sticks in status_, and later steps check it before producing output.
 */
#include "JobRunner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Cat.h"
#include "Records.h"
#include "SpillFile.h"
#include "Trace.h"

namespace pelcon {

namespace {

constexpr int32_t kWorkBlockSize = 65536;
// One limit with two outcomes in Begin: option text held in the job record is cut at 1 MiB, while
// text from the reader callback that would pass 1 MiB fails the job.
constexpr size_t kMaxJobOptions = 1 << 20;
constexpr size_t kWritePiece = 1 << 20;
// WriteToStream keeps a buffer of this size on the stack, so raising it costs stack space.
constexpr size_t kStreamPiece = 65536;
// The top list has depth 0, so 16 levels of braces are accepted and a 17th is refused, which
// bounds the recursion in ParseList.
constexpr int kMaxKeyListDepth = 16;

// Separators need no space around them: "1 a 0;2 b 0" gives the seven words 1, a, 0, ;, 2, b, 0.
// There is no quoting, so a name or text value cannot hold blanks, semicolons or braces.
std::vector<std::string> SplitKeyWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    // A moved-from string has an unspecified value, so it is cleared before the next word is
    // collected.
    word.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      flush();
    } else if (c == ';' || c == '{' || c == '}') {
      flush();
      words.emplace_back(1, c);
    } else {
      word.push_back(c);
    }
  }
  flush();
  return words;
}

// Accepts a word only if all of it is a decimal number that fits 32 bits: "12x" and "3000000000"
// are refused, and value is then left alone.
bool ParseInt(const std::string& word, int32_t& value) {
  char* end = nullptr;
  errno = 0;
  long parsed = std::strtol(word.c_str(), &end, 10);
  if (errno != 0 || end == word.c_str() || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  value = static_cast<int32_t>(parsed);
  return true;
}

bool ParseFloat(const std::string& word, float& value) {
  char* end = nullptr;
  value = std::strtof(word.c_str(), &end);
  return end != word.c_str() && *end == '\0';
}

}  // namespace

// ---- KeyList ----

const char* KeyList::Keep(std::string text) {
  // Each string has its own heap allocation, so the returned pointer stays valid when texts_
  // grows. Holding the strings directly in the vector would move short ones and leave node
  // pointers dangling.
  texts_.push_back(std::make_unique<std::string>(std::move(text)));
  return texts_.back()->c_str();
}

bool KeyList::Parse(std::string_view text) {
  const std::vector<std::string> words = SplitKeyWords(text);
  size_t at = 0;
  void* head = nullptr;
  // A stray "}" at the top level ends ParseList early with words left over, so the position check
  // turns it into a failure. head_ is set only after a full parse; an empty text succeeds with a
  // null head.
  if (!ParseList(words, at, head, 0) || at != words.size()) return false;
  head_ = head;
  return true;
}

// Reads entries of the form key, name, type, value from words[at] on and links them in input
// order. For "1 Gain 3 0.5 ; 2 - 1 true", the first node gets key 1 and the float 0.5, and at
// moves from 0 to 5; the second gets key 2, a null name and the value 1. A closing brace is left
// for the caller to consume, and head is untouched if the list is empty.
bool KeyList::ParseList(const std::vector<std::string>& words, size_t& at, void*& head, int depth) {
  if (depth > kMaxKeyListDepth) return false;
  Node* last = nullptr;
  while (at < words.size() && words[at] != "}") {
    if (at + 3 > words.size()) return false;
    int32_t key = 0;
    int32_t type = 0;
    if (!ParseInt(words[at], key) || !ParseInt(words[at + 2], type)) return false;
    auto node = std::make_unique<Node>();
    // Zeroing makes the next pointer of the last node null and gives types without a value an
    // empty value field.
    std::memset(node->bytes, 0, sizeof node->bytes);
    const std::string& name = words[at + 1];
    WritePointer(node->bytes, key_node::kName, name == "-" ? nullptr : Keep(name));
    WriteInt32(node->bytes, key_node::kKey, key);
    WriteInt32(node->bytes, key_node::kType, type);
    at += 3;
    auto need = [&](size_t count) { return at + count <= words.size(); };
    // The type decides how many words the value takes: none for 0, 8 and 9, two floats for 5, a
    // braced list for 6 and 7, and one word for the rest. Unlisted types are read as a 32-bit
    // integer.
    switch (type) {
      case 0:
      case 8:
      case 9:
        break;
      case 1:
        if (!need(1) || (words[at] != "true" && words[at] != "false")) return false;
        WriteInt32(node->bytes, key_node::kValue, words[at] == "true" ? 1 : 0);
        ++at;
        break;
      case 3: {
        float value = 0;
        if (!need(1) || !ParseFloat(words[at], value)) return false;
        std::memcpy(node->bytes + key_node::kValue, &value, sizeof value);
        ++at;
        break;
      }
      case 4:
        if (!need(1)) return false;
        WritePointer(node->bytes, key_node::kValue, words[at] == "-" ? nullptr : Keep(words[at]));
        ++at;
        break;
      case 5: {
        float first = 0;
        float second = 0;
        if (!need(2) || !ParseFloat(words[at], first) || !ParseFloat(words[at + 1], second)) return false;
        std::memcpy(node->bytes + key_node::kValue, &first, sizeof first);
        std::memcpy(node->bytes + key_node::kValue + 4, &second, sizeof second);
        at += 2;
        break;
      }
      case 6:
      case 7: {
        if (!need(1) || words[at] != "{") return false;
        ++at;
        void* nested = nullptr;
        // The nested call stops at its closing brace or at the end of the words, so the next check
        // is what catches a missing brace.
        if (!ParseList(words, at, nested, depth + 1)) return false;
        if (at >= words.size() || words[at] != "}") return false;
        ++at;
        WritePointer(node->bytes, key_node::kValue, nested);
        break;
      }
      default: {
        int32_t value = 0;
        if (!need(1) || !ParseInt(words[at], value)) return false;
        WriteInt32(node->bytes, key_node::kValue, value);
        ++at;
      }
    }
    // The nodes are linked by raw address while nodes_ owns them. Moving the unique_ptr does not
    // move the node, so the links outlive any growth of the vector.
    Node* raw = node.get();
    nodes_.push_back(std::move(node));
    if (last == nullptr) {
      head = raw;
    } else {
      WritePointer(last->bytes, key_node::kNext, raw);
    }
    last = raw;
    // The separator is optional, and one after the last entry is accepted. Two in a row fail,
    // because the second is then read as a key.
    if (at < words.size() && words[at] == ";") ++at;
  }
  return true;
}

// ---- PdfSpool ----

PdfSpool::PdfSpool(const std::string& nearPath)
    : fd_(OpenSpillFile(nearPath)), writer_([this](std::string_view bytes) {
        if (fd_ < 0 || !WriteAllAt(fd_, bytes.data(), bytes.size(), size_)) return false;
        size_ += bytes.size();
        return true;
      }) {}

PdfSpool::~PdfSpool() {
  if (fd_ >= 0) ::close(fd_);
}

// All or nothing: a range reaching past the bytes written so far is refused rather than shortened.
bool PdfSpool::Read(uint64_t offset, char* buffer, size_t size) const {
  return fd_ >= 0 && offset + size <= size_ && ReadAllAt(fd_, buffer, size, offset);
}

// ---- JobRunner ----

JobRunner::JobRunner(EngineState& engine, const void* jobRecord, const char* wholeDocumentPath, const char* kind)
    : engine_(engine),
      job_(jobRecord),
      wholeDocumentPath_(wholeDocumentPath != nullptr ? wholeDocumentPath : ""),
      hasWholeDocumentPath_(wholeDocumentPath != nullptr),
      kind_(kind),
      callbacks_(ReadCallbacks(engine.setup, engine.init)) {
  flags_ = ReadUInt32(job_, job::kFlags);
  stream_ = ReadPointer(job_, job::kStream);
}

// Finish does its work once, so an explicit earlier call makes this one harmless. Without an
// earlier call, output and callbacks run from here, and the callback state must still be alive.
JobRunner::~JobRunner() { Finish(); }

void JobRunner::Fail(int status, const std::string& reason) {
  // Only the first failure is recorded and printed; later ones are usually its consequences. A
  // status of 0 is replaced below, since storing it would leave the job looking successful.
  if (status_ != 0) return;
  status_ = status == 0 ? kStatusBadArgument : status;
  TraceLine("ev fail").Int("status", status_).Bytes("reason", reason);
  const std::string message = Cat("%%[ Error: ", reason, " ]%%\n");
  MessageFn print = callbacks_.printError != nullptr ? callbacks_.printError : callbacks_.printMessage;
  if (print != nullptr) {
    print(callbacks_.state, message.c_str());
    TraceLine("cb PrintMessage").Word("slot=48").Bytes("text", message);
  }
}

void JobRunner::SetPageSize(double width, double height) {
  // Both sides must be in range or neither changes, so the previous size stays in force. A NaN
  // fails these comparisons and is ignored as well.
  if (width > 0 && height > 0 && width < 1e6 && height < 1e6) {
    pageWidth_ = width;
    pageHeight_ = height;
  }
}

void JobRunner::SetPageInfo(std::string plate, std::string label, bool labelIsNull) {
  plate_ = std::move(plate);
  label_ = std::move(label);
  // A string cannot express a null pointer, so the flag lets CallPageEnd tell a missing label from
  // an empty one.
  labelIsNull_ = labelIsNull;
}

int JobRunner::Begin() {
  if (callbacks_.allocateMemory != nullptr) {
    int32_t size = kWorkBlockSize;
    int32_t flag = 0;
    workBlock_ = callbacks_.allocateMemory(callbacks_.state, &size, &flag);
    TraceLine("cb AllocateMemory").Int("size", kWorkBlockSize).Int("flag", 0).Word("->").Pointer("block", workBlock_).Int("size", size);
    // The callback receives the size by pointer and may change it. A larger block is accepted and
    // zeroed to its full reported size; a smaller one ends the job.
    if (workBlock_ == nullptr || size < kWorkBlockSize) {
      Fail(kStatusBadArgument, "memory request refused");
      return status_;
    }
    workBlockFromCallback_ = true;
    std::memset(workBlock_, 0, static_cast<size_t>(size));
  } else {
    workBlock_ = std::malloc(kWorkBlockSize);
    TraceLine("ev memory").Word("callbacks=absent");
  }

  if (callbacks_.allocateCommentBuffer != nullptr) {
    commentBuffer_ = callbacks_.allocateCommentBuffer(callbacks_.state);
    bool zeroed = commentBuffer_ != nullptr;
    // Looks at the first 256 bytes and stops at the first nonzero one. The outcome goes to the
    // trace and does not affect the job.
    for (int i = 0; zeroed && i < 256; ++i) zeroed = commentBuffer_[i] == 0;
    TraceLine("cb AllocateCommentBuffer").Word("->").Pointer("buffer", commentBuffer_).Int("zeroed", zeroed);
  }

  // Text in the job record takes precedence, and the reader callback is used only when there is
  // none.
  if (const char* text = ReadText(job_, job::kJobOptionsText)) {
    jobOptions_.assign(text, strnlen(text, kMaxJobOptions));
  } else if (auto reader = ReadFunction<ReadJobOptionsFn>(job_, job::kJobOptionsReader)) {
    // The reader hands over one piece per call, and a zero length with a zero answer marks the
    // end. Each piece is appended before the next call, so its data need only last until then.
    for (;;) {
      const char* data = nullptr;
      int32_t length = 0;
      const int32_t answer = reader(callbacks_.state, &data, &length);
      TraceLine("cb ReadJobOptionsFile").Result(answer).Int("length", length).Pointer("data", data);
      if (answer != 0 || length < 0 || (length > 0 && data == nullptr)) {
        Fail(kStatusInputError, "job options cannot be read");
        return status_;
      }
      if (length == 0) break;
      if (jobOptions_.size() + static_cast<size_t>(length) > kMaxJobOptions) {
        Fail(kStatusInputError, "job options too long");
        return status_;
      }
      jobOptions_.append(data, static_cast<size_t>(length));
    }
  }

  if (engine_.pageSkipEnabled) AskNextSkippedPage();
  pageDistilled_ = engine_.distilling;
  return status_;
}

// Sets nextSkippedPage_ to the next page at or after inputPage_, or to 0 for none. With inputPage_
// at 5 and answers 2, 3, 7, it stops at 7. The guard ends the loop if the callback keeps giving
// low pages. After a 0 the callback is not asked again, since EndPage asks only when a positive
// entry has been passed.
void JobRunner::AskNextSkippedPage() {
  // Entries below the current page can never match: move past them.
  for (int guard = 0; guard < 1000; ++guard) {
    if (callbacks_.nextSkippedPage == nullptr) {
      nextSkippedPage_ = 0;
      return;
    }
    int32_t page = 0;
    const int32_t answer = callbacks_.nextSkippedPage(callbacks_.state, &page);
    TraceLine("cb NextSkippedPage").Result(answer).Int("page", page);
    nextSkippedPage_ = page > 0 ? page : 0;
    if (nextSkippedPage_ == 0 || nextSkippedPage_ >= inputPage_) return;
  }
  nextSkippedPage_ = 0;
}

// processingInPageSkip lets the content of a skipped page through, but EndPage does not test it
// and still leaves that page out of the output.
bool JobRunner::IgnoringPageContent() const {
  return nextSkippedPage_ > 0 && nextSkippedPage_ == inputPage_ && !engine_.processingInPageSkip;
}

int JobRunner::WriteThroughCallback(void* fileRecord, std::string_view bytes, const char* what) {
  if (callbacks_.writeOutput == nullptr) {
    Fail(kStatusBadArgument, "no WriteOutput callback");
    return status_;
  }
  size_t done = 0;
  // The body runs at least once, so empty input still produces one call with length 0. For 2.5 MiB
  // there are three calls, of 1, 1 and 0.5 MiB; the piece limit also keeps each length within
  // int32_t.
  do {
    const size_t piece = std::min(bytes.size() - done, kWritePiece);
    const int32_t answer =
        callbacks_.writeOutput(callbacks_.state, fileRecord, bytes.data() + done, static_cast<int32_t>(piece));
    TraceLine("cb WriteOutput")
        .Word(Cat("to=", what))
        .Int("length", static_cast<int64_t>(piece))
        .Result(answer)
        .Int("rec.8", ReadInt64(fileRecord, file_record::kBytesWritten));
    if (answer != 0) {
      Fail(kStatusOutputError, Cat("cannot write ", what, " output"));
      return status_;
    }
    done += piece;
  } while (done < bytes.size());
  return 0;
}

namespace {
// Opens a page file through one of the two open callbacks; null on failure.
void* OpenPageFile(OpenPageFileFn open, void* state, const char* name) {
  if (open == nullptr) return nullptr;
  void* record = nullptr;
  const int32_t answer = open(state, &record);
  TraceLine line(Cat("cb ", name));
  line.Result(answer).Pointer("rec", record);
  // Success needs both a zero answer and a record, as later writes pass the record back to the
  // program.
  if (answer != 0 || record == nullptr) return nullptr;
  line.Word(ReadInt32(record, file_record::kDescriptor) >= 0 ? "rec.0=open" : "rec.0=closed")
      .Int("rec.8", ReadInt64(record, file_record::kBytesWritten));
  return record;
}
}  // namespace

// A skipped page only advances inputPage_: it gets no output, no page-end callback and no place in
// pagesEnded_. A page that is not distilled gets the callback and is counted, but has no output.
// If inputPage_ 2 of three distilled pages is skipped, two pages are counted and the document
// holds "Page 1" and "Page 3".
int JobRunner::EndPage() {
  if (Failed()) return status_;
  if (callbacks_.returnZero != nullptr) {
    const int32_t answer = callbacks_.returnZero();
    TraceLine("cb ReturnZeroCallback").Result(answer);
    // A nonzero answer stops the job and becomes its status unchanged.
    if (answer != 0) {
      Fail(answer, "interrupted by the program");
      return status_;
    }
  }
  const bool skipped = nextSkippedPage_ > 0 && nextSkippedPage_ == inputPage_;
  const bool output = pageDistilled_ && !skipped;
  TraceLine("ev page")
      .Int("n", inputPage_)
      .Int("distilled", pageDistilled_)
      .Int("skipped", skipped)
      .Int("output", output);
  if (!skipped) {
    TextPage page{pageWidth_, pageHeight_, Cat("Page ", inputPage_)};
    if (output) {
      // The whole document is independent of the choice below, so with kFlagFullDocument set a
      // page can go to both outputs.
      if (WantsWholeDocument()) {
        PdfSpool* spool = Spool(document_);
        if (spool == nullptr) return status_;
        spool->AddPage(page);
      }
      ++pagesShown_;
      if (engine_.dynamicGeneration) {
        // The record is opened for the first page that needs it and then shared by later pages
        // until CloseDynamicFile. Pages collect in the spool meanwhile, and the program receives
        // the bytes only at closing.
        if (dynamicRecord_ == nullptr) {
          OpenPageFileFn open = callbacks_.openPageOutputFileEntry != nullptr ? callbacks_.openPageOutputFileEntry
                                                                              : callbacks_.openPageOutputFile;
          dynamicRecord_ = OpenPageFile(open, callbacks_.state,
                                        callbacks_.openPageOutputFileEntry != nullptr ? "OpenPageOutputFileEntry"
                                                                                      : "OpenPageOutputFile");
          if (dynamicRecord_ == nullptr) {
            Fail(kStatusOutputError, "cannot open the per-file output");
            return status_;
          }
        }
        PdfSpool* spool = Spool(dynamic_);
        if (spool == nullptr) return status_;
        spool->AddPage(page);
      } else if ((flags_ & job::kFlagFilePerPage) != 0) {
        pageRecord_ = OpenPageFile(callbacks_.openPageOutputFile, callbacks_.state, "OpenPageOutputFile");
        if (pageRecord_ == nullptr) {
          Fail(kStatusOutputError, "cannot open the page output");
          return status_;
        }
        // Each page becomes a complete PDF built in memory, so no spool is needed here.
        if (WriteThroughCallback(pageRecord_, BuildTextPdf({page}), "page") != 0) return status_;
      }
    }
    CallPageEnd();
    pageRecord_ = nullptr;  // the page end closes it
    ++pagesEnded_;
  }
  ++inputPage_;
  // This must follow the increment: an entry equal to the page just ended is now behind inputPage_
  // and has to be replaced before the next page begins.
  if (nextSkippedPage_ > 0 && nextSkippedPage_ < inputPage_) AskNextSkippedPage();
  // The setting is sampled for the page about to start, so a change of engine_.distilling during a
  // page does not by itself alter that page.
  pageDistilled_ = engine_.distilling;
  pendingKeys_.reset();
  plate_.clear();
  label_.clear();
  labelIsNull_ = true;
  return status_;
}

// The keys, plate and label belong to this object, and EndPage drops them right after the call, so
// the callback must copy whatever it wants to keep.
void JobRunner::CallPageEnd() {
  struct alignas(8) {
    unsigned char bytes[page_info::kSize];
  } info;
  WritePointer(info.bytes, page_info::kPlateColor, plate_.c_str());
  WritePointer(info.bytes, page_info::kPageLabel, labelIsNull_ ? nullptr : label_.c_str());
  void* keys = pendingKeys_ ? pendingKeys_->Head() : nullptr;
  // At most one callback runs. onPageEnd is used when asked for directly or when onPageInfo is
  // absent; if it is missing itself, onPageInfo serves even in direct mode. The answer of
  // onPageInfo is only traced.
  if ((pageEndDirect_ || callbacks_.onPageInfo == nullptr) && callbacks_.onPageEnd != nullptr) {
    callbacks_.onPageEnd(callbacks_.state, keys, info.bytes);
    TraceLine("cb OnPageEnd")
        .Pointer("keys", keys)
        .Text("info.0", plate_.c_str())
        .Text("info.8", labelIsNull_ ? nullptr : label_.c_str());
  } else if (callbacks_.onPageInfo != nullptr) {
    const int32_t answer = callbacks_.onPageInfo(callbacks_.state, keys, info.bytes);
    TraceLine("cb OnPageInfo")
        .Pointer("keys", keys)
        .Text("info.0", plate_.c_str())
        .Text("info.8", labelIsNull_ ? nullptr : label_.c_str())
        .Result(answer);
  }
}

int JobRunner::CloseDynamicFile() {
  if (dynamicRecord_ == nullptr) return status_;
  void* record = dynamicRecord_;
  // Clearing the member first turns a repeated call into a no-op and lets the next dynamic page
  // open a new record. The spool moves to a local and is released on return.
  dynamicRecord_ = nullptr;
  std::unique_ptr<PdfSpool> spool = std::move(dynamic_);
  if (!Failed() && spool != nullptr) {
    // Finish comes before the loop reads Size, so that anything it appends is copied too.
    if (!spool->Finish()) Fail(kStatusOutputError, "cannot write the spill file");
    std::string piece;
    for (uint64_t at = 0; !Failed() && at < spool->Size(); at += piece.size()) {
      piece.resize(static_cast<size_t>(std::min<uint64_t>(kWritePiece, spool->Size() - at)));
      if (!spool->Read(at, piece.data(), piece.size())) {
        Fail(kStatusOutputError, "cannot read the spill file");
      } else {
        WriteThroughCallback(record, piece, "file");
      }
    }
  }
  // The file was opened by the program, so it is told to close it even when the job has failed and
  // nothing was copied.
  if (callbacks_.closePageOutputFile != nullptr) {
    callbacks_.closePageOutputFile(callbacks_.state);
    TraceLine("cb ClosePageOutputFile");
  }
  return status_;
}

int JobRunner::WriteToPath(const PdfSpool& pdf) {
  const int fd = ::open(wholeDocumentPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  std::string piece;
  for (uint64_t at = 0; ok && at < pdf.Size(); at += piece.size()) {
    piece.resize(static_cast<size_t>(std::min<uint64_t>(kWritePiece, pdf.Size() - at)));
    ok = pdf.Read(at, piece.data(), piece.size()) && WriteAllAt(fd, piece.data(), piece.size(), at);
  }
  // Some file systems report a failed write only at close, so its result counts towards success.
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  TraceLine("ev write").Text("path", wholeDocumentPath_.c_str()).Int("bytes", static_cast<int64_t>(pdf.Size())).Int("ok", ok);
  if (!ok) Fail(kStatusOutputError, Cat("cannot write ", wholeDocumentPath_));
  return status_;
}

int JobRunner::WriteToStream(const PdfSpool& pdf) {
  void* stream = const_cast<void*>(stream_);
  const int32_t fd = ReadInt32(stream, output_stream::kDescriptor);
  const void* procedures = ReadPointer(stream, output_stream::kProcedures);
  if (procedures == nullptr) {
    Fail(kStatusBadArgument, "output stream without procedures");
    return status_;
  }
  // Each procedure is an 8-byte pointer at a fixed offset in the table. Only the write procedure
  // is required; the steps that need another one are left out when it is null.
  auto streamRead = ReadFunction<StreamReadFn>(procedures, 0);
  auto streamWrite = ReadFunction<StreamWriteFn>(procedures, 8);
  auto streamSeek = ReadFunction<StreamSeekFn>(procedures, 16);
  auto streamTruncate = ReadFunction<StreamTruncateFn>(procedures, 32);
  auto streamGetInfo = ReadFunction<StreamGetInfoFn>(procedures, 40);
  if (streamWrite == nullptr) {
    Fail(kStatusBadArgument, "output stream without a write procedure");
    return status_;
  }
  if (streamGetInfo != nullptr) {
    int32_t info = -1;
    const int32_t answer = streamGetInfo(stream, nullptr, &info);
    TraceLine("cb StreamGetInfo").Result(answer).Int("info", info);
  }
  if (streamTruncate != nullptr) {
    const int32_t answer = streamTruncate(stream, fd, 0);
    TraceLine("cb StreamTruncate").Int("size", 0).Result(answer);
  }
  // Writing goes to the current position of the stream, and truncating need not move it, so it is
  // set to the start explicitly. The answers of the truncate and of this seek are only traced.
  if (streamSeek != nullptr) {
    const int32_t answer = streamSeek(stream, fd, 0, 0);
    TraceLine("cb StreamSeek").Int("offset", 0).Int("origin", 0).Result(answer);
  }
  char piece[kStreamPiece];
  for (uint64_t done = 0; done < pdf.Size();) {
    const size_t length = static_cast<size_t>(std::min<uint64_t>(pdf.Size() - done, kStreamPiece));
    if (!pdf.Read(done, piece, length)) {
      Fail(kStatusOutputError, "cannot read the spill file");
      return status_;
    }
    const int32_t answer = streamWrite(stream, fd, piece, static_cast<int32_t>(length));
    TraceLine("cb StreamWrite").Int("length", static_cast<int64_t>(length)).Result(answer);
    // A short write is a failure and is not continued. For 150000 bytes the expected answers are
    // 65536, 65536 and 18928.
    if (answer != static_cast<int32_t>(length)) {
      Fail(kStatusOutputError, "cannot write the output stream");
      return status_;
    }
    done += length;
  }
  // With both procedures present, the first 8 bytes are read back and compared with the spool.
  // This catches a stream that accepted the data but did not place it at the start.
  if (streamSeek != nullptr && streamRead != nullptr) {
    const int32_t seek = streamSeek(stream, fd, 0, 0);
    TraceLine("cb StreamSeek").Int("offset", 0).Int("origin", 0).Result(seek);
    char header[8] = {};
    const int32_t got = streamRead(stream, fd, header, sizeof header);
    TraceLine("cb StreamRead").Int("size", sizeof header).Result(got).Bytes("data", std::string_view(header, got > 0 ? static_cast<size_t>(got) : 0));
    char written[sizeof header] = {};
    if (got != static_cast<int32_t>(sizeof header) || !pdf.Read(0, written, sizeof written) ||
        std::memcmp(header, written, sizeof header) != 0) {
      Fail(kStatusOutputError, "output stream reads back differently");
      return status_;
    }
    const int32_t end = streamSeek(stream, fd, 0, 2);
    TraceLine("cb StreamSeek").Int("offset", 0).Int("origin", 2).Result(end);
  }
  return status_;
}

// True when the full document is requested, or when neither per-page files nor dynamic generation
// would produce output otherwise. Per-page files without the full flag give false.
bool JobRunner::WantsWholeDocument() const {
  return (flags_ & job::kFlagFullDocument) != 0 ||
         ((flags_ & job::kFlagFilePerPage) == 0 && !engine_.dynamicGeneration);
}

PdfSpool* JobRunner::Spool(std::unique_ptr<PdfSpool>& spool) {
  // The spool is made on first use, in whichever slot the caller passes. One that could not be
  // opened stays in its slot, so later calls fail too instead of trying again.
  if (spool == nullptr) spool = std::make_unique<PdfSpool>(hasWholeDocumentPath_ ? wholeDocumentPath_ : std::string());
  if (!spool->Opened()) {
    Fail(kStatusOutputError, "cannot make a spill file");
    return nullptr;
  }
  return spool.get();
}

int JobRunner::WriteWholeDocument() {
  // If no page was output, this creates the spool now, and the document is finished without pages.
  PdfSpool* pdf = Spool(document_);
  if (pdf == nullptr) return status_;
  if (!pdf->Finish()) {
    Fail(kStatusOutputError, "cannot write the spill file");
    return status_;
  }
  // A stream in the job record takes precedence over a path, which is then not written.
  if (stream_ != nullptr) return WriteToStream(*pdf);
  if (!hasWholeDocumentPath_) {
    Fail(kStatusBadArgument, "no output path");
    return status_;
  }
  return WriteToPath(*pdf);
}

int JobRunner::Finish() {
  if (finished_) return status_;
  // Set before any callback runs, so a nested or repeated call returns the status without doing
  // the work twice.
  finished_ = true;
  // This comes first because a failure here also prevents the whole document from being written.
  // The page count and the release of the comment buffer below happen in either case.
  CloseDynamicFile();
  if (!Failed() && WantsWholeDocument()) WriteWholeDocument();
  document_.reset();
  if (callbacks_.reportJobPageCount != nullptr) {
    callbacks_.reportJobPageCount(callbacks_.state, pagesEnded_);
    TraceLine("cb ReportJobPageCount").Int("count", pagesEnded_);
  }
  if (commentBuffer_ != nullptr && callbacks_.freeCommentBuffer != nullptr) {
    callbacks_.freeCommentBuffer(callbacks_.state);
    TraceLine("cb FreeCommentBuffer");
  }
  commentBuffer_ = nullptr;
  if (workBlockFromCallback_) {
    if (callbacks_.freeMemory != nullptr) {
      callbacks_.freeMemory(callbacks_.state, workBlock_);
      TraceLine("cb FreeMemory").Pointer("block", workBlock_);
    }
  } else {
    std::free(workBlock_);
  }
  workBlock_ = nullptr;
  // "pages" counts the pages that reached the page-end step, while "output" counts those selected
  // for output, so pages that were not distilled make the first number larger.
  TraceLine("ev job-end").Word(kind_).Int("status", status_).Int("pages", pagesEnded_).Int("output", pagesShown_);
  return status_;
}

}  // namespace pelcon
