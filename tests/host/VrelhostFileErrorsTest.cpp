// vrelhost on files and folders it cannot use: each failure names the path and tells the
// cause apart, and a scan names the files it leaves out.
#include <sys/stat.h>

#include <functional>

#include "VrelhostProcess.h"

namespace vrelhost_test {
namespace {

// Runs vrelhost on missing, closed, broken and oddly named files and matches its exit status and
// message text. The fixture builds on VrelhostTest's scratch folder, where a test lays out its
// files before it starts the program. Cases that turn on permission bits go through
// RunWithoutPrivilege, since root is not held back by them. Each run is a new process that keeps
// nothing from the last one, so a command list must itself create or scan what its later commands
// use.
constexpr uid_t kNobody = 65534;

// Runs vrelhost so that permission bits hold: as the user nobody when the tests run as root
// (the real user stays root, so only the effective one is given up and taken back).
Result RunWithoutPrivilege(const std::vector<std::string>& args, const fs::path& cwd) {
    if (geteuid() != 0) return RunHost(args, "", cwd);
    // The group goes first: once the effective user is nobody, the process may no longer change to
    // a foreign group. A failed switch returns the default Result, whose status of -1 fails the
    // callers' checks.
    if (setegid(kNobody) != 0) return {};
    if (seteuid(kNobody) != 0) {
        setegid(0);
        return {};
    }
    // The child that RunHost forks inherits the effective ids, so nothing has to be switched
    // inside it.
    Result result = RunHost(args, "", cwd);
    // The switch back works because seteuid left the real user id alone. If it failed, the rest of
    // this test process would go on as nobody.
    EXPECT_EQ(seteuid(0), 0);
    EXPECT_EQ(setegid(0), 0);
    return result;
}

// Quotes each command, so that a failing table row can be told from its neighbours: {"create C",
// "write C x"} becomes 'create C' 'write C x'.
std::string Shown(const std::vector<std::string>& args) {
    std::string shown;
    for (const std::string& arg : args) shown += "'" + arg + "' ";
    return shown;
}

class VrelhostFileErrorsTest : public VrelhostTest {
protected:
    // The base runs first because it makes m_folder. Group and others then get the execute bit
    // without the read bit: nobody can open a path it is given but cannot list the folder itself.
    void SetUp() override {
        VrelhostTest::SetUp();
        // Other users may reach into the scratch folder, for the runs without privilege.
        fs::permissions(m_folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
    // Gives the owner full rights on every folder before the base deletes the tree, because an
    // ordinary user cannot empty a folder without write permission. The iterator enters a folder
    // only when it advances, so a closed one is opened up just in time.
    void TearDown() override {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_folder)) {
            // Setting permissions follows a symbolic link and could change a folder outside the
            // scratch tree, so links are passed over.
            if (entry.is_directory() && !entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_all);
        }
        VrelhostTest::TearDown();
    }

    // Makes missing parent folders, replaces an older file of that name and returns the full path.
    // The stream is a temporary, so the file is closed before the path is returned.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const fs::path path = m_folder / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // The bytes of one good material; tests write them whole, or cut them short to get a broken
    // file.
    std::string Sample() const { return ReadFile(Materials() + "/Copper.vrel"); }
};

TEST_F(VrelhostFileErrorsTest, AScanOfAFolderThatCannotBeListedFailsNamingTheFolderAndTheCause) {
    Write("plain.vrel", Sample());
    fs::create_directories(m_folder / "closed");
    Write("closed/Inside.vrel", Sample());
    fs::permissions(m_folder / "closed", fs::perms::owner_all);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Relative names resolve because the run starts in m_folder, and the message repeats them as
    // typed. A bare scan reads Materials under RootFolder instead; the fixture's copy is named
    // materials, which on a case-sensitive file system is another folder.
    const Case cases[] = {
        {{"scan absent"}, "scan: cannot scan absent: the folder does not exist\n"},
        {{"scan --load absent"}, "scan: cannot scan absent: the folder does not exist\n"},
        {{"scan plain.vrel"}, "scan: cannot scan plain.vrel: it is not a folder\n"},
        {{"set-option RootFolder " + m_folder.string(), "scan"},
         "scan: cannot scan " + m_folder.string() + "/Materials: the folder does not exist\n"},
        {{"scan closed"}, "scan: cannot scan closed: the folder cannot be read: Permission denied\n"},
    };
    for (const Case& c : cases) {
        const Result result = RunWithoutPrivilege(c.args, m_folder);
        EXPECT_EQ(result.status, 1) << Shown(c.args) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << Shown(c.args) << result.err;
        // A failed scan must not also print the summary line that a successful one gives.
        EXPECT_EQ(result.out.find("scanned"), std::string::npos) << Shown(c.args) << result.out;
    }

    // An empty folder is no failure, and the message shows the folder the scan read.
    fs::create_directories(m_folder / "Materials");
    Result result = RunHost({"set-option RootFolder " + m_folder.string(), "scan"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("scanned " + m_folder.string() + "/Materials: 0 entries, 0 loaded\n"),
              std::string::npos)
        << result.out;
}

TEST_F(VrelhostFileErrorsTest, LoadingScansNameEachFileThatFailedAndKeepTheGoodOnesLoaded) {
    const std::string mix = Path("mix");
    Write("mix/Good.vrel", Sample());
    Write("mix/First.vrel", "");
    Write("mix/Second.vrel", Sample().substr(0, 200));
    // The length is given because the bytes contain NULs: without it the string would end after
    // the first 8 of its 18 bytes.
    Write("mix/sub/Third.vrel", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18));
    const std::string lines[] = {
        "  " + mix + "/First.vrel: the file is empty\n",
        "  " + mix + "/Second.vrel: it is not a material file\n",
        "  " + mix + "/sub/Third.vrel: it is not a material file\n",
    };
    // Loading during the scan and loading afterwards must report the same failures, so both routes
    // share the checks.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"scan --load " + mix},
                                                 std::vector<std::string>{"scan " + mix, "load-all"}}) {
        const Result result = RunHost(args);
        EXPECT_EQ(result.status, 1) << Shown(args) << result.err;
        EXPECT_NE(result.err.find(": 3 of the entries could not be loaded:\n"), std::string::npos)
            << Shown(args) << result.err;
        for (const std::string& line : lines) EXPECT_NE(result.err.find(line), std::string::npos) << line << result.err;
        // The colon matters: a cause follows a path and a colon, so this finds a complaint about
        // the good file only.
        EXPECT_EQ(result.err.find("Good.vrel:"), std::string::npos) << result.err;
        EXPECT_NE(result.out.find("Good\tloaded\t" + mix + "/Good.vrel\n"), std::string::npos) << result.out;
    }

    // An entry is loaded by its file name without the extension. Here the message carries the
    // result code, which the lines of the loading scans leave out.
    const Result one = RunHost({"scan " + mix, "load First"});
    EXPECT_EQ(one.status, 1);
    EXPECT_NE(one.err.find("load: cannot load " + mix + "/First.vrel: E_FAIL 0x80004005: the file is empty\n"),
              std::string::npos)
        << one.err;
}

TEST_F(VrelhostFileErrorsTest, AFailedReadNamesTheFileAndTellsTheCausesApart) {
    const std::string material = Sample();
    struct Case {
        const char* what;
        // Puts the row's file at the given path; the "missing" row does nothing, so the path stays
        // absent.
        std::function<void(const std::string& path)> make;
        std::string cause;
    };
    const Case cases[] = {
        {"missing", [](const std::string&) {}, "the file does not exist"},
        {"a folder", [](const std::string& path) { fs::create_directories(path); }, "it is a folder, not a file"},
        {"empty", [](const std::string& path) { std::ofstream{path}; }, "the file is empty"},
        {"truncated JSON", [&](const std::string& path) { std::ofstream(path) << material.substr(0, 300); },
         "it is not a material file"},
        {"no version", [](const std::string& path) { std::ofstream(path) << R"([{"Name": "Good"}])"; },
         "it is not a material file"},
        {"binary bytes",
         [](const std::string& path) {
             // The count of 9 is the eight bytes written here plus the literal's closing NUL.
             // Without a count the leading NUL would make the string empty, and the cause would be
             // "the file is empty".
             std::ofstream(path, std::ios::binary) << std::string("\0\x01\x02\xff\xfe{[\x80", 9);
         },
         "it is not a material file"},
        {"100,000 nested brackets",
         [](const std::string& path) { std::ofstream(path) << std::string(100000, '[') << std::string(100000, ']'); },
         "it is not a material file"},
        {"a 16 MB unterminated string",
         [](const std::string& path) { std::ofstream(path) << '"' << std::string(16u << 20, 'a'); },
         "it is not a material file"},
        {"unreadable",
         [&](const std::string& path) {
             // The content is a good material, so the missing permission is the only thing that
             // can make the read fail.
             std::ofstream(path) << material;
             fs::permissions(path, fs::perms::none);
         },
         "the file cannot be read: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path("mat.vrel");
        // Every row uses the same path, and the row before may have left a folder there, which a
        // plain remove would not delete if it had content.
        fs::remove_all(path);
        c.make(path);
        const Result read = RunWithoutPrivilege({"read " + path}, {});
        // A crash would give 128 plus the signal number, so a status of 1 also shows that the deep
        // nesting and the 16 MB string end in an ordinary refusal.
        EXPECT_EQ(read.status, 1) << read.err;
        EXPECT_NE(read.err.find("read: cannot read " + path + ": E_FAIL 0x80004005: " + c.cause + "\n"),
                  std::string::npos)
            << read.err;
    }

    // read-string --file tells the same causes of the file, and what the server made of its text.
    const std::string text = Write("text.vrel", "");
    Result result = RunHost({"read-string --file " + text});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("read-string: cannot read " + text + ": the file is empty\n"), std::string::npos)
        << result.err;
    result = RunHost({"read-string --file " + Path("none.vrel")});
    EXPECT_NE(result.err.find("cannot read " + Path("none.vrel") + ": the file does not exist\n"), std::string::npos)
        << result.err;
    // Replaces the empty file at the same path, so the file now reads well and it is the text that
    // gets refused.
    Write("text.vrel", material.substr(0, 300));
    result = RunHost({"read-string --file " + text});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot read a material from the text: E_FAIL 0x80004005: it is not a material's "
                              "archive text\n"),
              std::string::npos)
        << result.err;
}

TEST_F(VrelhostFileErrorsTest, AFailedWriteNamesTheFileAndTellsTheCausesApart) {
    // Serves twice: as a parent that is not a folder, and as the old file that the size-limited
    // write must leave alone.
    Write("plain.vrel", "old");
    fs::create_directories(m_folder / "folder.vrel");
    fs::create_directories(m_folder / "readonly");
    fs::permissions(m_folder / "readonly", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // Asserted because without the pipe its row would write to a new, ordinary file. The row
    // expects the kind of target as the cause, not the pipe's 0600 mode.
    ASSERT_EQ(mkfifo(Path("pipe.vrel").c_str(), 0600), 0);
    struct Case {
        std::string target;
        std::string cause;
    };
    const Case cases[] = {
        {"out/mat.vrel", "the folder out does not exist"},
        {"plain.vrel/mat.vrel", "plain.vrel is not a folder"},
        {"folder.vrel", "the target is a folder"},
        {"pipe.vrel", "the target is not a regular file"},
        {"readonly/mat.vrel", "the folder readonly is not writable: Permission denied"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> args = {"create C", "write C " + c.target};
        const Result result = RunWithoutPrivilege(args, m_folder);
        EXPECT_EQ(result.status, 1) << Shown(args) << result.err;
        EXPECT_NE(result.err.find("write: cannot write C to " + c.target + ": E_FAIL 0x80004005: " + c.cause + "\n"),
                  std::string::npos)
            << Shown(args) << result.err;
    }
    // The refused write must not leave a partial or temporary file behind either.
    EXPECT_TRUE(fs::is_empty(m_folder / "readonly"));

    // A full disk, made by a file-size limit: the old file stays and nothing is left beside it.
    const Result full = RunHost({"create C", "write C " + Path("plain.vrel")}, "", {}, 1024);
    // A status of 1 shows that vrelhost handled the limit itself; death by SIGXFSZ would give 128
    // plus that signal's number.
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_NE(full.err.find("cannot write C to " + Path("plain.vrel") +
                            ": E_FAIL 0x80004005: the file is larger than the file-size limit allows\n"),
              std::string::npos)
        << full.err;
    EXPECT_EQ(ReadFile(Path("plain.vrel")), "old");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted before the comparison. A leftover
    // temporary file would show up as an extra name, and so would a folder "out" made by the first
    // refused write.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder.vrel", "materials", "pipe.vrel", "plain.vrel", "readonly"}));
}

TEST_F(VrelhostFileErrorsTest, AScanNamesTheFilesItLeavesOutInTheDebuggerOutput) {
    const std::string folder = Path("names");
    Write("names/Good.vrel", Sample());
    Write("names/caf\xe9.vrel", Sample());
    // The folder's own name is the bad one: the scan reports the folder once and does not count
    // the good file inside it.
    Write("names/d\xff/Inside.vrel", Sample());
    // This file and the hidden one have bad names too, but a scan passes them over anyway, so
    // neither may be reported.
    Write("names/notes\xff.txt", "");
    Write("names/.hidden\xff.vrel", "");
    const Result result = RunHost({"scan " + folder});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("scanned " + folder + ": 1 entry, 0 loaded\n"), std::string::npos) << result.out;
    // The bad byte is expected as four printable characters, a backslash and xE9, not as the raw
    // byte.
    EXPECT_NE(result.err.find("Left out of the scan: " + folder + "/caf\\xE9.vrel: the file's name is not valid "
                              "UTF-8.\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("Left out of the scan: " + folder + "/d\\xFF: the folder's name is not valid UTF-8.\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("notes"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("hidden"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace vrelhost_test
