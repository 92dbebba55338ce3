/*
 * Finds out why a path could not be read, listed or saved by trying the file system itself and
 * turning the first obstacle into a phrase for the user. Checks run from the general to the
 * particular: existence, then kind, then access. For a save, a trial file in the same folder
 * follows. An empty string means that no obstacle was found.
 */
#include "FileCause.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vrelhost {
namespace {

std::string Reason(int error) { return std::strerror(error); }

// ENOTDIR counts as missing too: in "a.txt/b", where a.txt is a file, b cannot exist.
bool Missing(int error) { return error == ENOENT || error == ENOTDIR; }

// The folder a save of `target` writes into, as the server finds it: a link is replaced
// through the file it names. "." for a bare file name.
std::string FolderOf(const std::string& target) {
    std::string path = target;
    struct stat link {};
    // lstat looks at the link itself, where stat would follow it. If realpath fails, as for a
    // dangling link, the link's own folder is used.
    if (lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = realpath(target.c_str(), nullptr)) {
            path = resolved;
            std::free(resolved);
        }
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // For "/x" the slash is at 0 and the part before it would be empty, so the root is named
    // outright.
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes `text` to a new hidden file in `folder` and removes it again; the errno of the
// first step that failed, or 0.
int TrialWrite(const std::string& folder, std::string_view text) {
    std::string name = folder + "/.vrelhost-trial-XXXXXX";
    // mkstemp writes the chosen name over the X's, so the string must be modifiable; unlink later
    // needs that name.
    const int fd = mkstemp(name.data());
    if (fd < 0) return errno;
    int error = 0;
    // A write may take only part of the text, so the loop goes on from what was taken; an
    // interrupted write is tried again.
    for (size_t done = 0; done < text.size() && error == 0;) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            error = errno;
        }
    }
    // Some errors show up only when the data is forced to disk or the file is closed. The first
    // error is kept, and the trial file is removed after a failure as well.
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    unlink(name.c_str());
    return error;
}

}  // namespace

std::string FileReadProblem(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return Missing(errno) ? "the file does not exist" : "the file cannot be read: " + Reason(errno);
    }
    if (S_ISDIR(status.st_mode)) return "it is a folder, not a file";
    // Tested before the open, which could block on a named pipe.
    if (!S_ISREG(status.st_mode)) return "it is not a regular file";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "the file cannot be read: " + Reason(errno);
    close(fd);
    if (status.st_size == 0) return "the file is empty";
    return {};
}

std::string MaterialReadCause(const std::string& path) {
    std::string problem = FileReadProblem(path);
    return problem.empty() ? "it is not a material file" : problem;
}

std::string FolderReadProblem(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return Missing(errno) ? "the folder does not exist" : "the folder cannot be read: " + Reason(errno);
    }
    if (!S_ISDIR(status.st_mode)) return "it is not a folder";
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return "the folder cannot be read: " + Reason(errno);
    closedir(dir);
    return {};
}

std::string FileWriteCause(const std::string& path, std::string_view text) {
    struct stat status {};
    // A failing stat is no obstacle here, since a save may create the target.
    if (stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return "the target is a folder";
        if (!S_ISREG(status.st_mode)) return "the target is not a regular file";
    }
    const std::string folder = FolderOf(path);
    if (stat(folder.c_str(), &status) != 0) {
        if (Missing(errno)) return "the folder " + folder + " does not exist";
        return "the folder " + folder + " cannot be used: " + Reason(errno);
    }
    if (!S_ISDIR(status.st_mode)) return folder + " is not a folder";
    if (access(folder.c_str(), W_OK | X_OK) != 0) return "the folder " + folder + " is not writable: " + Reason(errno);
    switch (const int error = TrialWrite(folder, text)) {
        case 0: return {};
        case ENOSPC: return "the disk is full";
        case EDQUOT: return "the disk quota is used up";
        // A write past the limit gives EFBIG only while SIGXFSZ is ignored, as Main arranges;
        // otherwise the signal would end the process.
        case EFBIG: return "the file is larger than the file-size limit allows";
        // Creating the file can still be refused after access has agreed, so these codes get the
        // same wording as above.
        case EACCES:
        case EPERM:
        case EROFS: return "the folder " + folder + " is not writable: " + Reason(error);
        default: return "it cannot be written: " + Reason(error);
    }
}

}  // namespace vrelhost
