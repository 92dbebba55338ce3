#pragma once
// One run of a benchmark program: its command line (optional positional arguments, each a
// whole number within bounds or one word of a list; "-h" or "--help" prints the usage) and
// its verdicts (one "verdict:" line per target, "met" or "not met" with the measured figure,
// or "not measured" when the run measured nothing).
//
// Exit status, through ExitStatus(): 0 when every target was measured (met or not), 1 when
// one was not measured or the run failed; a command line that is not understood ends the
// program at once with status 2 and the usage on standard error.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class BenchRun {
public:
    // `description` says what the program measures and its targets; it follows the
    // synopsis line in the usage.
    BenchRun(std::string program, std::string description)
        : m_program(std::move(program)), m_description(std::move(description)) {}

    // The next positional argument: a whole number from `least` to `most` into `value`,
    // which keeps what it holds (its default) when the argument is not given.
    template <class Integer>
    void Number(std::string name, std::string help, Integer& value, long least, long most) {
        Argument& a = m_arguments.emplace_back();
        a.name = std::move(name);
        a.help = std::move(help);
        a.fallback = static_cast<long>(value);
        a.least = least;
        a.most = most;
        a.setNumber = [&value](long given) { value = static_cast<Integer>(given); };
    }

    // The next positional argument: one of `words` into `value` (left as it is when the
    // argument is not given).
    void Word(std::string help, std::vector<std::string> words, std::string& value) {
        std::string name;
        for (const std::string& word : words) name += (name.empty() ? "" : "|") + word;
        Argument& a = m_arguments.emplace_back();
        a.name = std::move(name);
        a.help = std::move(help);
        a.words = std::move(words);
        a.setWord = [&value](const std::string& given) { value = given; };
    }

    // Reads the command line; ends the program on "--help" (status 0) or on an argument
    // it does not know (status 2).
    void Parse(int argc, char** argv) {
        std::vector<std::string> given;
        for (int i = 1; i < argc; ++i) {
            const std::string argument = argv[i];
            if (argument == "-h" || argument == "--help") {
                std::fputs(Usage().c_str(), stdout);
                std::exit(0);
            }
            if (argument.size() > 1 && argument[0] == '-') Refuse("unknown option '" + argument + "'");
            given.push_back(argument);
        }
        if (given.size() > m_arguments.size()) Refuse("unexpected argument '" + given[m_arguments.size()] + "'");
        for (size_t i = 0; i < given.size(); ++i) Take(m_arguments[i], given[i]);
    }

    // A timing against a reference timing; met when measured / reference <= target.
    // Not measured unless both are positive and finite.
    void Ratio(const std::string& what, double measured, double reference, double target) {
        if (!Positive(measured) || !Positive(reference)) {
            NotMeasured(what, "a time of zero or no time at all");
            return;
        }
        const double ratio = measured / reference;
        Print(what + " " + Figure(ratio, ""), "<= " + Figure(target, ""), ratio <= target);
    }

    // A figure against its upper bound (in `unit`); not measured unless it is positive and
    // finite.
    void AtMost(const std::string& what, double measured, double target, const std::string& unit) {
        if (!Positive(measured)) {
            NotMeasured(what, "a figure of zero or less");
            return;
        }
        Print(what + " " + Figure(measured, unit), "<= " + Figure(target, unit), measured <= target);
    }

    // A figure against its strict upper bound (in `unit`); not measured unless it is
    // positive and finite.
    void Below(const std::string& what, double measured, double target, const std::string& unit) {
        if (!Positive(measured)) {
            NotMeasured(what, "a figure of zero or less");
            return;
        }
        Print(what + " " + Figure(measured, unit), "< " + Figure(target, unit), measured < target);
    }

    // A property checked on `checked` items; not measured when there were none.
    void Holds(const std::string& what, bool holds, size_t checked) {
        if (checked == 0) {
            NotMeasured(what, "nothing to check");
            return;
        }
        std::printf("verdict: %s (%zu checked): %s\n", what.c_str(), checked, holds ? "met" : "not met");
        std::fflush(stdout);
    }

    void NotMeasured(const std::string& what, const std::string& why) {
        std::printf("verdict: %s: not measured (%s)\n", what.c_str(), why.c_str());
        std::fflush(stdout);
        m_failed = true;
    }

    // A failure of the run itself, on standard error; no verdict of this run is then sound.
    void Fail(const std::string& what) {
        std::fprintf(stderr, "%s: %s\n", m_program.c_str(), what.c_str());
        m_failed = true;
    }

    [[noreturn]] void Die(const std::string& what) {
        Fail(what);
        std::exit(1);
    }

    int ExitStatus() const { return m_failed ? 1 : 0; }

    std::string Usage() const {
        std::string text = "usage: " + m_program;
        for (const Argument& a : m_arguments) text += " [" + a.name + "]";
        text += "\n" + m_description + "\n\n";
        for (const Argument& a : m_arguments) {
            text += "  " + a.name + ": " + a.help;
            if (a.words.empty()) {
                text += " (" + std::to_string(a.least) + " to " + std::to_string(a.most) + ", default " +
                        std::to_string(a.fallback) + ")";
            }
            text += "\n";
        }
        text += "  -h, --help: print this and exit\n"
                "Prints one \"verdict:\" line per target: met or not met with the measured figure, or not measured.\n"
                "Exit status 0 when every target was measured, 1 when one was not or the run failed, 2 for a bad "
                "argument.\n";
        return text;
    }

private:
    struct Argument {
        std::string name;  // for a word: its words joined by "|"
        std::string help;
        long fallback = 0;
        long least = 0;
        long most = 0;
        std::vector<std::string> words;  // empty for a number
        std::function<void(long)> setNumber;
        std::function<void(const std::string&)> setWord;
    };

    [[noreturn]] void Refuse(const std::string& what) const {
        std::fprintf(stderr, "%s: %s\n%s", m_program.c_str(), what.c_str(), Usage().c_str());
        std::exit(2);
    }

    void Take(Argument& a, const std::string& text) const {
        if (!a.words.empty()) {
            for (const std::string& word : a.words) {
                if (text == word) {
                    a.setWord(text);
                    return;
                }
            }
            Refuse("'" + text + "' is not one of " + a.name);
        }
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 || value < a.least ||
            value > a.most) {
            Refuse(a.name + ": '" + text + "' is not a whole number from " + std::to_string(a.least) + " to " +
                   std::to_string(a.most));
        }
        a.setNumber(value);
    }

    static bool Positive(double value) { return std::isfinite(value) && value > 0; }

    static std::string Figure(double value, const std::string& unit) {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", value);
        return text + unit;
    }

    void Print(const std::string& measured, const std::string& target, bool met) const {
        std::printf("verdict: %s (target %s): %s\n", measured.c_str(), target.c_str(), met ? "met" : "not met");
        std::fflush(stdout);
    }

    std::string m_program;
    std::string m_description;
    std::vector<Argument> m_arguments;
    bool m_failed = false;
};

}  // namespace bench
