#pragma once
// How a command fails: a message for the user and the exit status it gives the run.
#include <string>

namespace vrelhost {

// 1: an operation of the server failed or found nothing; 2: the command was not
// understood (unknown command or property, wrong arguments, bad number).
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

struct CommandError {
    int status;
    std::string message;
};

[[noreturn]] inline void Fail(std::string message) { throw CommandError{EXIT_FAILED, std::move(message)}; }
[[noreturn]] inline void UsageError(std::string message) { throw CommandError{EXIT_USAGE, std::move(message)}; }

}  // namespace vrelhost
