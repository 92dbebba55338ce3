#include "PpmlJob.h"

#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Cat.h"
#include "Trace.h"

namespace pelcon {

namespace {

struct ScanContext {
  int pages = 0;
};

void XMLCALL OnStartElement(void*, const XML_Char*, const XML_Char**) {}

void XMLCALL OnEndElement(void* data, const XML_Char* name) {
  // The parser is created without namespace handling, so prefixes stay in the name: "ppml:PAGE"
  // and "PAGE" both count.
  const char* local = std::strrchr(name, ':');
  local = local != nullptr ? local + 1 : name;
  if (std::strcmp(local, "PAGE") == 0) ++static_cast<ScanContext*>(data)->pages;
}

}  // namespace

PpmlScan ScanPpmlFile(const char* path, bool& opened) {
  PpmlScan scan;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  opened = fd >= 0;
  if (!opened) return scan;
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) {
    ::close(fd);
    scan.error = "out of memory";
    return scan;
  }
  ScanContext context;
  XML_SetUserData(parser, &context);
  XML_SetElementHandler(parser, &OnStartElement, &OnEndElement);
  bool ok = true;
  for (;;) {
    void* buffer = XML_GetBuffer(parser, 65536);
    if (buffer == nullptr) {
      scan.error = "out of memory";
      ok = false;
      break;
    }
    ssize_t got = ::read(fd, buffer, 65536);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      scan.error = "read error";
      ok = false;
      break;
    }
    // The empty read at end of file is still passed on, as the final piece; that is how expat
    // notices elements left open.
    if (XML_ParseBuffer(parser, static_cast<int>(got), got == 0) == XML_STATUS_ERROR) {
      scan.error = Cat(XML_ErrorString(XML_GetErrorCode(parser)), " at line ",
                      static_cast<uint64_t>(XML_GetCurrentLineNumber(parser)));
      ok = false;
      break;
    }
    if (got == 0) break;
  }
  XML_ParserFree(parser);
  ::close(fd);
  scan.wellFormed = ok;
  scan.pages = context.pages;
  return scan;
}

int RunPpmlJob(JobRunner& runner, const char* inputPath) {
  bool opened = false;
  const PpmlScan scan = ScanPpmlFile(inputPath, opened);
  TraceLine("ev ppml").Int("opened", opened).Int("wellFormed", scan.wellFormed).Int("pages", scan.pages).Bytes("error", scan.error);
  if (!opened) {
    runner.Fail(kStatusPpmlUnreadable, "cannot open PPML input");
    return runner.Status();
  }
  if (!scan.wellFormed) {
    runner.Fail(kStatusMalformedPpml, Cat("malformed PPML: ", scan.error));
    return runner.Status();
  }
  if (scan.pages == 0) {
    runner.Fail(kStatusNoPage, "PPML input holds no PAGE element");
    return runner.Status();
  }
  for (int page = 0; page < scan.pages && !runner.Failed(); ++page) runner.EndPage();
  return runner.Status();
}

}  // namespace pelcon
