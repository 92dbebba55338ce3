#pragma once
// Runs trelvin once in a folder, its output thrown away, and answers the wall time in
// seconds; the status is trelvin's exit status, -1 when it could not be run to its end.
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

inline double RunTrelvin(const std::string& folder, std::vector<std::string> args, int* status)
{
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid < 0) {
        *status = -1;
        return 0;
    }
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (::chdir(folder.c_str()) != 0) _exit(120);
        ::setenv("TMPDIR", folder.c_str(), 1);
        ::setenv("TRELVIN_HOSTFONT_LOCK", (folder + "/hostfont.lock").c_str(), 1);
        ::unsetenv("PELCON_TRACE");
        args.insert(args.begin(), TRELVIN_PATH);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        _exit(121);
    }
    int raw = 0;
    if (::waitpid(pid, &raw, 0) != pid) raw = -1;
    *status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline std::string MakeFolder(const char* name)
{
    std::string pattern = std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") + "/" + name + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

// The whole documents (PDF files that are not per-page files) in a folder.
inline int CountDocuments(const std::string& folder)
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && entry.path().extension() == ".pdf" && name.find(".pg") == std::string::npos) {
            ++count;
        }
    }
    return count;
}
