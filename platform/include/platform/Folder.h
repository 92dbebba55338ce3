#pragma once
// Folder enumeration. A recursive walk descends only into entries of type Directory: a
// symbolic link is never one, so a walk never follows a link and a link loop cannot make it
// recurse for ever.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class FolderEntryType {
    File,       // a regular file, or a symbolic link to one
    Directory,  // a directory that is not a symbolic link
    Other,      // a link to a directory, a dangling link, a device, pipe or socket
};

struct FolderEntry {
    std::u16string name;
    FolderEntryType type;
};

// An entry whose name is not valid UTF-8: its bytes as the file system gives them.
struct UndecodableFolderEntry {
    std::string name;
    FolderEntryType type;
};

// Replaces `entries` by the entries of the folder, in the order the file system gives them,
// without "." and ".." (other names starting with "." are listed). A name that is not valid
// UTF-8 cannot be given as UTF-16: it is left out of `entries` and, when `undecodable` is
// given, listed there instead. Answers false, with both lists empty and errno telling why,
// when the path is not valid UTF-16 (EINVAL) or the folder cannot be opened.
bool EnumerateFolder(std::u16string_view folder, std::vector<FolderEntry>& entries,
                     std::vector<UndecodableFolderEntry>* undecodable = nullptr);

// A file name's bytes for a message: valid UTF-8 as it is, every other byte and every
// control character as \xHH ("caf\xE9.vrel").
std::string EscapedName(std::string_view name);

}  // namespace platform
