// Interface ids, interface lookup over an interface list, and reference counting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SlotIndex.h"
#include "internal/ov/common/ImplementInterface.h"
#include "ov/common/api/UuidText.h"
#include "ov/common/api/abi/IArchive.h"
#include "ov/common/api/abi/IImage.h"
#include "ov/common/api/abi/IParameter.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/common/api/abi/IVariant.h"
#include "ov/vrel/api/abi/Interfaces.h"

namespace {

using namespace ov::common;
namespace abi = ov::common::abi;
namespace vrel = ov::vrel::abi;

// Pairs an interface's compiled-in id with the exact text UuidToString must give for it. The name
// plays no part in the checks and only labels a failing row.
struct IdRow {
    const char* name;
    Uuid id;
    const char* text;
};

// Checks each id in two ways: against its expected text, and against the other rows for
// uniqueness. The second matters because lookup goes by id alone, so two interfaces sharing one
// could not be told apart.
TEST(InterfaceIds, EveryDeclaredIdHasItsText) {
    const IdRow rows[] = {
        {"IInterface", abi::IInterface::InterfaceId, "0f823822-95bb-55d9-b018-62d4b519d271"},
        {"ICloneable", abi::ICloneable::InterfaceId, "05f5a638-4245-5b61-b479-9efdef412eb4"},
        {"IVariant", abi::IVariant::InterfaceId, "0a3929f3-009e-5689-945c-24e70fecc5c2"},
        {"ISerializable", abi::v1_3s::ISerializable::InterfaceId, "007a253d-6d52-55ad-a777-20f33d54e7d4"},
        {"IParameter", abi::IParameter::InterfaceId, "0ae18080-11e1-5ddb-99ca-0f37bef108a7"},
        {"IParameterExt", abi::v1_3s::IParameterExt::InterfaceId, "05837756-2ccb-5e6f-a0d9-0ce1cbc32ff8"},
        {"IParameterCollection", abi::IParameterCollection::InterfaceId, "00cd0ae9-83ca-527a-986f-b8a2f2ee6aec"},
        {"IValueSource", abi::IValueSource::InterfaceId, "03cedb44-3ee0-5f9e-bf35-3cc103ca12e9"},
        {"IValueSourceConnection", abi::v1_3s::IValueSourceConnection::InterfaceId,
         "0e8e6563-f478-5eb3-9410-a7fd98d80a7d"},
        {"IParameterChangeHandler", abi::v1_3s::IParameterChangeHandler::InterfaceId,
         "011c84c5-dcef-5339-9e53-eaad8cb50f84"},
        {"IImage", abi::IImage::InterfaceId, "0a3ba0eb-0b4f-5bbe-9ef1-4c50478178db"},
        {"IImageBuffer", abi::IImageBuffer::InterfaceId, "040eb7c7-6b88-5256-b06c-f5ab3003bf8b"},
        {"IObjectFactory", abi::v1_3s::IObjectFactory::InterfaceId, "00eacdca-1f2a-5314-9da9-e2bb39b830a7"},
        {"IInputArchive", abi::v1_3s::IInputArchive::InterfaceId, "00d3295b-f54b-51e4-be96-377a70591fd9"},
        {"IOutputArchive", abi::v1_3s::IOutputArchive::InterfaceId, "01ea2a73-9ea3-52d2-b4d5-080783cad261"},
        {"IInputArchiveFactory", abi::v1_3s::IInputArchiveFactory::InterfaceId,
         "0ac39686-4f62-5188-a1dd-8ca7be1e888c"},
        {"IOutputArchiveFactory", abi::v1_3s::IOutputArchiveFactory::InterfaceId,
         "01d91f2c-9791-5261-9ead-43ca9d28d134"},
        {"IMaterialFactory", vrel::IMaterialFactory::InterfaceId, "0afb1f0b-373c-5bdc-a2bd-763ff4dc0c3e"},
        {"IMaterial", vrel::IMaterial::InterfaceId, "083983d8-d6dd-549a-ac40-d74fca07286b"},
        {"ITextureSpace", vrel::ITextureSpace::InterfaceId, "0e039c2a-7d05-540a-a0ec-a59fba88e59e"},
        {"ITextureCoordinatesGenerator", vrel::ITextureCoordinatesGenerator::InterfaceId,
         "0202e056-f3b7-518c-acd4-338a5bd895a7"},
        {"IProjectionTextureSpace", vrel::IProjectionTextureSpace::InterfaceId,
         "0e9fc47d-363a-5ac8-a0e4-66481c367570"},
        {"IUVTextureSpace", vrel::IUVTextureSpace::InterfaceId, "06495923-8ba8-54f5-be80-dc207b0cd2bd"},
        {"IBoxTextureSpace", vrel::IBoxTextureSpace::InterfaceId, "014f157e-31a8-566f-acaa-fc1272d1b935"},
        {"IPlanarTextureSpace", vrel::IPlanarTextureSpace::InterfaceId, "085cf366-048c-503b-8f89-b18e4cc7ce12"},
        {"ISphericalTextureSpace", vrel::ISphericalTextureSpace::InterfaceId,
         "0163b754-f3e5-5079-a326-7f772456840c"},
        {"ICylindricalTextureSpace", vrel::ICylindricalTextureSpace::InterfaceId,
         "0c3507c7-c5cc-5b34-ac3a-1f0df18caa1f"},
        {"ITextureCoordinatesTransform2D", vrel::ITextureCoordinatesTransform2D::InterfaceId,
         "0df3d2dc-eea3-5947-be7f-d82cd767d57b"},
        {"IGlobalTextureSpaceTransform2D", vrel::IGlobalTextureSpaceTransform2D::InterfaceId,
         "0833154b-ae2d-5e55-975f-52a9143b1c21"},
        {"ILocalTextureSpaceTransform2D", vrel::ILocalTextureSpaceTransform2D::InterfaceId,
         "0885b8ac-6593-569c-9b35-0ab0c1d61270"},
        {"ITexture2D", vrel::ITexture2D::InterfaceId, "01dd4388-d0cc-5125-bc28-ef4a460d88ca"},
        {"IColorTexture2D", vrel::IColorTexture2D::InterfaceId, "0f547c91-c022-5190-b67d-8d38baad6238"},
        {"IFloatTexture2D", vrel::IFloatTexture2D::InterfaceId, "0ebbb809-65bb-5936-925d-86db20057380"},
        {"INormalMapTexture2D", vrel::INormalMapTexture2D::InterfaceId, "0e2990f7-49a4-5271-a28d-e5976b692d3a"},
        {"IEmissionDistribution", vrel::IEmissionDistribution::InterfaceId,
         "04cf53f8-c009-5ab2-a43b-f47b196d112c"},
        {"IDiffuseEmission", vrel::IDiffuseEmission::InterfaceId, "0d7b2c59-fc13-5cce-b504-36472544e8c6"},
        {"IGoniometricEmission", vrel::IGoniometricEmission::InterfaceId, "065a04e0-794a-5a78-8ea5-c0c4580715c4"},
    };
    // Pins the size of the table, so a row that is dropped or added by accident fails here. Adding
    // an interface means adding its row and raising this number.
    EXPECT_EQ(std::size(rows), 37u);
    for (const IdRow& row : rows) {
        // EXPECT rather than ASSERT keeps the loop going after a mismatch, so one run reports
        // every wrong id by name.
        EXPECT_EQ(UuidToString(row.id), row.text) << row.name;
        for (const IdRow& other : rows) {
            // A row is skipped by its address, not by its id. Comparing ids here would skip
            // exactly the duplicates the loop is looking for. With 37 rows this makes 37 * 36 =
            // 1332 comparisons, each pair being tried in both operand orders.
            if (&other != &row) {
                EXPECT_FALSE(row.id == other.id) << row.name << " vs " << other.name;
            }
        }
    }
}

// Builds the same id from three origins, the declared constant, parsed text and a raw byte copy,
// and expects equality to depend on the bytes alone. It then changes one bit at a time and expects
// equality to fail.
TEST(InterfaceIds, EqualByEveryByteWhateverTheOrigin) {
    const Uuid declared = abi::IVariant::InterfaceId;
    const Uuid parsed = UuidFromString("0a3929f3-009e-5689-945c-24e70fecc5c2");
    Uuid copied;
    // Fills the id through its bytes only, so neither the parser nor Uuid's own copy operation has
    // a hand in the result.
    std::memcpy(copied.bytes, declared.bytes, sizeof copied.bytes);
    EXPECT_TRUE(declared == parsed);
    EXPECT_TRUE(declared == copied);
    // The loop below visits byte positions 0 to 15. If Uuid changed size, this stops the build
    // instead of leaving some bytes uncompared or indexing past the end.
    static_assert(sizeof(Uuid) == 16);
    for (size_t i = 0; i < 16; ++i) {
        // Tries the lowest and the highest bit of each byte, so a comparison that ignores either
        // end of a byte is caught. A byte of 0x0a, for example, becomes 0x0b with the first mask
        // and 0x8a with the second.
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80)}) {
            // Starts from a fresh copy each time, so exactly one bit differs. Reusing the changed
            // id would pile up differences and could hide a byte that is not compared.
            Uuid other = declared;
            other.bytes[i] ^= flip;
            EXPECT_FALSE(other == declared) << "byte " << i;
            EXPECT_FALSE(declared == other) << "byte " << i;
        }
    }
}

// IsA is asked of the interface type itself, without an object. It accepts the type's own id and
// those of its bases, at whatever distance, and nothing else.
TEST(InterfaceIds, IsAFollowsTheBaseChain) {
    EXPECT_TRUE(vrel::IBoxTextureSpace::IsA(vrel::IProjectionTextureSpace::InterfaceId));
    EXPECT_TRUE(vrel::IBoxTextureSpace::IsA(abi::IValueSource::InterfaceId));
    EXPECT_TRUE(vrel::IBoxTextureSpace::IsA(abi::IParameterCollection::InterfaceId));
    EXPECT_TRUE(vrel::IBoxTextureSpace::IsA(abi::IInterface::InterfaceId));
    // Being related is not enough: the id must lie on the chain from the asked type down to
    // IInterface, and this one does not.
    EXPECT_FALSE(vrel::IBoxTextureSpace::IsA(vrel::IUVTextureSpace::InterfaceId));
    EXPECT_FALSE(abi::IValueSource::IsA(vrel::ITextureSpace::InterfaceId));
    EXPECT_TRUE(abi::IInterface::IsA(abi::IInterface::InterfaceId));
    // IInterface ends the chain, so it matches its own id but not that of an interface built on
    // it. The relation runs from derived to base only.
    EXPECT_FALSE(abi::IInterface::IsA(abi::IVariant::InterfaceId));
    // IInputArchive extends IObjectFactory. This is also why its own first method, HasData, sits
    // at slot 9 in the table further down: slot 8 is taken by the inherited CreateObject.
    EXPECT_TRUE(abi::v1_3s::IInputArchive::IsA(abi::v1_3s::IObjectFactory::InterfaceId));
}

using ov::test::SlotOf;

// SlotOf gives a method's position in the virtual table, counted from 0. Callers built separately
// reach methods by that position, so the declaration order of the virtuals is part of the binary
// contract. The eight methods of IInterface take slots 0 to 7, which makes 8 the first slot a
// directly derived interface can use.
TEST(InterfaceSlots, CommonSlotsOpenEveryInterface) {
    EXPECT_EQ(SlotOf(&abi::IInterface::AddRef), 0u);
    EXPECT_EQ(SlotOf(&abi::IInterface::Release), 1u);
    EXPECT_EQ(SlotOf(&abi::IInterface::GetRefCount), 2u);
    EXPECT_EQ(SlotOf(&abi::IInterface::QueryInterface), 3u);
    EXPECT_EQ(SlotOf(&abi::IInterface::SupportsInterface), 4u);
    EXPECT_EQ(SlotOf(&abi::IInterface::Reserved), 5u);
    EXPECT_EQ(SlotOf(&abi::IInterface::GetClassNameString), 6u);
    EXPECT_EQ(SlotOf(&abi::IInterface::GetClassUUID), 7u);
    EXPECT_EQ(SlotOf(&abi::v1_3s::ISerializable::Serialize), 8u);
    EXPECT_EQ(SlotOf(&abi::v1_3s::ISerializable::Deserialize), 9u);
    EXPECT_EQ(SlotOf(&abi::v1_3s::ISerializable::IsTransient), 10u);
    // Slot 8 also belongs to ISerializable::Serialize above. That is no clash, since each
    // interface numbers its own table and both start right after IInterface.
    EXPECT_EQ(SlotOf(&abi::ICloneable::Clone), 8u);
    // IValueSource extends IParameterCollection, whose methods end at slot 15, so its own begin at
    // 16.
    EXPECT_EQ(SlotOf(&abi::IValueSource::GetTypeName), 16u);
    // This and the next two lines check the last method of a long interface. A virtual inserted or
    // removed anywhere before it moves it, so one number watches over the whole table.
    EXPECT_EQ(SlotOf(&abi::IParameter::Destroy), 28u);
    EXPECT_EQ(SlotOf(&abi::v1_3s::IInputArchive::GetVariantAt), 35u);
    EXPECT_EQ(SlotOf(&abi::v1_3s::IOutputArchive::WriteToString), 31u);
    // The methods IImageBuffer adds begin at 18, because the slots it inherits run up to 17.
    EXPECT_EQ(SlotOf(&abi::IImageBuffer::Allocate), 18u);
}

// Every slot of every interface of the framework and the archives: each row names the
// operation with its exact signature (a changed argument type does not compile) and its slot.
struct SlotRow {
    // Holds the interface and method as spelled in the macro call. Overloads share this text, as
    // with the two GetParameter rows, and then the expected slot tells them apart in a failure
    // message.
    const char* name;
    // Measured by SlotOf from the compiled class.
    size_t slot;
    // Written by hand as the fixed layout. A mismatch means the interface has moved, so changing
    // this number to match would accept a binary break.
    size_t expected;
};
// The cast picks one overload by its exact signature: GetData with void** is slot 30 of
// IImageBuffer and GetData with const void** is slot 31. It also demands a Status return and
// noexcept, so losing either stops the build. The signature is passed in its own parentheses so
// that its commas do not split it into several macro arguments. AddRef, Release and GetRefCount
// return counts and have no row; the test above covers them.
#define OV_SLOT(Interface, Name, Signature, Expected) \
    SlotRow { #Interface "::" #Name, SlotOf(static_cast<Status (Interface::*) Signature noexcept>(&Interface::Name)), Expected }

// The using declarations keep the rows short and also shape the printed names, since the macro
// turns its arguments into text exactly as written.
TEST(InterfaceSlots, EverySlotByTable) {
    using abi::IParameter;
    using abi::IParameterCollection;
    using abi::IValueSource;
    using abi::IImageBuffer;
    using abi::IVariant;
    using abi::v1_3s::IParameterExt;
    using abi::v1_3s::IValueSourceConnection;
    using abi::v1_3s::IParameterChangeHandler;
    using abi::v1_3s::IObjectFactory;
    using abi::v1_3s::IInputArchive;
    using abi::v1_3s::IOutputArchive;
    using abi::v1_3s::IInputArchiveFactory;
    using abi::v1_3s::IOutputArchiveFactory;
    // Reserved methods have rows because they hold positions: Reserved25 to Reserved27 fill slots
    // 25 to 27 and so keep IParameter::Destroy at 28. IVariant is covered by anchor rows instead
    // of slot by slot. After GetBool at 19 the next row is SetByte at 36, so a method inserted
    // between them shows up as a shift at 36 and in the later IVariant rows.
    const SlotRow rows[] = {
        OV_SLOT(abi::IInterface, QueryInterface, (const Uuid&, void**), 3),
        OV_SLOT(abi::IInterface, SupportsInterface, (const Uuid&, bool*), 4),
        OV_SLOT(abi::IInterface, Reserved, (), 5),
        OV_SLOT(abi::IInterface, GetClassNameString, (const char**, size_t*), 6),
        OV_SLOT(abi::IInterface, GetClassUUID, (Uuid*), 7),
        OV_SLOT(abi::v1_3s::ISerializable, Serialize, (IOutputArchive*), 8),
        OV_SLOT(abi::v1_3s::ISerializable, Deserialize, (IInputArchive*), 9),
        OV_SLOT(abi::v1_3s::ISerializable, IsTransient, (bool*), 10),
        OV_SLOT(abi::ICloneable, Clone, (IVariant**), 8),

        OV_SLOT(IParameter, GetName, (const char**, size_t*), 8),
        OV_SLOT(IParameter, GetType, (DataType*, DataType*), 9),
        OV_SLOT(IParameter, GetValueSourceType, (DataType*), 10),
        OV_SLOT(IParameter, GetCollection, (IParameterCollection**), 11),
        OV_SLOT(IParameter, HasUniformValue, (int32_t, bool*), 12),
        OV_SLOT(IParameter, HasValueSource, (int32_t, bool*), 13),
        OV_SLOT(IParameter, GetValue, (IVariant*), 14),
        OV_SLOT(IParameter, SetValue, (const IVariant*), 15),
        OV_SLOT(IParameter, GetCommittedValue, (IVariant*), 16),
        OV_SLOT(IParameter, GetDefaultValue, (IVariant*), 17),
        OV_SLOT(IParameter, IsSetToDefaultValue, (bool*), 18),
        OV_SLOT(IParameter, ResetValueToDefault, (), 19),
        OV_SLOT(IParameter, GetIndex, (uint64_t*), 20),
        OV_SLOT(IParameter, IsModified, (bool*), 21),
        OV_SLOT(IParameter, HasChanges, (bool*), 22),
        OV_SLOT(IParameter, GetDescription, (const char**, size_t*), 23),
        OV_SLOT(IParameter, HasRange, (bool*), 24),
        OV_SLOT(IParameter, Reserved25, (), 25),
        OV_SLOT(IParameter, Reserved26, (), 26),
        OV_SLOT(IParameter, Reserved27, (), 27),
        OV_SLOT(IParameter, Destroy, (), 28),
        OV_SLOT(IParameterExt, Commit, (), 8),
        OV_SLOT(IParameterExt, SetModified, (bool), 9),
        OV_SLOT(IParameterExt, ForwardToChangeHandler, (IParameterCollection*, IParameter*, bool*), 10),

        OV_SLOT(IParameterCollection, GetParameterCount, (uint64_t*), 8),
        OV_SLOT(IParameterCollection, Reserved9, (), 9),
        OV_SLOT(IParameterCollection, Reserved10, (), 10),
        OV_SLOT(IParameterCollection, GetParameter, (uint64_t, IParameter**), 11),
        OV_SLOT(IParameterCollection, GetParameter, (const char*, uint64_t, IParameter**), 12),
        OV_SLOT(IParameterCollection, IsModified, (bool*), 13),
        OV_SLOT(IParameterCollection, HasChanges, (bool*), 14),
        OV_SLOT(IParameterCollection, Reserved15, (), 15),
        OV_SLOT(IValueSource, GetTypeName, (const char**, uint64_t*), 16),
        OV_SLOT(IValueSource, GetOwner, (IParameter**), 17),
        OV_SLOT(IValueSourceConnection, Connect, (IParameter*, int32_t), 8),
        OV_SLOT(IValueSourceConnection, Disconnect, (IParameter*, int32_t), 9),
        OV_SLOT(IValueSourceConnection, Commit, (IParameter*), 10),
        OV_SLOT(IParameterChangeHandler, OnParameterChanged, (IParameterCollection*, IParameter*, bool*), 8),
        OV_SLOT(IParameterChangeHandler, OnParameterCommitted, (IParameterCollection*, IParameter*), 9),

        OV_SLOT(IImageBuffer, GetTypeName, (const char**, uint64_t*), 16),
        OV_SLOT(IImageBuffer, Allocate, (int64_t, int64_t, int32_t, DataType), 18),
        OV_SLOT(IImageBuffer, Free, (), 19),
        OV_SLOT(IImageBuffer, HasData, (bool*), 20),
        OV_SLOT(IImageBuffer, GetWidth, (int64_t*), 21),
        OV_SLOT(IImageBuffer, GetHeight, (int64_t*), 22),
        OV_SLOT(IImageBuffer, GetChannelCount, (int32_t*), 23),
        OV_SLOT(IImageBuffer, GetDataType, (DataType*), 24),
        OV_SLOT(IImageBuffer, GetChannelOffset, (int32_t*), 25),
        OV_SLOT(IImageBuffer, GetRowStride, (int64_t*), 26),
        OV_SLOT(IImageBuffer, GetChannelStep, (int32_t*), 27),
        OV_SLOT(IImageBuffer, GetPixelStep, (int32_t*), 28),
        OV_SLOT(IImageBuffer, GetSizeInBytes, (int64_t*), 29),
        OV_SLOT(IImageBuffer, GetData, (void**), 30),
        OV_SLOT(IImageBuffer, GetData, (const void**), 31),

        OV_SLOT(IVariant, HasValue, (bool*), 9),
        OV_SLOT(IVariant, Reset, (), 10),
        OV_SLOT(IVariant, GetType, (DataType*), 11),
        OV_SLOT(IVariant, GetElementCount, (size_t*), 12),
        OV_SLOT(IVariant, GetElementSize, (size_t*), 13),
        OV_SLOT(IVariant, GetByteSize, (size_t*), 14),
        OV_SLOT(IVariant, MakeCopy, (IVariant**), 15),
        OV_SLOT(IVariant, CopyFrom, (IVariant*), 16),
        OV_SLOT(IVariant, CloneFrom, (IVariant*), 17),
        OV_SLOT(IVariant, MoveFrom, (IVariant*), 18),
        OV_SLOT(IVariant, GetBool, (bool*), 19),
        OV_SLOT(IVariant, SetByte, (unsigned char), 36),
        OV_SLOT(IVariant, GetPointer, (void**), 37),
        OV_SLOT(IVariant, SetPointer, (void*), 38),
        OV_SLOT(IVariant, GetInterfacePointer, (abi::IInterface**), 39),
        OV_SLOT(IVariant, SetInterfacePointer, (abi::IInterface*), 40),
        OV_SLOT(IVariant, GetVec2f, (float*), 41),
        OV_SLOT(IVariant, SetVec4ul, (const uint64_t*), 88),
        OV_SLOT(IVariant, GetPoint2f, (float*), 89),
        OV_SLOT(IVariant, GetNormal3f, (float*), 109),
        OV_SLOT(IVariant, GetColor3f, (float*), 113),
        OV_SLOT(IVariant, GetMatrix3f, (float*), 121),
        OV_SLOT(IVariant, SetMatrix4d, (const double*), 128),
        OV_SLOT(IVariant, GetString, (char*, size_t*), 129),
        OV_SLOT(IVariant, ViewString, (const char**, size_t*), 130),
        OV_SLOT(IVariant, SetString, (const char*, size_t), 131),
        OV_SLOT(IVariant, GetInt32Array, (int32_t*, size_t*), 132),
        OV_SLOT(IVariant, ViewUInt32Array, (const uint32_t**, size_t*), 136),
        OV_SLOT(IVariant, SetInt64Array, (const int64_t*, size_t), 140),
        OV_SLOT(IVariant, GetUInt64Array, (uint64_t*, size_t*), 141),
        OV_SLOT(IVariant, ViewFloatArray, (const float**, size_t*), 145),
        OV_SLOT(IVariant, SetDoubleArray, (const double*, size_t), 149),

        OV_SLOT(IObjectFactory, CreateObject, (const char*, size_t, const Uuid&, abi::IInterface**), 8),
        OV_SLOT(IInputArchive, HasData, (bool*), 9),
        OV_SLOT(IInputArchive, GetSize, (uint64_t*), 10),
        OV_SLOT(IInputArchive, IsCurrentObject, (bool*), 11),
        OV_SLOT(IInputArchive, IsCurrentArray, (bool*), 12),
        OV_SLOT(IInputArchive, Begin, (const char*, size_t), 13),
        OV_SLOT(IInputArchive, BeginAt, (uint64_t), 14),
        OV_SLOT(IInputArchive, End, (bool*), 15),
        OV_SLOT(IInputArchive, GetVersion, (int32_t*), 16),
        OV_SLOT(IInputArchive, GetCompatibilityMode, (uint32_t*), 17),
        OV_SLOT(IInputArchive, RegisterObjectFactory, (IObjectFactory*), 18),
        OV_SLOT(IInputArchive, HasKey, (const char*, size_t, bool*), 19),
        OV_SLOT(IInputArchive, HasValue, (const char*, size_t, bool*), 20),
        OV_SLOT(IInputArchive, HasValueAt, (uint64_t, bool*), 21),
        OV_SLOT(IInputArchive, IsNull, (const char*, size_t), 22),
        OV_SLOT(IInputArchive, IsNullAt, (uint64_t), 23),
        OV_SLOT(IInputArchive, GetScalar, (const char*, size_t, DataType, void*), 24),
        OV_SLOT(IInputArchive, GetScalarAt, (uint64_t, DataType, void*), 25),
        OV_SLOT(IInputArchive, GetPointer, (const char*, size_t, uint64_t*), 26),
        OV_SLOT(IInputArchive, GetPointerAt, (uint64_t, uint64_t*), 27),
        OV_SLOT(IInputArchive, GetStringView, (const char*, size_t, const char**, size_t*), 28),
        OV_SLOT(IInputArchive, GetStringViewAt, (uint64_t, const char**, size_t*), 29),
        OV_SLOT(IInputArchive, GetAggregate, (const char*, size_t, DataType, void*), 30),
        OV_SLOT(IInputArchive, GetAggregateAt, (uint64_t, DataType, void*), 31),
        OV_SLOT(IInputArchive, GetArray, (const char*, size_t, DataType, void*, uint64_t*), 32),
        OV_SLOT(IInputArchive, GetArrayAt, (uint64_t, DataType, void*, uint64_t*), 33),
        OV_SLOT(IInputArchive, GetVariant, (const char*, size_t, abi::IInterface*), 34),
        OV_SLOT(IInputArchive, GetVariantAt, (uint64_t, abi::IInterface*), 35),

        OV_SLOT(IOutputArchive, Finalize, (), 8),
        OV_SLOT(IOutputArchive, IsCurrentObject, (bool*), 9),
        OV_SLOT(IOutputArchive, IsCurrentArray, (bool*), 10),
        OV_SLOT(IOutputArchive, BeginArrayScope, (const char*, size_t), 11),
        OV_SLOT(IOutputArchive, BeginObjectScope, (const char*, size_t), 12),
        OV_SLOT(IOutputArchive, EndScope, (), 13),
        OV_SLOT(IOutputArchive, AddNull, (const char*, size_t), 14),
        OV_SLOT(IOutputArchive, AppendNull, (), 15),
        OV_SLOT(IOutputArchive, AddBool, (const char*, size_t, bool), 16),
        OV_SLOT(IOutputArchive, AppendBool, (bool), 17),
        OV_SLOT(IOutputArchive, AddIntegral, (const char*, size_t, DataType, int64_t), 18),
        OV_SLOT(IOutputArchive, AppendIntegral, (DataType, int64_t), 19),
        OV_SLOT(IOutputArchive, AddPointer, (const char*, size_t, const void*), 20),
        OV_SLOT(IOutputArchive, AppendPointer, (const void*), 21),
        OV_SLOT(IOutputArchive, AddFloatingPointNumber, (const char*, size_t, DataType, double), 22),
        OV_SLOT(IOutputArchive, AppendFloatingPointNumber, (DataType, double), 23),
        OV_SLOT(IOutputArchive, AddString, (const char*, size_t, const char*, size_t), 24),
        OV_SLOT(IOutputArchive, AppendString, (const char*, size_t), 25),
        OV_SLOT(IOutputArchive, AddArray, (const char*, size_t, DataType, const void*, uint64_t), 26),
        OV_SLOT(IOutputArchive, AppendArray, (DataType, const void*, uint64_t), 27),
        OV_SLOT(IOutputArchive, AddVariant, (const char*, size_t, abi::IInterface*), 28),
        OV_SLOT(IOutputArchive, AppendVariant, (abi::IInterface*), 29),
        OV_SLOT(IOutputArchive, WriteToFile, (const char*, size_t), 30),
        OV_SLOT(IOutputArchive, WriteToString, (void*, size_t, IVariant**), 31),
        OV_SLOT(IInputArchiveFactory, CreateFromFile, (const char*, size_t, uint32_t, IInputArchive**), 8),
        OV_SLOT(IInputArchiveFactory, CreateFromString, (const char*, size_t, uint32_t, IInputArchive**), 9),
        OV_SLOT(IOutputArchiveFactory, CreateArchive,
                (int32_t, const char*, size_t, const char*, size_t, IOutputArchive**), 8),
    };
    // Goes through the whole table even after a failure. A run of failing rows in one interface
    // points to an insertion or removal just before the first of them.
    for (const SlotRow& row : rows) EXPECT_EQ(row.slot, row.expected) << row.name;
}
#undef OV_SLOT

// A counted test class: main interface IValueSource (chain down to IInterface), two
// secondary faces. Counts its destructions; optionally takes and drops a reference
// while being destroyed.
int g_destroyed = 0;

// The order of the list matters. Its first entry becomes the main face, which answers for
// IInterface and supplies the class id. The three entries are separate base subobjects at
// different addresses, so a pointer to one must be obtained by a cast and not by reinterpreting
// another.
class TestSource final
    : public ImplementInterface<TestSource, detail::InterfaceList<abi::IValueSource, abi::v1_3s::ISerializable,
                                                                   abi::v1_3s::IValueSourceConnection>> {
public:
    // GetClassNameString reports this text, and ClassNameIdAndReserved compares against it, so the
    // two must change together.
    static constexpr std::string_view ClassNameString = "ov::test::TestSource";
    // Must be set before the last Release, because the destructor is the only place that reads it.
    bool touchInDestructor = false;

    ~TestSource() override {
        // Imitates a destructor that hands its object to code which briefly holds a reference. The
        // count has already reached zero here, so with a plain counter the pair would go 0, 1, 0
        // and start a second destruction from inside the first. The base class has to absorb this.
        if (touchInDestructor) {
            AddRef();
            Release();
        }
        // Counts runs of the destructor, not objects, so destroying one object twice would show.
        ++g_destroyed;
    }

    // The comma expression stores 0 first and then yields STATUS_OK. A null pointer is not written
    // to and gives status 3 instead.
    Status GetParameterCount(uint64_t* out) noexcept override { return out ? (*out = 0, STATUS_OK) : 3; }
    Status Reserved9() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status Reserved10() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    // Agrees with the parameter count of 0: no index can be found. The out pointer is left as the
    // caller set it, here and in the overload by name.
    Status GetParameter(uint64_t, abi::IParameter**) noexcept override { return STATUS_ERROR_NOT_FOUND; }
    Status GetParameter(const char*, uint64_t, abi::IParameter**) noexcept override {
        return STATUS_ERROR_NOT_FOUND;
    }
    // The stubs from here on that answer STATUS_OK do nothing else. They leave their out arguments
    // unwritten, so a test must not read a value back through them. They exist because the class
    // can only be created once every pure virtual of its three interfaces has an override.
    Status IsModified(bool*) noexcept override { return STATUS_OK; }
    Status HasChanges(bool*) noexcept override { return STATUS_OK; }
    Status Reserved15() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status GetTypeName(const char**, uint64_t*) noexcept override { return STATUS_OK; }
    Status GetOwner(abi::IParameter**) noexcept override { return STATUS_OK; }
    Status Serialize(abi::v1_3s::IOutputArchive*) noexcept override { return STATUS_OK; }
    Status Deserialize(abi::v1_3s::IInputArchive*) noexcept override { return STATUS_OK; }
    Status IsTransient(bool*) noexcept override { return STATUS_OK; }
    Status Connect(abi::IParameter*, int32_t) noexcept override { return STATUS_OK; }
    Status Disconnect(abi::IParameter*, int32_t) noexcept override { return STATUS_OK; }
    Status Commit(abi::IParameter*) noexcept override { return STATUS_OK; }
};

// Stands for an address in the table of expectations. The real addresses are known only once the
// object exists, so expectedFace translates them later.
enum class Face { None, Main, Serializable, Connection };

// Asks for each id through each face of one object and checks the status, the exact pointer
// returned and the reference count. The count must be back at 1 after each row, or the next row's
// expectation of 2 would fail as well.
TEST(InterfaceLookup, QueryAndSupportsAnswerByTable) {
    auto* object = new TestSource;
    // The cast to the interface comes first because it moves the pointer to that base subobject.
    // Once the pointer is void*, no further adjustment is possible, and this is the form in which
    // QueryInterface hands it out.
    void* mainFace = static_cast<abi::IValueSource*>(object);
    void* serializableFace = static_cast<abi::v1_3s::ISerializable*>(object);
    void* connectionFace = static_cast<abi::v1_3s::IValueSourceConnection*>(object);
    // If two faces shared an address, the pointer checks below could not tell a right answer from
    // a wrong one, so the test stops here in that case.
    ASSERT_NE(mainFace, serializableFace);
    ASSERT_NE(mainFace, connectionFace);

    // A failing status is paired with Face::None, which means the out pointer must come back null.
    struct Row {
        Uuid id;
        Status status;
        Face face;
    };
    // IParameterCollection is not in the class's interface list but is found through the base
    // chain of IValueSource, hence Face::Main. IInterface is a base of all three faces and still
    // has one fixed answer, the main face, so two IInterface pointers can be compared to see
    // whether they mean the same object.
    const Row rows[] = {
        {abi::IInterface::InterfaceId, STATUS_OK, Face::Main},
        {abi::IValueSource::InterfaceId, STATUS_OK, Face::Main},
        {abi::IParameterCollection::InterfaceId, STATUS_OK, Face::Main},
        {abi::v1_3s::ISerializable::InterfaceId, STATUS_OK, Face::Serializable},
        {abi::v1_3s::IValueSourceConnection::InterfaceId, STATUS_OK, Face::Connection},
        {abi::IVariant::InterfaceId, STATUS_ERROR_INTERFACE_NOT_SUPPORTED, Face::None},
        {vrel::ITextureSpace::InterfaceId, STATUS_ERROR_INTERFACE_NOT_SUPPORTED, Face::None},
        {abi::v1_3s::IParameterChangeHandler::InterfaceId, STATUS_ERROR_INTERFACE_NOT_SUPPORTED, Face::None},
        {Uuid{}, STATUS_ERROR_INTERFACE_NOT_SUPPORTED, Face::None},
    };
    // The explicit return type is needed because the branches return both void* and nullptr, from
    // which a lambda cannot deduce a single type.
    auto expectedFace = [&](Face f) -> void* {
        switch (f) {
            case Face::Main: return mainFace;
            case Face::Serializable: return serializableFace;
            case Face::Connection: return connectionFace;
            case Face::None: return nullptr;
        }
        return nullptr;
    };
    // Every face answers the same way, since each forwards slots 0 to 7 to the object.
    abi::IInterface* faces[] = {static_cast<abi::IValueSource*>(object),
                                static_cast<abi::v1_3s::ISerializable*>(object),
                                static_cast<abi::v1_3s::IValueSourceConnection*>(object)};
    for (abi::IInterface* asker : faces) {
        for (const Row& row : rows) {
            // Starts from a non-null marker that is never dereferenced. A failed lookup must
            // overwrite it with null; had it started as null, a lookup that forgot to do so would
            // pass unnoticed.
            void* out = reinterpret_cast<void*>(uintptr_t{1});
            EXPECT_EQ(asker->QueryInterface(row.id, &out), row.status) << UuidToString(row.id);
            EXPECT_EQ(out, expectedFace(row.face)) << UuidToString(row.id);
            if (out != nullptr) {
                // One reference comes from creation and one from the successful lookup. Asking the
                // object itself shows that the face handed out shares its counter.
                EXPECT_EQ(object->GetRefCount(), 2u);
                // Gives back the reference the lookup added. Casting the void* to IInterface is
                // valid for each face, because every interface's table opens with the same eight
                // slots.
                static_cast<abi::IInterface*>(out)->Release();
            }
            bool supported = !row.status;
            // The call succeeds for an unknown id too: the status says whether the question could
            // be answered, and the bool carries the answer.
            EXPECT_EQ(asker->SupportsInterface(row.id, &supported), STATUS_OK);
            EXPECT_EQ(supported, row.status == STATUS_OK);
            EXPECT_EQ(object->GetRefCount(), 1u) << "lookup must not keep a reference";
        }
    }

    // A secondary face answers only its own chain below IInterface, and IInterface itself
    // through the main face.
    auto* connection = static_cast<abi::v1_3s::IValueSourceConnection*>(object);
    void* out = nullptr;
    ASSERT_EQ(connection->QueryInterface(abi::IInterface::InterfaceId, &out), STATUS_OK);
    EXPECT_EQ(out, mainFace);
    // The lookup added a reference even though it returned a different face from the one asked.
    // Without this Release the count would be 2 below and the final Release would not destroy the
    // object.
    static_cast<abi::IInterface*>(out)->Release();

    // IInterface is an id the object does support, so the missing out pointer alone causes the
    // error. The count check after these two calls shows that the refused lookup did not take a
    // reference either.
    EXPECT_EQ(object->QueryInterface(abi::IInterface::InterfaceId, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(object->SupportsInterface(abi::IInterface::InterfaceId, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(object->GetRefCount(), 1u);
    // A returned 0 means the object has destroyed itself, so there is no delete and none of the
    // face pointers may be used afterwards.
    EXPECT_EQ(object->Release(), 0u);
}

TEST(InterfaceLookup, ClassNameIdAndReserved) {
    auto* object = new TestSource;
    const char* name = nullptr;
    size_t length = 0;
    EXPECT_EQ(object->GetClassNameString(&name, &length), STATUS_OK);
    // Builds the string from pointer and length together, so the name need not end in a null
    // character.
    EXPECT_EQ(std::string(name, length), "ov::test::TestSource");
    // Both outputs are optional here, and leaving out both still succeeds. GetClassUUID below is
    // stricter and rejects a null pointer.
    EXPECT_EQ(object->GetClassNameString(nullptr, nullptr), STATUS_OK);
    Uuid id;
    EXPECT_EQ(object->GetClassUUID(&id), STATUS_OK);
    // The class has no id of its own: it reports that of the first interface in its list.
    EXPECT_TRUE(id == abi::IValueSource::InterfaceId);
    EXPECT_EQ(object->GetClassUUID(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(object->Reserved(), STATUS_ERROR_NOT_IMPLEMENTED);
    // Makes the same call through a secondary face, whose table is a different one, to show that
    // the common slots there lead to the same answer.
    EXPECT_EQ(static_cast<abi::v1_3s::ISerializable*>(object)->Reserved(), STATUS_ERROR_NOT_IMPLEMENTED);
    object->Release();
}

// Runs the same life cycle twice, first with a plain destructor and then with one that takes and
// drops a reference. Both must end with exactly one destruction.
TEST(ReferenceCounting, ReleaseToZeroDestroysExactlyOnce) {
    for (bool touch : {false, true}) {
        // The counter is global and other tests destroy TestSource objects too, so it must be
        // cleared before each round.
        g_destroyed = 0;
        auto* object = new TestSource;
        object->touchInDestructor = touch;
        EXPECT_EQ(object->GetRefCount(), 1u);
        EXPECT_EQ(object->AddRef(), 2u);
        EXPECT_EQ(object->Release(), 1u);
        // The count has gone 1, 2, 1 so far, and a Release that leaves a reference must not
        // destroy anything.
        EXPECT_EQ(g_destroyed, 0);
        // Drops the last reference through a secondary face, whose address is not that of the main
        // face. This shows that the faces share one count and that destruction reaches the whole
        // object from any of them.
        EXPECT_EQ(static_cast<abi::v1_3s::ISerializable*>(object)->Release(), 0u);
        EXPECT_EQ(g_destroyed, 1) << "touch in destructor: " << touch;
    }
}

// Switches counting off through the third template argument, so the owner decides the lifetime.
// The test keeps it as a local variable, where a self-delete on Release would be fatal.
class Uncounted final
    : public ImplementInterface<Uncounted, detail::InterfaceList<abi::ICloneable>, RefCountingDisabled> {
public:
    static constexpr std::string_view ClassNameString = "ov::test::Uncounted";
    Status Clone(abi::IVariant** out) noexcept override {
        // Clone is noexcept, so an exception leaving it would end the program. GuardedCall runs
        // the body and turns an exception into a Status before it reaches that boundary.
        return GuardedCall([&]() -> Status {
            // The null argument serves only to trigger the exception path. With a valid pointer
            // the body succeeds without writing to it.
            if (out == nullptr) throw std::runtime_error("no out");
            return STATUS_OK;
        });
    }
};

// The second way to switch counting off: a ready-made base that takes the interface directly
// instead of an InterfaceList. The test expects it to behave just like Uncounted.
class Static final : public v1_3s::RefCountDisabledAllocatedOnStack<Static, abi::ICloneable> {
public:
    static constexpr std::string_view ClassNameString = "ov::test::Static";
    Status Clone(abi::IVariant**) noexcept override { return STATUS_OK; }
};

// With counting off, the three counting calls return fixed numbers however often they are made:
// AddRef gives 2, Release 1 and GetRefCount 2. Since Release never reports 0, callers written for
// counted objects work unchanged and never believe they dropped the last reference.
TEST(ReferenceCounting, DisabledFormsChangeNothing) {
    Uncounted uncounted;
    static Static stat;
    abi::IInterface* objects[] = {&uncounted, &stat};
    for (abi::IInterface* object : objects) {
        EXPECT_EQ(object->AddRef(), 2u);
        EXPECT_EQ(object->Release(), 1u);
        // A second Release in a row tells a constant from a counter. A real count starting at 1
        // would go 2, 1, 0 over these three calls and destroy an object that was never allocated
        // with new.
        EXPECT_EQ(object->Release(), 1u);
        // Gives 2 right after Release gave 1, which no stored count would do.
        EXPECT_EQ(object->GetRefCount(), 2u);
        void* out = nullptr;
        // No Release follows this success, because the lookup has no count to raise on these
        // objects.
        EXPECT_EQ(object->QueryInterface(abi::ICloneable::InterfaceId, &out), STATUS_OK);
        EXPECT_EQ(out, static_cast<void*>(object));
        // Reuses out while it still holds the pointer from the lookup above, so the null check
        // that follows proves that a failed lookup clears it.
        EXPECT_EQ(object->QueryInterface(abi::IVariant::InterfaceId, &out), STATUS_ERROR_INTERFACE_NOT_SUPPORTED);
        EXPECT_EQ(out, nullptr);
    }
    // A slot body that throws answers STATUS_ERROR.
    EXPECT_EQ(uncounted.Clone(nullptr), STATUS_ERROR);
}

// Mixins stacked first-innermost: their hooks follow the main interface's last slot and
// the two destructor entries, in stacking order.
template <class Class, class List, class Base>
class FirstHookMixin : public Base {
public:
    // This is a new virtual and not an override, so it is appended to the table after everything
    // Base already has. Class and List are not used in the body; they are there because
    // ImplementWithMixins passes three template arguments to each mixin.
    virtual int FirstHook() { return 41; }
};
template <class Class, class List, class Base>
class SecondHookMixin : public Base {
public:
    // This mixin is stacked on FirstHookMixin, so its Base already contains FirstHook and this
    // method lands one slot later.
    virtual int SecondHook() { return 42; }
};

// The order of the mixin arguments fixes the layout: swapping them would swap slots 11 and 12.
// Mixins should therefore only be added at the end of the list once callers rely on the hooks.
class Stacked final : public v1_3s::ImplementWithMixins<Stacked, detail::InterfaceList<abi::ICloneable>,
                                                        FirstHookMixin, SecondHookMixin> {
public:
    static constexpr std::string_view ClassNameString = "ov::test::Stacked";
    Status Clone(abi::IVariant**) noexcept override { return STATUS_OK; }
};

TEST(InterfaceSlots, DestructorAndMixinHooksFollowTheMainInterface) {
    // ICloneable ends at slot 8; the destructor takes slots 9 and 10.
    EXPECT_EQ(SlotOf(&Stacked::Clone), 8u);
    // Clone is at 8, the destructor fills 9 and 10, and so the first hook gets 11. The two
    // destructor entries, one for destroying in place and one that also frees the memory, belong
    // to the Itanium C++ ABI used by GCC and Clang, so these numbers hold for that layout.
    EXPECT_EQ(SlotOf(&Stacked::FirstHook), 11u);
    EXPECT_EQ(SlotOf(&Stacked::SecondHook), 12u);
    auto* object = new Stacked;
    EXPECT_EQ(object->GetRefCount(), 1u);
    // The two hooks return different values, 41 and 42, and the sum of 83 shows that both can be
    // called on the finished object.
    EXPECT_EQ(object->FirstHook() + object->SecondHook(), 83);
    // Unlike the two uncounted classes, a class built with mixins is counted by default, and this
    // single Release destroys it.
    EXPECT_EQ(object->Release(), 0u);
}

}  // namespace
