#pragma once
// Runs trelvin once in a folder, its output thrown away, and answers the wall time in seconds.
#include <chrono>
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
    ::waitpid(pid, &raw, 0);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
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
