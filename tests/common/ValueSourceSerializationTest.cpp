/*
 * Saves the parameters of a value source to an archive and reads them back, checking how document
 * version, compatibility mode and malformed members decide what is restored. A sample class
 * records which version reader ran, and a factory lets the input archive create nested samples by
 * class id. Text from WriteDocument or DocumentWith goes through OpenDocument, which also
 * registers the factory, and ReadDocument then lets the archive enter member "Value" and call the
 * sample's Deserialize. Results are read through the parameters, so a default left in place shows
 * where a read stopped. The writing tests at the end use a recording archive that logs calls and
 * can be told to fail.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SlotIndex.h"
#include "internal/ov/common/ImplementInterface.h"
#include "internal/ov/common/ParameterCollection.h"
#include "internal/ov/common/ValueSource.h"
#include "internal/ov/common/ValueSourceSerialization.h"
#include "ov/common/api/CommonObjects.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/abi/IArchive.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/common/api/abi/IValueSource.h"
#include "ov/common/api/abi/IVariant.h"

namespace {

using namespace ov::common;
using ovca::v1_3s::ArchiveCompatibility;
using ovca::v1_3s::IInputArchive;
using ovca::v1_3s::IInputArchiveFactory;
using ovca::v1_3s::IObjectFactory;
using ovca::v1_3s::IOutputArchive;
using ovca::v1_3s::IOutputArchiveFactory;

// ---------------------------------------------------------------------------------------
// A value source of the shape the material model's classes have: plain parameters, one
// transient parameter and one that holds another value source of its own class.

class ISampleSource
    : public ovca::DeclareInterface<0x0b9d1e52, 0x4c1a, 0x5e0f, 0x8a, 0x31, 0x6d2e, 0x9f4b7c10, ovca::IValueSource> {
protected:
    // Protected, so code outside the class cannot delete a sample through this interface and has
    // to release its reference instead.
    ~ISampleSource() = default;
};

constexpr std::string_view kSampleClass = "ov::test::SampleSource";
// The text form of the interface id declared above. The two must stay equal: documents name the
// class by this text, and SampleFactory compares the id it gets with ISampleSource::InterfaceId.
constexpr std::string_view kSampleUuid = "0b9d1e52-4c1a-5e0f-8a31-6d2e9f4b7c10";

InterfaceRef<ovca::IVariant> NewVariant() {
    auto* object = CreateCommonObject(ovca::IVariant::InterfaceId);
    // A failed creation throws here, so callers can use the returned reference without a null
    // check.
    if (object == nullptr) ThrowException(STATUS_ERROR, "CreateCommonObject(IVariant)", __FILE__, __LINE__);
    return InterfaceRef<ovca::IVariant>(static_cast<ovca::IVariant*>(object));
}

using SampleInterfaces = ov::common::detail::InterfaceList<ISampleSource, ovca::ISerializable,
                                                           ovca::IValueSourceConnection,
                                                           ovca::IParameterChangeHandler>;

class SampleSource final
    : public v1_3s::ImplementWithMixins<SampleSource, SampleInterfaces, ovca::impl_1_3s::ParameterCollectionImpl,
                                        ovca::impl_1_3s::ValueSourceImpl,
                                        ov::vrel::abi::impl_1_3s::ValueSourceSerializationImpl> {
public:
    // The same string stands as "$Class" in the hand-written documents below.
    static constexpr std::string_view ClassNameString = kSampleClass;

    // The order of registration fixes the indexes: Channel 0, Scale 1, Cache 2, Label 3, Nested 4.
    // Reading and writing go by index, so reordering these calls changes where a failing read
    // stops. The defaults 7, 0.5, "none" and null differ from the values the tests store or
    // expect, so an untouched parameter can be told from a restored one.
    SampleSource() {
        // One variant is refilled for each parameter. That works because a parameter keeps its own
        // default: Channel still reads 7 after the variant has gone on to hold floats and a
        // string.
        auto v = NewVariant();
        OV_CHECK_STATUS(v->SetInt32(7));
        OV_CHECK_STATUS(this->AddParameter("Channel", TYPE_INT32, std::nullopt, v.Get(), this));
        OV_CHECK_STATUS(v->SetFloat(0.5f));
        OV_CHECK_STATUS(this->AddParameter("Scale", TYPE_FLOAT, std::nullopt, v.Get(), this));
        OV_CHECK_STATUS(v->SetFloat(1.0f));
        OV_CHECK_STATUS(
            this->AddParameter("Cache", TYPE_FLOAT, std::nullopt, v.Get(), this, ovca::Transient::Yes));
        OV_CHECK_STATUS(v->SetString("none", 4));
        OV_CHECK_STATUS(this->AddParameter("Label", TYPE_STRING, std::nullopt, v.Get(), this));
        OV_CHECK_STATUS(v->SetInterfacePointer(nullptr));
        // The only parameter given an interface id. Its default is a null interface pointer, which
        // is also what ends a chain of nested samples.
        OV_CHECK_STATUS(this->AddParameter("Nested", TYPE_VOID, ISampleSource::InterfaceId, v.Get(), this));
    }

    // Which reader the last Deserialize chose.
    std::string lastReader;

    // Slot of each hook in the main face (a virtual member pointer holds 1 + 8 x slot).
    static std::vector<int64_t> HookSlots() {
        using Self = SampleSource;
        // The member pointers are formed inside the class because the Read hooks are protected and
        // a test body could not name them.
        return {SlotOf(&Self::IsNewerVersion), SlotOf(&Self::IsCurrentVersion), SlotOf(&Self::ReadNewerVersion),
                SlotOf(&Self::ReadCurrentVersion), SlotOf(&Self::ReadOlderVersion)};
    }

protected:
    // The name is noted before the base reader runs, so it is recorded even when the base then
    // refuses the document.
    Status ReadNewerVersion(InputArchiveHandle& archive) override {
        lastReader = "newer";
        return ValueSourceSerializationImpl::ReadNewerVersion(archive);
    }
    Status ReadCurrentVersion(InputArchiveHandle& archive) override {
        // Set only when nothing is recorded yet, because the base's older reader goes on to the
        // current one and would otherwise turn "older" into "current". Nothing clears the field,
        // so each read that checks it needs a fresh sample.
        if (lastReader.empty()) lastReader = "current";
        return ValueSourceSerializationImpl::ReadCurrentVersion(archive);
    }
    Status ReadOlderVersion(InputArchiveHandle& archive) override {
        lastReader = "older";
        return ValueSourceSerializationImpl::ReadOlderVersion(archive);
    }

private:
    template <class MemberPointer>
    static int64_t SlotOf(MemberPointer pointer) {
        // Made signed so that the test can add an index to a slot without mixing signed and
        // unsigned. Slot 20, for example, is held in the pointer as 1 + 8 x 20 = 161.
        return static_cast<int64_t>(ov::test::SlotOf(pointer));
    }
};

// Owns one reference of a sample.
class SampleRef {
public:
    explicit SampleRef(SampleSource* source) noexcept : m_ref(source) {}
    // Neither this nor the arrow operator checks for null, so the holder has to be built from a
    // live object, as NewSample does.
    SampleSource& operator*() const noexcept { return *m_ref.Get(); }
    SampleSource* operator->() const noexcept { return m_ref.Get(); }
    SampleSource* Get() const noexcept { return m_ref.Get(); }

private:
    InterfaceRef<SampleSource> m_ref;
};

SampleRef NewSample() { return SampleRef(new SampleSource()); }

// Makes SampleSource for its class id, as the material model's factory does for its classes.
class SampleFactory final
    : public ImplementInterface<SampleFactory, ov::common::detail::InterfaceList<IObjectFactory>> {
public:
    static constexpr std::string_view ClassNameString = "ov::test::SampleFactory";

    // The result is set to null before the id is looked at, so a caller finds null and not an old
    // pointer after any failure past the argument check.
    Status CreateObject(const char*, size_t, const Uuid& classId, ovca::IInterface** out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = nullptr;
        if (classId != ISampleSource::InterfaceId) return STATUS_ERROR_NOT_FOUND;
        // The sample's constructor throws when a parameter cannot be added, and an exception
        // leaving this noexcept method would end the process. The guard turns it into a status.
        // The cast to ISampleSource picks one of the sample's several interface bases; Nested
        // undoes the same cast.
        return GuardedCall([&] {
            *out = static_cast<ISampleSource*>(new SampleSource());
            return STATUS_OK;
        });
    }
};

// --- parameter values -------------------------------------------------------------------

InterfaceRef<ovca::IVariant> ValueOf(SampleSource& source, std::string_view name) {
    ovca::IParameter* parameter = nullptr;
    OV_CHECK_STATUS(source.GetParameter(name.data(), name.size(), &parameter));
    // The value is fetched into a new variant that belongs to the caller, so it can outlive the
    // lookup.
    auto value = NewVariant();
    OV_CHECK_STATUS(parameter->GetValue(value.Get()));
    return value;
}

int32_t Channel(SampleSource& s) {
    int32_t v = 0;
    OV_CHECK_STATUS(ValueOf(s, "Channel")->GetInt32(&v));
    return v;
}
float FloatOf(SampleSource& s, std::string_view name) {
    float v = 0;
    OV_CHECK_STATUS(ValueOf(s, name)->GetFloat(&v));
    return v;
}
std::string Label(SampleSource& s) {
    // The variant needs a name here: ViewString hands out a pointer into it, which has to stay
    // valid until the characters are copied into the returned string.
    auto value = ValueOf(s, "Label");
    const char* data = nullptr;
    size_t length = 0;
    OV_CHECK_STATUS(value->ViewString(&data, &length));
    return std::string(data, length);
}
// The result is not owned. It stays valid only while the given sample keeps this object in its
// Nested parameter.
SampleSource* Nested(SampleSource& s) {
    ovca::IInterface* object = nullptr;
    // The temporary variant is gone at the end of this statement, but GetInterfacePointer has
    // added a reference of its own, which is the one released below.
    OV_CHECK_STATUS(ValueOf(s, "Nested")->GetInterfacePointer(&object));
    if (object == nullptr) return nullptr;
    object->Release();  // the parameter's value keeps the object alive
    // Goes back through ISampleSource, the base by which SetNested and SampleFactory hand out the
    // object. The cast is unchecked and relies on Nested holding nothing but samples.
    return static_cast<SampleSource*>(static_cast<ISampleSource*>(object));
}

void Set(SampleSource& s, std::string_view name, const InterfaceRef<ovca::IVariant>& value) {
    ovca::IParameter* parameter = nullptr;
    OV_CHECK_STATUS(s.GetParameter(name.data(), name.size(), &parameter));
    OV_CHECK_STATUS(parameter->SetValue(value.Get()));
}
void SetChannel(SampleSource& s, int32_t channel) {
    auto v = NewVariant();
    OV_CHECK_STATUS(v->SetInt32(channel));
    Set(s, "Channel", v);
}
void SetFloat(SampleSource& s, std::string_view name, float f) {
    auto v = NewVariant();
    OV_CHECK_STATUS(v->SetFloat(f));
    Set(s, name, v);
}
void SetLabel(SampleSource& s, std::string_view label) {
    auto v = NewVariant();
    OV_CHECK_STATUS(v->SetString(label.data(), label.size()));
    Set(s, "Label", v);
}
void SetNested(SampleSource& s, SampleSource* nested) {
    auto v = NewVariant();
    // The sample has several interface bases, so the cast names the one to store. A null sample
    // stays null and clears the parameter.
    OV_CHECK_STATUS(v->SetInterfacePointer(static_cast<ISampleSource*>(nested)));
    Set(s, "Nested", v);
}

// --- real archives ----------------------------------------------------------------------

// The document text of `source` written as the root member "Value" of a version-1000 archive.
std::string WriteDocument(SampleSource& source, Status* serializeStatus = nullptr) {
    InterfaceRef<IOutputArchiveFactory> factory(
        static_cast<IOutputArchiveFactory*>(CreateCommonObject(IOutputArchiveFactory::InterfaceId)));
    if (!factory) ThrowException(STATUS_ERROR, "no output archive factory", __FILE__, __LINE__);
    InterfaceRef<IOutputArchive> archive;
    const std::string_view version = "1.3.2.160121", format = "VrelArchive";
    // Version 1000 is the one that readers treat as current, so the written text takes the
    // "current" path when read back.
    OV_CHECK_STATUS(factory->CreateArchive(1000, version.data(), version.size(), format.data(), format.size(),
                                           archive.Put()));
    const Status status = archive->AddVariant("Value", 5, static_cast<ISampleSource*>(&source));
    // A caller that passes a status pointer gets the failure back and the document is still
    // finished; without one, a failure ends the helper here.
    if (serializeStatus != nullptr) *serializeStatus = status;
    else OV_CHECK_STATUS(status);
    OV_CHECK_STATUS(archive->Finalize());
    // The text goes into a Variant the caller provides.
    auto text = NewVariant();
    // WriteToString wants the address of a pointer. This plain copy supplies it, while the
    // reference in text goes on owning the variant.
    ovca::IVariant* destination = text.Get();
    OV_CHECK_STATUS(archive->WriteToString(nullptr, 0, &destination));
    const char* data = nullptr;
    size_t length = 0;
    OV_CHECK_STATUS(text->ViewString(&data, &length));
    // Copied, because the characters belong to the variant, which is released on return.
    return std::string(data, length);
}

InterfaceRef<IInputArchive> OpenDocument(std::string_view text, uint32_t mode) {
    InterfaceRef<IInputArchiveFactory> factory(
        static_cast<IInputArchiveFactory*>(CreateCommonObject(IInputArchiveFactory::InterfaceId)));
    if (!factory) ThrowException(STATUS_ERROR, "no input archive factory", __FILE__, __LINE__);
    InterfaceRef<IInputArchive> archive;
    OV_CHECK_STATUS(factory->CreateFromString(text.data(), text.size(), mode, archive.Put()));
    bool hasData = false;
    OV_CHECK_STATUS(archive->HasData(&hasData));
    // A text the archive did not accept stops the test here, so it cannot be mistaken for a
    // failing Deserialize, which several tests expect.
    if (!hasData) ThrowException(STATUS_ERROR, "document not accepted", __FILE__, __LINE__);
    // Nested samples are created while their parent is being read, so the factory has to be in
    // place before the first read.
    InterfaceRef<IObjectFactory> samples(new SampleFactory());
    OV_CHECK_STATUS(archive->RegisterObjectFactory(samples.Get()));
    return archive;
}

// Reads root member "Value" of the document into `target`: the archive enters the member
// and hands itself to the object's Deserialize.
Status ReadDocument(std::string_view text, uint32_t mode, SampleSource& target) {
    auto archive = OpenDocument(text, mode);
    const Status status = archive->GetVariant("Value", 5, static_cast<ISampleSource*>(&target));
    // End closes the innermost open scope and tells whether the archive is back at the root. Had a
    // reader left "Parameters" open, this call would close that one and report false, even if the
    // read itself returned STATUS_OK.
    bool isRoot = false;
    EXPECT_EQ(archive->End(&isRoot), STATUS_OK);
    EXPECT_TRUE(isRoot) << "the reader left a scope open";
    return status;
}

// A document of the given version whose "Value" holds the given "Parameters" text.
std::string DocumentWith(int version, std::string_view parameters) {
    // The parameters are inserted as raw text, not quoted or checked, so a test can pass null, a
    // number or an array in place of an object.
    return "{\"Format\": \"VrelArchive\", \"Version\": " + std::to_string(version) +
           ", \"Version String\": \"1.3.2.160121\", \"Value\": {\"$Class\": \"" + std::string(kSampleClass) +
           "\", \"$UUID\": \"" + std::string(kSampleUuid) + "\", \"Parameters\": " + std::string(parameters) + "}}";
}

constexpr std::string_view kAllMembers =
    R"({"Channel": {"Type": "INT32", "Data": 3}, "Scale": {"Type": "FLOAT", "Data": 2.5},
        "Label": {"Type": "STRING", "Data": "read"}, "Nested": {"Type": "INTERFACE", "Data": null}})";
// "Scale" (index 1) is missing.
constexpr std::string_view kWithoutScale =
    R"({"Channel": {"Type": "INT32", "Data": 3}, "Label": {"Type": "STRING", "Data": "read"},
        "Nested": {"Type": "INTERFACE", "Data": null}})";

// ---------------------------------------------------------------------------------------

TEST(ValueSourceSerializationTest, HooksFollowTheDestructorInTheMainFaceInOrder) {
    // ISampleSource has the 18 slots of IValueSource and the destructor takes two entries;
    // on this ABI the main face also gets entries for the mixins' overriders of the other
    // faces' slots, so the five hooks come after those, one after the other.
    const std::vector<int64_t> slots = SampleSource::HookSlots();
    // Has to stop the test on failure, since the lines below index the list.
    ASSERT_EQ(slots.size(), 5u);
    // 18 interface slots and 2 destructor entries fill 0 to 19, so 20 is the lowest slot the first
    // hook can have. The exact number is left open because the extra entries come in between.
    EXPECT_GE(slots[0], 20);
    // If the first hook were at 20, the others would have to be at 21 to 24.
    for (size_t i = 1; i < slots.size(); ++i) EXPECT_EQ(slots[i], slots[0] + static_cast<int64_t>(i));
}

TEST(ValueSourceSerializationTest, RoundTripAtVersion1000KeepsEveryWrittenValue) {
    auto source = NewSample();
    SetChannel(*source, 42);
    // 0.05f has no exact binary form, so the equality check after reading shows that the text
    // carries enough digits to restore the same float.
    SetFloat(*source, "Scale", 0.05f);
    // Moved off its default of 1.0, so that reading 1.0 back proves the value was not carried over
    // by the document.
    SetFloat(*source, "Cache", 9.0f);
    // The quotes inside the label have to be escaped on writing and restored on reading.
    SetLabel(*source, "Grain \"fine\"");
    auto inner = NewSample();
    SetChannel(*inner, -3);
    SetLabel(*inner, "inner");
    SetNested(*source, inner.Get());

    const std::string text = WriteDocument(*source);
    EXPECT_NE(text.find("\"Parameters\""), std::string::npos) << text;
    EXPECT_EQ(text.find("Cache"), std::string::npos) << "a transient parameter was written:\n" << text;
    EXPECT_NE(text.find(kSampleUuid), std::string::npos) << text;

    // The document has the current version, so the compatibility mode must make no difference.
    for (uint32_t mode : {0u, 1u, 2u}) {
        SCOPED_TRACE(mode);
        auto read = NewSample();
        ASSERT_EQ(ReadDocument(text, mode, *read), STATUS_OK) << text;
        EXPECT_EQ(read->lastReader, "current");
        EXPECT_EQ(Channel(*read), 42);
        EXPECT_EQ(FloatOf(*read, "Scale"), 0.05f);
        EXPECT_EQ(FloatOf(*read, "Cache"), 1.0f);  // transient: keeps its default
        EXPECT_EQ(Label(*read), "Grain \"fine\"");
        SampleSource* nested = Nested(*read);
        ASSERT_NE(nested, nullptr);
        // Reading creates a new nested sample through the factory; it does not find the one that
        // was written.
        EXPECT_NE(nested, inner.Get());
        EXPECT_EQ(Channel(*nested), -3);
        EXPECT_EQ(Label(*nested), "inner");
        EXPECT_EQ(Nested(*nested), nullptr);
    }
}

// One document version and mode with the state expected afterwards. A failed read is not rolled
// back, so parameters restored before the failure keep their new values and the rest keep their
// defaults.
struct VersionCase {
    int version;
    uint32_t mode;
    Status expected;
    const char* reader;
    int32_t channel;  // index 0, before the missing member
    float scale;      // index 1, missing
    const char* label;  // index 3, after the missing member
};

// Each document lacks Scale, so the read meets the gap at index 1, between Channel and Label.
// Ending there gives 3, 0.5 and "none"; skipping it gives 3, 0.5 and "read". Version 1001 in mode
// 2 still records "newer", because the hook is entered before the base refuses, and Channel stays
// at 7.
TEST(ValueSourceSerializationTest, MissingMemberByVersionAndCompatibilityMode) {
    const VersionCase cases[] = {
        // Version 1000 reads the same way in every mode: the missing member ends the read.
        {1000, 0, STATUS_ERROR, "current", 3, 0.5f, "none"},
        {1000, 1, STATUS_ERROR, "current", 3, 0.5f, "none"},
        {1000, 2, STATUS_ERROR, "current", 3, 0.5f, "none"},
        // Newer: lenient skips it, strict stops at it, no-newer-versions reads nothing.
        {1001, 0, STATUS_OK, "newer", 3, 0.5f, "read"},
        {1001, 1, STATUS_ERROR, "newer", 3, 0.5f, "none"},
        {1001, 2, STATUS_ERROR, "newer", 7, 0.5f, "none"},
        {2000, 0, STATUS_OK, "newer", 3, 0.5f, "read"},
        // Older documents go to the older reader, which by default reads as the current one.
        {999, 0, STATUS_ERROR, "older", 3, 0.5f, "none"},
        {310, 1, STATUS_ERROR, "older", 3, 0.5f, "none"},
    };
    // A fresh sample per case, since both the parameters and lastReader carry over from one read
    // to the next.
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " mode " << c.mode);
        auto read = NewSample();
        EXPECT_EQ(ReadDocument(DocumentWith(c.version, kWithoutScale), c.mode, *read), c.expected);
        EXPECT_EQ(read->lastReader, c.reader);
        EXPECT_EQ(Channel(*read), c.channel);
        EXPECT_EQ(FloatOf(*read, "Scale"), c.scale);
        EXPECT_EQ(Label(*read), c.label);
    }
}

// Nothing is missing here, so a failure can only come from the mode. Mode 0 and 1 restore Channel
// to 3; mode 2 and the higher value 3 refuse and leave it at 7.
TEST(ValueSourceSerializationTest, CompleteNewerDocumentIsRefusedOnlyInNoNewerVersionsMode) {
    for (uint32_t mode : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(mode);
        auto read = NewSample();
        const Status status = ReadDocument(DocumentWith(1001, kAllMembers), mode, *read);
        EXPECT_EQ(status, mode <= 1 ? STATUS_OK : STATUS_ERROR);
        EXPECT_EQ(Channel(*read), mode <= 1 ? 3 : 7);
    }
}

TEST(ValueSourceSerializationTest, UnknownMembersAndTransientParametersAreIgnoredOnReading) {
    // Bogus and Other match no parameter, and Cache matches a transient one. The reader asks for
    // the parameters it knows and never visits the remaining members, so even the plain array in
    // Other does no harm.
    const std::string parameters =
        R"({"Channel": {"Type": "INT32", "Data": 3}, "Bogus": {"Type": "FLOAT", "Data": 1.0},
            "Scale": {"Type": "FLOAT", "Data": 2.5}, "Cache": {"Type": "FLOAT", "Data": 9.0},
            "Label": {"Type": "STRING", "Data": "read"}, "Nested": {"Type": "INTERFACE", "Data": null},
            "Other": [1, 2, 3]})";
    // The first element names the pair type and the bare braces after it are converted to it. The
    // pairs reach all three readers, and the strict mode for a newer document.
    for (const auto& [version, mode] : {std::pair{1000, 0u}, {1000, 2u}, {1001, 1u}, {1001, 0u}, {500, 0u}}) {
        SCOPED_TRACE(testing::Message() << "version " << version << " mode " << mode);
        auto read = NewSample();
        EXPECT_EQ(ReadDocument(DocumentWith(version, parameters), mode, *read), STATUS_OK);
        EXPECT_EQ(Channel(*read), 3);
        EXPECT_EQ(FloatOf(*read, "Scale"), 2.5f);
        EXPECT_EQ(FloatOf(*read, "Cache"), 1.0f);
        EXPECT_EQ(Label(*read), "read");
    }
    // A transient member of the wrong type is not even looked at.
    auto read = NewSample();
    // Read as version 1000, where a wrong type would end the read with an error. STATUS_OK
    // therefore shows that Cache was passed over before its content was examined.
    const std::string wrongCache = R"({"Channel": {"Type": "INT32", "Data": 3}, "Scale": {"Type": "FLOAT",
        "Data": 2.5}, "Cache": "junk", "Label": {"Type": "STRING", "Data": "read"},
        "Nested": {"Type": "INTERFACE", "Data": null}})";
    EXPECT_EQ(ReadDocument(DocumentWith(1000, wrongCache), 1, *read), STATUS_OK);
}

TEST(ValueSourceSerializationTest, WrongTypeEndsTheCurrentReadAndIsSkippedLeniently) {
    // Channel holds a float where an int32 is expected. It has index 0, so ending the read there
    // leaves even Scale at its default.
    const std::string parameters =
        R"({"Channel": {"Type": "FLOAT", "Data": 3.0}, "Scale": {"Type": "FLOAT", "Data": 2.5},
            "Label": {"Type": "STRING", "Data": "read"}, "Nested": {"Type": "INTERFACE", "Data": null}})";
    auto strict = NewSample();
    EXPECT_EQ(ReadDocument(DocumentWith(1000, parameters), 0, *strict), STATUS_ERROR);
    EXPECT_EQ(FloatOf(*strict, "Scale"), 0.5f);
    auto lenient = NewSample();
    EXPECT_EQ(ReadDocument(DocumentWith(1001, parameters), 0, *lenient), STATUS_OK);
    // Leniently only the bad member is lost: Channel keeps 7 while Scale after it is restored to
    // 2.5.
    EXPECT_EQ(Channel(*lenient), 7);
    EXPECT_EQ(FloatOf(*lenient, "Scale"), 2.5f);
}

TEST(ValueSourceSerializationTest, ParametersThatAreNotAnObjectFailTheRead) {
    // The null entry stands for a document with no "Parameters" member at all; the others put
    // something that is not an object in its place.
    const char* const forms[] = {nullptr, "null", "[]", "3", "\"text\""};
    for (const char* form : forms) {
        // The lenient pair, 1001 with mode 0, fails as well: leniency covers single parameters,
        // not the object that holds them.
        for (const auto& [version, mode] : {std::pair{1000, 0u}, {1001, 0u}, {1001, 1u}, {999, 0u}}) {
            SCOPED_TRACE(testing::Message() << (form ? form : "missing") << " version " << version << " mode "
                                            << mode);
            std::string text;
            if (form == nullptr) {
                text = "{\"Version\": " + std::to_string(version) + ", \"Value\": {\"$Class\": \"" +
                       std::string(kSampleClass) + "\", \"$UUID\": \"" + std::string(kSampleUuid) + "\"}}";
            } else {
                text = DocumentWith(version, form);
            }
            auto read = NewSample();
            EXPECT_EQ(ReadDocument(text, mode, *read), STATUS_ERROR);
            // The failure comes before the first parameter, so the default is untouched.
            EXPECT_EQ(Channel(*read), 7);
        }
    }
}

TEST(ValueSourceSerializationTest, DeserializeNeedsAnObjectScope) {
    // "List" is an array, so entering it gives a current scope that has no members to look up.
    auto archive = OpenDocument(R"({"Version": 1000, "List": [{}], "Value": {}})", 0);
    auto read = NewSample();
    auto serializable = InterfaceRef<ovca::ISerializable>::QueryFrom(static_cast<ISampleSource*>(read.Get()));
    ASSERT_TRUE(serializable);
    ASSERT_EQ(archive->Begin("List", 4), STATUS_OK);
    EXPECT_EQ(serializable->Deserialize(archive.Get()), STATUS_ERROR);
    // An empty name means the scope was refused before any version reader was chosen.
    EXPECT_EQ(read->lastReader, "");
    bool isRoot = false;
    // Being back at the root after a single End shows that the refused call opened nothing.
    EXPECT_EQ(archive->End(&isRoot), STATUS_OK);
    EXPECT_TRUE(isRoot);
    EXPECT_EQ(serializable->Deserialize(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(serializable->Serialize(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    // Starts as true, so the check below proves that the call wrote false.
    bool transient = true;
    EXPECT_EQ(serializable->IsTransient(&transient), STATUS_OK);
    EXPECT_FALSE(transient);
    EXPECT_EQ(serializable->IsTransient(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
}

// A document nesting value sources far deeper than any real one: the archive's scope
// limit ends the recursion with a failure instead of a stack overflow.
TEST(ValueSourceSerializationTest, DeeplyNestedValueSourcesAreBoundedByTheArchive) {
    constexpr int depth = 20000;
    const std::string open = "{\"$Class\": \"" + std::string(kSampleClass) + "\", \"$UUID\": \"" +
                             std::string(kSampleUuid) + "\", \"Parameters\": {\"Nested\": {\"Type\": \"INTERFACE\", "
                                                        "\"Data\": ";
    // Closes what one level opens: the Nested record, "Parameters" and the value source object.
    const std::string close = "}}}";
    std::string text;
    // Room for all levels plus 100 characters for the short start and end, so the long text is
    // built without growing again and again.
    text.reserve(depth * (open.size() + close.size()) + 100);
    text += "{\"Version\": 1001, \"Value\": ";
    for (int i = 0; i < depth; ++i) text += open;
    text += "null";
    for (int i = 0; i < depth; ++i) text += close;
    text += "}";

    // Strictly the refusal at the deepest level makes that Nested parameter fail, and the failure
    // passes up through each level to the outermost call.
    auto strict = NewSample();
    EXPECT_EQ(ReadDocument(text, 1, *strict), STATUS_ERROR);
    // Leniently the level that the archive refuses is skipped: a bounded chain is read.
    auto lenient = NewSample();
    EXPECT_EQ(ReadDocument(text, 0, *lenient), STATUS_OK);
    int levels = 0;
    // Each step borrows the next sample from the one before it, which works because the outermost
    // sample keeps the whole chain alive.
    for (SampleSource* s = Nested(*lenient); s != nullptr; s = Nested(*s)) ++levels;
    // The bounds are loose, so the test does not depend on the archive's exact limit, only on its
    // being far below the 20000 levels of the document.
    EXPECT_GT(levels, 10);
    EXPECT_LT(levels, 1000);
}

// ---------------------------------------------------------------------------------------
// Writing, against an output archive that records the calls and fails where told.

class RecordingOutputArchive final
    : public ImplementInterface<RecordingOutputArchive, ov::common::detail::InterfaceList<IOutputArchive>> {
public:
    static constexpr std::string_view ClassNameString = "ov::test::RecordingOutputArchive";

    // The log is compared as a whole, so a call that is missing, extra or out of order fails a
    // test.
    std::vector<std::string> calls;
    // Returned by BeginObjectScope, to play an archive that cannot open a scope.
    Status beginStatus = STATUS_OK;
    // Names the parameter whose write fails. A test has to set failingStatus too, because its
    // start value of STATUS_OK lets a matching key succeed.
    std::string failingKey;
    Status failingStatus = STATUS_OK;

    Status Finalize() noexcept override { return STATUS_OK; }
    Status IsCurrentObject(bool* out) noexcept override { return *out = true, STATUS_OK; }
    Status IsCurrentArray(bool* out) noexcept override { return *out = false, STATUS_OK; }
    Status BeginArrayScope(const char*, size_t) noexcept override { return Unexpected(); }
    Status BeginObjectScope(const char* key, size_t length) noexcept override {
        // Logged before the status is returned, so a refused scope still appears in the list.
        calls.push_back("begin " + std::string(key, length));
        return beginStatus;
    }
    Status EndScope() noexcept override {
        calls.push_back("end");
        return STATUS_OK;
    }
    Status AddNull(const char*, size_t) noexcept override { return Unexpected(); }
    Status AppendNull() noexcept override { return Unexpected(); }
    Status AddBool(const char*, size_t, bool) noexcept override { return Unexpected(); }
    Status AppendBool(bool) noexcept override { return Unexpected(); }
    Status AddIntegral(const char*, size_t, DataType, int64_t) noexcept override { return Unexpected(); }
    Status AppendIntegral(DataType, int64_t) noexcept override { return Unexpected(); }
    Status AddPointer(const char*, size_t, const void*) noexcept override { return Unexpected(); }
    Status AppendPointer(const void*) noexcept override { return Unexpected(); }
    Status AddFloatingPointNumber(const char*, size_t, DataType, double) noexcept override { return Unexpected(); }
    Status AppendFloatingPointNumber(DataType, double) noexcept override { return Unexpected(); }
    Status AddString(const char*, size_t, const char*, size_t) noexcept override { return Unexpected(); }
    Status AppendString(const char*, size_t) noexcept override { return Unexpected(); }
    Status AddArray(const char*, size_t, DataType, const void*, uint64_t) noexcept override { return Unexpected(); }
    Status AppendArray(DataType, const void*, uint64_t) noexcept override { return Unexpected(); }
    // The parameters' records: only the key is recorded.
    Status AddVariant(const char* key, size_t length, ovca::IInterface*) noexcept override {
        const std::string name(key, length);
        calls.push_back("value " + name);
        // Other keys succeed whatever happened before, so the log shows whether writing goes on
        // after a failure.
        return name == failingKey ? failingStatus : STATUS_OK;
    }
    Status AppendVariant(ovca::IInterface*) noexcept override { return Unexpected(); }
    Status WriteToFile(const char*, size_t) noexcept override { return Unexpected(); }
    Status WriteToString(void*, size_t, ovca::IVariant**) noexcept override { return Unexpected(); }

private:
    // For calls that saving parameters should not make. The entry in the log breaks the comparison
    // even if the caller ignores the returned status.
    Status Unexpected() noexcept {
        calls.push_back("unexpected");
        return STATUS_ERROR_NOT_IMPLEMENTED;
    }
};

Status SerializeInto(SampleSource& source, RecordingOutputArchive& archive) {
    // Serialize belongs to another interface than the one passed in, so it is queried for; the
    // reference that this takes is given back on return.
    auto serializable = InterfaceRef<ovca::ISerializable>::QueryFrom(static_cast<ISampleSource*>(&source));
    return serializable->Serialize(&archive);
}

TEST(ValueSourceSerializationTest, WritesNonTransientParametersInIndexOrderInsideOneScope) {
    auto source = NewSample();
    InterfaceRef<RecordingOutputArchive> archive(new RecordingOutputArchive());
    EXPECT_EQ(SerializeInto(*source, *archive.Get()), STATUS_OK);
    // Cache, at index 2 between Scale and Label, is the one left out.
    EXPECT_EQ(archive->calls, (std::vector<std::string>{"begin Parameters", "value Channel", "value Scale",
                                                        "value Label", "value Nested", "end"}));
    // Back to the test's own reference: whatever saving took on the archive has been returned.
    EXPECT_EQ(archive->GetRefCount(), 1u);
}

// Unlike a strict read, a save does not stop at the failure: Label and Nested are still written
// after Scale. Closing the scope matters because the archive would otherwise stay inside
// "Parameters" for whatever is written next.
TEST(ValueSourceSerializationTest, SaveFailsWithTheFirstFailingParameterAndStillClosesTheScope) {
    auto source = NewSample();
    InterfaceRef<RecordingOutputArchive> archive(new RecordingOutputArchive());
    archive->failingKey = "Scale";
    archive->failingStatus = STATUS_ERROR_INVALID_OPERATION;
    // The parameter reports any archive failure as 1.
    EXPECT_EQ(SerializeInto(*source, *archive.Get()), STATUS_ERROR);
    EXPECT_EQ(archive->calls, (std::vector<std::string>{"begin Parameters", "value Channel", "value Scale",
                                                        "value Label", "value Nested", "end"}));
    EXPECT_EQ(archive->GetRefCount(), 1u);
}

// A scope that never opened must not be closed: an "end" here would close the caller's scope
// instead. The archive's own status is also replaced by the plain STATUS_ERROR.
TEST(ValueSourceSerializationTest, UnopenableScopeFailsTheSaveWithoutWritingAnything) {
    auto source = NewSample();
    InterfaceRef<RecordingOutputArchive> archive(new RecordingOutputArchive());
    archive->beginStatus = STATUS_ERROR_INVALID_OPERATION;
    EXPECT_EQ(SerializeInto(*source, *archive.Get()), STATUS_ERROR);
    EXPECT_EQ(archive->calls, (std::vector<std::string>{"begin Parameters"}));
}

}  // namespace
