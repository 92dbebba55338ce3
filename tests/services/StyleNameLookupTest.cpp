// The style-name file and the user's language taken from the host's utility library, which
// this program loads (as the host would) before the service first looks for it.
#include <gtest/gtest.h>

#include "FakeCorvix.h"
#include "RepositoryTestSupport.h"
#include "VrelRepository.h"

namespace tovanel::testing {
namespace {

// The host's library, loaded before any test and kept for the whole program: the service
// looks it up once per process.
const FakeCorvix& Host() {
    static const FakeCorvix host;
    return host;
}
const bool g_hostLoaded = (Host(), true);

class StyleNameLookupTest : public RepositoryFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_hostLoaded);
        Host().SetResourceFolder(3, u"");
        Host().SetResourceFolder(0x43, u"");
        Host().SetUserLangID(0x0407);
        RepositoryFixture::SetUp();
    }

    // The call log since the last look.
    std::u16string TakeLog() {
        const std::u16string log = Host().CallLog();
        std::u16string fresh = log.substr(m_logSeen);
        m_logSeen = log.size();
        return fresh;
    }

    TempFolder m_folder;
    size_t m_logSeen = 0;
};

TEST_F(StyleNameLookupTest, TheFirstFlagsThatNameAnExistingFileWin) {
    const fs::path second = m_folder.Path() / "second";
    m_folder.Write("second/Quellmark.csv", "Steel|Stahl\n");
    // Flags 3 name a folder without the file: the answer is refused and 0x43 is asked.
    Host().SetResourceFolder(3, Wide((m_folder.Path() / "first").string()));
    Host().SetResourceFolder(0x43, Wide(second.string()));
    TakeLog();
    EXPECT_EQ(m_repository->LoadStyleNameMap(nullptr), platform::E_NOTIMPL);
    EXPECT_EQ(TakeLog(), u"Quellmark.csv|3\nQuellmark.csv|67\n");
    EXPECT_EQ(m_repository->Settings().styleMapPath, Wide((second / "Quellmark.csv").string()));
    EXPECT_EQ(std::u16string_view(m_repository->MapStyleName(u"Steel")), u"Stahl");
    EXPECT_EQ(m_repository->Settings().languageId, 0x0407u);
    EXPECT_EQ(m_repository->Settings().localeName, u"de-DE");

    // Found with flags 3, and a folder ending in a separator: the doubled one collapses.
    m_folder.Write("Quellmark.csv", "Oak|Eiche\n");
    Host().SetResourceFolder(3, Wide(m_folder.Path().string()) + u"/");
    m_repository->LoadStyleNameMap(nullptr);
    EXPECT_EQ(TakeLog(), u"Quellmark.csv|3\n");
    EXPECT_EQ(m_repository->Settings().styleMapPath, Wide((m_folder.Path() / "Quellmark.csv").string()));
    EXPECT_EQ(std::u16string_view(m_repository->MapStyleName(u"Oak")), u"Eiche");
    EXPECT_EQ(m_repository->MapStyleName(u"Steel"), std::u16string_view(u"Steel"));
}

TEST_F(StyleNameLookupTest, NoFileLeavesTheMapEmptyAndThePathAsItWas) {
    m_folder.Write("names.csv", "Steel|Stahl\n");
    m_repository->LoadStyleNameMap(Wide((m_folder.Path() / "names.csv").string()).c_str());
    ASSERT_FALSE(m_repository->Settings().styleMap.empty());
    TakeLog();  // a given path asks the host for nothing
    Host().SetUserLangID(0x040C);
    m_repository->LoadStyleNameMap(nullptr);
    EXPECT_EQ(TakeLog(), u"Quellmark.csv|3\nQuellmark.csv|67\n");
    EXPECT_TRUE(m_repository->Settings().styleMap.empty());
    EXPECT_EQ(m_repository->Settings().styleMapPath, Wide((m_folder.Path() / "names.csv").string()));
    EXPECT_EQ(m_repository->Settings().languageId, 0x040Cu);
    EXPECT_EQ(m_repository->Settings().localeName, u"fr-FR");
}

TEST_F(StyleNameLookupTest, ALanguageWithoutLocaleNameKeepsTheLocale) {
    m_repository->LoadStyleNameMap(nullptr);
    ASSERT_EQ(m_repository->Settings().localeName, u"de-DE");
    // Only the low half counts; zero and an unknown language have no locale name.
    Host().SetUserLangID(0x7FFF0000);
    m_repository->LoadStyleNameMap(nullptr);
    EXPECT_EQ(m_repository->Settings().languageId, 0u);
    EXPECT_EQ(m_repository->Settings().localeName, u"de-DE");
    Host().SetUserLangID(0x0001);
    m_repository->LoadStyleNameMap(nullptr);
    EXPECT_EQ(m_repository->Settings().languageId, 1u);
    EXPECT_EQ(m_repository->Settings().localeName, u"de-DE");
}

}  // namespace
}  // namespace tovanel::testing
