// Every file an argument names as input is known before the first job runs: no output of an
// earlier job (whole document, page, side or reference file, stream, image document, timetest
// output or copy) is written over it. The job that would do so fails, and the run goes on.
#include "TrelvinProcess.h"

namespace {

const std::string kSamples = SAMPLES_DIR;
const std::string kKept = "%!PS\n(keep me) show\nshowpage\n";

struct ProtectionCase {
    const char* name;
    std::string kept;                // the file a later argument names: written before the run, kept whole
    std::vector<std::string> args;
    std::string refusal;             // the line naming the file ("$S" stands for the scratch folder)
    int failedJob;                   // the job that fails instead of writing over it
    std::string failedArgument;
    std::string laterReport;         // a later job that still runs
    std::string laterPdf = {};       // and the PDF it leaves ("" when it leaves none)
    std::string keptContent = kKept;
    std::string hardLink = {};       // a second name of the kept file, when the argument uses it
};

void PrintTo(const ProtectionCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string WithScratch(std::string text, const std::string& scratch)
{
    for (size_t at = text.find("$S"); at != std::string::npos; at = text.find("$S", at + scratch.size()))
        text.replace(at, 2, scratch);
    return text;
}

class InputNamedLater : public TrelvinTest, public ::testing::WithParamInterface<ProtectionCase> {};

TEST_P(InputNamedLater, KeepsEveryByteAndFailsTheJobThatWouldWriteOverIt)
{
    const ProtectionCase& c = GetParam();
    Write(c.kept, c.keptContent);
    if (!c.hardLink.empty()) fs::create_hard_link(dir / c.kept, dir / c.hardLink);
    Write("a.ps", PostScript(1));
    Write("two.ps", PostScript(2));
    Write("in/letter.ps", PostScript(1));
    Write("b.ps", PostScript(1));
    Write("aux1.ps", "%!PS\n%%Pelcon: aux 1\nshowpage\n");
    Write("aux3.ps", "%!PS\n%%Pelcon: aux 3\nshowpage\n");
    fs::copy_file(kSamples + "/photo.jpg", dir / "p.jpg");
    RunResult r = Run(c.args);

    EXPECT_EQ(r.status, 1) << r.out;
    ASSERT_TRUE(fs::exists(dir / c.kept)) << r.out;
    EXPECT_EQ(ReadWhole(dir / c.kept), c.keptContent) << r.out;
    EXPECT_NE(r.out.find(WithScratch(c.refusal, scratch.string()) + "\n"), std::string::npos) << r.out;
    size_t failure = r.out.find("Planarix job " + std::to_string(c.failedJob) + " failed (4) -- aborting\n");
    ASSERT_NE(failure, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" bytes read from file\n" + c.failedArgument + ": FAILED\n\nDone\n\n", failure),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(c.laterReport), std::string::npos) << r.out;
    if (!c.laterPdf.empty()) {
        EXPECT_EQ(ReadWhole(dir / c.laterPdf).compare(0, 5, "%PDF-"), 0) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trelvin, InputNamedLater,
    ::testing::Values(
        ProtectionCase{"WholeDocument", "out/trelvin1.pdf", {"-f", "-O", "out", "a.ps", "out/trelvin1.pdf"},
                       "Output file out//trelvin1.pdf would overwrite the input file out/trelvin1.pdf", 1, "a.ps",
                       "out/trelvin1.pdf: 1 pages", "out/trelvin2.pdf"},
        ProtectionCase{"PageFile", "out/trelvin1.pg2.pdf", {"+f", "-O", "out", "two.ps", "out/trelvin1.pg2.pdf"},
                       "Output file out//trelvin1.pg2.pdf would overwrite the input file out/trelvin1.pg2.pdf", 1,
                       "two.ps", "out/trelvin1.pg2.pdf: 1 pages", "out/trelvin2.pdf"},
        ProtectionCase{"KeepNames", "out/letter.pdf", {"+n", "-f", "-O", "out", "in/letter.ps", "out/letter.pdf", "b.ps"},
                       "Output file out//letter.pdf would overwrite the input file out/letter.pdf", 1, "in/letter.ps",
                       "b.ps: 1 pages", "out/b.pdf"},
        ProtectionCase{"SideFile", "out/trelvin1.pdf.xi0", {"-O", "out", "aux1.ps", "out/trelvin1.pdf.xi0"},
                       "Output file out//trelvin1.pdf.xi0 would overwrite the input file out/trelvin1.pdf.xi0", 1,
                       "aux1.ps", "out/trelvin1.pdf.xi0: 1 pages", "out/trelvin2.pdf"},
        ProtectionCase{"ReferenceFile", "out/trelvin1.xx0.pdf", {"-O", "out", "aux3.ps", "out/trelvin1.xx0.pdf"},
                       "Output file out//trelvin1.xx0.pdf would overwrite the input file out/trelvin1.xx0.pdf", 1,
                       "aux3.ps", "out/trelvin1.xx0.pdf: 1 pages", "out/trelvin2.pdf"},
        ProtectionCase{"StreamOutput", "out/trelvin1.pdf", {"+c", "-O", "out", "a.ps", "out/trelvin1.pdf"},
                       "Output file out//trelvin1.pdf would overwrite the input file out/trelvin1.pdf", 1, "a.ps",
                       "out/trelvin1.pdf: 1 pages", "out/trelvin2.pdf"},
        ProtectionCase{"PartOfALaterChain", "out/trelvin1.pdf", {"-O", "out", "a.ps", "b.ps+out/trelvin1.pdf"},
                       "Output file out//trelvin1.pdf would overwrite the input file out/trelvin1.pdf", 1, "a.ps",
                       "b.ps+out/trelvin1.pdf: 2 pages", "out/trelvin2.pdf"},
        ProtectionCase{"AnotherNameOfTheFile", "out/trelvin1.pdf", {"-O", "out", "a.ps", "link.ps"},
                       "Output file out//trelvin1.pdf would overwrite the input file link.ps", 1, "a.ps",
                       "link.ps: 1 pages", "out/trelvin2.pdf", kKept, "link.ps"},
        ProtectionCase{"ImageDocument", "out/trelvin1.pdf", {"-O", "out", "p.jpg", "out/trelvin1.pdf"},
                       "Output file out//trelvin1.pdf would overwrite the input file out/trelvin1.pdf", 1, "p.jpg",
                       "out/trelvin1.pdf: 1 pages", "out/trelvin2.pdf"},
        ProtectionCase{"TimetestOutput", "out/trelvin.timetest.pdf",
                       {"+t", "-O", "out", "a.ps", "-t", "out/trelvin.timetest.pdf"},
                       "Output file out//trelvin.timetest.pdf would overwrite the input file out/trelvin.timetest.pdf",
                       1, "a.ps", "out/trelvin.timetest.pdf: 1 pages", "out/trelvin2.pdf"},
        ProtectionCase{"TimetestCopy", "scratch/a.ps", {"+t", "-O", "out", "a.ps", "-t", "scratch/a.ps"},
                       "Timetest copy refused: $S/a.ps already exists", 1, "a.ps", "scratch/a.ps: 1 pages",
                       "out/trelvin2.pdf"},
        ProtectionCase{"OutputToNull", "scratch/trelvin1.pdf", {"-O", "/dev/null", "a.ps", "scratch/trelvin1.pdf"},
                       "Output file $S//trelvin1.pdf would overwrite the input file scratch/trelvin1.pdf", 1, "a.ps",
                       "scratch/trelvin1.pdf: 1 pages"},
        ProtectionCase{"JobOptionsFileNamedLater", "out/trelvin1.pdf", {"-O", "out", "a.ps", "-B", "out/trelvin1.pdf", "b.ps"},
                       "Output file out//trelvin1.pdf would overwrite the input file out/trelvin1.pdf", 1, "a.ps",
                       "b.ps: 1 pages", "out/trelvin2.pdf", "<< /Custom true >>\n"},
        ProtectionCase{"PageSkipFileNamedLater", "out/trelvin1.pdf",
                       {"-O", "out", "a.ps", "-U", "0", "out/trelvin1.pdf", "b.ps"},
                       "Output file out//trelvin1.pdf would overwrite the input file out/trelvin1.pdf", 1, "a.ps",
                       "b.ps: 1 pages", "out/trelvin2.pdf", "2\n"},
        ProtectionCase{"OptionFileNamedLater", "out/trelvin1.pdf", {"-O", "out", "a.ps", "-R", "out/trelvin1.pdf"},
                       "Output file out//trelvin1.pdf would overwrite the input file out/trelvin1.pdf", 1, "a.ps",
                       "b.ps: 1 pages", "out/trelvin2.pdf", "b.ps\n"}),
    [](const ::testing::TestParamInfo<ProtectionCase>& info) { return std::string(info.param.name); });

// Option values are not inputs, and options after the inputs still act on the files after them.
TEST_F(TrelvinTest, OptionValuesAndLaterOptionsAreNotInputs)
{
    Write("out/trelvin1.pdf", "old\n");
    Write("a.ps", PostScript(1));
    Write("b.ps", PostScript(1));
    fs::create_directory(dir / "out2");
    RunResult r = Run({"-O", "out", "-E", "out/trelvin1.pdf", "-M", "out/trelvin1.pdf", "ps", "a.ps", "-O", "out2", "b.ps"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("would overwrite"), std::string::npos) << r.out;
    EXPECT_EQ(ReadWhole(dir / "out" / "trelvin1.pdf").compare(0, 5, "%PDF-"), 0) << r.out;
    EXPECT_TRUE(fs::exists(dir / "out2" / "trelvin2.pdf")) << r.out;
}

// A later input that does not exist yet has no byte to lose: the earlier job writes its output,
// and the later job reads what is there when it starts.
TEST_F(TrelvinTest, LaterInputThatDoesNotExistYetIsNotRefused)
{
    Write("a.ps", PostScript(1));
    RunResult r = Run({"-O", "out", "a.ps", "out/trelvin1.pdf"});
    EXPECT_NE(r.out.find("a.ps: 1 pages"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("would overwrite"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Couldn't open input file"), std::string::npos) << r.out;
    EXPECT_EQ(ReadWhole(dir / "out" / "trelvin1.pdf").compare(0, 5, "%PDF-"), 0) << r.out;
}

// /dev/null named as an input never stops the per-page and side files of output-to-null mode.
TEST_F(TrelvinTest, DevNullIsNeverRefused)
{
    Write("two.ps", "%!PS\n%%Pelcon: aux 1\n(page) show\nshowpage\n(page) show\nshowpage\n");
    RunResult r = Run({"+f", "-O", "/dev/null", "/dev/null", "two.ps"});
    EXPECT_EQ(r.out.find("would overwrite"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("two.ps: 2 pages"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
