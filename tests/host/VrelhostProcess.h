// What the vrelhost end-to-end tests share: running the built vrelhost as a process, reading
// files back, the report's cells, and a scratch folder holding a copy of the sample materials.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace vrelhost_test {

namespace fs = std::filesystem;

// Starts vrelhost as a child process, collects its output and exit status in a Result, and gives
// tests a fresh scratch folder. RunHost connects three pipes, forks, lets the child set up its
// limits and environment before execv, and reads until both output pipes close. The text helpers
// then pick values out of files and comma-separated reports. VrelhostTest owns the folder, which
// exists from SetUp to TearDown.
struct Result {
    // Stays -1 if the run could not be set up; otherwise the exit code, or 128 plus the signal
    // number, such as 139 for SIGSEGV (11).
    int status = -1;
    std::string out;
    std::string err;
};

inline constexpr rlim_t kNoFileSizeLimit = RLIM_INFINITY;

// Runs vrelhost with `args`, feeding `input` to its standard input, in the folder `cwd`;
// with `fileSizeLimit`, under that file-size limit and the signal of going beyond it at its
// default (which ends a process that does not ignore it), as under a shell's `ulimit -f`.
inline Result RunHost(const std::vector<std::string>& args, const std::string& input = "", const fs::path& cwd = {},
                      rlim_t fileSizeLimit = kNoFileSizeLimit) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child must drop its copy of in[1] too, or it would hold its own standard input open
        // and never see its end.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        // _exit skips the exit handlers and stream buffers copied from the test process, which
        // would otherwise run or be flushed twice.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        if (fileSizeLimit != kNoFileSizeLimit) {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            // Only the soft limit is lowered, which needs no privilege.
            limit.rlim_cur = fileSizeLimit;
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
            signal(SIGXFSZ, SIG_DFL);
        }
        setenv("TOVANEL_LIBRARY", TOVANEL_LIBRARY_PATH, 1);
        // Settings in the tester's own environment must not change the outcome.
        unsetenv("TOVANEL_REGISTRY");
        unsetenv("TOVANEL_DEBUG_LOG");
        std::vector<char*> argv{const_cast<char*>(VRELHOST_PATH)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(VRELHOST_PATH, argv.data());
        _exit(127);
    }
    // While the parent held a write end, the reads below would never reach the end of the output.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (!input.empty() && write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) return {};
    close(in[1]);

    Result result;
    // Both pipes are watched together, so the child cannot block on a full one while the parent
    // waits on the other.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so the finished pipe no longer wakes the loop.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Gives an empty string for a file that cannot be opened, just as for an empty one.
inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps empty parts except after a final separator: "a,,b" gives three parts, "a," gives one, and
// empty text gives none.
inline std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// The cell of `column` in the report row of `material`.
inline std::string ReportCell(const std::string& report, const std::string& material, const std::string& column) {
    const std::vector<std::string> lines = Split(report, '\n');
    const std::vector<std::string> header = Split(lines.at(0), ',');
    const auto at = std::find(header.begin(), header.end(), column);
    // The placeholder makes the caller's comparison fail with a readable reason.
    if (at == header.end()) return "<no column " + column + ">";
    for (const std::string& line : lines) {
        const std::vector<std::string> cells = Split(line, ',');
        if (!cells.empty() && cells[0] == material) return cells.at(static_cast<size_t>(at - header.begin()));
    }
    return "<no row " + material + ">";
}

class VrelhostTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart; remove_all clears
        // what an earlier process with the same id left.
        m_folder = fs::temp_directory_path() / ("vrelhost_test_" + std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        fs::copy(SAMPLE_MATERIALS_DIR, m_folder / "materials", fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string Path(const std::string& name) const { return (m_folder / name).string(); }
    std::string Materials() const { return Path("materials"); }

    fs::path m_folder;
};

}  // namespace vrelhost_test
