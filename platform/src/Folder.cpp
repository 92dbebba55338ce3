/*
 * Lists one level of a folder: the path is converted to UTF-8 and opened, and each entry read is
 * decoded to UTF-16 and given a type. Names that are not well-formed UTF-8 go to a second list if
 * the caller passes one and are otherwise dropped. Entries are examined relative to the open
 * folder's descriptor, so no full paths are built. EscapedName turns raw name bytes into printable
 * text.
 */
#include "platform/Folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "UnicodeCoding.h"
#include "platform/Unicode.h"

namespace platform {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const noexcept { closedir(dir); }
};

FolderEntryType TypeOfMode(mode_t mode) noexcept {
    if (S_ISREG(mode)) return FolderEntryType::File;
    if (S_ISDIR(mode)) return FolderEntryType::Directory;
    return FolderEntryType::Other;
}

// The type that readdir gives saves a stat call. DT_UNKNOWN means the file system gave none, so
// the entry itself is examined without following a link.
FolderEntryType TypeOf(int folder, const dirent& entry) noexcept {
    switch (entry.d_type) {
        case DT_REG: return FolderEntryType::File;
        case DT_DIR: return FolderEntryType::Directory;
        case DT_LNK: break;
        case DT_UNKNOWN: {
            struct stat status {};
            if (fstatat(folder, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return FolderEntryType::Other;
            if (!S_ISLNK(status.st_mode)) return TypeOfMode(status.st_mode);
            break;
        }
        default: return FolderEntryType::Other;
    }
    // A link: a file when it leads to one; anything else is not walked into.
    struct stat target {};
    // Flag 0 follows the link; a dangling one fails here and counts as Other.
    if (fstatat(folder, entry.d_name, &target, 0) != 0) return FolderEntryType::Other;
    return S_ISREG(target.st_mode) ? FolderEntryType::File : FolderEntryType::Other;
}

}  // namespace

bool EnumerateFolder(std::u16string_view folder, std::vector<FolderEntry>& entries,
                     std::vector<UndecodableFolderEntry>* undecodable) {
    entries.clear();
    if (undecodable != nullptr) undecodable->clear();
    const std::optional<std::string> path = Utf16ToUtf8(folder);
    // A zero inside the path would cut it short at c_str(): "a\0b" would open "a".
    if (!path || path->find('\0') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    const std::unique_ptr<DIR, DirCloser> dir(opendir(path->c_str()));
    if (!dir) return false;
    const int descriptor = dirfd(dir.get());
    while (const dirent* entry = readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        std::optional<std::u16string> name = Utf8ToUtf16(entry->d_name);
        if (name) {
            entries.push_back(FolderEntry{std::move(*name), TypeOf(descriptor, *entry)});
        } else if (undecodable != nullptr) {
            undecodable->push_back(UndecodableFolderEntry{entry->d_name, TypeOf(descriptor, *entry)});
        }
    }
    return true;
}

// The bytes 61 09 FF come out as a\x09\xFF. A malformed sequence gives up one byte at a time, so
// decoding resumes at the very next byte.
std::string EscapedName(std::string_view name) {
    std::string escaped;
    escaped.reserve(name.size());
    for (size_t position = 0; position < name.size();) {
        const size_t start = position;
        const std::optional<char32_t> c = detail::DecodeUtf8(name, position);
        if (c && *c >= 0x20 && *c != 0x7f) {
            escaped.append(name, start, position - start);
            continue;
        }
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(name[start]));
        escaped += hex;
        position = start + 1;
    }
    return escaped;
}

}  // namespace platform
