// The value-source classes' constructors when memory runs out: each failing step throws
// with its own statement's text and source file, nothing is left behind, and no object
// with a partial parameter set is handed out. This program replaces the global operator
// new so that the n-th allocation from a given point fails (once).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "VrelTestSupport.h"
#include "ov/common/api/UuidText.h"

namespace {
// Plain counters without synchronisation: the numbers hold only while a single thread allocates.
long g_live = 0;       // allocations not yet freed
long g_countdown = 0;  // the allocation that fails, counted from 1; 0: none
}  // namespace

// The replacements pair malloc with free by design; g++ cannot see that they belong together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static void* Allocate(std::size_t size) noexcept {
    // With the countdown at 3, two calls bring it to 1 and pass; the third brings it to 0 and
    // fails. At 0 the first test is false, so later allocations succeed again and the code
    // handling the failure can allocate.
    if (g_countdown > 0 && --g_countdown == 0) return nullptr;
    // malloc may answer null for size zero, which would look like exhausted memory, so one byte is
    // asked for instead.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) ++g_live;
    return p;
}
static void Free(void* p) noexcept {
    // Deleting null is legal and was never counted, so it must leave before the counter is
    // lowered.
    if (p == nullptr) return;
    --g_live;
    std::free(p);
}
// Throws at once without consulting a new-handler, so one failing countdown gives exactly one
// bad_alloc.
void* operator new(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
// Goes through the scalar form, so an array allocation counts once and throws the same way.
void* operator new[](std::size_t size) { return ::operator new(size); }
// The nothrow forms report the same countdown by returning null, which exercises code that tests
// the pointer instead of catching.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
// Every replaced form of delete ends in Free, the sized ones ignoring the size; a form left to the
// library would free memory without lowering the live count.
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace ov::vrel::testing;
using namespace ov::vrel::abi;
using ov::common::Exception;
using ov::common::STATUS_ERROR;

// What one creation gave, in fixed storage so that recording it allocates nothing.
struct Outcome {
    // Null and OutOfMemory are kept apart from Thrown because only an ov Exception brings a
    // status, a text and a file to compare.
    enum Kind { Made, Null, OutOfMemory, Thrown } kind = Made;
    Status status = 0;
    char message[200] = {};
    char file[64] = {};
    long leaked = 0;
    bool failed = false;  // the allocation meant to fail was reached
};

// Makes one object with the given allocation failing and reports how it ended. A number beyond the
// last allocation gives an ordinary creation, with failed false.
Outcome CreateWithFailingAllocation(const Uuid& id, long failing) {
    Outcome outcome;
    const long live = g_live;
    // Armed directly before the creation, so the first allocation counted belongs to it.
    g_countdown = failing;
    try {
        IInterface* object = ov::vrel::CreateLibraryObject(id);
        outcome.kind = object != nullptr ? Outcome::Made : Outcome::Null;
        // The object is released within the measurement, so a successful creation also has to
        // bring the live count back.
        if (object != nullptr) object->Release();
    } catch (const Exception& e) {
        outcome.kind = Outcome::Thrown;
        outcome.status = e.GetStatus();
        // Copies at most 199 characters; the array starts zeroed, so the last byte still ends the
        // text when it is cut.
        std::strncpy(outcome.message, e.what(), sizeof outcome.message - 1);
        std::strncpy(outcome.file, e.GetFile().c_str(), sizeof outcome.file - 1);
    } catch (const std::bad_alloc&) {
        outcome.kind = Outcome::OutOfMemory;
    }
    // Zero means the countdown ran out. It has to be read before the reset on the next line, which
    // would make every run look as if it had failed.
    outcome.failed = g_countdown == 0;
    g_countdown = 0;
    // Taken after the handlers have ended, so memory owned by the caught exception is already
    // freed and not mistaken for a leak.
    outcome.leaked = g_live - live;
    return outcome;
}

// Every allocation of the construction made to fail in turn: every outcome is a clean
// failure from the class's own source files, and the texts of the exceptions, in order of
// the failing allocation (repeats dropped), are answered.
std::vector<std::string> FailEveryAllocation(const Uuid& id, const std::vector<std::string>& files) {
    std::vector<std::string> texts;
    // The loop finds its own end: a construction with 5 allocations runs six times, and in the
    // sixth the countdown is never used up. No count has to be maintained here when a constructor
    // changes.
    for (long failing = 1;; ++failing) {
        const Outcome outcome = CreateWithFailingAllocation(id, failing);
        EXPECT_EQ(outcome.leaked, 0) << "allocation " << failing;
        if (!outcome.failed) {
            // The run without a failure must produce the object, or the runs before it would have
            // proved nothing.
            EXPECT_EQ(outcome.kind, Outcome::Made) << "allocation " << failing;
            break;
        }
        // An object handed out although an allocation failed could be lacking the part that
        // allocation was for.
        EXPECT_NE(outcome.kind, Outcome::Made) << "allocation " << failing << " failed unnoticed";
        // A null result or a plain bad_alloc is accepted as a failure but has no text to collect.
        if (outcome.kind != Outcome::Thrown) continue;
        EXPECT_EQ(outcome.status, STATUS_ERROR) << outcome.message;
        EXPECT_NE(std::find(files.begin(), files.end(), outcome.file), files.end()) << outcome.file;
        std::string text = Concat({outcome.file, ": ", outcome.message});
        // Only neighbours are merged: a step with several allocations, A A B, gives A B, while a
        // text that returns after another one, A B A, is kept and shows up in the comparison.
        if (texts.empty() || texts.back() != text) texts.push_back(std::move(text));
    }
    return texts;
}

constexpr const char* kTextureSpaceFile = "libs/vrel/src/TextureSpace.cpp";
constexpr const char* kEmissionFile = "libs/vrel/src/EmissionDistribution.cpp";
constexpr const char* kTextureFile = "libs/vrel/src/Texture.cpp";

TEST(ValueSourceClassMemory, EveryClassFailsCleanlyWhereverMemoryRunsOut) {
    const std::vector<std::string> files = {kTextureSpaceFile, kEmissionFile, kTextureFile};
    for (const Uuid& id : ValueSourceClassIds()) {
        SCOPED_TRACE(ov::common::UuidToString(id));
        // At least one failure has to surface as an exception with a text; null results and
        // bad_alloc alone would not do.
        EXPECT_FALSE(FailEveryAllocation(id, files).empty());
    }
}

// Builds the same form as FailEveryAllocation, so expected and collected texts compare directly.
std::string At(const char* file, const char* text) { return Concat({file, ": ", text}); }

// The expected texts are the statements as written in the constructors, so changing an argument, a
// name or the order there means changing the lists here. As the failing allocation moves forward,
// the texts appear in the order the parameters are added.
TEST(ValueSourceClassMemory, AFailingStepThrowsItsStatementsText) {
    const std::vector<std::string> files = {kTextureSpaceFile, kEmissionFile, kTextureFile};
    const auto space = [](const char* text) { return At(kTextureSpaceFile, text); };
    EXPECT_EQ(FailEveryAllocation(IBoxTextureSpace::InterfaceId, files),
              (std::vector<std::string>{
                  space("STATUS_ERROR"),
                  space("AddParameter(\"Scale\", TYPE_VEC3_FLOAT, std::nullopt, v.Get(), this)"),
                  space("AddParameter(\"Up\", TYPE_VEC3_FLOAT, std::nullopt, v.Get(), this)"),
                  space("AddParameter(\"Origin\", TYPE_POINT3_FLOAT, std::nullopt, v.Get(), this)"),
                  space("AddParameter(\"Normal\", TYPE_VEC3_FLOAT, std::nullopt, v.Get(), this)"),
                  space("AddParameter(\"Coordinate Space\", TYPE_INT32, std::nullopt, v.Get(), this)"),
              }));
    const std::vector<std::string> global =
        FailEveryAllocation(IGlobalTextureSpaceTransform2D::InterfaceId, files);
    ASSERT_FALSE(global.empty());
    // Only the last text is compared, which pins the final step of the construction: the failing
    // allocations reach as far as the last parameter.
    EXPECT_EQ(
        global.back(),
        space(
            "AddParameter(\"Texture Coordinates Source\", TYPE_VOID, texcoordsGeneratorIID, v.Get(), this)"));
    const auto emission = [](const char* text) { return At(kEmissionFile, text); };
    EXPECT_EQ(
        FailEveryAllocation(IGoniometricEmission::InterfaceId, files),
        (std::vector<std::string>{
            emission("STATUS_ERROR"),
            emission("AddParameter(\"Intensity\", TYPE_FLOAT, std::nullopt, v.Get(), this)"),
            emission("AddParameter(\"Intensity Units\", TYPE_INT32, std::nullopt, v.Get(), this)"),
            emission("AddParameter(\"Color Adapt\", TYPE_BOOL, std::nullopt, v.Get(), this)"),
            emission("AddParameter(\"Light Profile\", TYPE_STRING, std::nullopt, v.Get(), this)"),
            emission("AddParameter(\"Profile Rotation\", TYPE_MATRIX4_FLOAT, std::nullopt, v.Get(), this)"),
            emission("AddParameter(\"Normalize Profile\", TYPE_BOOL, std::nullopt, v.Get(), this)"),
        }));
    // A texture's own transform is made first; its failures pass through.
    const std::vector<std::string> texture = FailEveryAllocation(INormalMapTexture2D::InterfaceId, files);
    // Separates the texts by source file, since a texture's run mixes its own failures with those
    // of the transform it creates. Searching backwards from position 0 can match only at the
    // start, so this is a prefix test.
    const auto texts = [&](const char* file) {
        std::vector<std::string> of;
        for (const std::string& t : texture)
            if (t.rfind(file, 0) == 0) of.push_back(t);
        return of;
    };
    const auto own = [](const char* text) { return At(kTextureFile, text); };
    EXPECT_EQ(texts(kTextureFile),
              (std::vector<std::string>{
                  own("STATUS_ERROR"),
                  own("AddParameter(\"Texture Space\", TYPE_VOID, tsIID, v.Get(), this)"),
                  own("AddParameter(\"Filename\", TYPE_STRING, std::nullopt, v.Get(), this)"),
                  own("AddParameter(\"Image\", TYPE_VOID, ibIID, v.Get(), this, ovca::Transient::Yes)"),
                  own("AddParameter(\"Flip U\", TYPE_BOOL, std::nullopt, v.Get(), this)"),
                  own("AddParameter(\"Flip V\", TYPE_BOOL, std::nullopt, v.Get(), this)"),
                  own("AddParameter(\"Wrap U\", TYPE_BOOL, std::nullopt, v.Get(), this)"),
                  own("AddParameter(\"Wrap V\", TYPE_BOOL, std::nullopt, v.Get(), this)"),
                  own("AddParameter(\"Amplitude\", TYPE_FLOAT, std::nullopt, v.Get(), this)"),
              }));
    // Shows that the transform's failures arrive under their own file name and are not rewrapped
    // as the texture's.
    EXPECT_FALSE(texts(kTextureSpaceFile).empty());
}

TEST(ValueSourceClassMemory, TheObjectFactoryAnswers1WhenCreationFails) {
    // Created before any countdown is armed, so the factory's own allocation is neither made to
    // fail nor counted.
    InterfaceRef<cabi::v1_3s::IObjectFactory> factory(new vabi::impl_1_3s::detail::VrelObjectFactory());
    for (long failing = 1;; ++failing) {
        // A non-null mark that is no object: finding null after a failure proves the factory wrote
        // the output, which a null start value could not show.
        IInterface* object = reinterpret_cast<IInterface*>(0x1);
        const long live = g_live;
        g_countdown = failing;
        const Status status = factory->CreateObject("x", 1, IColorTexture2D::InterfaceId, &object);
        // Saved before the reset and before the checks, which may allocate themselves.
        const bool failed = g_countdown == 0;
        g_countdown = 0;
        if (object != nullptr) object->Release();
        // Checked after the release, so it holds for success and failure alike: nothing of the
        // attempt remains.
        EXPECT_EQ(g_live, live) << "allocation " << failing;
        if (!failed) {
            EXPECT_EQ(status, ov::common::STATUS_OK);
            break;
        }
        // The factory reports through its status: no exception may cross this call, as nothing
        // here would catch it.
        EXPECT_EQ(status, STATUS_ERROR) << "allocation " << failing;
        EXPECT_EQ(object, nullptr) << "allocation " << failing;
    }
}

}  // namespace
