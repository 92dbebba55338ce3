// The few system services the program needs: folders, signals and the
// host-font lock shared with other processes.
#include "Trelvin.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Stand-in for the system folder under which the host fonts live.
constexpr const char* kWindowsFolder = "/usr/share";
// Fixed system-wide place of the lock file behind the mutex "PlnxHostFontMutex".
constexpr const char* kHostFontLockFile = "/tmp/PlnxHostFontMutex.lock";
constexpr int kHostFontWaitMilliseconds = 60000;
constexpr int kPollMilliseconds = 10;

struct HostFontLock {
    int descriptor = -1;
    int depth = 0;
};
HostFontLock g_hostFontLock;

// Writes the decimal digits of value into the end of buffer; answers the first digit.
char* FormatNumber(int value, char* end)
{
    bool negative = value < 0;
    unsigned magnitude = negative ? 0u - unsigned(value) : unsigned(value);
    char* cursor = end;
    do {
        *--cursor = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--cursor = '-';
    return cursor;
}

extern "C" void OnSignal(int signalNumber)
{
    char message[64];
    const char prefix[] = "Got signal ";
    const char suffix[] = " ... exiting\n";
    char digits[16];
    char* first = FormatNumber(signalNumber, digits + sizeof digits);
    size_t length = 0;
    std::memcpy(message, prefix, sizeof prefix - 1);
    length += sizeof prefix - 1;
    size_t digitCount = size_t(digits + sizeof digits - first);
    std::memcpy(message + length, first, digitCount);
    length += digitCount;
    std::memcpy(message + length, suffix, sizeof suffix - 1);
    length += sizeof suffix - 1;
    ssize_t ignored = ::write(STDOUT_FILENO, message, length);
    (void)ignored;
    _exit(-1);
}

// The lock file's place; a test may move it.
const char* HostFontLockPath()
{
    const char* path = std::getenv("TRELVIN_HOSTFONT_LOCK");
    return path != nullptr && path[0] != '\0' ? path : kHostFontLockFile;
}

int HostFontWaitMilliseconds()
{
    const char* text = std::getenv("TRELVIN_HOSTFONT_WAIT_MS");
    if (text == nullptr || text[0] == '\0') return kHostFontWaitMilliseconds;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 0 || value > kHostFontWaitMilliseconds) return kHostFontWaitMilliseconds;
    return int(value);
}

}  // namespace

std::string TemporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    std::string text = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
    if (text.back() != '/') text += '/';
    return text;
}

bool GetWindowsFolder(std::string& folder)
{
    folder = kWindowsFolder;
    return true;
}

std::string CurrentDirectory()
{
    std::string text(4096, '\0');
    if (::getcwd(text.data(), text.size()) == nullptr) return {};
    text.resize(std::strlen(text.c_str()));
    return text;
}

bool IsAbsolutePath(std::string_view path)
{
    return !path.empty() && path.front() == '/';
}

void InstallSignalHandlers()
{
    for (int signalNumber : {SIGINT, SIGABRT, SIGFPE, SIGILL, SIGSEGV, SIGTERM}) std::signal(signalNumber, OnSignal);
}

bool MakeDirectories(const std::string& path)
{
    std::string directory = path;
    while (directory.size() > 1 && (directory.back() == '/' || directory.back() == '\\')) directory.pop_back();
    if (directory.empty()) return false;
    if (::mkdir(directory.c_str(), 0777) == 0) return true;
    if (errno != ENOENT) return false;
    size_t cut = directory.find_last_of("/\\");
    if (cut == std::string::npos || cut == 0) return false;
    std::string parent = directory.substr(0, cut);
    if (!MakeDirectories(parent) && errno != EEXIST) return false;
    return ::mkdir(directory.c_str(), 0777) == 0;
}

void* AcquireHostFontMutex(void)
{
    HostFontLock& lock = g_hostFontLock;
    if (lock.depth > 0) {
        ++lock.depth;
        return &lock;
    }
    // Read-only is enough for flock, so every user can share a lock file another user made. An existing
    // file is opened without O_CREAT: in a sticky folder such as /tmp the kernel may refuse O_CREAT on
    // another user's file (fs.protected_regular).
    int descriptor = ::open(HostFontLockPath(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0 && errno == ENOENT) descriptor = ::open(HostFontLockPath(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        std::printf("Unable to create host font mutex %s\n", HostFontLockPath());
        ExitWithShutdown(-1);
    }
    int waited = 0;
    for (;;) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) break;
        // Only a real acquisition counts: every failure other than "held by another" ends the run too.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(descriptor);
            std::printf("Unable to wait for host font mutex (%d)\n", errno);
            ExitWithShutdown(-1);
        }
        if (waited >= HostFontWaitMilliseconds()) {
            ::close(descriptor);
            std::printf("Timed out waiting for host font mutex\n");
            ExitWithShutdown(-1);
        }
        struct timespec pause {0, kPollMilliseconds * 1000000L};
        ::nanosleep(&pause, nullptr);
        waited += kPollMilliseconds;
    }
    lock.descriptor = descriptor;
    lock.depth = 1;
    return &lock;
}

void ReleaseHostFontMutex(void* handle)
{
    HostFontLock& lock = g_hostFontLock;
    if (handle != &lock || lock.depth == 0) return;
    if (--lock.depth > 0) return;
    ::flock(lock.descriptor, LOCK_UN);
    ::close(lock.descriptor);
    lock.descriptor = -1;
}
