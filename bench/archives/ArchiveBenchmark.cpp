// Writes and reads a material-shaped document of about 10 KB through the archives, and in
// the same run parses and prints the same bytes with the bare JSON library; prints the
// times and the two ratios (targets: read <= 1.25 x parse, write <= 1.25 x print).
//
// bench_archives [calls] [write|read]: the second argument runs only that loop, untimed,
// for a profiler.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "BenchRun.h"
#include "JsonInputArchive.h"
#include "JsonOutputArchive.h"
#include "internal/ov/common/ImplementInterface.h"
#include "internal/ov/common/Variant.h"
#include "ov/common/api/abi/ISerializable.h"

namespace {

using namespace ov::common;
namespace oabi = ov::common::abi;
using oabi::IInterface;
using oabi::IVariant;
using oabi::impl_1_3s::Variant;
using oabi::v1_3s::IInputArchive;
using oabi::v1_3s::IObjectFactory;
using oabi::v1_3s::IOutputArchive;
using oabi::v1_3s::ISerializable;

// Checks that the archives and the bare JSON library print one document to the same bytes, then
// times them against each other. The Make functions build lists of named Variants, some holding
// nested BenchSource objects; WriteDocument prints such a list and ReadDocument reads the text
// back into the same Variants, with BenchFactory registered to make the nested objects. main runs
// the checks first, because a ratio means little unless both sides do equal work, and then hands
// pairs of bodies to TimePair. KEY passes a literal as pointer and length without the closing NUL;
// given a char pointer it would measure the pointer.
#define KEY(text) text, sizeof(text) - 1

// Ends the whole process on any status but STATUS_OK, so callers need no error path, and the
// noexcept methods below can use it too.
void Check(Status status, const char* what) {
    if (status != STATUS_OK) {
        std::fprintf(stderr, "failed (%u): %s\n", status, what);
        std::exit(1);
    }
}
// The text printed is the call as spelled in the source, with KEY(...) left unexpanded, which
// makes the failing line easy to search for.
#define CHECK(call) Check((call), #call)

// A named value, as a parameter holds it.
struct Named {
    std::string name;
    // A raw pointer that carries one count. Copying or destroying a Named does not touch that
    // count, so whoever owns the list must release each value exactly once.
    Variant* value;
};

// Declared ahead because the two depend on each other: the BenchSource constructor calls it, and
// for a texture it creates a BenchSource for the space. The recursion stops there, as the list of
// a space holds no objects.
std::vector<Named> MakeParameters(bool texture);

// The two interfaces add no methods. Their ids differ only in the last number (6 and 7), and that
// is all BenchFactory has to tell them apart, so the ids must stay distinct.
class IBenchTexture
    : public oabi::DeclareInterface<0x7e57b001, 0x0001, 0x5002, 0x83, 0x04, 0x0005, 0x00000006, IInterface> {
protected:
    // Protected, so that nobody can delete an object through the interface; its life ends through
    // Release.
    ~IBenchTexture() = default;
};
class IBenchSpace
    : public oabi::DeclareInterface<0x7e57b001, 0x0001, 0x5002, 0x83, 0x04, 0x0005, 0x00000007, IInterface> {
protected:
    ~IBenchSpace() = default;
};

// A value source (a texture, or the texture space a texture holds): writes and reads its
// own "Parameters" object of Variant records.
template <class Face>
class BenchSource final : public ImplementInterface<BenchSource<Face>, detail::InterfaceList<Face, ISerializable>> {
public:
    // Decides at compile time both the class name and which parameter list the constructor asks
    // for.
    static constexpr bool IsTexture = std::is_same_v<Face, IBenchTexture>;
    static constexpr std::string_view ClassNameString =
        IsTexture ? "ov::vrel::BenchTexture" : "ov::vrel::BenchTextureSpace";
    BenchSource() : m_parameters(MakeParameters(IsTexture)) {}
    // Gives back the one count per Variant that MakeParameters left in the list.
    ~BenchSource() override {
        for (Named& p : m_parameters) p.value->Release();
    }
    Status Serialize(IOutputArchive* archive) noexcept override {
        // The scope opened here is closed by the EndScope below, so the caller finds its own scope
        // current again.
        CHECK(archive->BeginObjectScope(KEY("Parameters")));
        for (Named& p : m_parameters) {
            CHECK(archive->AddVariant(p.name.data(), p.name.size(), static_cast<IVariant*>(p.value)));
        }
        return archive->EndScope();
    }
    Status Deserialize(IInputArchive* archive) noexcept override {
        CHECK(archive->Begin(KEY("Parameters")));
        // Looks the values up by name and reads into the Variants built by the constructor, so a
        // fresh object needs its full list before this runs.
        for (Named& p : m_parameters) {
            CHECK(archive->GetVariant(p.name.data(), p.name.size(), static_cast<IVariant*>(p.value)));
        }
        // End wants somewhere to put this answer; nothing here depends on it.
        bool isRoot = false;
        return archive->End(&isRoot);
    }
    Status IsTransient(bool* out) noexcept override {
        *out = false;
        return STATUS_OK;
    }

private:
    std::vector<Named> m_parameters;
};

template <class Face>
IInterface* NewSource() {
    // The cast names Face to settle which base the IInterface pointer is reached through, as the
    // object implements ISerializable too. The caller receives the creation count.
    return static_cast<Face*>(new BenchSource<Face>());
}

class BenchFactory final : public ImplementInterface<BenchFactory, detail::InterfaceList<IObjectFactory>> {
public:
    static constexpr std::string_view ClassNameString = "bench::Factory";
    // Goes by the interface id alone and ignores the class name. The new object's count passes to
    // the caller.
    Status CreateObject(const char*, size_t, const Uuid& id, IInterface** out) noexcept override {
        if (id == IBenchTexture::InterfaceId) {
            *out = NewSource<IBenchTexture>();
        } else if (id == IBenchSpace::InterfaceId) {
            *out = NewSource<IBenchSpace>();
        } else {
            // *out is left as it was for an id that is neither of the two.
            return STATUS_ERROR_INTERFACE_NOT_SUPPORTED;
        }
        return STATUS_OK;
    }
};

// Hands a new object over to a Variant. SetInterfacePointer has to come first, while the creation
// count still keeps the object alive; the Release then drops that count and leaves the Variant as
// the holder.
void HoldNew(Variant* v, IInterface* object) {
    v->SetInterfacePointer(object);
    object->Release();
}

// Parameters of every value kind, as a material or a texture holds them.
std::vector<Named> MakeParameters(bool texture) {
    std::vector<Named> result;
    // Runs the setter at once, before returning, which is why the lambdas passed in may capture
    // locals by reference. The count from Create moves into the list.
    auto add = [&](std::string name, const std::function<void(Variant*)>& set) {
        Variant* v = Variant::Create();
        set(v);
        result.push_back({std::move(name), v});
    };
    const float scale[2] = {1.5f, 0.75f};
    if (texture) {
        add("Image Path", [](Variant* v) { v->SetString(KEY("/materials/textures/Oak Veneer Albedo.png")); });
        add("Scale", [&](Variant* v) { v->SetVec2f(scale); });
        add("Rotation", [](Variant* v) { v->SetFloat(0.3926991f); });
        add("Invert", [](Variant* v) { v->SetBool(false); });
        add("Channel", [](Variant* v) { v->SetInt32(0); });
        // Nests one more object, with its own parameters, inside the texture.
        add("Texture Space", [](Variant* v) { HoldNew(v, NewSource<IBenchSpace>()); });
        return result;
    }
    add("Origin", [](Variant* v) {
        const float origin[2] = {0.125f, 0.0625f};
        v->SetPoint2f(origin);
    });
    add("Translation", [&](Variant* v) { v->SetVec2f(scale); });
    add("Rotation", [](Variant* v) { v->SetFloat(1.0471976f); });
    add("Repeat", [](Variant* v) { v->SetBool(true); });
    // This is 2^64 - 59: too large for a signed 64-bit integer, and a double would round it to
    // 2^64, so it survives only if it is carried as an unsigned integer throughout.
    add("Seed", [](Variant* v) { v->SetUInt64(18446744073709551557ull); });
    return result;
}

std::vector<Named> MakeMaterialParameters() {
    std::vector<Named> result;
    auto add = [&](std::string name, const std::function<void(Variant*)>& set) {
        Variant* v = Variant::Create();
        set(v);
        result.push_back({std::move(name), v});
    };
    const char* floats[] = {"Metallic", "Roughness", "Specular", "Anisotropy", "Anisotropy Rotation", "Sheen",
                            "Clear Coat", "Clear Coat Roughness", "Transmission", "Opacity", "Emission Intensity",
                            "Index Of Refraction", "Subsurface", "Thin Film Thickness"};
    // Counts on through both loops. The 14 floats use 1 to 14, giving 0.063 up to 0.713; the six
    // colours use 15 to 20, whose last digits give red values of 0.5, 0.6, 0.7, 0.8, 0.9 and 0.
    int i = 0;
    for (const char* name : floats) {
        const float value = 0.05f * static_cast<float>(++i) + 0.013f;
        add(name, [&](Variant* v) { v->SetFloat(value); });
    }
    const char* colours[] = {"Albedo", "Specular Tint", "Sheen Tint", "Emission Color", "Subsurface Color",
                             "Transmission Color"};
    for (const char* name : colours) {
        const float c[3] = {0.1f * static_cast<float>(++i % 10), 0.25f, 0.8f};
        add(name, [&](Variant* v) { v->SetColor3f(c); });
    }
    add("Thin Walled", [](Variant* v) { v->SetBool(true); });
    add("Sample Count", [](Variant* v) { v->SetInt32(64); });
    // The top bit is set, so the value would turn negative if it were handled as a signed 32-bit
    // integer.
    add("Flags", [](Variant* v) { v->SetUInt32(0x80000001u); });
    add("Priority", [](Variant* v) { v->SetChar(static_cast<char>(-3)); });
    // Above 127, so it does not fit a signed byte.
    add("Layer", [](Variant* v) { v->SetByte(200); });
    add("Displacement Scale", [](Variant* v) { v->SetDouble(0.001); });
    add("Tint Weights", [](Variant* v) {
        const float w[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        v->SetFloatArray(w, 4);
    });
    add("Category", [](Variant* v) { v->SetString(KEY("Wood/Veneer")); });
    add("UV Transform", [](Variant* v) {
        const float matrix[9] = {1, 0, 0.25f, 0, 1, 0.5f, 0, 0, 1};
        v->SetMatrix3f(matrix);
    });
    add("Ids", [](Variant* v) {
        // Covers a negative number and one beyond 32 bits, whose limit is 4294967295 even when
        // unsigned.
        const int64_t ids[3] = {-1, 42, 7000000000};
        v->SetInt64Array(ids, 3);
    });
    for (const char* name : {"Albedo Texture"}) {
        // Gives two levels of nesting: the texture in the material, and the space in the texture.
        add(name, [](Variant* v) { HoldNew(v, NewSource<IBenchTexture>()); });
    }
    // An interface value with no object behind it, the null case beside the texture above.
    add("Emission Distribution", [](Variant* v) { v->SetInterfacePointer(nullptr); });
    return result;
}

std::string ViewText(Variant* text) {
    const char* data = nullptr;
    size_t length = 0;
    CHECK(text->ViewString(&data, &length));
    // Copies the characters, so the result stays valid when the same Variant is written again, as
    // main does.
    return std::string(data, length);
}

// The material document through the output archive, printed into `text`.
void WriteDocument(const std::vector<Named>& parameters, Variant* text) {
    IOutputArchive* archive = nullptr;
    CHECK(detail::CreateJsonOutputArchive(1000, "1.3.2.160121", "VrelArchive", &archive));
    CHECK(archive->BeginArrayScope(KEY("Materials")));
    // Elements of an array have no name, hence the null key of length zero.
    CHECK(archive->BeginObjectScope(nullptr, 0));
    CHECK(archive->AddString(KEY("Name"), KEY("Oak Veneer, satin")));
    CHECK(archive->AddString(KEY("$Class"), KEY("ov::vrel::Material")));
    CHECK(archive->AddString(KEY("$UUID"), KEY("083983d8-d6dd-549a-ac40-d74fca07286b")));
    CHECK(archive->AddString(KEY("MID"), KEY("1ec9414c-232a-6b00-b3c8-9f6bdeced846-0000002a")));
    CHECK(archive->BeginArrayScope(KEY("Versions")));
    CHECK(archive->BeginObjectScope(nullptr, 0));
    CHECK(archive->AddIntegral(KEY("Version"), TYPE_INT32, 1000));
    CHECK(archive->BeginObjectScope(KEY("Parameters")));
    for (const Named& p : parameters) {
        CHECK(archive->AddVariant(p.name.data(), p.name.size(), static_cast<IVariant*>(p.value)));
    }
    // Five scopes are still open here, from "Materials" down to "Parameters", and no EndScope is
    // called: Finalize is relied on to close them. main parses the text afterwards, which would
    // fail on an unclosed document.
    CHECK(archive->Finalize());
    // WriteToString takes the address of an IVariant pointer, and the address of a Variant pointer
    // does not convert to that. Pointing it at `text` beforehand names the Variant to be filled.
    IVariant* out = text;
    CHECK(archive->WriteToString(nullptr, 0, &out));
    archive->Release();
}

// The same document read back through the input archive into the parameters' Variants.
void ReadDocument(const std::string& text, const std::vector<Named>& parameters, IObjectFactory* factory) {
    IInputArchive* archive = nullptr;
    CHECK(detail::CreateJsonInputArchiveFromString(text, 0, &archive));
    // Registered before any Variant is read, so that it is in place when the parameters holding
    // objects come up.
    CHECK(archive->RegisterObjectFactory(factory));
    CHECK(archive->Begin(KEY("Materials")));
    CHECK(archive->BeginAt(0));
    const char* data = nullptr;
    size_t length = 0;
    // These two texts are fetched only for the cost of the lookup; the second call overwrites the
    // first result.
    CHECK(archive->GetStringView(KEY("Name"), &data, &length));
    CHECK(archive->GetStringView(KEY("MID"), &data, &length));
    CHECK(archive->Begin(KEY("Versions")));
    CHECK(archive->BeginAt(0));
    int32_t version = 0;
    // The type tag and the type of the variable must agree, since the tag tells the archive what
    // to store there.
    CHECK(archive->GetScalar(KEY("Version"), TYPE_INT32, &version));
    CHECK(archive->Begin(KEY("Parameters")));
    for (const Named& p : parameters) {
        CHECK(archive->GetVariant(p.name.data(), p.name.size(), static_cast<IVariant*>(p.value)));
    }
    archive->Release();
}

// The archive's text of many random numbers and strings must be the bare library's, byte
// for byte: the archive prints with its own writer and the library's float digits.
bool PrintsLikeTheLibrary() {
    // A fixed seed makes each run test the same values, so a mismatch can be reproduced.
    std::mt19937_64 random(20261221);
    IOutputArchive* archive = nullptr;
    CHECK(detail::CreateJsonOutputArchive(1000, "1.3.2.160121", "VrelArchive", &archive));
    // Version is unsigned here as it is in the archive's root, and ordered_json keeps the members
    // in the order given, which the byte comparison needs.
    nlohmann::ordered_json expected = {{"Format", "VrelArchive"}, {"Version", 1000u}, {"Version String", "1.3.2.160121"}};
    CHECK(archive->BeginArrayScope(KEY("Numbers")));
    // ordered_json stores its members in a vector, so adding "Strings" further down may move this
    // element; `numbers` must not be used after that.
    auto& numbers = expected["Numbers"] = nlohmann::ordered_json::array();
    for (int i = 0; i < 20000; ++i) {
        double value;
        const uint64_t bits = random();
        switch (i % 4) {
        case 0: std::memcpy(&value, &bits, sizeof value); break;                        // any double
        case 1: value = static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(bits))); break;  // any float
        // The low six bits of the number choose the shift, which spreads the integers over all
        // magnitudes: a shift of 0 keeps all 64 bits, a shift of 63 leaves 0 or -1.
        case 2: value = static_cast<double>(static_cast<int64_t>(bits) >> (bits % 64)); break;          // integers
        // Thousandths from 0 to 99.999, rounded to float first. 12345 becomes 12.345f, which as a
        // double is about 12.345000267, so it needs many more digits than the decimal it came
        // from.
        default: value = static_cast<double>(static_cast<float>(static_cast<double>(bits % 100000) / 1000.0));
        }
        // JSON has no infinity or NaN, and the random bit patterns of the first two cases can
        // produce them.
        if (!std::isfinite(value)) continue;
        CHECK(archive->AppendFloatingPointNumber(TYPE_DOUBLE, value));
        numbers.push_back(value);
    }
    CHECK(archive->EndScope());
    CHECK(archive->BeginObjectScope(KEY("Strings")));
    auto& strings = expected["Strings"] = nlohmann::ordered_json::object();
    // Covers quotes, backslashes, control bytes, and UTF-8 sequences of two, three and four bytes.
    // Each sequence is one whole piece, so every joined text is valid UTF-8; the library's dump
    // throws on anything else.
    const char* pieces[] = {"a", "\"", "\\", "/", "\x01", "\x1f", "\x7f", "\t", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", " "};
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        // Joins 0 to 11 pieces, so empty strings occur too.
        for (uint64_t n = random() % 12; n > 0; --n) text += pieces[random() % std::size(pieces)];
        // No piece contains a digit, so the leading number keeps the keys distinct and no entry of
        // `strings` is overwritten.
        std::string key = std::to_string(i);
        key += text;
        CHECK(archive->AddString(key.data(), key.size(), text.data(), text.size()));
        strings[key] = text;
    }
    CHECK(archive->Finalize());
    Variant* text = Variant::Create();
    IVariant* out = text;
    CHECK(archive->WriteToString(nullptr, 0, &out));
    // The archive ends its text with a newline, which dump does not add.
    const bool same = ViewText(text) == expected.dump(4) + "\n";
    text->Release();
    archive->Release();
    return same;
}

// Microseconds per call of each of two bodies: the best of several rounds of many calls,
// the two measured in turn so that a busy machine slows both alike.
std::pair<double, double> TimePair(const std::function<void()>& first, const std::function<void()>& second,
                                   long calls) {
    auto once = [calls](const std::function<void()>& body) {
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < calls; ++i) body();
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        return spent.count() / calls;
    };
    // Larger than any real timing, so the first round replaces it.
    double a = 1e300, b = 1e300;
    for (int round = 0; round < 15; ++round) {
        // The minimum is kept because interruptions can only add time to a round.
        a = std::min(a, once(first));
        b = std::min(b, once(second));
    }
    return {a, b};
}

}  // namespace

int main(int argc, char** argv) {
    bench::BenchRun run("bench_archives",
                        "Writes and reads a material-shaped document of about 10 KB through the archives and, in the\n"
                        "same run, prints and parses the same bytes with the bare JSON library.\n"
                        "Targets: archive write <= 1.25 x bare print, archive read <= 1.25 x bare parse.");
    long calls = 500;
    std::string only;
    // The order of registration is the order on the command line, so the loop word needs a call
    // count before it. Both variables are held by reference and filled by Parse.
    run.Number("calls", "calls per timed round (the best of 15 rounds counts)", calls, 1, 10000000);
    run.Word("run only that loop, calls x 7 times, untimed (for a profiler)", {"write", "read"}, only);
    run.Parse(argc, argv);
    std::vector<Named> parameters = MakeMaterialParameters();
    BenchFactory* factory = new BenchFactory();
    Variant* text = Variant::Create();

    WriteDocument(parameters, text);
    const std::string document = ViewText(text);
    ReadDocument(document, parameters, factory);
    // Writes again from the Variants just read into; both texts must be equal byte for byte.
    WriteDocument(parameters, text);
    if (ViewText(text) != document) {
        std::fprintf(stderr, "the document changed after reading it back\n");
        return 1;
    }
    if (!PrintsLikeTheLibrary()) {
        std::fprintf(stderr, "the archive prints numbers or strings unlike the bare library\n");
        return 1;
    }
    // Plain json would sort the keys and print a different text. This object is also the one the
    // timed bare print uses.
    const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(document);
    if (ordered.dump(4) + "\n" != document) {
        std::fprintf(stderr, "the bare print differs from the archive's\n");
        return 1;
    }

    if (only == "write" || only == "read") {
        // With the default of 500 calls this is 3500 runs; no verdicts are printed in this mode.
        for (long i = 0; i < calls * 7; ++i) {
            if (only == "write") WriteDocument(parameters, text);
            else ReadDocument(document, parameters, factory);
        }
        return 0;
    }
    // Writes to a volatile must really happen, so the compiler cannot drop the bare print and
    // parse as unused work.
    volatile size_t sink = 0;
    const auto [write, print] = TimePair([&] { WriteDocument(parameters, text); },
                                         [&] { sink = sink + ordered.dump(4).size(); }, calls);
    const auto [read, parse] = TimePair(
        [&] { ReadDocument(document, parameters, factory); },
        [&] { sink = sink + nlohmann::json::parse(document.begin(), document.end()).size(); }, calls);
    // Times opening alone, with an empty body as its partner, to split the read time below.
    const auto [open, unused] = TimePair(
        [&] {
            IInputArchive* archive = nullptr;
            CHECK(detail::CreateJsonInputArchiveFromString(document, 0, &archive));
            archive->Release();
        },
        [] {}, calls);
    std::printf("document: %zu bytes, %zu parameters\n", document.size(), parameters.size());
    std::printf("archive write %8.1f us   bare print (ordered_json dump 4) %8.1f us   ratio %.2f (target <= 1.25)\n",
                write, print, write / print);
    std::printf("archive read  %8.1f us   bare parse (json::parse buffer)  %8.1f us   ratio %.2f (target <= 1.25)\n",
                read, parse, read / parse);
    // The second figure is the difference of two separately measured best times, so it is an
    // estimate and gets no verdict.
    std::printf("  of the read: opening the archive (parse) %.1f us, reading the values %.1f us\n", open, read - open);
    // A missed target prints "not met" but leaves the exit status at 0; only a time that is not
    // positive and finite makes it 1.
    run.Ratio("archive write / bare print", write, print, 1.25);
    run.Ratio("archive read / bare parse", read, parse, 1.25);

    for (Named& p : parameters) p.value->Release();
    text->Release();
    factory->Release();
    return run.ExitStatus();
}
