/*
 * Gives tests a fixture that runs the program in a temporary folder and hands back a RunResult.
 * Run joins two halves: Start forks and executes the program with its output sent to files, and
 * Finish waits for it and reads those files. Output goes to files rather than pipes, so the child
 * cannot block on a reader. Tests that use the halves themselves must close the write end of
 * stdin, or a child reading it never sees the end.
 */
#pragma once
// Runs the trelvin binary as a child process in a fresh working folder, with the
// engine's trace switched on, and collects what it printed, wrote and traced.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

struct RunResult {
    std::string out;
    std::string err;
    // The starting value stays only when no process could be started.
    int status = -100;  // exit status, or -signal when killed
    std::string trace;
    long peakKilobytes = 0;  // the child's peak resident memory
};

// A file that cannot be opened gives an empty string, so a missing trace and an empty one look the
// same.
inline std::string ReadWhole(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Counts without overlap, as the search goes on behind each match: "aa" occurs once in "aaa". The
// part must not be empty, or the search would never move on.
inline size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Lines of the trace that start with a head word ("cb ReadInput", "PlanarixServerRunJob").
inline std::vector<std::string> TraceLines(const std::string& trace, const std::string& head)
{
    std::vector<std::string> lines;
    std::istringstream stream(trace);
    std::string line;
    // A blank or the end of the line must follow the head, so that a call is not mistaken for one
    // whose name merely begins the same way.
    while (std::getline(stream, line))
        if (line.compare(0, head.size(), head) == 0 && (line.size() == head.size() || line[head.size()] == ' '))
            lines.push_back(line);
    return lines;
}

class TrelvinTest : public ::testing::Test {
protected:
    fs::path dir;
    fs::path scratch;

    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "trelvin-test-XXXXXX").string();
        // mkdtemp writes the final name into the pattern, which is why it is a modifiable string
        // and becomes dir only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        scratch = dir / "scratch";
        fs::create_directory(scratch);
        fs::create_directory(dir / "out");
    }

    void TearDown() override
    {
        // Passing an error code keeps remove_all from throwing, so a failed cleanup does not fail
        // the test.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    fs::path Write(const std::string& name, const std::string& content) const
    {
        fs::path path = dir / name;
        // Allows names with folders in them, such as "sub/a.ps".
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    bool Exists(const std::string& name) const
    {
        return fs::exists(dir / name);
    }

    // A PostScript file of `pages` pages with extra lines before the first showpage.
    static std::string PostScript(int pages, const std::string& extra = "")
    {
        std::string text = "%!PS-Adobe-3.0\n" + extra;
        for (int i = 0; i < pages; ++i) text += "(page) show\nshowpage\n";
        return text;
    }

    // Starts trelvin; stdin is a pipe whose write end is answered through stdinWrite.
    pid_t Start(const std::vector<std::string>& args, int* stdinWrite,
                const std::map<std::string, std::string>& env = {},
                const std::vector<std::string>& wrapper = {}) const
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return -1;
        pid_t pid = ::fork();
        // The child must leave through execv or _exit; returning would run the rest of the test a
        // second time.
        if (pid == 0) {
            ::dup2(pipeFds[0], 0);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            int out = ::open((dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = ::open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(err, 2);
            // The files above are opened by absolute path, but the program's relative arguments
            // need this folder. 120 marks a failure here and 121 one of execv.
            if (::chdir(dir.c_str()) != 0) _exit(120);
            ::setenv("TMPDIR", scratch.c_str(), 1);
            ::setenv("PELCON_TRACE", (dir / "trace.txt").c_str(), 1);
            ::setenv("TRELVIN_HOSTFONT_LOCK", (dir / "hostfont.lock").c_str(), 1);
            // Comes after the fixed settings and overwrites, so a caller can replace those too.
            for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
            // Must be complete before argv takes pointers into it, because a growing vector may
            // move its strings. The first element is what gets executed, and execv does not search
            // PATH, so a wrapper needs its path.
            std::vector<std::string> copies = wrapper;
            copies.push_back(TRELVIN_PATH);
            copies.insert(copies.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& arg : copies) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(copies[0].c_str(), argv.data());
            _exit(121);
        }
        ::close(pipeFds[0]);
        *stdinWrite = pipeFds[1];
        return pid;
    }

    RunResult Finish(pid_t pid) const
    {
        RunResult result;
        int status = 0;
        struct rusage usage {};
        // A signal may interrupt the wait, which is then simply repeated.
        while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        result.peakKilobytes = usage.ru_maxrss;
        // A child killed by SIGKILL gives -9, which no ordinary exit can.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        result.out = ReadWhole(dir / "stdout.txt");
        result.err = ReadWhole(dir / "stderr.txt");
        result.trace = ReadWhole(dir / "trace.txt");
        return result;
    }

    RunResult Run(const std::vector<std::string>& args, const std::string& input = "",
                  const std::map<std::string, std::string>& env = {},
                  const std::vector<std::string>& wrapper = {}) const
    {
        std::error_code ignored;
        // The output files are truncated on opening, but the trace is removed here so that a
        // second Run in one test does not see the first one's lines.
        fs::remove(dir / "trace.txt", ignored);
        int stdinWrite = -1;
        pid_t pid = Start(args, &stdinWrite, env, wrapper);
        if (pid < 0) return {};
        // A child may exit without reading its input; the write would then kill the test process
        // instead of failing.
        std::signal(SIGPIPE, SIG_IGN);
        if (!input.empty()) {
            ssize_t written = ::write(stdinWrite, input.data(), input.size());
            (void)written;
        }
        ::close(stdinWrite);
        // Closing the pipe first is what lets a child reading stdin reach the end; otherwise both
        // processes would wait for each other.
        return Finish(pid);
    }
};
