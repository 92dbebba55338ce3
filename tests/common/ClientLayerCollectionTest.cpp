/*
 * Exercises the collection handle, its iterators and small parameter views against in-memory
 * fakes, checking results, exception texts and reference counts. The fixtures wire raw pointers to
 * their own fakes together, so a call runs from the wrapper into a fake and comes back as a handle
 * or an Exception. Tests steer the outcome by changing the fakes' public fields before or between
 * calls. A fake starts with one reference of its own, so a count of 1 at the end means the
 * wrappers gave theirs back.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "ClientLayerTestFakes.h"
#include "ov/common/api/ParameterCollection.h"

namespace ov::common {
namespace {

using testing::FakeCollection;
using testing::FakeParameter;
using testing::FakeValueSource;
using testing::TinyView;

// Compared with Exception::GetFile, so this text has to change together with the header's path.
constexpr std::string_view kCollectionHeader = "libs/common/include/ov/common/api/ParameterCollection.h";

using testing::CatchException;

class ClientLayerCollectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* names[] = {"Albedo", "Metallic", "Roughness"};
        for (uint64_t i = 0; i < 3; ++i) {
            parameters[i].name = names[i];
            parameters[i].index = i;
            collection.parameters.push_back(&parameters[i]);
        }
    }
    FakeParameter parameters[3];
    FakeCollection collection;
    // Declared last so that it is destroyed first and releases its reference while the collection
    // still exists.
    ParameterCollectionHandle handle{&collection, Borrow};
};

TEST_F(ClientLayerCollectionTest, CountAndLookupByIndexOrName) {
    EXPECT_EQ(handle.GetParameterCount(), 3u);
    EXPECT_EQ(handle.GetParameter(uint64_t{1}).Get(), &parameters[1]);
    EXPECT_EQ(handle.GetParameter("Roughness").Get(), &parameters[2]);
    EXPECT_EQ(handle.GetParameter("Roughness").GetIndex(), 2u);
}

TEST_F(ClientLayerCollectionTest, FailedLookupsThrowTheCallText) {
    const Exception byName = CatchException([&] { (void)handle.GetParameter("Missing"); });
    EXPECT_EQ(byName.GetStatus(), STATUS_ERROR_NOT_FOUND);
    EXPECT_STREQ(byName.what(), "Interface<Self>()->GetParameter(name.data(), name.size(), &ip)");
    EXPECT_EQ(byName.GetFile(), kCollectionHeader);
    const Exception byIndex = CatchException([&] { (void)handle.GetParameter(uint64_t{3}); });
    EXPECT_EQ(byIndex.GetStatus(), STATUS_ERROR_NOT_FOUND);
    EXPECT_STREQ(byIndex.what(), "Interface<Self>()->GetParameter(index, &ip)");
    // begin() reads the count up front, so a failing count query surfaces there, before an element
    // is fetched.
    collection.countStatus = STATUS_ERROR;
    const Exception count = CatchException([&] { (void)handle.begin(); });
    EXPECT_STREQ(count.what(), "Interface<Self>()->GetParameterCount(&count)");
}

TEST_F(ClientLayerCollectionTest, IterationYieldsEveryIndexInOrder) {
    std::vector<uint64_t> indices;
    for (const ParameterHandle& p : handle) indices.push_back(p.GetIndex());
    EXPECT_EQ(indices, (std::vector<uint64_t>{0, 1, 2}));
    EXPECT_EQ(collection.refCount, 2u);  // the iterators' references are given back
}

TEST_F(ClientLayerCollectionTest, IncrementStopsAtTheCount) {
    ParameterIterator it = handle.begin();
    // Five steps over three elements: the index runs 0, 1, 2, 3 and then stays at 3, so stepping
    // too far still compares equal to end().
    for (int i = 0; i < 5; ++i) ++it;
    EXPECT_EQ(it, handle.end());
    EXPECT_EQ(it.GetIndex(), 3u);
}

TEST_F(ClientLayerCollectionTest, IteratorsCompareCollectionIndexAndCount) {
    FakeCollection other;
    other.parameters = collection.parameters;
    const ParameterCollectionHandle otherHandle(&other, Borrow);
    EXPECT_EQ(handle.begin(), handle.begin());
    EXPECT_NE(handle.begin(), otherHandle.begin());
    // An iterator keeps the count it read when it was made. After the pop both iterators name the
    // same collection and index 0, but one holds count 3 and the other count 2, so they differ.
    ParameterIterator shorter = handle.begin();
    collection.parameters.pop_back();
    EXPECT_NE(shorter, handle.begin());
}

TEST_F(ClientLayerCollectionTest, DereferencingAVanishedParameterThrowsTheIteratorText) {
    ParameterIterator it = handle.begin();
    ++it;
    ++it;
    // The iterator stands at index 2 with a remembered count of 3. The pop leaves indices 0 and 1,
    // so the fetch made by the dereference is what fails.
    collection.parameters.pop_back();
    const Exception e = CatchException([&] { (void)*it; });
    EXPECT_EQ(e.GetStatus(), STATUS_ERROR_NOT_FOUND);
    EXPECT_STREQ(e.what(), "m_pc->GetParameter(m_index, &param)");
    EXPECT_EQ(e.GetFile(), kCollectionHeader);
}

TEST(ClientLayerEmptyCollectionTest, BeginEqualsEnd) {
    FakeCollection collection;
    const ParameterCollectionHandle handle(&collection, Borrow);
    EXPECT_EQ(handle.begin(), handle.end());
    int visited = 0;
    for (const ParameterHandle& p : handle) {
        (void)p;
        ++visited;
    }
    EXPECT_EQ(visited, 0);
}

class ClientLayerViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        first.index = 0;
        second.index = 1;
        source.parameters = {&first, &second};
    }
    FakeParameter first, second;
    FakeValueSource source;
};

TEST_F(ClientLayerViewTest, ViewsFillTheirHandlesByPosition) {
    {
        const TinyView view(InterfaceRef<abi::IValueSource>(&source, Borrow));
        EXPECT_EQ(view.first.Get(), &first);
        EXPECT_EQ(view.second.Get(), &second);
        EXPECT_EQ(source.refCount, 2u);
        EXPECT_EQ(view.GetParameterCount(), 2u);
    }
    EXPECT_EQ(source.refCount, 1u);
}

TEST_F(ClientLayerViewTest, AnEmptyViewHoldsNothingAndFetchesNothing) {
    const TinyView fromNull(static_cast<abi::IValueSource*>(nullptr));
    EXPECT_EQ(fromNull.Get(), nullptr);
    EXPECT_EQ(fromNull.first.Get(), nullptr);
    EXPECT_EQ(fromNull.second.Get(), nullptr);
}

TEST_F(ClientLayerViewTest, AFailingFetchThrowsTheViewTextAndReleasesTheObject) {
    source.parameters.pop_back();
    // Position 1 is gone, so construction fails midway. The count must still fall back to 1
    // although no finished view exists to be destroyed.
    const Exception e = CatchException([&] { TinyView view(InterfaceRef<abi::IValueSource>(&source, Borrow)); });
    EXPECT_EQ(e.GetStatus(), STATUS_ERROR_NOT_FOUND);
    EXPECT_STREQ(e.what(), "Interface<Derived>()->GetParameter(index, &param)");
    EXPECT_EQ(e.GetFile(), kCollectionHeader);
    EXPECT_EQ(source.refCount, 1u);
}

TEST_F(ClientLayerViewTest, AParameterReportingAnotherIndexFailsAnAdoptingView) {
    second.index = 0;
    source.AddRef();  // the reference the adopting view takes over
    // A raw pointer is adopted, so the count is 2 before this call and 1 after the throw. The
    // parameter at position 1 reports index 0, which the index check rejects.
    const Exception e = CatchException([&] { TinyView view(&source); });
    EXPECT_EQ(e.GetStatus(), STATUS_ERROR);
    EXPECT_STREQ(e.what(), "Invalid parameter index.");
    EXPECT_EQ(source.refCount, 1u);  // the adopted reference is given up with the view
}

TEST_F(ClientLayerViewTest, AMissingParameterReportedWithStatusZeroLeavesANullHandle) {
    // The slot exists but holds null, so the lookup reports success without a parameter. A null
    // has no index to compare, and the view ends up with an empty handle instead of throwing.
    source.parameters[1] = nullptr;
    const TinyView view(InterfaceRef<abi::IValueSource>(&source, Borrow));
    EXPECT_EQ(view.first.Get(), &first);
    EXPECT_EQ(view.second.Get(), nullptr);
}

}  // namespace
}  // namespace ov::common
