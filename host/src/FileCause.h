#pragma once
// Why a file or folder the server could not use failed it. The server answers a status
// only (E_FAIL, or S_OK for a scan of a missing folder), so the host looks at the path
// itself, after the failed call, and names the cause.
#include <string>
#include <string_view>

namespace vrelhost {

// What keeps `path` from being read as a file: "the file does not exist", "it is a
// folder, not a file", "it is not a regular file", "the file cannot be read: REASON" or
// "the file is empty"; empty when it is a readable file that holds something.
std::string FileReadProblem(const std::string& path);

// The cause of a failed material read of `path`: its FileReadProblem, else "it is not a
// material file" (the server read it and found no material in it).
std::string MaterialReadCause(const std::string& path);

// What keeps `path` from being listed as a folder: "the folder does not exist", "it is
// not a folder" or "the folder cannot be read: REASON"; empty when it can be listed.
std::string FolderReadProblem(const std::string& path);

// The cause of a failed save of `text` to `path`: "the target is a folder", "the target
// is not a regular file", "the folder F does not exist", "F is not a folder", "the folder F
// is not writable: REASON"; else a trial write of `text` beside the target names "the disk
// is full", "the disk quota is used up", "the file is larger than the file-size limit
// allows" or "it cannot be written: REASON". Empty when the file system shows no cause.
std::string FileWriteCause(const std::string& path, std::string_view text);

}  // namespace vrelhost
