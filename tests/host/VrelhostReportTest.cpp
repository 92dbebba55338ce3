// vrelhost's dump: a report that replaces an older one, a write that fails half way (the old
// report stays whole), and a file that cannot be opened (the report goes to the debugger
// output, and vrelhost says so and fails).
#include "VrelhostProcess.h"

namespace {

using namespace vrelhost_test;

std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

using VrelhostReportTest = VrelhostTest;

TEST_F(VrelhostReportTest, AFailedWriteKeepsTheOldReportAndFails) {
    const std::string keep = Path("keep.csv");
    const Result first = RunHost({"scan --load " + Materials(), "dump " + keep, "set Copper Roughness 0.3", "dump " + keep});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_NE(first.out.find("report written to " + keep + "\n"), first.out.rfind("report written to " + keep + "\n"))
        << "written twice";
    const std::string old = ReadFile(keep);
    ASSERT_GT(old.size(), 2048u);
    EXPECT_EQ(ReportCell(old, "Copper", "Roughness"), "0.3");

    const Result limited = RunHost({"scan --load " + Materials(), "dump " + keep}, "", {}, 1024);
    EXPECT_EQ(limited.status, 1);
    EXPECT_NE(limited.err.find("cannot write the report to " + keep + ": File too large; " + keep +
                               " is left as it was\n"),
              std::string::npos)
        << limited.err;
    EXPECT_NE(limited.err.find("dump: the report could not be written to " + keep + ": E_FAIL 0x80004005; " + keep +
                               " is left as it was (the debugger output, standard error, tells why)\n"),
              std::string::npos)
        << limited.err;
    EXPECT_EQ(limited.out.find("report written"), std::string::npos);
    EXPECT_EQ(ReadFile(keep), old);
    EXPECT_EQ(NamesIn(m_folder), (std::vector<std::string>{"keep.csv", "materials"}));
}

// A missing folder, or a folder as the target: the report goes to the debugger output after
// a line naming the cause; vrelhost says where it went and fails. A device is written.
TEST_F(VrelhostReportTest, AReportThatCannotBeOpenedGoesToTheDebuggerOutput) {
    fs::create_directories(Path("folder"));
    struct Case {
        std::string target;
        std::string cause;
    };
    const Case cases[] = {
        {Path("missing/keep.csv"), "No such file or directory"},
        {Path("folder"), "Is a directory"},
    };
    for (const Case& c : cases) {
        const Result result = RunHost({"scan --load " + Materials(), "dump " + c.target});
        EXPECT_EQ(result.status, 1) << c.target;
        const std::string notice =
            "cannot open " + c.target + " for the report: " + c.cause + "; the report follows in the debugger output\n";
        const size_t at = result.err.find(notice);
        ASSERT_NE(at, std::string::npos) << result.err;
        EXPECT_EQ(result.err.compare(at + notice.size(), 23, "Material,File,Path,MID,"), 0) << result.err;
        EXPECT_NE(result.err.find("dump: the report could not be written to " + c.target +
                                  "; it went to the debugger output (standard error)\n"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.out.find("report written"), std::string::npos);
    }
    EXPECT_EQ(NamesIn(m_folder), (std::vector<std::string>{"folder", "materials"}));
    EXPECT_TRUE(fs::is_empty(Path("folder")));

    const Result device = RunHost({"scan --load " + Materials(), "dump /dev/null"});
    EXPECT_EQ(device.status, 0) << device.err;
    EXPECT_NE(device.out.find("report written to /dev/null\n"), std::string::npos);
}

}  // namespace
