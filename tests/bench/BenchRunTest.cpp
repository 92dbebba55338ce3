// The benchmark programs' command line and verdicts: no "met" for a run that measured
// nothing, and no argument taken that the program does not know.
#include "BenchRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// One row of the table: `give` makes a verdict call on a fresh run, and `line` and `status` are
// what must follow. `name` becomes part of the test's name, so it must be unique and hold only
// characters gtest accepts there.
struct VerdictCase {
    const char* name;
    std::function<void(bench::BenchRun&)> give;
    const char* line;  // the verdict line printed
    int status;
};

class VerdictTest : public testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictTest, PrintsItsLineAndStatus)
{
    bench::BenchRun run("bench_test", "");
    testing::internal::CaptureStdout();
    GetParam().give(run);
    // The comparison is exact, with one newline added, so a verdict that prints anything more than
    // its single line fails.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(GetParam().line) + "\n");
    EXPECT_EQ(run.ExitStatus(), GetParam().status);
}

// The rows pin the edges. 1.25 / 1.0 equals the target and is met, as Ratio takes `<=`, while
// Below at 1.0 against 1.0 is not met. 1.2501 also prints as 1.250 but is not met, so the
// unrounded figure must be compared. A missed target still exits with 0; status 1 is for a run
// with nothing usable measured, even where Holds is given `true`.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, VerdictTest,
    testing::Values(
        VerdictCase{"RatioMet", [](bench::BenchRun& r) { r.Ratio("x", 1.25, 1.0, 1.25); },
                    "verdict: x 1.250 (target <= 1.250): met", 0},
        VerdictCase{"RatioNotMet", [](bench::BenchRun& r) { r.Ratio("x", 1.2501, 1.0, 1.25); },
                    "verdict: x 1.250 (target <= 1.250): not met", 0},
        VerdictCase{"RatioOfNoTime", [](bench::BenchRun& r) { r.Ratio("x", 0.0, 0.0, 1.25); },
                    "verdict: x: not measured (a time of zero or no time at all)", 1},
        VerdictCase{"RatioOfZeroTime", [](bench::BenchRun& r) { r.Ratio("x", 0.0, 2.0, 1.25); },
                    "verdict: x: not measured (a time of zero or no time at all)", 1},
        VerdictCase{"RatioOfNaN", [](bench::BenchRun& r) { r.Ratio("x", std::nan(""), 2.0, 1.25); },
                    "verdict: x: not measured (a time of zero or no time at all)", 1},
        VerdictCase{"BelowNegative", [](bench::BenchRun& r) { r.Below("x", -0.5, 1.0, " ms"); },
                    "verdict: x: not measured (a figure of zero or less)", 1},
        VerdictCase{"BelowIsStrict", [](bench::BenchRun& r) { r.Below("x", 1.0, 1.0, " ms"); },
                    "verdict: x 1.000 ms (target < 1.000 ms): not met", 0},
        VerdictCase{"HoldsOnNothing", [](bench::BenchRun& r) { r.Holds("x", true, 0); },
                    "verdict: x: not measured (nothing to check)", 1},
        VerdictCase{"Holds", [](bench::BenchRun& r) { r.Holds("x", true, 3); }, "verdict: x (3 checked): met", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Parses `arguments` into a program of two numbers and a word, as the benchmarks declare them.
void ParseArguments(std::vector<std::string> arguments)
{
    bench::BenchRun run("bench_test", "A test.");
    // These defaults survive when an argument is left out: {"7"} gives 7 for files and leaves
    // rounds at 5.
    int files = 20;
    long rounds = 5;
    std::string only;
    // The order of these declarations is the order of the arguments: {"1000", "1", "write"} fills
    // files, rounds and only in turn.
    run.Number("files", "files", files, 1, 1000);
    run.Number("rounds", "rounds", rounds, 1, 100);
    run.Word("a loop", {"read", "write"}, only);
    arguments.insert(arguments.begin(), "bench_test");
    // The pointers lead into the strings of `arguments`, so the vector must not change after the
    // loop, and the loop must go by reference.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    run.Parse(static_cast<int>(argv.size()), argv.data());
    // Death tests match stderr, not stdout. The full stop makes an empty word visible as " .".
    std::fprintf(stderr, "taken: %d %ld %s.\n", files, rounds, only.c_str());
    // Reached only if Parse returns, so status 0 together with the "taken:" line means the
    // arguments were accepted.
    std::exit(0);
}

TEST(BenchRunTest, TakesWhatItKnows)
{
    EXPECT_EXIT(ParseArguments({}), testing::ExitedWithCode(0), "^taken: 20 5 \\.\n$");
    EXPECT_EXIT(ParseArguments({"7"}), testing::ExitedWithCode(0), "^taken: 7 5 \\.\n$");
    EXPECT_EXIT(ParseArguments({"1000", "1", "write"}), testing::ExitedWithCode(0), "^taken: 1000 1 write\\.\n$");
}

TEST(BenchRunTest, RefusesWhatItDoesNotKnow)
{
    // 0 and 1001 lie just outside files' range of 1 to 1000, and the twenty-digit number is too
    // large for 64 bits.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--no-such-option"}, {"-v"}, {"1x"}, {""}, {"+3"}, {"0"}, {"1001"}, {"1", "2", "sideways"},
             {"1", "2", "read", "more"}, {"99999999999999999999"}}) {
        EXPECT_EXIT(ParseArguments(arguments), testing::ExitedWithCode(2), "^bench_test: .*\nusage: bench_test ")
            << testing::PrintToString(arguments);
    }
}

TEST(BenchRunTest, HelpPrintsTheUsage)
{
    // The empty stderr shows that Parse ended the program itself, before the "taken:" line,
    // although a valid number came first.
    EXPECT_EXIT(ParseArguments({"5", "--help"}), testing::ExitedWithCode(0), "^$");
}

}  // namespace
