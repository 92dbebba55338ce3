/*
 * Opens temporary files that have no name left in the folder, and moves whole buffers to and from
 * given offsets. The system frees such a file once its last descriptor is closed, so no cleanup by
 * path is needed.
 */
#include "SpillFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Cat.h"

namespace pelcon {

namespace {

int OpenInFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // Without O_TMPFILE: a new name, removed at once.
  std::string name = Cat(folder, "/.pelcon-spill-XXXXXX");
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  // Uses the name mkostemp filled in; the open descriptor keeps the file usable.
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace

int OpenSpillFile(const std::string& nearPath) {
  if (!nearPath.empty()) {
    const size_t slash = nearPath.find_last_of('/');
    // "out/a.pdf" gives "out", "a.pdf" gives "." and "/a.pdf" gives "/".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : nearPath.substr(0, slash);
    const int fd = OpenInFolder(folder);
    if (fd >= 0) return fd;
  }
  const char* temporary = std::getenv("TMPDIR");
  return OpenInFolder(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp");
}

bool WriteAllAt(int fd, const void* data, size_t size, uint64_t offset) {
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    // May write less than asked, so the loop continues from done.
    const ssize_t wrote = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

bool ReadAllAt(int fd, void* data, size_t size, uint64_t offset) {
  char* bytes = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // End of file before size bytes counts as failure.
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace pelcon
