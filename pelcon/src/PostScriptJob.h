#pragma once
#include "JobRunner.h"

namespace pelcon {

// Reads the input through ReadInput and interprets it line by line: comments,
// the engine's own directives, page sizes and showpage. Returns the job status.
int RunPostScriptJob(JobRunner& runner);

// Finds "/PageSize [ w h ]" in a text; false when there is none.
bool FindPageSize(std::string_view text, double& width, double& height);

}  // namespace pelcon
