/*
 * Exercises the image buffer object from creation to its last release: the faces it answers, the
 * sizes and element types it accepts, how its pixel block is laid out and reused, and what an
 * archive keeps of it. Apart from the creation test, the tests start from MakeBuffer and drive the
 * buffer through Allocate, the getters and Free. ReadFormat gathers the getters' answers so that
 * two states can be compared as a whole. The archive tests produce a text with WriteImageDocument,
 * alter it or write their own, and feed it to ReadImageDocument. Each test makes its own buffers,
 * so no state passes between them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "internal/ov/common/ImageBuffer.h"
#include "ov/common/api/CommonObjects.h"
#include "ov/common/api/DataType.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/abi/IArchive.h"
#include "ov/common/api/abi/IImage.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/common/api/abi/IValueSource.h"
#include "ov/common/api/abi/IVariant.h"

// Requests for more memory than exists must fail as an answer, not abort the test program.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

using namespace ov::common;
using ovca::IImageBuffer;

// The reference that comes with the new object passes to the InterfaceRef without another being
// added, which is why a new buffer reports a count of one.
InterfaceRef<IImageBuffer> MakeBuffer() {
    return InterfaceRef<IImageBuffer>(static_cast<IImageBuffer*>(detail::CreateImageBufferObject()));
}

// Everything a reader of the buffer sees, for checking that a refused call changed nothing.
struct Format {
    int64_t width = 0;
    int64_t height = 0;
    int32_t channels = 0;
    DataType dataType = TYPE_VOID;
    int64_t rowStride = 0;
    int64_t size = 0;
    // Part of the comparison, so a block that moved counts as a change even if its size and
    // contents are the same.
    void* data = nullptr;

    // Compares member by member, so a field added to the struct is included without further work.
    friend bool operator==(const Format&, const Format&) = default;
};

// Call it only on a buffer with pixels, since the getters refuse otherwise and each refusal is
// recorded as a failure. The checks are EXPECT because ASSERT can be used only in functions
// returning void.
Format ReadFormat(IImageBuffer& buffer) {
    Format f;
    EXPECT_EQ(buffer.GetWidth(&f.width), STATUS_OK);
    EXPECT_EQ(buffer.GetHeight(&f.height), STATUS_OK);
    EXPECT_EQ(buffer.GetChannelCount(&f.channels), STATUS_OK);
    EXPECT_EQ(buffer.GetDataType(&f.dataType), STATUS_OK);
    EXPECT_EQ(buffer.GetRowStride(&f.rowStride), STATUS_OK);
    EXPECT_EQ(buffer.GetSizeInBytes(&f.size), STATUS_OK);
    // The type of the member selects the overload for writable data.
    EXPECT_EQ(buffer.GetData(&f.data), STATUS_OK);
    return f;
}

TEST(ImageBufferTest, NewBufferHasNoPixelsAndIsAnEmptyValueSource) {
    auto buffer = MakeBuffer();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->GetRefCount(), 1u);

    // Starts with the opposite of the expected answer, so a call that reports success without
    // writing is caught. The flags and counts below follow the same pattern.
    bool hasData = true;
    EXPECT_EQ(buffer->HasData(&hasData), STATUS_OK);
    EXPECT_FALSE(hasData);
    EXPECT_EQ(buffer->HasData(nullptr), STATUS_ERROR_INVALID_ARGUMENT);

    const char* name = nullptr;
    uint64_t length = 0;
    ASSERT_EQ(buffer->GetTypeName(&name, &length), STATUS_OK);
    EXPECT_EQ(std::string_view(name, length), "ImageBuffer");
    // The type name is the bare "ImageBuffer", 11 characters, while the class name checked below
    // includes the namespace.
    EXPECT_EQ(length, 11u);
    EXPECT_EQ(buffer->GetTypeName(nullptr, &length), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(buffer->GetTypeName(&name, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(buffer.GetClassNameString(), "ov::common::ImageBuffer");
    EXPECT_EQ(buffer.GetClassUUID(), IImageBuffer::InterfaceId);

    uint64_t count = 7;
    EXPECT_EQ(buffer->GetParameterCount(&count), STATUS_OK);
    EXPECT_EQ(count, 0u);
    ovca::IParameter* parameter = nullptr;
    // Lookups by index and by name both answer not found, as the collection is empty. A name of
    // length 0 is a bad argument instead.
    EXPECT_EQ(buffer->GetParameter(uint64_t{0}, &parameter), STATUS_ERROR_NOT_FOUND);
    EXPECT_EQ(buffer->GetParameter("Width", 5, &parameter), STATUS_ERROR_NOT_FOUND);
    EXPECT_EQ(buffer->GetParameter("", 0, &parameter), STATUS_ERROR_INVALID_ARGUMENT);
    // None of the three failed lookups handed out a parameter.
    EXPECT_EQ(parameter, nullptr);
    bool flag = true;
    EXPECT_EQ(buffer->IsModified(&flag), STATUS_OK);
    EXPECT_FALSE(flag);
    // Set back to true because the previous call has cleared it.
    flag = true;
    EXPECT_EQ(buffer->HasChanges(&flag), STATUS_OK);
    EXPECT_FALSE(flag);
    EXPECT_EQ(buffer->Reserved9(), STATUS_ERROR_NOT_IMPLEMENTED);
    EXPECT_EQ(buffer->Reserved10(), STATUS_ERROR_NOT_IMPLEMENTED);
    EXPECT_EQ(buffer->Reserved15(), STATUS_ERROR_NOT_IMPLEMENTED);

    // An arbitrary non-null address that is not dereferenced. Finding null afterwards proves that
    // GetOwner wrote its answer.
    ovca::IParameter* owner = reinterpret_cast<ovca::IParameter*>(&flag);
    EXPECT_EQ(buffer->GetOwner(&owner), STATUS_OK);
    EXPECT_EQ(owner, nullptr);

    auto serializable = InterfaceRef<ovca::ISerializable>::QueryFrom(buffer);
    ASSERT_TRUE(serializable);
    bool transient = true;
    EXPECT_EQ(serializable->IsTransient(&transient), STATUS_OK);
    EXPECT_FALSE(transient);
    EXPECT_EQ(serializable->IsTransient(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    // A null archive is refused with a status in both directions, not dereferenced.
    EXPECT_EQ(serializable->Serialize(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(serializable->Deserialize(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
}

TEST(ImageBufferTest, AnswersItsFacesAndTheBasesOfTheMainOne) {
    auto buffer = MakeBuffer();
    // Borrowed from the InterfaceRef without adding a reference; it serves as the address to
    // compare with.
    ovca::IInterface* main = buffer.Get();
    // The main interface and its bases share one address, so all five queries must return the same
    // pointer.
    for (const Uuid& id : {IImageBuffer::InterfaceId, ovca::IImage::InterfaceId, ovca::IValueSource::InterfaceId,
                           ovca::IParameterCollection::InterfaceId, ovca::IInterface::InterfaceId}) {
        void* face = nullptr;
        ASSERT_EQ(buffer->QueryInterface(id, &face), STATUS_OK);
        EXPECT_EQ(face, main);
        // A successful query adds a reference, and the raw pointer has no owner to drop it.
        // Without this Release the count at the end of the test would not be one.
        static_cast<ovca::IInterface*>(face)->Release();
    }
    // These three faces are checked for presence only. Each temporary drops its reference at the
    // end of its statement.
    EXPECT_TRUE(InterfaceRef<ovca::ISerializable>::QueryFrom(buffer));
    EXPECT_TRUE(InterfaceRef<ovca::IValueSourceConnection>::QueryFrom(buffer));
    EXPECT_TRUE(InterfaceRef<ovca::IParameterChangeHandler>::QueryFrom(buffer));
    // Points at itself merely to be non-null, so the check below shows that a failed query clears
    // the out-pointer.
    void* face = &face;
    EXPECT_EQ(buffer->QueryInterface(ovca::IParameter::InterfaceId, &face), STATUS_ERROR_INTERFACE_NOT_SUPPORTED);
    EXPECT_EQ(face, nullptr);
    // Every reference taken above has been returned, and the failed query added none.
    EXPECT_EQ(buffer->GetRefCount(), 1u);
}

// One Allocate request with the status it must give. The tables of accepted and of refused
// requests are both made of these.
struct AllocateCase {
    int64_t width;
    int64_t height;
    int32_t channels;
    DataType dataType;
    Status expected;
};

// Any of the six ids creates the same class, even those of faces that are not bases of the main
// one.
TEST(ImageBufferTest, CommonObjectCreationMakesABufferForItsFaces) {
    const std::pair<const char*, Uuid> ids[] = {
        {"IImageBuffer", IImageBuffer::InterfaceId},
        {"IImage", ovca::IImage::InterfaceId},
        {"IValueSource", ovca::IValueSource::InterfaceId},
        {"IParameterCollection", ovca::IParameterCollection::InterfaceId},
        {"IValueSourceConnection", ovca::IValueSourceConnection::InterfaceId},
        {"IParameterChangeHandler", ovca::IParameterChangeHandler::InterfaceId},
    };
    for (const auto& [name, id] : ids) {
        SCOPED_TRACE(name);
        InterfaceRef<ovca::IInterface> object(CreateCommonObject(id));
        ASSERT_TRUE(object);
        EXPECT_EQ(object.GetClassNameString(), "ov::common::ImageBuffer");
        // Checked before the query below, which adds a second reference.
        EXPECT_EQ(object->GetRefCount(), 1u);
        auto buffer = InterfaceRef<IImageBuffer>::QueryFrom(object);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer.Get(), object.Get());  // the main face is handed out
        bool hasData = true;
        EXPECT_EQ(buffer->HasData(&hasData), STATUS_OK);
        EXPECT_FALSE(hasData);
    }
    // Two calls make two buffers.
    InterfaceRef<ovca::IInterface> first(CreateCommonObject(IImageBuffer::InterfaceId));
    InterfaceRef<ovca::IInterface> second(CreateCommonObject(IImageBuffer::InterfaceId));
    // Both buffers are held at this point, so their addresses can differ only if they are separate
    // objects.
    EXPECT_NE(first.Get(), second.Get());
}

TEST(ImageBufferTest, AllocateTakesOneThreeOrFourChannelsOfFloatsOrBytes) {
    // Refusals cover two, zero, five and negative channel counts, empty or negative sides, and
    // other element types. TYPE_CHAR is refused although it is as wide as TYPE_BYTE, and 200 is no
    // data type code at all.
    const AllocateCase cases[] = {
        {4, 3, 1, TYPE_FLOAT, STATUS_OK},
        {4, 3, 3, TYPE_FLOAT, STATUS_OK},
        {4, 3, 4, TYPE_FLOAT, STATUS_OK},
        {4, 3, 1, TYPE_BYTE, STATUS_OK},
        {4, 3, 3, TYPE_BYTE, STATUS_OK},
        {4, 3, 4, TYPE_BYTE, STATUS_OK},
        {1, 1, 1, TYPE_BYTE, STATUS_OK},
        {4, 3, 2, TYPE_FLOAT, STATUS_ERROR_INVALID_ARGUMENT},
        {4, 3, 0, TYPE_FLOAT, STATUS_ERROR_INVALID_ARGUMENT},
        {4, 3, 5, TYPE_BYTE, STATUS_ERROR_INVALID_ARGUMENT},
        {4, 3, -1, TYPE_BYTE, STATUS_ERROR_INVALID_ARGUMENT},
        {0, 3, 3, TYPE_FLOAT, STATUS_ERROR_INVALID_ARGUMENT},
        {4, 0, 3, TYPE_FLOAT, STATUS_ERROR_INVALID_ARGUMENT},
        {-4, 3, 3, TYPE_FLOAT, STATUS_ERROR_INVALID_ARGUMENT},
        {4, -3, 3, TYPE_FLOAT, STATUS_ERROR_INVALID_ARGUMENT},
        {4, 3, 3, TYPE_DOUBLE, STATUS_ERROR_INVALID_ARGUMENT},
        {4, 3, 3, TYPE_CHAR, STATUS_ERROR_INVALID_ARGUMENT},
        {4, 3, 3, TYPE_VOID, STATUS_ERROR_INVALID_ARGUMENT},
        {4, 3, 3, static_cast<DataType>(200), STATUS_ERROR_INVALID_ARGUMENT},
    };
    for (const AllocateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.channels << " type "
                                        << c.dataType);
        // A fresh buffer for each case, so a refused request cannot appear to have pixels left
        // over from an accepted one.
        auto buffer = MakeBuffer();
        ASSERT_EQ(buffer->Allocate(c.width, c.height, c.channels, c.dataType), c.expected);
        bool hasData = false;
        ASSERT_EQ(buffer->HasData(&hasData), STATUS_OK);
        EXPECT_EQ(hasData, c.expected == STATUS_OK);
        // Without pixels there is no format to read; the getters would answer with an error.
        if (c.expected != STATUS_OK) continue;
        const Format f = ReadFormat(*buffer.Get());
        const int64_t elementSize = c.dataType == TYPE_FLOAT ? 4 : 1;
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.dataType, c.dataType);
        // Rows are packed with no padding. For 4x3 pixels of three floats a row takes 3 * 4 * 4 =
        // 48 bytes, and the three rows take 144.
        EXPECT_EQ(f.rowStride, c.channels * elementSize * c.width);
        EXPECT_EQ(f.size, f.rowStride * c.height);
    }
}

TEST(ImageBufferTest, PacksRowsIntoOneAlignedBlock) {
    auto buffer = MakeBuffer();
    ASSERT_EQ(buffer->Allocate(640, 480, 3, TYPE_BYTE), STATUS_OK);
    const Format f = ReadFormat(*buffer.Get());
    // 640 pixels of 3 bytes give 1920 bytes per row, and 480 such rows give 921600.
    EXPECT_EQ(f.rowStride, 1920);
    EXPECT_EQ(f.size, 921600);
    int32_t value = -1;
    EXPECT_EQ(buffer->GetChannelOffset(&value), STATUS_OK);
    // Offset 0, channel step 1 and pixel step 3 describe interleaved pixels: channel c of pixel x
    // in a row is element 3 * x + c.
    EXPECT_EQ(value, 0);
    EXPECT_EQ(buffer->GetChannelStep(&value), STATUS_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(buffer->GetPixelStep(&value), STATUS_OK);
    EXPECT_EQ(value, 3);
    ASSERT_NE(f.data, nullptr);
    // The start of the block is aligned to 64 bytes.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f.data) % 64, 0u);
    const void* readOnly = nullptr;
    EXPECT_EQ(buffer->GetData(&readOnly), STATUS_OK);
    // The read-only overload gives the same address as the writable one.
    EXPECT_EQ(readOnly, f.data);
    // The whole reported size is writable (AddressSanitizer checks the bounds).
    std::memset(f.data, 0x5a, static_cast<size_t>(f.size));

    // Needs 7 * 5 * 4 * 4 = 560 bytes, far less than the first request, and the alignment must
    // hold for this format too.
    ASSERT_EQ(buffer->Allocate(7, 5, 4, TYPE_FLOAT), STATUS_OK);
    void* data = nullptr;
    ASSERT_EQ(buffer->GetData(&data), STATUS_OK);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 64, 0u);
    EXPECT_EQ(buffer->GetPixelStep(&value), STATUS_OK);
    // Steps count elements, not bytes: a pixel of four floats has step 4 although it spans 16
    // bytes.
    EXPECT_EQ(value, 4);
}

TEST(ImageBufferTest, ReusesABlockThatFitsAndRegrowsForALargerSize) {
    auto buffer = MakeBuffer();
    ASSERT_EQ(buffer->Allocate(64, 64, 4, TYPE_BYTE), STATUS_OK);  // 16384 bytes
    void* first = nullptr;
    ASSERT_EQ(buffer->GetData(&first), STATUS_OK);
    // A mark that shows later whether the contents outlived the changes of format.
    static_cast<unsigned char*>(first)[0] = 0xab;

    // Smaller, then exactly the capacity again (with another shape): same block, contents kept.
    ASSERT_EQ(buffer->Allocate(10, 10, 1, TYPE_BYTE), STATUS_OK);
    void* data = nullptr;
    ASSERT_EQ(buffer->GetData(&data), STATUS_OK);
    EXPECT_EQ(data, first);
    // Exactly the capacity, which is the limit of what may be reused.
    ASSERT_EQ(buffer->Allocate(32, 32, 4, TYPE_FLOAT), STATUS_OK);  // 16384 bytes
    ASSERT_EQ(buffer->GetData(&data), STATUS_OK);
    EXPECT_EQ(data, first);
    EXPECT_EQ(static_cast<unsigned char*>(data)[0], 0xab);
    int64_t size = 0;
    ASSERT_EQ(buffer->GetSizeInBytes(&size), STATUS_OK);
    // The reported size follows the current format, not the capacity; the two happen to be equal
    // here.
    EXPECT_EQ(size, 16384);

    // One byte more than the block holds: a new block, fully usable.
    ASSERT_EQ(buffer->Allocate(16385, 1, 1, TYPE_BYTE), STATUS_OK);
    ASSERT_EQ(buffer->GetData(&data), STATUS_OK);
    // Not compared with the old address, because an allocator may return the same address for a
    // new block.
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 64, 0u);
    // Writes all 16385 bytes, so a block that had not grown would be overrun and reported by
    // AddressSanitizer.
    std::memset(data, 0, 16385);
}

// Fixes the order of the checks in the getters: the missing pixels are reported first, and a null
// out-pointer is noticed only when there are pixels.
TEST(ImageBufferTest, ReportsNoPixelsBeforeANullOutPointer) {
    auto buffer = MakeBuffer();
    // Each getter with a null out-pointer: 4 without pixels, 3 with pixels.
    const auto callWithNull = [&](int getter) -> Status {
        // The out-pointers have different types, so the getters are reached through a switch
        // rather than a table.
        switch (getter) {
            case 0: return buffer->GetWidth(nullptr);
            case 1: return buffer->GetHeight(nullptr);
            case 2: return buffer->GetChannelCount(nullptr);
            case 3: return buffer->GetDataType(nullptr);
            case 4: return buffer->GetChannelOffset(nullptr);
            case 5: return buffer->GetRowStride(nullptr);
            case 6: return buffer->GetChannelStep(nullptr);
            case 7: return buffer->GetPixelStep(nullptr);
            case 8: return buffer->GetSizeInBytes(nullptr);
            // A plain nullptr would fit both GetData overloads, so the cast picks one. The default
            // case below picks the other.
            case 9: return buffer->GetData(static_cast<void**>(nullptr));
            default: return buffer->GetData(static_cast<const void**>(nullptr));
        }
    };
    // Ten numbered cases plus the default, reached by index 10. A getter added to the switch needs
    // this count raised as well, or it will not be called.
    constexpr int getterCount = 11;
    for (int getter = 0; getter < getterCount; ++getter) {
        EXPECT_EQ(callWithNull(getter), STATUS_ERROR_INVALID_OPERATION) << "getter " << getter;
    }
    ASSERT_EQ(buffer->Allocate(2, 2, 1, TYPE_BYTE), STATUS_OK);
    for (int getter = 0; getter < getterCount; ++getter) {
        EXPECT_EQ(callWithNull(getter), STATUS_ERROR_INVALID_ARGUMENT) << "getter " << getter;
    }
    // Free must bring back the first order of checks, not just drop the memory.
    ASSERT_EQ(buffer->Free(), STATUS_OK);
    for (int getter = 0; getter < getterCount; ++getter) {
        EXPECT_EQ(callWithNull(getter), STATUS_ERROR_INVALID_OPERATION) << "getter " << getter;
    }
}

TEST(ImageBufferTest, FreeReturnsToNoPixels) {
    auto buffer = MakeBuffer();
    EXPECT_EQ(buffer->Free(), STATUS_OK);  // nothing to free
    ASSERT_EQ(buffer->Allocate(8, 8, 3, TYPE_FLOAT), STATUS_OK);
    void* before = nullptr;
    ASSERT_EQ(buffer->GetData(&before), STATUS_OK);
    ASSERT_EQ(buffer->Free(), STATUS_OK);

    bool hasData = true;
    EXPECT_EQ(buffer->HasData(&hasData), STATUS_OK);
    EXPECT_FALSE(hasData);
    int64_t width = -1;
    EXPECT_EQ(buffer->GetWidth(&width), STATUS_ERROR_INVALID_OPERATION);
    // A refused getter leaves the caller's variable as it was.
    EXPECT_EQ(width, -1);
    void* data = &data;
    EXPECT_EQ(buffer->GetData(&data), STATUS_ERROR_INVALID_OPERATION);
    // Freeing again is accepted, like freeing a buffer that had no pixels yet.
    EXPECT_EQ(buffer->Free(), STATUS_OK);

    // The capacity went with the block: a small request gets a new block.
    ASSERT_EQ(buffer->Allocate(1, 1, 1, TYPE_BYTE), STATUS_OK);
    EXPECT_EQ(buffer->HasData(&hasData), STATUS_OK);
    EXPECT_TRUE(hasData);
    const Format f = ReadFormat(*buffer.Get());
    // The format comes from the new request of a single byte, with nothing remaining from the 8x8
    // one.
    EXPECT_EQ(f.size, 1);
    EXPECT_NE(f.data, nullptr);
}

TEST(ImageBufferTest, RefusedAllocateChangesNothing) {
    auto buffer = MakeBuffer();
    ASSERT_EQ(buffer->Allocate(16, 8, 3, TYPE_BYTE), STATUS_OK);
    // The state that each refused request must leave in place, including the address of the block.
    const Format before = ReadFormat(*buffer.Get());
    // Marks a byte inside the block, so cleared or replaced contents would show at the end.
    static_cast<unsigned char*>(before.data)[5] = 0x11;

    constexpr int64_t int64Max = INT64_MAX;
    // Two kinds of refusal. A byte count that does not fit a signed 64-bit number is a bad
    // argument: 2^62 x 2 pixels of one byte give 2^63, one more than the maximum. A count that
    // fits but cannot be allocated gives STATUS_ERROR: 2^29 x 2^29 pixels of 16 bytes give 2^62.
    const AllocateCase refused[] = {
        // Bad arguments.
        {0, 8, 3, TYPE_BYTE, STATUS_ERROR_INVALID_ARGUMENT},
        {16, 8, 2, TYPE_BYTE, STATUS_ERROR_INVALID_ARGUMENT},
        {16, 8, 3, TYPE_DOUBLE, STATUS_ERROR_INVALID_ARGUMENT},
        // Byte counts beyond 64 bits: 2^32 x 2^32, and products that wrap to small numbers.
        {int64_t{1} << 32, int64_t{1} << 32, 1, TYPE_BYTE, STATUS_ERROR_INVALID_ARGUMENT},
        {int64Max, 2, 1, TYPE_BYTE, STATUS_ERROR_INVALID_ARGUMENT},
        {int64_t{1} << 62, 1, 4, TYPE_BYTE, STATUS_ERROR_INVALID_ARGUMENT},
        {int64_t{1} << 30, int64_t{1} << 30, 4, TYPE_FLOAT, STATUS_ERROR_INVALID_ARGUMENT},  // 2^64 wraps to 0
        {int64Max, 1, 3, TYPE_FLOAT, STATUS_ERROR_INVALID_ARGUMENT},
        // Beyond the signed range the sizes are reported in.
        {int64_t{1} << 62, 2, 1, TYPE_BYTE, STATUS_ERROR_INVALID_ARGUMENT},
        // Representable, but far more memory than the machine has (2^62 bytes).
        {int64_t{1} << 29, int64_t{1} << 29, 4, TYPE_FLOAT, STATUS_ERROR},
    };
    for (const AllocateCase& c : refused) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.channels << " type "
                                        << c.dataType);
        EXPECT_EQ(buffer->Allocate(c.width, c.height, c.channels, c.dataType), c.expected);
        // All cases run on the same buffer, so damage done by one would also show in those after
        // it.
        EXPECT_EQ(ReadFormat(*buffer.Get()), before);
        int32_t step = 0;
        EXPECT_EQ(buffer->GetPixelStep(&step), STATUS_OK);
        // The pixel step is not part of Format and is checked on its own. It is still 3, from the
        // three channels first allocated.
        EXPECT_EQ(step, 3);
    }
    // Read through the old pointer, which the comparisons above have shown to be still the
    // buffer's block.
    EXPECT_EQ(static_cast<unsigned char*>(before.data)[5], 0x11);

    // Without a block, a refused request leaves the buffer without pixels.
    auto empty = MakeBuffer();
    // The request is well formed and fails for lack of memory, so it must not leave a format
    // behind that has no block.
    EXPECT_EQ(empty->Allocate(int64_t{1} << 29, int64_t{1} << 29, 4, TYPE_FLOAT), STATUS_ERROR);
    bool hasData = true;
    EXPECT_EQ(empty->HasData(&hasData), STATUS_OK);
    EXPECT_FALSE(hasData);
}

TEST(ImageBufferTest, DestroyingABufferReleasesItsPixels) {
    // LeakSanitizer reports a block left behind by the last Release.
    auto buffer = MakeBuffer();
    ASSERT_EQ(buffer->Allocate(100, 100, 4, TYPE_FLOAT), STATUS_OK);
    // Twice the size of the first request, 320000 bytes against 160000, so the block has to be
    // replaced. The first block must be freed at that point and the second by the last Release.
    ASSERT_EQ(buffer->Allocate(200, 100, 4, TYPE_FLOAT), STATUS_OK);
    // Detach hands over the reference without dropping it, so the explicit Release below is the
    // last one and returns 0. The InterfaceRef then has nothing left to release.
    ovca::IImageBuffer* raw = buffer.Detach();
    EXPECT_EQ(raw->Release(), 0u);
}

// --- archives ---------------------------------------------------------------------------

using ovca::v1_3s::IInputArchive;
using ovca::v1_3s::IInputArchiveFactory;
using ovca::v1_3s::IOutputArchive;
using ovca::v1_3s::IOutputArchiveFactory;

// The document text of the buffer written as root member "Image" of a version-1000 archive.
std::string WriteImageDocument(IImageBuffer* buffer) {
    InterfaceRef<IOutputArchiveFactory> factory(
        static_cast<IOutputArchiveFactory*>(CreateCommonObject(IOutputArchiveFactory::InterfaceId)));
    // Throws because the function returns a string, where ASSERT is not available. The test
    // framework reports the exception as a failure of the calling test.
    if (!factory) ThrowException(STATUS_ERROR, "no output archive factory", __FILE__, __LINE__);
    InterfaceRef<IOutputArchive> archive;
    const std::string_view version = "1.3.2.160121", format = "VrelArchive";
    // The first argument is the version that appears in the text as 1000, which the tests later
    // replace to imitate other versions.
    OV_CHECK_STATUS(factory->CreateArchive(1000, version.data(), version.size(), format.data(), format.size(),
                                           archive.Put()));
    OV_CHECK_STATUS(archive->AddVariant("Image", 5, buffer));
    OV_CHECK_STATUS(archive->Finalize());
    InterfaceRef<ovca::IVariant> text(static_cast<ovca::IVariant*>(CreateCommonObject(ovca::IVariant::InterfaceId)));
    // A separate raw pointer, because the call takes the address of one. The result is read
    // through text below, so this relies on the archive filling the variant it was given.
    ovca::IVariant* destination = text.Get();
    OV_CHECK_STATUS(archive->WriteToString(nullptr, 0, &destination));
    const char* data = nullptr;
    size_t length = 0;
    OV_CHECK_STATUS(text->ViewString(&data, &length));
    // Copied out, since text drops its variant when the function returns.
    return std::string(data, length);
}

// Reads root member "Image" of the document into the buffer.
Status ReadImageDocument(const std::string& text, uint32_t mode, IImageBuffer* buffer) {
    InterfaceRef<IInputArchiveFactory> factory(
        static_cast<IInputArchiveFactory*>(CreateCommonObject(IInputArchiveFactory::InterfaceId)));
    if (!factory) ThrowException(STATUS_ERROR, "no input archive factory", __FILE__, __LINE__);
    InterfaceRef<IInputArchive> archive;
    // A document that cannot be opened throws. Only the outcome of reading the member is returned,
    // as some tests expect that to fail.
    OV_CHECK_STATUS(factory->CreateFromString(text.data(), text.size(), mode, archive.Put()));
    const Status status = archive->GetVariant("Image", 5, buffer);
    bool isRoot = false;
    // Checked after a failed read too: the buffer must close whatever scopes it opened, leaving
    // the archive at its root.
    EXPECT_EQ(archive->End(&isRoot), STATUS_OK);
    EXPECT_TRUE(isRoot) << "the reader left a scope open";
    return status;
}

TEST(ImageBufferTest, ArchivesHoldNoPixelsAndReadBackAsABufferWithoutPixels) {
    auto buffer = MakeBuffer();
    ASSERT_EQ(buffer->Allocate(32, 16, 4, TYPE_FLOAT), STATUS_OK);
    const std::string text = WriteImageDocument(buffer.Get());
    // An empty "Parameters" scope is what the archive stores as null.
    EXPECT_NE(text.find("\"Parameters\": null"), std::string::npos) << text;
    // The width is 32, so its digits would show up if the format had been written. This works only
    // while nothing else in the text, the class id included, contains them.
    EXPECT_EQ(text.find("32"), std::string::npos) << text;

    // The buffer reads every version as the current one, in every mode.
    const std::string versions[] = {"1000", "1001", "999"};
    for (const std::string& version : versions) {
        std::string document = text;
        // Replaces the first 1000 in the text, which must be the version number. If there were
        // none, replace would throw for a position out of range.
        document.replace(document.find("1000"), 4, version);
        for (uint32_t mode : {0u, 1u, 2u}) {
            SCOPED_TRACE(testing::Message() << "version " << version << " mode " << mode);
            // A new buffer for each combination, so the absence of pixels afterwards is a result
            // of this read alone.
            auto read = MakeBuffer();
            EXPECT_EQ(ReadImageDocument(document, mode, read.Get()), STATUS_OK) << document;
            bool hasData = true;
            EXPECT_EQ(read->HasData(&hasData), STATUS_OK);
            EXPECT_FALSE(hasData);
        }
    }
    // A buffer that held pixels keeps them: reading touches no pixels.
    auto held = MakeBuffer();
    // Here the buffer has pixels before the read, the opposite of the loop above.
    ASSERT_EQ(held->Allocate(2, 2, 1, TYPE_BYTE), STATUS_OK);
    EXPECT_EQ(ReadImageDocument(text, 0, held.Get()), STATUS_OK);
    bool hasData = false;
    EXPECT_EQ(held->HasData(&hasData), STATUS_OK);
    EXPECT_TRUE(hasData);
}

TEST(ImageBufferTest, ReadingNeedsAParametersObjectOrNull) {
    // Leaves both the root and the Image object open. Each case appends its own ending and closes
    // the two.
    const std::string head = R"({"Version": 1000, "Image": {"$Class": "ov::common::ImageBuffer", )"
                             R"("$UUID": "040eb7c7-6b88-5256-b06c-f5ab3003bf8b")";
    // An object is accepted whether empty or holding an entry such as Width, which the buffer has
    // no parameter for, and null is accepted as well. A missing member, an array and a number are
    // errors.
    const std::pair<std::string, Status> cases[] = {
        {head + R"(, "Parameters": {}}})", STATUS_OK},
        {head + R"(, "Parameters": {"Width": {"Type": "INT64", "Data": 3}}}})", STATUS_OK},
        {head + R"(, "Parameters": null}})", STATUS_OK},
        {head + "}}", STATUS_ERROR},
        {head + R"(, "Parameters": []}})", STATUS_ERROR},
        {head + R"(, "Parameters": 0}})", STATUS_ERROR},
    };
    for (const auto& [document, expected] : cases) {
        SCOPED_TRACE(document);
        auto read = MakeBuffer();
        // The helper also checks the scopes, so the three failing documents must leave the archive
        // at its root as well.
        EXPECT_EQ(ReadImageDocument(document, 0, read.Get()), expected);
    }
}

}  // namespace
