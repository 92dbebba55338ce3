/*
 * Checks folder listing against a real tree in a temporary folder, built before each test and
 * removed after it. The tree holds plain files, dot names, a name that is not UTF-8, links to a
 * file, to nothing and back up the tree, and a pipe. The tests compare the sorted entries with the
 * expected types, walk the tree recursively to show that the walk ends, and look at failing calls.
 * A separate test covers the escaping of names for display.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Folder.h"
#include "platform/Unicode.h"

namespace {

using namespace std::literals;
using platform::FolderEntry;
using platform::FolderEntryType;

namespace fs = std::filesystem;

class FolderTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string, and m_root can be taken from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "ov-folder-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        fs::create_directories(m_root / ".git");
        fs::create_directories(m_root / "sub");
        for (const char* file : {"Steel.VREL", ".hidden.vrel", ".git/x.vrel", "sub/deep.vrel", "bad\xFF.vrel"}) {
            std::ofstream(m_root / file) << "{}";
        }
        // Relative targets resolve from the link's own folder: this one reaches the file beside
        // it, while "missing" is never created.
        fs::create_symlink("Steel.VREL", m_root / "file-link.vrel");
        fs::create_symlink("missing", m_root / "dangling");
        fs::create_directory_symlink("..", m_root / "sub" / "loop");  // back to the root
        fs::create_directory_symlink(".", m_root / "sub" / "self");
        ASSERT_EQ(mkfifo((m_root / "pipe").c_str(), 0600), 0);
    }
    // remove_all deletes the links themselves and does not follow them, so sub/loop does not lead
    // it back to the root.
    void TearDown() override { fs::remove_all(m_root); }

    // Dereferences the conversion result unchecked, so the path must be valid UTF-8; the tests
    // never pass the badly named entries here.
    std::u16string Wide(const fs::path& path) const { return *platform::Utf8ToUtf16(path.string()); }

    // A folder is listed in no fixed order, so entries are sorted by name before comparing. Names
    // sort by code unit: ".git", then "Steel.VREL", then "dangling".
    static std::vector<std::pair<std::u16string, FolderEntryType>> Sorted(const std::vector<FolderEntry>& entries) {
        std::vector<std::pair<std::u16string, FolderEntryType>> sorted;
        for (const FolderEntry& entry : entries) sorted.emplace_back(entry.name, entry.type);
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

    // A walk as the material scan makes it: dot names skipped, directories entered.
    void Walk(const std::u16string& folder, int depth, std::vector<std::u16string>& files) {
        // The fixture needs only depths 0 and 1, so reaching 8 means a link was entered. The
        // assertion returns from this call alone, which is enough to stop the recursion.
        ASSERT_LT(depth, 8) << "the walk followed a link";
        std::vector<FolderEntry> entries;
        ASSERT_TRUE(platform::EnumerateFolder(folder, entries));
        for (const FolderEntry& entry : entries) {
            if (entry.name.front() == u'.') continue;
            const std::u16string path = folder + u"/" + entry.name;
            // Entries of type Other are neither entered nor listed; that is what keeps the walk
            // out of sub/loop and sub/self.
            if (entry.type == FolderEntryType::Directory) Walk(path, depth + 1, files);
            if (entry.type == FolderEntryType::File) files.push_back(path);
        }
    }

    fs::path m_root;
};

TEST_F(FolderTest, EntriesComeWithTheirTypesAndWithoutDotEntries) {
    // The stale entry shows that a call replaces the vector's content and does not append to it.
    std::vector<FolderEntry> entries = {FolderEntry{u"stale", FolderEntryType::File}};
    ASSERT_TRUE(platform::EnumerateFolder(Wide(m_root), entries));
    // The name that is not UTF-8 is left out.
    EXPECT_EQ(Sorted(entries), (std::vector<std::pair<std::u16string, FolderEntryType>>{
                                   {u".git", FolderEntryType::Directory},
                                   {u".hidden.vrel", FolderEntryType::File},
                                   {u"Steel.VREL", FolderEntryType::File},
                                   {u"dangling", FolderEntryType::Other},
                                   {u"file-link.vrel", FolderEntryType::File},
                                   {u"pipe", FolderEntryType::Other},
                                   {u"sub", FolderEntryType::Directory},
                               }));
    // A link to a file counts as File, but a link to a directory comes back as Other, so a caller
    // that enters directories cannot run in circles.
    ASSERT_TRUE(platform::EnumerateFolder(Wide(m_root / "sub"), entries));
    EXPECT_EQ(Sorted(entries), (std::vector<std::pair<std::u16string, FolderEntryType>>{
                                   {u"deep.vrel", FolderEntryType::File},
                                   {u"loop", FolderEntryType::Other},
                                   {u"self", FolderEntryType::Other},
                               }));
}

TEST_F(FolderTest, NamesThatAreNotUtf8AreHandedBackAsTheirBytesWhenAsked) {
    fs::create_directories(m_root / "sub" / "d\xFE");
    std::vector<FolderEntry> entries;
    std::vector<platform::UndecodableFolderEntry> undecodable = {{"stale", FolderEntryType::Other}};
    ASSERT_TRUE(platform::EnumerateFolder(Wide(m_root), entries, &undecodable));
    ASSERT_EQ(undecodable.size(), 1u);
    EXPECT_EQ(undecodable[0].name, "bad\xFF.vrel");
    EXPECT_EQ(undecodable[0].type, FolderEntryType::File);
    // The same seven entries as without the third argument: the undecodable name goes to the
    // second list only.
    EXPECT_EQ(entries.size(), 7u);
    ASSERT_TRUE(platform::EnumerateFolder(Wide(m_root / "sub"), entries, &undecodable));
    ASSERT_EQ(undecodable.size(), 1u);
    EXPECT_EQ(undecodable[0].type, FolderEntryType::Directory);
    // A failed call must also empty the second list, which still holds the directory from the call
    // before.
    EXPECT_FALSE(platform::EnumerateFolder(Wide(m_root / "missing"), entries, &undecodable));
    EXPECT_TRUE(undecodable.empty());
}

TEST(EscapedNameTest, BytesThatAreNotUtf8AndControlCharactersBecomeEscapes) {
    // Each escaped byte becomes \x and two upper-case digits. In the newline case the result reads
    // \x0A followed by the letter b, not a longer escape.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Good.vrel", "Good.vrel"},
        {"caf\xC3\xA9.vrel", "caf\xC3\xA9.vrel"},  // UTF-8 stays as it is
        {"caf\xE9.vrel", "caf\\xE9.vrel"},
        {"\xF0\x9F\x98", "\\xF0\\x9F\\x98"},          // a cut-off sequence
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},          // an encoded surrogate
        {"a\nb\x7F", "a\\x0Ab\\x7F"},
        {"", ""},
    };
    for (const auto& [name, escaped] : cases) EXPECT_EQ(platform::EscapedName(name), escaped) << escaped;
}

TEST_F(FolderTest, ARecursiveWalkEndsDespiteALinkLoop) {
    std::vector<std::u16string> files;
    const std::u16string root = Wide(m_root);
    Walk(root, 0, files);
    // Cuts off the root, whose name differs on every run, so the paths can be compared with fixed
    // text.
    for (std::u16string& file : files) file.erase(0, root.size());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::u16string>{u"/Steel.VREL", u"/file-link.vrel", u"/sub/deep.vrel"}));
}

TEST_F(FolderTest, AFolderThatCannotBeListed) {
    std::vector<FolderEntry> entries = {FolderEntry{u"stale", FolderEntryType::File}};
    EXPECT_FALSE(platform::EnumerateFolder(Wide(m_root / "missing"), entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(platform::EnumerateFolder(Wide(m_root / "Steel.VREL"), entries));
    EXPECT_FALSE(platform::EnumerateFolder(u"", entries));
    // The last two names are an unpaired surrogate and an embedded zero. The s suffix keeps the
    // text after the zero; cut off there, the name would be the root itself and the listing would
    // succeed.
    EXPECT_FALSE(platform::EnumerateFolder(Wide(m_root) + u"/\xD800"s, entries));
    EXPECT_FALSE(platform::EnumerateFolder(Wide(m_root) + u"\0/sub"s, entries));
}

}  // namespace
