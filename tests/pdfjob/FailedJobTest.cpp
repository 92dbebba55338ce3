// Failed jobs: a job that meets no page, what a failed job leaves on disk, and the image
// document when the run ends early.
#include "TrelvinProcess.h"

#include <set>

namespace {

using namespace std::string_literals;

const std::string kSamples = SAMPLES_DIR;

// 3000 bytes from a fixed seed: the same "random" file on every run.
std::string Junk()
{
    std::string bytes(3000, '\0');
    // The multiply and add wrap at 32 bits, which is well defined for an unsigned type, so each
    // platform gets the same bytes. Only the top 8 bits of each step are used: the first step
    // gives 87935527, and shifted right by 24 that is the byte 5.
    uint32_t seed = 2024;
    for (char& c : bytes) c = char((seed = seed * 1664525u + 1013904223u) >> 24);
    return bytes;
}

// A set sorts the names, so a comparison does not depend on the order in which the directory is
// read. Subfolders are not entered, and a folder that does not exist throws.
std::set<std::string> Files(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The reason is the bare text; the test puts the "%%[ Error: " frame around it. Content is ignored
// when a sample is named.
struct NoPageCase {
    const char* file;
    std::string content;
    const char* sample;  // when set, the file is a copy of this sample
    const char* reason;
};

TEST_F(TrelvinTest, AJobWithNoPageFailsAndLeavesNoPdf)
{
    // The GIF text carries the s suffix because it holds zero bytes: built from a plain char
    // pointer, the string would end after 7 bytes.
    const NoPageCase cases[] = {
        {"empty.ps", "", nullptr, "input is empty: no page"},
        {"note.txt", "Remember to buy milk.\n", nullptr, "input holds no page"},
        {"noshow.ps", "%!PS\n/Helvetica findfont 12 scalefont setfont\n72 72 moveto (text) show\n", nullptr,
         "input holds no page"},
        {"junk.ps", Junk(), nullptr, "input is not PostScript: it holds binary data"},
        {"pic.gif", "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\0\0\0!\xf9\x04\x01\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;"s,
         nullptr, "input is not PostScript: it is a GIF image"},
        // Without ".png" a PNG runs as PostScript.
        {"photo", "", "stripes.png", "input is not PostScript: it is a PNG image"},
    };
    for (const NoPageCase& c : cases) {
        if (c.sample != nullptr)
            fs::copy_file(kSamples + "/" + c.sample, dir / c.file);
        else
            Write(c.file, c.content);
        // The runs of all cases share one output folder with no cleanup between them. That works
        // because each run has to leave it empty.
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{"-f"}, {"+f"}, {"+c", "-f"}, {"+c", "+f"}, {"+g"}, {"-w", "+f"}}) {
            std::vector<std::string> args = options;
            args.insert(args.end(), {"-O", "out", c.file});
            RunResult r = Run(args);
            std::string what = std::string(c.file) + " " + options[0] + (options.size() > 1 ? " " + options[1] : "");
            EXPECT_EQ(r.status, 1) << what << "\n" << r.out;
            EXPECT_NE(r.out.find("%%[ Error: "s + c.reason + " ]%%\n"), std::string::npos) << what << "\n" << r.out;
            // The report is searched as one piece, so its lines must follow each other directly.
            // The byte count is the whole file size: 0 for empty.ps, 22 for note.txt.
            std::string report = "Planarix job 1 failed (7) -- aborting\n" +
                                 std::to_string(fs::file_size(dir / c.file)) + " bytes read from file\n" + c.file +
                                 ": FAILED\n\nDone\n\n";
            EXPECT_NE(r.out.find(report), std::string::npos) << what << "\n" << r.out;
            EXPECT_TRUE(fs::is_empty(dir / "out")) << what;
        }
    }
}

TEST_F(TrelvinTest, LaterFilesRunAfterAJobWithNoPage)
{
    // Two names for the same sample let the report lines of jobs 1 and 3 be told apart.
    fs::copy_file(kSamples + "/letter.ps", dir / "letter.ps");
    fs::copy_file(kSamples + "/letter.ps", dir / "second.ps");
    Write("junk.ps", Junk());
    RunResult r = Run({"-f", "-O", "out", "letter.ps", "junk.ps", "second.ps"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("letter.ps: 2 pages "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("junk.ps: FAILED\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("second.ps: 2 pages "), std::string::npos) << r.out;
    // The failed job still uses up its number, so the third input writes trelvin3.pdf and no
    // trelvin2.pdf exists.
    EXPECT_EQ(Files(dir / "out"), (std::set<std::string>{"trelvin1.pdf", "trelvin3.pdf"}));
    // The space at the end of the pattern keeps "/Type /Pages", the page tree node, out of the
    // count.
    EXPECT_EQ(CountOf(ReadWhole(dir / "out" / "trelvin1.pdf"), "/Type /Page "), 2u);
    EXPECT_EQ(CountOf(ReadWhole(dir / "out" / "trelvin3.pdf"), "/Type /Page "), 2u);
}

TEST_F(TrelvinTest, APpmlJobWithNoPageFailsAndLeavesNoPdf)
{
    Write("empty.ppml", "<PPML><JOB><DOCUMENT/></JOB></PPML>");
    RunResult r = Run({"-f", "-O", "out", "empty.ppml"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("%%[ Error: PPML input holds no PAGE element ]%%\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Planarix job 1 failed (7) -- aborting\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

// Pages that ended keep their files; a page or per-file output the failure left unfinished goes.
TEST_F(TrelvinTest, AFailedJobLeavesOnlyFinishedPageFiles)
{
    // Two pages end before the failure, and the third showpage is never reached. With +g the first
    // page is alone in file1, closed by the newfile line, while the second file is still open when
    // the job fails.
    Write("fail.ps", "%!PS\nshowpage\n%%Pelcon: newfile\nshowpage\n%%Pelcon: fail 9\nshowpage\n");
    RunResult r = Run({"-w", "-f", "+g", "-O", "out", "fail.ps"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(Files(dir / "out"), (std::set<std::string>{"trelvin1.file1.pdf"})) << r.out;
    EXPECT_EQ(CountOf(ReadWhole(dir / "out" / "trelvin1.file1.pdf"), "/Type /Page "), 1u);

    // The folder is not emptied before this run, so the file1 output of the run above is expected
    // next to the two page files.
    r = Run({"-w", "+f", "-O", "out", "fail.ps"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(Files(dir / "out"),
              (std::set<std::string>{"trelvin1.file1.pdf", "trelvin1.pg1.pdf", "trelvin1.pg2.pdf"}));

    // Files may grow to 512 bytes: the first page file is cut short while it is written.
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    // With XFSZ ignored, which survives exec, a write past the limit returns an error instead of
    // killing the process. The last "sh" becomes $0, so that "$@" is exactly the program and its
    // arguments.
    r = Run({"-q", "-w", "+f", "-O", "out", "fail.ps"}, "", {},
            {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$@\"", "sh"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

struct EarlyEndCase {
    const char* name;
    std::vector<std::string> args;
    const char* ending;  // printed when the run ends
    bool saved;
};

TEST_F(TrelvinTest, TheImageDocumentWhenTheRunEndsEarly)
{
    fs::copy_file(kSamples + "/badge.png", dir / "badge.png");
    Write("fatal.ps", "%!PS\nshowpage\n%%Pelcon: fatal stop here\n");
    const EarlyEndCase cases[] = {
        {"missing input", {"badge.png", "missing.ps", "later.ps"}, "Couldn't open input file missing.ps\n", true},
        {"invalid option", {"badge.png", "-Z"}, "Unrecognized parameter -Z (-h for help)\n", true},
        // Ended from inside a running job: the engine is not entered again, the loss is told.
        {"fatal message", {"badge.png", "fatal.ps"}, "stop here\n", false},
    };
    for (const EarlyEndCase& c : cases) {
        // All cases use the name trelvin1.pdf, so a PDF left by the case before would spoil the
        // checks on the folder.
        fs::remove_all(dir / "out");
        fs::create_directory(dir / "out");
        std::vector<std::string> args = {"-f", "-O", "out"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.out;
        size_t added = r.out.find("File badge.png successfully added to the Doc \n");
        size_t ending = r.out.find(c.ending);
        // Both positions must be real before they are compared or used as a starting point for the
        // searches below.
        ASSERT_NE(added, std::string::npos) << c.name << "\n" << r.out;
        ASSERT_NE(ending, std::string::npos) << c.name << "\n" << r.out;
        EXPECT_LT(added, ending) << c.name;
        EXPECT_EQ(r.out.find("later.ps"), std::string::npos) << c.name;
        if (c.saved) {
            // Searching from the ending message proves that the save comes after it, not before.
            EXPECT_NE(r.out.find("Image pdf successfully saved \n", ending), std::string::npos) << c.name << "\n"
                                                                                                 << r.out;
            EXPECT_EQ(CountOf(ReadWhole(dir / "out" / "trelvin1.pdf"), "/Subtype /Image"), 1u) << c.name;
            // The engine is shut down after the save.
            EXPECT_LT(r.trace.rfind("OrxSaveDoc"), r.trace.rfind("PlanarixServerShutdown")) << c.name;
        } else {
            // The document is named after job 1, which created it, though the run ended in job 2.
            EXPECT_NE(r.out.find("Image pdf out//trelvin1.pdf not saved: the run ended during job 2\n", ending),
                      std::string::npos)
                << c.name << "\n" << r.out;
            EXPECT_TRUE(fs::is_empty(dir / "out")) << c.name;
        }
        EXPECT_NE(r.trace.find("PlanarixServerShutdown"), std::string::npos) << c.name;
    }
}

}  // namespace
