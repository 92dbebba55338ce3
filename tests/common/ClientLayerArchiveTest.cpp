/*
 * Checks the archive handles and their scope guards against fake archives that log calls, keep the
 * last arguments and count references. A test sets what the fake answers, calls through the
 * handle, then compares the log, the values and the count. Failing statuses must come out of the
 * wrappers as exceptions, but a guard must swallow them when it ends its scope. The fixtures'
 * handles borrow, so the count rests at 2, one for the archive itself and one for the handle, and
 * a live guard makes it 3.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ClientLayerTestFakes.h"
#include "internal/ov/common/IInputArchive.h"
#include "internal/ov/common/IOutputArchive.h"

namespace ov::common {
namespace {

using testing::FakeInputArchive;
using testing::FakeObject;
using testing::FakeOutputArchive;
using Log = std::vector<std::string>;

using testing::CatchException;

class ClientLayerInputArchiveTest : public ::testing::Test {
protected:
    // Declared before the handle so that it is destroyed after it; the handle still holds a
    // reference to give back.
    FakeInputArchive archive;
    InputArchiveHandle handle{&archive, Borrow};
};

TEST_F(ClientLayerInputArchiveTest, WrappersPassKeysAndAnswerTheValues) {
    EXPECT_TRUE(handle.HasData());
    EXPECT_TRUE(handle.IsCurrentObject());
    EXPECT_TRUE(handle.IsCurrentArray());
    EXPECT_EQ(handle.GetVersion(), 1042);
    EXPECT_EQ(handle.GetCompatibilityMode(), abi::v1_3s::ArchiveCompatibility::NoNewerVersions);
    handle.Begin("Materials");
    handle.BeginAt(3);
    EXPECT_TRUE(handle.End());
    EXPECT_TRUE(handle.HasValue("Name"));
    // The five queries above leave no entry in this fake's log, so only the keyed calls and End
    // appear.
    EXPECT_EQ(archive.log, (Log{"Begin:Materials", "BeginAt:3", "End", "HasValue:Name"}));

    FakeObject made;
    archive.created = &made;
    const Uuid id = MakeUuid(1, 2, 3, 4, 5, 6, 7);
    {
        // The returned reference owns one count: `made` goes from 1 to 2 here and must be back at
        // 1 after the brace, or the wrapper has leaked a reference.
        const InterfaceRef<abi::IInterface> object = handle.CreateObject("ov::vrel::Thing", id);
        EXPECT_EQ(object.Get(), &made);
        EXPECT_EQ(made.refCount, 2u);
    }
    EXPECT_EQ(made.refCount, 1u);
    EXPECT_EQ(archive.lastClassId, id);
    EXPECT_EQ(archive.log.back(), "CreateObject:ov::vrel::Thing");
    handle.GetVariant("Data", &made);
    EXPECT_EQ(archive.lastObject, &made);
}

TEST_F(ClientLayerInputArchiveTest, TypedReadsPassTheDataTypeOfTheirValueType) {
    const int32_t scalar = -5;
    archive.SetValue(&scalar, 1);
    // The caller names only the C++ type; the wrapper must derive the data type it passes on, here
    // TYPE_INT32 from int32_t.
    EXPECT_EQ(handle.GetScalar<int32_t>("Version"), -5);
    EXPECT_EQ(archive.lastType, TYPE_INT32);

    const float components[3] = {1, 2, 3};
    archive.SetValue(components, 3);
    // Three floats fill one Color3f, and the type asked for is the colour's own, not that of a
    // float array.
    EXPECT_EQ(handle.GetAggregate<Color3f>("Color"), (Color3f{{1, 2, 3}}));
    EXPECT_EQ(archive.lastType, TYPE_COLOR3_FLOAT);

    archive.SetValue("abc", 3);
    EXPECT_EQ(handle.GetStringView("Name"), "abc");
}

TEST_F(ClientLayerInputArchiveTest, ArraysAreReadInTwoPhases) {
    const double values[4] = {1.5, 2.5, 3.5, 4.5};
    archive.SetValue(values, 4);
    // The size is asked for first so that the container can be sized before it is filled; the log
    // below fixes that order.
    EXPECT_EQ(handle.GetArray<std::vector<double>>("Data"), (std::vector<double>{1.5, 2.5, 3.5, 4.5}));
    EXPECT_EQ(archive.lastType, TYPE_ARRAY_DOUBLE);
    EXPECT_EQ(archive.log, (Log{"GetArraySize:Data", "GetArray:Data"}));

    archive.SetValue("text", 4);
    EXPECT_EQ(handle.GetArray<std::string>("Data"), "text");
    EXPECT_EQ(archive.lastType, TYPE_STRING);
    // With no elements stored, the read must give an empty string and not throw.
    archive.value.clear();
    EXPECT_EQ(handle.GetArray<std::string>("Data"), "");
}

TEST_F(ClientLayerInputArchiveTest, FailuresCarryTheCallTextAndTheInternalHeader) {
    archive.answer = STATUS_ERROR_NOT_FOUND;
    const Exception e = CatchException([&] { (void)handle.IsCurrentObject(); });
    EXPECT_EQ(e.GetStatus(), STATUS_ERROR_NOT_FOUND);
    // The message is the source text of the call inside the wrapper, so renaming an argument in
    // the header changes this string, and moving the header changes the path below.
    EXPECT_STREQ(e.what(), "Interface<Self>()->IsCurrentObject(&isObject)");
    EXPECT_EQ(e.GetFile(), "libs/common/include/internal/ov/common/IInputArchive.h");
    // `answer` still holds the error, so Begin fails as well.
    const Exception begin = CatchException([&] { handle.Begin("Missing"); });
    EXPECT_STREQ(begin.what(), "Interface<Self>()->Begin(key.data(), key.size())");
}

TEST_F(ClientLayerInputArchiveTest, AGuardLeavesTheScopeAndGivesItsReferenceBack) {
    {
        handle.Begin("Parameters");
        // The guard does not open a scope, it only ends one, so Begin has to come first.
        InputArchiveScopeGuard guard(handle);
        EXPECT_TRUE(guard.IsArmed());
        EXPECT_EQ(archive.refCount, 3u);
    }
    EXPECT_EQ(archive.log, (Log{"Begin:Parameters", "End"}));
    EXPECT_EQ(archive.refCount, 2u);
}

TEST_F(ClientLayerInputArchiveTest, AGuardWhoseEndFailsSwallowsItAndStillGivesItsReferenceBack) {
    archive.endStatus = STATUS_ERROR;
    EXPECT_NO_THROW({
        InputArchiveScopeGuard guard(handle);
        guard.Close();
        EXPECT_FALSE(guard.IsArmed());
    });
    EXPECT_EQ(archive.log, (Log{"End"}));
    EXPECT_EQ(archive.refCount, 2u);
}

class ClientLayerOutputArchiveTest : public ::testing::Test {
protected:
    // Must outlive the handle, as in the input fixture, hence the order of the two members.
    FakeOutputArchive archive;
    OutputArchiveHandle handle{&archive, Borrow};
};

TEST_F(ClientLayerOutputArchiveTest, WrappersPassKeysTypesAndValues) {
    handle.BeginObjectScope("Root");
    handle.BeginArrayScope("Materials");
    handle.AddNull("Nothing");
    handle.AddBool("Flag", true);
    handle.AddIntegral("Version", int32_t{1000});
    // All 64 bits are set, which the fake logs as -1; the type beside it shows that the value went
    // in as unsigned.
    handle.AddIntegral("Big", uint64_t{0xFFFFFFFFFFFFFFFF});
    // A char keeps its own type, TYPE_CHAR, though its value is logged as the number 97.
    handle.AddIntegral("Letter", 'a');
    handle.AddFloatingPointNumber("Scale", 0.5f);
    handle.AddString("Name", "Steel");
    const std::vector<float> values{1, 2, 3};
    // The element type gives TYPE_ARRAY_FLOAT here, while the next call names its type itself;
    // both pass a count of 3.
    handle.AddArray("Data", values);
    handle.AddArray("Color", TYPE_COLOR3_FLOAT, values.data(), 3);
    handle.EndScope();
    handle.Finalize();
    EXPECT_TRUE(handle.IsCurrentObject());
    const Log expected{
        "BeginObjectScope:Root",
        "BeginArrayScope:Materials",
        "AddNull:Nothing",
        "AddBool:Flag=true",
        "AddIntegral:Version:" + std::to_string(TYPE_INT32) + "=1000",
        "AddIntegral:Big:" + std::to_string(TYPE_UINT64) + "=-1",
        "AddIntegral:Letter:" + std::to_string(TYPE_CHAR) + "=97",
        "AddFloatingPointNumber:Scale:" + std::to_string(TYPE_FLOAT),
        "AddString:Name=Steel",
        "AddArray:Data:" + std::to_string(TYPE_ARRAY_FLOAT) + "x3",
        "AddArray:Color:" + std::to_string(TYPE_COLOR3_FLOAT) + "x3",
        "EndScope",
        "Finalize",
        "IsCurrentObject",
    };
    // Comparing the whole log also fixes the order of the calls and rules out extra ones.
    EXPECT_EQ(archive.log, expected);
    // 0.5 is exact in both float and double, so widening it allows a plain equality check.
    EXPECT_EQ(archive.lastDouble, 0.5);
    EXPECT_EQ(archive.lastElements, values.data());

    int anchor = 0;
    handle.AddPointer("Address", &anchor);
    EXPECT_EQ(archive.lastPointer, &anchor);
    FakeObject object;
    handle.AddVariant("Value", &object);
    EXPECT_EQ(archive.lastObject, &object);
}

TEST_F(ClientLayerOutputArchiveTest, FailuresCarryTheCallTextAndTheInternalHeader) {
    archive.answer = STATUS_ERROR_INVALID_OPERATION;
    const Exception e = CatchException([&] { handle.AddString("Name", "x"); });
    EXPECT_EQ(e.GetStatus(), STATUS_ERROR_INVALID_OPERATION);
    EXPECT_STREQ(e.what(), "Interface<Self>()->AddString(key.data(), key.size(), text.data(), text.size())");
    EXPECT_EQ(e.GetFile(), "libs/common/include/internal/ov/common/IOutputArchive.h");
}

TEST_F(ClientLayerOutputArchiveTest, AGuardEndsTheScopeOnEveryPath) {
    try {
        handle.BeginObjectScope("Data");
        OutputArchiveScopeGuard guard(handle);
        EXPECT_EQ(archive.refCount, 3u);
        // Set only once the scope is open and guarded, so that AddNull is the call that throws and
        // the guard ends the scope during unwinding.
        archive.answer = STATUS_ERROR;
        handle.AddNull("Broken");
    } catch (const Exception&) {
    }
    EXPECT_EQ(archive.log, (Log{"BeginObjectScope:Data", "AddNull:Broken", "EndScope"}));
    EXPECT_EQ(archive.refCount, 2u);
}

TEST_F(ClientLayerOutputArchiveTest, AGuardWhoseEndScopeFailsSwallowsItAndStillGivesItsReferenceBack) {
    archive.endScopeStatus = STATUS_ERROR;
    // The guard dies at the inner brace, so its failing EndScope runs inside the checked
    // statement.
    EXPECT_NO_THROW({ OutputArchiveScopeGuard guard(handle); });
    EXPECT_EQ(archive.log, (Log{"EndScope"}));
    EXPECT_EQ(archive.refCount, 2u);
    EXPECT_EQ(archive.overReleases, 0);
}

TEST_F(ClientLayerOutputArchiveTest, AGuardThatIsNotArmedDoesNothing) {
    {
        OutputArchiveScopeGuard unarmed;
        EXPECT_FALSE(unarmed.IsArmed());
        OutputArchiveHandle empty;
        // A guard made from an empty handle has no scope to end and stays unarmed, like a default
        // one.
        OutputArchiveScopeGuard onEmpty(empty);
        EXPECT_FALSE(onEmpty.IsArmed());
    }
    EXPECT_TRUE(archive.log.empty());
    EXPECT_EQ(archive.refCount, 2u);
}

TEST_F(ClientLayerOutputArchiveTest, AMovedGuardEndsTheScopeOnce) {
    {
        OutputArchiveScopeGuard first(handle);
        // The move hands over both the duty to end the scope and the reference. `second` is
        // destroyed first, and `first` must then do nothing, or EndScope would be logged twice.
        OutputArchiveScopeGuard second(std::move(first));
        EXPECT_FALSE(first.IsArmed());
        EXPECT_TRUE(second.IsArmed());
    }
    EXPECT_EQ(archive.log, (Log{"EndScope"}));
    EXPECT_EQ(archive.refCount, 2u);
}

// The count runs 1, then 2 with the guard, then 1 after the extra Release, which leaves the handle
// pointing at an archive it no longer has a reference to. When the guard drops the last one, the
// handle must already be null, or its own destructor would release again and show up in
// `overReleases`. The handle therefore has to outlive the guard.
TEST(ClientLayerOutputArchiveGuardTest, WhenTheGuardHoldsTheLastReferenceTheHandleIsClearedFirst) {
    FakeOutputArchive archive;
    OutputArchiveHandle handle(&archive);  // adopts the archive's only reference
    {
        OutputArchiveScopeGuard guard(handle);
        EXPECT_EQ(archive.refCount, 2u);
        archive.Release();  // something else gives the handle's reference away
    }
    EXPECT_EQ(handle.Get(), nullptr);
    EXPECT_EQ(archive.refCount, 0u);
    EXPECT_EQ(archive.overReleases, 0);
}

}  // namespace
}  // namespace ov::common
