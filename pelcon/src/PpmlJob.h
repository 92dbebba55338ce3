#pragma once
#include <string>

#include "JobRunner.h"

namespace pelcon {

struct PpmlScan {
  bool wellFormed = false;
  int pages = 0;
  std::string error;  // what went wrong when not well formed
};

// Parses a PPML file and counts its PAGE elements (after any "prefix:").
PpmlScan ScanPpmlFile(const char* path, bool& opened);

// Runs a PPML job: a page per PAGE element, or a failure for malformed XML.
int RunPpmlJob(JobRunner& runner, const char* inputPath);

}  // namespace pelcon
