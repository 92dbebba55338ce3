#pragma once
// Saving a file without ever leaving it half written: the new contents go to a new hidden
// file in the target's folder, which is flushed to the disk and renamed over the target only
// when every write and the close succeeded. On any failure the new file is removed and the
// target is left as it was, byte for byte.
#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class SaveStep {
    Done,   // the target holds the new contents
    Open,   // nothing was written: the target is not a regular file, or no new file could be made
    Write,  // writing, flushing, closing or renaming the new file failed
};

struct SaveResult {
    SaveStep step = SaveStep::Done;
    int error = 0;  // the errno of the failing step
    explicit operator bool() const noexcept { return step == SaveStep::Done; }
};

// Replaces the file at `target` by the concatenated `pieces`. A symbolic link is followed:
// the file it names is replaced, not the link. A target that exists and is not a regular
// file (a folder, a device) is left alone (step Open, error EISDIR for a folder, else EINVAL).
// The replaced file keeps its permission bits.
SaveResult SaveByReplacing(const std::string& target, std::span<const std::string_view> pieces) noexcept;

// Writes all of `data` to the open file `fd`, going on after interruptions and short writes;
// false (errno set) when a write fails.
bool WriteAll(int fd, std::string_view data) noexcept;

}  // namespace platform
