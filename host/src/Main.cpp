// vrelhost: a stand-in for the CAD host. It loads the material server, takes its repository
// through the class factory and drives the server's interfaces from typed commands.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Failure.h"
#include "Server.h"
#include "Session.h"
#include "Words.h"

#ifndef VRELHOST_DEFAULT_LIBRARY
// A name without a slash makes dlopen look along the loader's search path; a build can define its
// own path instead.
#define VRELHOST_DEFAULT_LIBRARY "libTovanel.so"
#endif

namespace vrelhost {
namespace {

// Where the commands of a run come from, in order: a command given as one argument, or a
// script file ("-": standard input) of one command per line.
struct Source {
    bool isScript;
    std::string text;  // the command, or the script's path
};

struct Invocation {
    std::string library;
    std::vector<Source> sources;
    bool help = false;
};

// Reads the library path and the run's sources in the order given. A --library option overrides
// the environment, which overrides the built-in default. Throws a usage error at the first option
// it can't take, even after --help.
Invocation ParseArguments(int argc, char** argv) {
    Invocation invocation;
    // An empty variable counts as unset.
    if (const char* fromEnvironment = std::getenv("TOVANEL_LIBRARY"); fromEnvironment != nullptr && *fromEnvironment) {
        invocation.library = fromEnvironment;
    } else {
        invocation.library = VRELHOST_DEFAULT_LIBRARY;
    }
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-') {
            invocation.sources.push_back({false, arg});
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            invocation.help = true;
        } else if (arg == "--library" || arg == "-f" || arg == "--file") {
            if (i + 1 == argc) UsageError(arg + " needs a value");
            // The next word is taken whatever it looks like, which lets "-f -" name standard
            // input.
            const std::string value = argv[++i];
            if (arg == "--library") {
                invocation.library = value;
            } else {
                invocation.sources.push_back({true, value});
            }
        } else if (arg.rfind("--library=", 0) == 0) {
            invocation.library = arg.substr(10);
        } else {
            UsageError("unknown option " + arg + " (see vrelhost --help)");
        }
    }
    if (invocation.sources.empty()) invocation.sources.push_back({true, "-"});
    return invocation;
}

// Runs one command line; reports a failure on standard error and answers its status.
int RunLine(Session& session, const std::string& line, const std::string& where) {
    // Declared outside the try block so that both handlers can name the command; it stays empty
    // when the line can't be split.
    std::string command;
    try {
        const std::optional<std::vector<std::string>> words = SplitWords(line);
        if (!words) UsageError("unterminated quote in: " + line);
        if (!words->empty()) command = words->front() + ": ";
        session.Run(*words);
        std::cout.flush();
        return EXIT_SUCCESS;
    } catch (const CommandError& error) {
        // Flushing standard output first keeps the results already printed ahead of the message
        // when both streams share a terminal.
        std::cout.flush();
        std::cerr << "vrelhost: " << where << ": " << command << error.message << '\n';
        return error.status;
    } catch (const std::exception& error) {
        std::cout.flush();
        std::cerr << "vrelhost: " << where << ": " << command << error.what() << '\n';
        return EXIT_FAILED;
    }
}

// Runs a script line by line and answers the first failure's status, or at a terminal the last
// failure's.
int RunScript(Session& session, const std::string& path) {
    std::ifstream file;
    const bool fromInput = path == "-";
    if (!fromInput) {
        file.open(path);
        if (!file) {
            std::cerr << "vrelhost: cannot open the script " << path << '\n';
            return EXIT_FAILED;
        }
    }
    std::istream& in = fromInput ? std::cin : file;
    const std::string name = fromInput ? "standard input" : path;
    // At a terminal the session goes on after a failure; the run still ends with its status.
    const bool interactive = fromInput && isatty(STDIN_FILENO) != 0;
    int status = EXIT_SUCCESS;
    std::string line;
    // The number counts skipped lines too, so messages give the line's place in the file: a
    // failure right below two comment lines at the top reports :3.
    for (int number = 1;; ++number) {
        if (interactive) std::cout << "vrelhost> " << std::flush;
        if (!std::getline(in, line)) break;
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        // Drops the carriage return of a CRLF line ending, which getline leaves in place; the line
        // isn't empty here, so back() is valid.
        if (line.back() == '\r') line.pop_back();
        const int result = RunLine(session, line, name + ":" + std::to_string(number));
        if (result == EXIT_SUCCESS) continue;
        if (!interactive) return result;
        // A later success doesn't clear this.
        status = result;
    }
    return status;
}

int Main(int argc, char** argv) {
    // Beyond a file-size limit a write then fails, as on a full disk, and the failed save is
    // told and cleaned up, instead of the signal ending the host in the middle of it.
    std::signal(SIGXFSZ, SIG_IGN);
    Invocation invocation;
    try {
        invocation = ParseArguments(argc, argv);
    } catch (const CommandError& error) {
        std::cerr << "vrelhost: " << error.message << '\n';
        return error.status;
    }
    if (invocation.help) {
        Session::PrintHelp(std::cout);
        return EXIT_SUCCESS;
    }

    std::optional<Server> server;
    try {
        server.emplace(invocation.library);
    } catch (const CommandError& error) {
        std::cerr << "vrelhost: " << error.message << '\n';
        return error.status;
    }
    Session session(*server, std::cout);
    int commandNumber = 0;
    for (const Source& source : invocation.sources) {
        const int status = source.isScript
                               ? RunScript(session, source.text)
                               : RunLine(session, source.text, "command " + std::to_string(++commandNumber));
        if (status != EXIT_SUCCESS) return status;
    }
    return EXIT_SUCCESS;
}

}  // namespace
}  // namespace vrelhost

int main(int argc, char** argv) { return vrelhost::Main(argc, argv); }
