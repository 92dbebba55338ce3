/*
 * Replaces a file's content by writing a new file beside it and renaming that over the target, so
 * a failure before the rename leaves the old content in place. Save does the work and reports a
 * failed step with an errno value: Open until the temporary file exists, Write from then on.
 * SaveByReplacing turns an exception into such a result as well.
 */
#include "platform/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace platform {
namespace {

SaveResult Failed(SaveStep step, int error) noexcept { return SaveResult{step, error != 0 ? error : EIO}; }

SaveResult Save(const std::string& target, std::span<const std::string_view> pieces) {
    if (target.empty()) return Failed(SaveStep::Open, ENOENT);
    // Saving through a symbolic link replaces the file it names, not the link.
    std::string path = target;
    struct stat link {};
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // realpath allocates its result, hence the free below; a dangling link fails here.
        char* resolved = ::realpath(target.c_str(), nullptr);
        if (resolved == nullptr) return Failed(SaveStep::Open, errno);
        path = resolved;
        std::free(resolved);
    }
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {  // a folder or a device stays alone
        return Failed(SaveStep::Open, S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
    }

    const size_t slash = path.rfind('/');
    // The same folder keeps the rename within one file system. Without a slash both names are
    // relative to the current directory.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);

    // A hidden name in the same folder (the folder scan skips names beginning with "."),
    // made unique by O_EXCL and a per-process counter.
    static std::atomic<uint64_t> counter{0};
    const auto stamp = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = folder + ".vrel-" + std::to_string(::getpid()) + "-" +
               std::to_string(stamp ^ counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return Failed(SaveStep::Open, errno);
    }
    if (fd < 0) return Failed(SaveStep::Open, EEXIST);

    int error = 0;
    const auto step = [&error](bool ok) {
        if (!ok && error == 0) error = errno != 0 ? errno : EIO;
        return ok;
    };
    bool ok = true;
    for (const std::string_view piece : pieces) {
        if (!(ok = step(WriteAll(fd, piece)))) break;
    }
    // The renamed file would otherwise lose the old permissions: 0100644 & 07777 drops the type
    // bits and keeps 0644.
    if (ok && exists) ok = step(::fchmod(fd, existing.st_mode & 07777) == 0);
    // Comes before the rename, so that the target's name does not pass to data that has not
    // reached the disk.
    if (ok) ok = step(::fsync(fd) == 0);
    // Closed after a failure too, or the descriptor would leak; step keeps the first error.
    if (!step(::close(fd) == 0)) ok = false;
    if (ok) ok = step(::rename(temp.c_str(), path.c_str()) == 0);
    if (!ok) {
        ::unlink(temp.c_str());
        return Failed(SaveStep::Write, error);
    }
    return SaveResult{};
}

}  // namespace

// write may take less than it is offered: if it takes 4 of 10 bytes, the next call offers the
// other 6.
bool WriteAll(int fd, std::string_view data) noexcept {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

SaveResult SaveByReplacing(const std::string& target, std::span<const std::string_view> pieces) noexcept {
    try {
        return Save(target, pieces);
    } catch (...) {  // only memory can run out here
        return Failed(SaveStep::Open, ENOMEM);
    }
}

}  // namespace platform
