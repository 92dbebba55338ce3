#include "PostScriptJob.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Cat.h"
#include "Records.h"
#include "Trace.h"

namespace pelcon {

namespace {

constexpr int kMaxReplacementDepth = 8;
constexpr size_t kMaxReplacement = 1 << 20;
constexpr size_t kResponseBufferSize = 256;
constexpr int32_t kDefaultAuxiliaryNameCapacity = 256;
constexpr int32_t kMaxAuxiliaryNameCapacity = 4096;
constexpr std::string_view kDirectivePrefix = "%%Pelcon:";
// Binary data without line ends is cut into lines of this size, so memory stays bounded.
constexpr size_t kMaxLine = 1 << 20;
// How much of the input's start is kept to tell why a job met no page.
constexpr size_t kHeadSize = 1024;

struct Signature {
  std::string_view bytes;
  const char* what;
};
// Files that are often handed over by mistake; none of them can start a PostScript program.
constexpr Signature kForeignSignatures[] = {
    {"GIF87a", "a GIF image"},
    {"GIF89a", "a GIF image"},
    {"\x89PNG\r\n\x1a\n", "a PNG image"},
    {"\xFF\xD8\xFF", "a JPEG image"},
    {std::string_view("II*\0", 4), "a TIFF image"},
    {std::string_view("MM\0*", 4), "a TIFF image"},
    {"PK\x03\x04", "a ZIP archive"},
    {"PK\x05\x06", "a ZIP archive"},
    {"\x1F\x8B", "a gzip archive"},
    {"%PDF-", "a PDF document"},
};

// Control bytes that plain text and PostScript do not hold. Tab, line ends, form feed,
// Ctrl-D (end of a PostScript job), ESC (printer job language) and Ctrl-Z (DOS end of file)
// are text; bytes from 0x80 up are text too (Latin-1 strings, binary tokens).
bool IsBinaryByte(unsigned char c) {
  return c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' && c != 0x04 && c != 0x1B &&
         c != 0x1A;
}

// Why an input met no page, from its first bytes.
std::string NoPageReason(std::string_view head) {
  if (head.empty()) return "input is empty: no page";
  for (const Signature& signature : kForeignSignatures) {
    if (head.substr(0, signature.bytes.size()) == signature.bytes) {
      return Cat("input is not PostScript: it is ", signature.what);
    }
  }
  // A PostScript header (or the DOS EPS binary header) says what the file is, whatever follows.
  const bool postScript = head.substr(0, 2) == "%!" || head.substr(0, 4) == "\xC5\xD0\xD3\xC6";
  if (!postScript) {
    for (char c : head) {
      if (IsBinaryByte(static_cast<unsigned char>(c))) return "input is not PostScript: it holds binary data";
    }
  }
  return "input holds no page";
}

// Passed to the program as a function pointer, so it must cope with null (traced as empty) and
// reads at most 256 bytes of the text.
void SendPdfmark(const char* text) {
  TraceLine("ev pdfmark").Bytes("text", text != nullptr ? std::string_view(text, strnlen(text, 256)) : "");
}

// Runs of blanks and tabs never yield an empty word, which is why Line can look at word[0] without
// a length check.
std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    if (end > at) words.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// The text after the first `count` words.
std::string RestAfterWords(std::string_view text, size_t count) {
  // Blanks inside the rest are kept, unlike in the split words: "external a  b" with count 1 gives
  // "a  b". Count 0 strips only the leading blanks, and too few words give an empty string.
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    while (at < text.size() && text[at] != ' ' && text[at] != '\t') ++at;
  }
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  return std::string(text.substr(at));
}

// The whole word must be a decimal number: "12" gives 12, while "12x" and an empty word give the
// fallback.
long ToLong(const std::string& word, long fallback) {
  char* end = nullptr;
  const long value = std::strtol(word.c_str(), &end, 10);
  return end != word.c_str() && *end == '\0' ? value : fallback;
}

class PostScriptInterpreter {
 public:
  explicit PostScriptInterpreter(JobRunner& runner) : runner_(runner), slots_(runner.Slots()) {}

  int Run();

 private:
  void Line(std::string_view line, int depth);
  void Comment(std::string_view line, int depth);
  void Directive(std::string_view text);
  void Auxiliary(const std::vector<std::string>& words);
  void WriteEmpty();
  void Allocate(const std::vector<std::string>& words);
  JobRunner& runner_;
  const Callbacks& slots_;
  bool firstLine_ = true;
  bool encapsulated_ = false;
  bool stopped_ = false;
  std::string head_;  // the first bytes read
};

int PostScriptInterpreter::Run() {
  double width = 0;
  double height = 0;
  if (FindPageSize(runner_.JobOptions(), width, height)) runner_.SetPageSize(width, height);
  if (slots_.readInput == nullptr) {
    runner_.Fail(kStatusBadArgument, "no ReadInput callback");
    return runner_.Status();
  }
  const int32_t usePrologue = (runner_.Flags() & job::kFlagEpsSidelining) != 0 ? 1 : 0;
  std::string pending;
  while (!stopped_ && !runner_.Failed()) {
    const char* data = nullptr;
    int32_t length = 0;
    const int32_t answer = slots_.readInput(slots_.state, &data, &length, usePrologue);
    TraceLine("cb ReadInput").Int("usePrologue", usePrologue).Result(answer).Int("length", length);
    if (answer != 0 || length < 0 || (length > 0 && data == nullptr)) {
      runner_.Fail(kStatusInputError, "input cannot be read");
      break;
    }
    if (length == 0) break;
    if (head_.size() < kHeadSize) head_.append(data, std::min(static_cast<size_t>(length), kHeadSize - head_.size()));
    pending.append(data, static_cast<size_t>(length));
    size_t start = 0;
    for (size_t newline; !stopped_ && !runner_.Failed() && (newline = pending.find('\n', start)) != std::string::npos;
         start = newline + 1) {
      size_t end = newline;
      if (end > start && pending[end - 1] == '\r') --end;
      Line(std::string_view(pending).substr(start, end - start), 0);
    }
    pending.erase(0, start);
    if (pending.size() > kMaxLine) {  // cut at the last blank so no word is split
      const size_t blank = pending.find_last_of(" \t\r");
      const size_t cut = blank == std::string::npos ? pending.size() : blank + 1;
      Line(std::string_view(pending).substr(0, cut), 0);
      pending.erase(0, cut);
    }
  }
  if (!stopped_ && !runner_.Failed() && !pending.empty()) Line(pending, 0);
  if (!runner_.Failed() && encapsulated_ && runner_.PagesEnded() == 0 && runner_.PagesShown() == 0) {
    runner_.EndPage();
  }
  // A job that met no page has nothing to write: a PDF without pages is no document.
  if (!runner_.Failed() && runner_.PagesMet() == 0) runner_.Fail(kStatusNoPage, NoPageReason(head_));
  return runner_.Status();
}

// Shared by input lines and replacement lines. The test order matters: %% must be recognised
// before the single %, which discards the line.
void PostScriptInterpreter::Line(std::string_view line, int depth) {
  if (stopped_ || runner_.Failed()) return;
  if (firstLine_) {
    firstLine_ = false;
    // Matches a header such as "%!PS-Adobe-3.0 EPSF-3.0"; only the first line of the job is
    // examined.
    encapsulated_ = line.find("EPSF") != std::string_view::npos;
  }
  if (line.size() >= 2 && line[0] == '%' && line[1] == '%') {
    // On a skipped page the comment callbacks and the directives do not run either.
    if (!runner_.IgnoringPageContent()) Comment(line, depth);
    return;
  }
  if (!line.empty() && line[0] == '%') return;
  if (!runner_.IgnoringPageContent()) {
    double width = 0;
    double height = 0;
    if (FindPageSize(line, width, height)) runner_.SetPageSize(width, height);
  }
  // Runs on skipped pages too, because showpage is what ends them. A word starting with % hides
  // the rest, so "showpage % showpage" ends one page.
  for (const std::string& word : SplitWords(line)) {
    if (word[0] == '%') break;
    if (word == "showpage" && runner_.EndPage() != 0) return;
  }
}

void PostScriptInterpreter::Comment(std::string_view line, int depth) {
  // The callbacks take terminated strings, which a view into the input buffer is not.
  const std::string comment(line);
  if (slots_.processComment != nullptr) {
    const char* replacement = nullptr;
    const int32_t answer = slots_.processComment(slots_.state, comment.c_str(), &replacement);
    TraceLine("cb ProcessComment")
        .Bytes("comment", comment)
        .Result(answer)
        .Text("replacement", answer == 1 ? replacement : nullptr);
    // A replacement takes the place of the comment entirely: neither the external callback nor
    // Directive sees the original. An empty one just removes the comment, while answer 1 with a
    // null pointer leaves it in force.
    if (answer == 1 && replacement != nullptr) {
      if (depth >= kMaxReplacementDepth) {
        TraceLine("ev replacement-too-deep").Int("depth", depth);
        return;
      }
      // Copied, and cut at 1 MiB, before Line runs: nested comments call the callback again, and
      // the loop must not depend on its buffer staying unchanged.
      const std::string text(replacement, strnlen(replacement, kMaxReplacement));
      size_t start = 0;
      // A final newline adds no extra line: "a\n" gives one line, "a\n\nb" gives three, the middle
      // one empty.
      while (start < text.size() && !stopped_ && !runner_.Failed()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t cut = end;
        if (cut > start && text[cut - 1] == '\r') --cut;
        Line(std::string_view(text).substr(start, cut - start), depth + 1);
        start = end + 1;
      }
      return;
    }
  }
  if (slots_.onExternalProcessComment != nullptr) {
    slots_.onExternalProcessComment(slots_.state, comment.c_str(), nullptr, &SendPdfmark);
    TraceLine("cb OnExternalProcessComment").Bytes("comment", comment);
  }
  if (line.substr(0, kDirectivePrefix.size()) == kDirectivePrefix) Directive(line.substr(kDirectivePrefix.size()));
}

// Verbs and simple arguments come from the split words; free text is taken with RestAfterWords to
// keep its spacing. A verb whose slot is null has no callback effect, and an unknown verb is only
// traced.
void PostScriptInterpreter::Directive(std::string_view text) {
  const std::vector<std::string> words = SplitWords(text);
  TraceLine("ev directive").Bytes("text", RestAfterWords(text, 0));
  if (words.empty()) return;
  const std::string& verb = words[0];
  if (verb == "aux") {
    Auxiliary(words);
  } else if (verb == "external") {
    const std::string data = RestAfterWords(text, 1);
    if (slots_.onExternalCommand == nullptr) return;
    // Zeroed, and traced up to its own size, so the length the callback reports never decides how
    // much is read.
    char response[kResponseBufferSize] = {};
    int32_t responseLength = static_cast<int32_t>(sizeof response);  // in: the capacity
    const int32_t answer = slots_.onExternalCommand(slots_.state, data.c_str(), static_cast<int32_t>(data.size()),
                                                    response, &responseLength);
    TraceLine("cb OnExternalCommand")
        .Bytes("data", data)
        .Int("length", static_cast<int64_t>(data.size()))
        .Result(answer)
        .Bytes("response", std::string_view(response, strnlen(response, sizeof response)))
        .Int("responseLength", responseLength);
  } else if (verb == "keys") {
    auto keys = std::make_unique<KeyList>();
    // On a syntax error the callback is not called and keys set earlier stay pending.
    if (!keys->Parse(RestAfterWords(text, 1))) {
      TraceLine("ev directive-error").Word("keys");
      return;
    }
    if (slots_.onPageInfo != nullptr) {
      const int32_t answer = slots_.onPageInfo(slots_.state, keys->Head(), nullptr);
      TraceLine("cb OnPageInfo").Pointer("keys", keys->Head()).Word("info=null").Result(answer);
    }
    // Moving the owner leaves the nodes where they are, so the head shown to OnPageInfo remains
    // valid while the runner holds the list.
    runner_.SetPendingKeys(std::move(keys));
  } else if (verb == "pageinfo") {
    // A "-" stands for no value: "pageinfo Cyan -" sets the plate and a null label.
    const std::string plate = words.size() > 1 && words[1] != "-" ? words[1] : "";
    const bool labelIsNull = words.size() < 3 || words[2] == "-";
    runner_.SetPageInfo(plate, labelIsNull ? "" : words[2], labelIsNull);
  } else if (verb == "pageend") {
    runner_.SetPageEndDirect(words.size() > 1 && words[1] == "direct");
  } else if (verb == "dupfont") {
    if (words.size() < 4 || slots_.reportDuplicateFont == nullptr) return;
    struct alignas(8) Record {
      unsigned char bytes[font_record::kSize];
    } first{}, second{};
    // The records hold pointers into words, so they are valid only during the call; fields not
    // written stay zero.
    WritePointer(first.bytes, font_record::kFontName, words[1].c_str());
    WritePointer(first.bytes, font_record::kFileName, words[2].c_str());
    WritePointer(second.bytes, font_record::kFontName, words[1].c_str());
    WritePointer(second.bytes, font_record::kFileName, words[3].c_str());
    slots_.reportDuplicateFont(first.bytes, second.bytes);
    TraceLine("cb ReportDuplicateFont")
        .Text("a.8", words[1].c_str())
        .Text("a.16", words[2].c_str())
        .Text("b.16", words[3].c_str());
  } else if (verb == "canthappen") {
    const uint32_t id = static_cast<uint32_t>(words.size() > 1 ? ToLong(words[1], 0) : 0);
    if (slots_.cantHappen != nullptr) {
      slots_.cantHappen(id, "directive");
      TraceLine("cb CantHappen").Int("id", id);
    }
  } else if (verb == "fatal") {
    const std::string message = Cat(RestAfterWords(text, 1), "\n");
    if (slots_.fatalMessage != nullptr) {
      // Traced before the call as well, since a fatal callback may never return. If it does, or
      // the slot is null, the job still fails below.
      TraceLine("cb FatalMessage").Bytes("text", message).Word("(calling)");
      slots_.fatalMessage(slots_.state, message.c_str());
      TraceLine("cb FatalMessage").Word("returned");
    }
    runner_.Fail(kStatusBadArgument, "fatal message");
  } else if (verb == "fatalexit") {
    if (slots_.fatalExit != nullptr) {
      TraceLine("cb FatalExit").Word("(calling)");
      slots_.fatalExit();
      TraceLine("cb FatalExit").Word("returned");
    }
    runner_.Fail(kStatusBadArgument, "fatal exit");
  } else if (verb == "message" || verb == "error") {
    const std::string message = Cat(RestAfterWords(text, 1), "\n");
    MessageFn print = verb == "message" ? slots_.printMessage : slots_.printError;
    if (print != nullptr) {
      print(slots_.state, message.c_str());
      // The slot numbers are the offsets of kPrintMessage and kPrintError in the setup record.
      TraceLine("cb PrintMessage").Word(verb == "message" ? "slot=40" : "slot=48").Bytes("text", message);
    }
  } else if (verb == "alloc") {
    Allocate(words);
  } else if (verb == "write-empty") {
    WriteEmpty();
  } else if (verb == "newfile") {
    runner_.CloseDynamicFile();
  } else if (verb == "hostfont") {
    if (slots_.acquireHostFontMutex == nullptr) return;
    void* handle = slots_.acquireHostFontMutex();
    TraceLine("cb AcquireHostFontMutex").Pointer("handle", handle);
    if (slots_.releaseHostFontMutex != nullptr) {
      slots_.releaseHostFontMutex(handle);
      TraceLine("cb ReleaseHostFontMutex").Pointer("handle", handle);
    }
  } else if (verb == "zero") {
    if (slots_.returnZero != nullptr) {
      const int32_t answer = slots_.returnZero();
      TraceLine("cb ReturnZeroCallback").Result(answer);
    }
  } else if (verb == "stream-close") {
    void* stream = const_cast<void*>(runner_.Stream());
    if (stream == nullptr) return;
    const void* procedures = ReadPointer(stream, output_stream::kProcedures);
    // Stream, table and entry are each checked; a null one ends the directive without failing the
    // job.
    auto streamClose = procedures != nullptr ? ReadFunction<StreamCloseFn>(procedures, 24) : nullptr;
    if (streamClose == nullptr) return;
    const int32_t answer = streamClose(stream, ReadInt32(stream, output_stream::kDescriptor));
    TraceLine("cb StreamClose").Result(answer);
    stopped_ = true;  // the stream is gone: nothing more can be written
    runner_.Fail(kStatusOutputError, "output stream closed");
  } else if (verb == "fail") {
    const long status = words.size() > 1 ? ToLong(words[1], kStatusFailDirective) : kStatusFailDirective;
    stopped_ = true;
    runner_.Fail(static_cast<int>(status), "job failed on request");
  } else {
    TraceLine("ev directive-unknown").Bytes("verb", verb);
  }
}

void PostScriptInterpreter::Auxiliary(const std::vector<std::string>& words) {
  if (slots_.openAuxiliaryOutputFile == nullptr) return;
  const int32_t kind = static_cast<int32_t>(words.size() > 1 ? ToLong(words[1], 1) : 1);
  long capacity = words.size() > 2 ? ToLong(words[2], kDefaultAuxiliaryNameCapacity) : kDefaultAuxiliaryNameCapacity;
  // Keeps the capacity in 1 to 4096: "aux 3 0" offers a single byte and "aux 3 9999" offers 4096.
  if (capacity < 1) capacity = 1;
  if (capacity > kMaxAuxiliaryNameCapacity) capacity = kMaxAuxiliaryNameCapacity;
  // Exactly `capacity` bytes, so a copy that ignores the capacity overruns it.
  std::vector<char> name(static_cast<size_t>(capacity), '\0');
  void* record = nullptr;
  const int32_t answer = slots_.openAuxiliaryOutputFile(slots_.state, kind, &record, name.data(),
                                                        static_cast<int32_t>(capacity));
  TraceLine line("cb OpenAuxiliaryOutputFile");
  line.Int("kind", kind).Int("capacity", capacity).Result(answer).Pointer("rec", record);
  if (answer != 0 || record == nullptr) return;
  // The callback may fill the buffer to its last byte, so the name is bounded by the buffer size.
  line.Bytes("name", std::string_view(name.data(), strnlen(name.data(), name.size())));
  line.Emit();
  TextPage page{612, 792, kind == 3 ? "Reference form" : "Side file"};
  runner_.WriteThroughCallback(record, BuildTextPdf({page}), "auxiliary");
  // Reached even when the write failed, so an opened record is handed back wherever a close slot
  // exists.
  if (slots_.closeAuxiliaryOutputFile != nullptr) {
    slots_.closeAuxiliaryOutputFile(slots_.state, record);
    TraceLine("cb CloseAuxiliaryOutputFile").Int("kind", kind);
  }
}

void PostScriptInterpreter::WriteEmpty() {
  if (slots_.writeOutput == nullptr) return;
  void* record = runner_.OpenOutputRecord();
  if (record == nullptr) {
    TraceLine("ev write-empty").Word("no-open-file");
    return;
  }
  // Gives the callback a valid, non-null address although the length is 0.
  static const char kNothing[1] = {0};
  const int32_t answer = slots_.writeOutput(slots_.state, record, kNothing, 0);
  TraceLine("cb WriteOutput").Word("to=open").Int("length", 0).Result(answer);
}

void PostScriptInterpreter::Allocate(const std::vector<std::string>& words) {
  if (slots_.allocateMemory == nullptr) {
    TraceLine("ev alloc").Word("callbacks=absent");
    return;
  }
  long requested = words.size() > 1 ? ToLong(words[1], 0) : 0;
  // Out-of-range requests become 0, not the nearest limit: 67108864 passes, 67108865 asks for 0.
  // This also makes the cast to int32_t lossless.
  if (requested < 0 || requested > (64 << 20)) requested = 0;
  int32_t size = static_cast<int32_t>(requested);
  int32_t flag = 0;
  const bool withFlag = words.size() > 2 && words[2] != "-";
  if (withFlag) flag = static_cast<int32_t>(ToLong(words[2], 0));
  // Size and flag are passed by address, so the callback can change them; the trace shows the
  // requested size and the one that came back.
  void* block = slots_.allocateMemory(slots_.state, &size, withFlag ? &flag : nullptr);
  TraceLine line("cb AllocateMemory");
  line.Int("size", requested);
  if (withFlag) {
    line.Int("flag", flag);
  } else {
    line.Word("flag=null");
  }
  line.Word("->").Pointer("block", block).Int("size", size);
  line.Emit();
  if (block == nullptr) return;
  // Touches every byte of the size the callback reported, which may differ from the request.
  if (size > 0) std::memset(block, 0xA5, static_cast<size_t>(size));
  if (slots_.freeMemory != nullptr) {
    slots_.freeMemory(slots_.state, block);
    TraceLine("cb FreeMemory").Pointer("block", block);
  }
}

}  // namespace

bool FindPageSize(std::string_view text, double& width, double& height) {
  const size_t key = text.find("/PageSize");
  if (key == std::string_view::npos) return false;
  size_t at = text.find_first_not_of(" \t", key + 9);
  if (at == std::string_view::npos || text[at] != '[') return false;
  // strtod needs a terminated string, so up to 64 characters after the bracket are copied.
  const std::string rest(text.substr(at + 1, 64));
  char* end = nullptr;
  width = std::strtod(rest.c_str(), &end);
  if (end == rest.c_str()) return false;
  char* second = nullptr;
  // For "[612 792]" the first call stops before " 792]" and this one yields 792. For "[612]" it
  // consumes nothing and the result is false, with width already overwritten, so callers may use
  // the outputs only on true.
  height = std::strtod(end, &second);
  return second != end && width > 0 && height > 0;
}

int RunPostScriptJob(JobRunner& runner) { return PostScriptInterpreter(runner).Run(); }

}  // namespace pelcon
