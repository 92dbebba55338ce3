/*
 * Turns one command line, already split into words, into calls on the material server and prints
 * the outcome to the session's stream. Run looks the first word up in the table from Commands,
 * sorts the rest into positional arguments and options, checks the count and calls the handler the
 * row points to. Handlers share two stores: the entry list left by the last scan and a map of
 * labelled materials, and Material resolves a reference against both. The setters for textures,
 * spaces, coordinates and emission pass through Change, which compares the value read back with
 * the one asked for. Failures leave through Fail or UsageError, so a handler that reaches its
 * closing output has passed its checks.
 */
#include "Session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <sstream>

#include "FileCause.h"
#include "Failure.h"
#include "Words.h"
#include "ov/common/api/DataType.h"
#include "ov/common/api/UuidText.h"

namespace vrelhost {

using tovanel::IVrelEmissionDistribution;
using tovanel::IVrelMaterial;
using tovanel::IVrelParameter;
using tovanel::IVrelTexture2D;
using tovanel::IVrelTextureCoordinatesSource;
using tovanel::IVrelTextureSpace2D;
using tovanel::ParameterVariant;

namespace {

// Flag bits of the server's interfaces.
constexpr uint32_t SCAN_LOAD_MATERIALS = 0x1;
// Passed to GetParameters by Params, which needs an object in each list entry to read the index
// and value from.
constexpr uint32_t CREATE_PARAMETER_OBJECTS = 0x1;
// Passed to the Ex getters through ReadRecord. It has the same numeric kind as the flags above but
// belongs to another call, so the constants must not be mixed.
constexpr uint32_t CREATE_DEFAULT_TEXTURE = 0x2;
// Position of the material's own texture space among its parameters; SpaceOf reads it when no
// --texture option is given.
constexpr int32_t TEXTURE_SPACE_INDEX = 27;
// Position of the parameter whose value object EmissionOf queries for the emission distribution.
constexpr int32_t EMISSION_INTENSITY_INDEX = 23;
// Upper bound for commands with an open number of arguments: the largest size_t, so the count test
// in Run cannot exceed it.
constexpr size_t ANY = std::numeric_limits<size_t>::max();

// Tests for failure rather than for S_OK, so any other success status passes. Callers that also
// need an object or a changed value must test that themselves.
void Check(HRESULT result, const std::string& what) {
    if (platform::FAILED(result)) Fail(what + ": " + HResultText(result));
}

const char* Truth(bool value) { return value ? "yes" : "no"; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The position of a name in the list is the number it stands for. For the texture-space names, 2
// gives "2 (global)", while 3 and -1 give "3 (unknown)" and "-1 (unknown)". The range test comes
// before the list is indexed, so a kind the host does not know is still printed with its number.
std::string KindText(int32_t kind, std::initializer_list<const char*> names) {
    const auto index = static_cast<size_t>(kind);
    const std::string name = kind >= 0 && index < names.size() ? *(names.begin() + index) : "unknown";
    return std::to_string(kind) + " (" + name + ")";
}

// The order of the names is the numbering, so a new kind must be added at its own position and not
// simply where it reads well.
std::string SpaceKindText(int32_t kind) { return KindText(kind, {"none", "local", "global"}); }
std::string CoordsKindText(int32_t kind) {
    return KindText(kind, {"none", "uv", "box", "planar", "spherical", "cylindrical"});
}
std::string EmissionKindText(int32_t kind) { return KindText(kind, {"none", "diffuse", "goniometric"}); }

// ParseFloat puts the reason into refusal when it gives no value, and that text becomes the usage
// error. UsageError does not come back, which is why the value can be dereferenced without another
// test.
float FloatArgument(const std::string& word) {
    std::string refusal;
    const std::optional<float> value = ParseFloat(word, &refusal);
    if (!value) UsageError(refusal);
    return *value;
}

// As with FloatArgument, a bad word ends the command here, before the handler has called a setter
// with it.
int32_t IntArgument(const std::string& word) {
    const std::optional<int32_t> value = ParseInt32(word);
    if (!value) UsageError("not an integer: " + word);
    return *value;
}

// A record of the floats given, for the setters that take one.
ParameterVariant FloatRecord(std::vector<std::string>::const_iterator first,
                             std::vector<std::string>::const_iterator last) {
    // Only the values are filled in; type and name keep their defaults. Set adds both afterwards,
    // while ChangeFloats hands the record over as it is. The first word that is not a float ends
    // the command.
    ParameterVariant record;
    for (auto word = first; word != last; ++word) record.values.push_back(FloatArgument(*word));
    return record;
}

// The property word of a setter command and the values that follow it.
class PropertyValues {
public:
    // The property and the iterators point into the caller's words, so those must outlive this
    // object and must not change meanwhile. With the words Copper, Albedo, colorscale, 1, 1, 1 and
    // position 2, the property is colorscale and the values run from the first 1 to the end. The
    // property is initialised before the iterators, so at() rejects a bad position before any
    // iterator is moved past it.
    PropertyValues(const char* command, const std::vector<std::string>& words, size_t propertyPosition)
        : m_command(command), m_property(words.at(propertyPosition)), m_first(words.begin() + propertyPosition + 1),
          m_last(words.end()) {}

    const std::string& Property() const noexcept { return m_property; }
    // Compares whole words and respects case: "FlipU" is not "flipu" and ends up in Unknown.
    bool Is(std::initializer_list<const char*> names) const {
        return std::any_of(names.begin(), names.end(), [&](const char* name) { return m_property == name; });
    }
    // Demands exactly this many values, so surplus words are refused as well as missing ones.
    // Commands that take no value call it with 0.
    void Need(size_t count, const char* what) const {
        if (static_cast<size_t>(m_last - m_first) != count) {
            UsageError(std::string(m_command) + " " + m_property + " takes " + what);
        }
    }
    // The reference leads into the command's own words and stays valid while they do, which lets
    // SetTexture keep it as the expected file name.
    const std::string& Word(const char* what) const {
        Need(1, what);
        return *m_first;
    }
    // The count is checked before the text is parsed, so "gamma 1 x" is reported as a wrong number
    // of values and not as a bad float.
    float Float() const { return FloatArgument(Word("one float")); }
    int32_t Int(const char* what = "one integer") const { return IntArgument(Word(what)); }
    // One or more floats, as a record.
    ParameterVariant Floats(const char* what) const {
        // Only an empty list is refused here. The exact number depends on the type of the field,
        // which CheckFits knows: one value for a two-float scale passes this test and is refused
        // there.
        if (m_first == m_last) UsageError(std::string(m_command) + " " + m_property + " takes " + what);
        return FloatRecord(m_first, m_last);
    }
    // Marked as not returning because it closes the property chains of the setters; the printing
    // code after a chain is therefore reached only for a known property. The known list is written
    // by hand at each call and must follow the chain.
    [[noreturn]] void Unknown(const char* kind, const char* known) const {
        UsageError(std::string("unknown ") + kind + " property " + m_property + " (" + known + ")");
    }

private:
    // Used for messages only; the callers pass string literals, so the bare pointer stays valid.
    const char* m_command;
    // A reference and not a copy; see the constructor for how long the words must live.
    const std::string& m_property;
    std::vector<std::string>::const_iterator m_first;
    std::vector<std::string>::const_iterator m_last;
};

// --- checked changes ---------------------------------------------------------------

// How many floats the server's conversion writes into a value of `type`; nothing for the
// types it does not convert (it keeps their value and answers success all the same).
std::optional<size_t> SettableFloats(int32_t type) {
    // The three-float group shows why counts and not types are compared: a colour, a normal and a
    // plain vector all take three numbers. Adding a case here both lets CheckFits pass the type
    // and admits it to the empty-record exception in CheckRecord.
    switch (static_cast<uint32_t>(type)) {
        case ov::common::TYPE_FLOAT:
            return 1;
        case ov::common::TYPE_VEC2_FLOAT:
        case ov::common::TYPE_POINT2_FLOAT:
            return 2;
        case ov::common::TYPE_VEC3_FLOAT:
        case ov::common::TYPE_NORMAL_FLOAT:
        case ov::common::TYPE_COLOR3_FLOAT:
            return 3;
        case ov::common::TYPE_VEC4_FLOAT:
            return 4;
        default:
            return std::nullopt;
    }
}

// Gives "1 number" but "0 numbers" and "3 numbers".
std::string Numbers(size_t count) { return std::to_string(count) + (count == 1 ? " number" : " numbers"); }

// The three overloads let the ChangeValue template print whichever value type its getter returns.
// A getter with another type needs its own overload here.
std::string Shown(float value) { return FormatFloat(value); }
std::string Shown(int32_t value) { return std::to_string(value); }
// Text is quoted so that an empty file name remains visible in a message.
std::string Shown(const std::string& text) { return Quoted(text); }

// One change a setter command asks of a field ("scale" of "the texture space of C"). The
// server answers success for many changes it does not make, so each step is checked: the
// values must fit the field before the call, the answer must be a success, and the value
// read back must be the one asked for. A failed check fails the command with a message that
// names the field, its target and the cause.
class Change {
public:
    // `refuser` introduces a failure status: "the texture refuses gamma".
    Change(std::string field, std::string target, std::string refuser)
        : m_field(std::move(field)), m_target(std::move(target)), m_refuser(std::move(refuser)) {}

    // Every refusal of this class ends here, so the messages share one shape: field gamma and
    // target "the texture on Albedo of Copper" give "cannot set gamma of the texture on Albedo of
    // Copper: " and then the cause. It is a failure of the command, not a usage error.
    [[noreturn]] void Refuse(const std::string& why) const {
        Fail("cannot set " + m_field + " of " + m_target + ": " + why);
    }

    // Before the call: `count` floats for a field of data type `type` that now holds
    // `current`.
    void CheckFits(int32_t type, const ParameterVariant& current, size_t count) const {
        // The tests run from the general to the particular: type, then count, then the object
        // held. Three numbers for a two-float vector give "it takes 2 numbers", followed by the
        // type and "not 3". If the field also held an object, the count would still be reported
        // first.
        const std::optional<size_t> wanted = SettableFloats(type);
        if (!wanted) Refuse("the server cannot set this kind of value (" + DataTypeName(type) + ")");
        if (*wanted != count) {
            Refuse("it takes " + Numbers(*wanted) + " (" + DataTypeName(type) + "), not " +
                   std::to_string(count));
        }
        // A parameter may carry an object, such as a texture, in place of numbers. This test stops
        // the command before the setter is called, so the cause is named instead of being guessed
        // from the value read back.
        if (current.object != nullptr) {
            Refuse("it holds " + FormatRecord(current) + ", which the server does not replace with numbers");
        }
    }

    // Any status that is not a failure passes, which says nothing about whether the value changed;
    // CheckReadBack or CheckRecord must follow. A setter that is not implemented gets an extra
    // explanation after the status text.
    void CheckAnswer(HRESULT result) const {
        if (!platform::FAILED(result)) return;
        Refuse(m_refuser + ": " + HResultText(result) +
               (result == platform::E_NOTIMPL ? ", as the server does not implement this setter" : ""));
    }

    // For the setters that answer success and change nothing.
    [[noreturn]] void RefuseNoOperation(HRESULT result) const {
        // A failure status is reported first, as a refusal. Only a success gets as far as the
        // second message, so the command fails whichever way the server answers.
        CheckAnswer(result);
        Refuse("the server does not implement this setter: it answers " + HResultText(result) +
               " and changes nothing");
    }

    // After the call: `matches` when the value read back is the one asked for.
    void CheckReadBack(bool matches, bool unchanged, const std::string& held, const std::string& wanted) const {
        // The match is tested before anything else, so asking for the value already held succeeds
        // although nothing changed. The unchanged flag merely selects the wording: "still holds"
        // when the old value stayed, "holds ... after the change" when the server stored something
        // else.
        if (matches) return;
        Refuse(unchanged ? "nothing changed: it still holds " + held + ", not the " + wanted + " asked for"
                         : "it holds " + held + " after the change, not the " + wanted + " asked for");
    }

    // Floats compare as the server stores them. A field the server takes but never reads
    // back as floats (a POINT2_FLOAT origin) is taken at its answer.
    void CheckRecord(const ParameterVariant& before, const std::vector<float>& asked,
                     const ParameterVariant& after) const {
        // A bare record has neither an object nor numbers, so it offers nothing to compare with.
        const auto bare = [](const ParameterVariant& record) {
            return record.object == nullptr && record.values.empty();
        };
        // Both reads must be bare, of one type, and that type must be settable. A two-float point
        // that reads back without numbers passes here. A void field does not, since SettableFloats
        // knows no count for it, and goes on to fail the comparison below.
        if (bare(before) && bare(after) && before.type == after.type && SettableFloats(after.type)) return;
        // Objects count by their presence, not by identity: a record that held an object before
        // and holds another one after still counts as unchanged. This affects the wording of the
        // message, not whether the check fails.
        const bool unchanged = before.type == after.type && before.values == after.values &&
                               (before.object == nullptr) == (after.object == nullptr);
        // The comparison is exact and has no tolerance. If 1.5 is asked for and the field keeps 1,
        // the command fails, and the message shows both numbers.
        CheckReadBack(after.object == nullptr && after.values == asked, unchanged, FormatRecord(after),
                      FormatFloats(asked));
    }

private:
    // Named as the user knows it, the property word or the parameter's name, because it goes
    // straight into the message.
    std::string m_field;
    std::string m_target;
    // Opens the message of CheckAnswer and is followed by the status text, so it must read as a
    // clause of its own.
    std::string m_refuser;
};

// A field that takes floats: they must fit the type of the value it holds, and after the
// call it must hold them. A field that reads as an empty record (the target has no such
// field) is left to the server's answer.
template <class Object>
void ChangeFloats(const Change& change, Object& object, ParameterVariant (Object::*get)() noexcept,
                  HRESULT (Object::*set)(const ParameterVariant&) noexcept, const ParameterVariant& asked) {
    // The value before the call serves twice: its type decides how many floats fit, and
    // CheckRecord needs it to tell a change that did not happen from one that went wrong. It must
    // therefore be read ahead of the setter.
    const ParameterVariant before = (object.*get)();
    // A void record without an object has no type to fit against. Passing it to CheckFits would
    // blame the kind of value, so the setter is called and its status gives the cause.
    if (before.type != ov::common::TYPE_VOID || before.object != nullptr) {
        change.CheckFits(before.type, before, asked.values.size());
    }
    change.CheckAnswer((object.*set)(asked));
    // The getter runs again after the setter; the comparison must use what the server now holds
    // and not the record that was sent.
    change.CheckRecord(before, asked.values, (object.*get)());
}

// A field of one value (a float, an integer, a flag, a text): after the call it must hold
// `stored`, the asked value as the server keeps it.
template <class Object, class Value, class Argument>
void ChangeValue(const Change& change, Object& object, Value (Object::*get)() noexcept,
                 HRESULT (Object::*set)(Argument) noexcept, Argument asked, const Value& stored) {
    // Value is deduced from both the getter and the stored argument, and Argument from both the
    // setter and the asked value, so a caller must pass exactly matching types. For a file name
    // the setter takes a wide pointer while the getter gives a std::string, which is why asked and
    // stored are separate arguments.
    const Value before = (object.*get)();
    change.CheckAnswer((object.*set)(asked));
    const Value after = (object.*get)();
    change.CheckReadBack(after == stored, after == before, Shown(after), Shown(stored));
}

// The server's texture objects work on one texture per kind, shared by all of them, which
// it binds to the texture of these parameters only. Through the texture of any other
// parameter a change would go to the texture bound last, of whichever material.
constexpr const char* kBoundTextureParameters[] = {"Albedo",  "Metallic", "Roughness",        "Specular",
                                                   "Opacity", "Normal",   "Clear Coat Normal"};

// The name is compared exactly, so callers pass the name the server gives, from ParameterName, and
// not the user's word, which may be an index. The refusals in CheckBoundTexture and
// CheckShownTexture spell the list out again and must change together with the table.
bool IsBoundTextureParameter(const std::string& parameterName) {
    return std::find(std::begin(kBoundTextureParameters), std::end(kBoundTextureParameters), parameterName) !=
           std::end(kBoundTextureParameters);
}

// Must run before the first setter of a command, because afterwards the change would already have
// reached the wrong texture.
void CheckBoundTexture(const Change& change, const std::string& parameterName) {
    if (IsBoundTextureParameter(parameterName)) return;
    change.Refuse(
        "the server would change another texture: it changes the textures of Albedo, Metallic, "
        "Roughness, Specular, Opacity, Normal and Clear Coat Normal only");
}

// A flag is kept as a truth value: any value but 0 is stored as 1.
template <class Object>
void ChangeFlag(const Change& change, Object& object, int32_t (Object::*get)() noexcept,
                HRESULT (Object::*set)(int32_t) noexcept, int32_t flag) {
    // The flag goes to the setter as typed, and only the expected value is reduced: 5 and -1 are
    // both sent unchanged and must both read back as 1.
    ChangeValue(change, object, get, set, flag, flag != 0 ? 1 : 0);
}

// Strings are shown in quotes and converted values without them, so the text "7" and the number 7
// can be told apart in the output.
std::string VariantText(const platform::VARIANT& value) {
    if (value.vt == platform::VT_EMPTY) return "(empty)";
    if (value.vt == platform::VT_BSTR) {
        // The length is taken from the BSTR itself and not from a terminator, so a zero character
        // inside the text does not cut it short.
        return Quoted(Narrow(std::u16string_view(value.bstrVal, platform::SysStringLen(value.bstrVal))));
    }
    // The conversion writes into a separate VARIANT because the value is const and still belongs
    // to its option map. The target has to be initialised first, as VariantChangeType expects a
    // valid VARIANT there.
    platform::VARIANT text;
    platform::VariantInit(&text);
    if (platform::FAILED(platform::VariantChangeType(&text, &value, 0, platform::VT_BSTR))) {
        return "(type " + std::to_string(value.vt) + ")";
    }
    // Narrow makes its own copy, so the converted BSTR can be released on the next line and the
    // result remains valid.
    std::string result = Narrow(std::u16string_view(text.bstrVal, platform::SysStringLen(text.bstrVal)));
    platform::VariantClear(&text);
    return result;
}

// An option map that clears its values when it goes.
struct OwnedOptions {
    // Filled by GetOptions or by SetOption; a string value in it owns its BSTR.
    tovanel::OptionMap map;
    OwnedOptions() = default;
    // Copying is ruled out because two maps would then clear the same strings.
    OwnedOptions(const OwnedOptions&) = delete;
    OwnedOptions& operator=(const OwnedOptions&) = delete;
    ~OwnedOptions() {
        // The map's own destructor would drop the VARIANTs without releasing the strings they own.
        // This also runs when a failed check leaves the function early.
        for (auto& [key, value] : map) platform::VariantClear(&value);
    }
};

// Pairs the number the server uses for an option with the word the user may type for it.
struct OptionName {
    int32_t key;
    const char* name;
};
// The keys appear in other places too: ROOT_FOLDER_OPTION repeats 2, SetOption treats 1 and 3 as
// numbers, and the text in OptionKey lists them all. A change here has to reach those as well.
constexpr OptionName kOptionNames[] = {
    {1, "Flags"}, {2, "RootFolder"}, {3, "LanguageId"}, {4, "LocaleName"}, {5, "StyleMapPath"},
};

// Key 5 gives "5 StyleMapPath". A key that is not in the table is shown as its bare number, so an
// option the server adds to the map is still printed.
std::string OptionLabel(int32_t key) {
    for (const OptionName& option : kOptionNames) {
        if (option.key == key) return std::to_string(key) + " " + option.name;
    }
    return std::to_string(key);
}

// Accepts the name in any letter case or the plain number: "rootfolder" and "2" both give 2, while
// "02" is refused because the digits are compared as text.
int32_t OptionKey(const std::string& word) {
    for (const OptionName& option : kOptionNames) {
        const std::string_view name = option.name;
        // The form of std::equal with both ends compares the lengths too, so "Root" does not pass
        // for "RootFolder".
        const bool same = std::equal(name.begin(), name.end(), word.begin(), word.end(),
                                     [](char a, char b) { return std::tolower(a) == std::tolower(b); });
        if (same || word == std::to_string(option.key)) return option.key;
    }
    UsageError("unknown option key " + word + " (1 Flags, 2 RootFolder, 3 LanguageId, 4 LocaleName, 5 StyleMapPath)");
}

// Looks for a nameable cause first, since a stream that fails to open does not say why. The test
// after opening catches what remains. Binary mode keeps the bytes as they are in the file.
std::string ReadWholeFile(const std::string& path) {
    if (const std::string problem = FileReadProblem(path); !problem.empty()) Fail("cannot read " + path + ": " + problem);
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot open " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The words of a command after its name: the positional arguments and the options
// ("--name" or "--name VALUE") the command declares. "--" ends the options.
struct Arguments {
    // Holds the words in the order typed, without the command name. Run has checked their number
    // against the command's row, so a handler may index up to its minimum without a test.
    std::vector<std::string> positional;
    // Keys keep their leading dashes, as in "--as". An option without a value is stored with an
    // empty string, so its presence is what counts.
    std::map<std::string, std::string> options;

    bool Has(const std::string& name) const { return options.count(name) != 0; }
    // Gives null for an option that was not given. The pointer leads into the map and is valid as
    // long as these arguments are.
    const std::string* Value(const std::string& name) const {
        const auto found = options.find(name);
        return found != options.end() ? &found->second : nullptr;
    }
};

struct Session::Command {
    struct Option {
        const char* name;
        // When set, Run takes the next word as the value whatever it looks like, even if it starts
        // with dashes.
        bool takesValue;
    };
    const char* name;
    // Shown in the help and in each usage error about the command, so it has to agree with the
    // argument limits and options of the same row.
    const char* synopsis;
    const char* summary;
    const char* example;
    // Both limits are inclusive and count positional words only; options and their values are left
    // out.
    size_t minArguments;
    size_t maxArguments;
    // Any option missing from this list is refused by Run, so handlers query just the names
    // declared here.
    std::vector<Option> options;
    // One signature serves all handlers, which is why List and Clear accept arguments they do not
    // use.
    void (Session::*run)(const Arguments&);
};

// The table is built on the first call and then kept, so the reference and any iterator into it
// stay valid for the rest of the run. A new command needs a row here and a member function to
// point to; dispatch, argument checks and help follow from the row. Rows appear in the help in
// this order.
const std::vector<Session::Command>& Session::Commands() {
    static const std::vector<Command> commands = {
        // The repository.
        {"scan", "scan [--load] [FOLDER]",
         "Lists the .vrel files under FOLDER (default: <root folder>Materials, see options RootFolder), loading "
         "each with --load; files whose names are not UTF-8 are left out and named in the debugger output.",
         "scan --load samples/materials", 0, 1, {{"--load", false}}, &Session::Scan},
        {"list", "list", "Shows the entries of the last scan: #index, name, loaded or not, path.", "list", 0, 0, {},
         &Session::List},
        {"load", "load ENTRY",
         "Loads one entry of the host's copy of the list, named or given as #index (dump reports the "
         "repository's own list, which keeps what the scan loaded).",
         "load #0", 1, 1, {},
         &Session::Load},
        {"load-all", "load-all", "Loads every entry of the host's copy of the list.", "load-all", 0, 0, {}, &Session::LoadAll},
        {"clear", "clear", "Empties the repository's list and its name cache.", "clear", 0, 0, {}, &Session::Clear},
        {"find", "find PATTERN [--as LABEL]",
         "Finds a material: the cached one of that exact name, or the next unloaded entry whose name holds PATTERN; "
         "its label is the found material's name.",
         "find Steel", 1, 1, {{"--as", true}}, &Session::Find},
        {"create", "create NAME [TYPE]",
         "Makes a new material, held under the label NAME; TYPE is passed to the server, which ignores it "
         "(there is one material type, VrelStandard).",
         "create \"Red Paint\"",
         1, 2, {}, &Session::Create},
        {"read", "read FILE [--as LABEL]", "Reads a material file; its label is the material's name.",
         "read samples/materials/Copper.vrel", 1, 1, {{"--as", true}}, &Session::Read},
        {"read-string", "read-string [--wide] (TEXT | --file FILE) [--as LABEL]",
         "Reads a material from archive text, given or taken from FILE; --wide passes it as a wide string.",
         "read-string --wide --file samples/materials/Copper.vrel --as CopperText", 0, 1,
         {{"--wide", false}, {"--file", true}, {"--as", true}}, &Session::ReadString},
        {"write", "write MATERIAL FILE", "Saves a material to FILE.",
         "write Copper out/demo/Copper-copy.vrel", 2, 2, {}, &Session::Write},
        {"write-string", "write-string MATERIAL", "Prints a material's archive text.", "write-string Copper", 1, 1,
         {}, &Session::WriteString},
        {"dump", "dump [FILE]",
         "Writes the report of the repository's scan list (not materials from read or create) to FILE, or "
         "without FILE to the debugger output: per entry name, file, path, material ID, each parameter's value, "
         "the texture space and each texture with a file name. The file is replaced only when written whole.",
         "dump out/demo/materials.csv", 0, 1, {}, &Session::Dump},
        {"options", "options [KEY...]", "Shows the repository's options: all five, or the keys given.",
         "options RootFolder", 0, ANY, {}, &Session::Options},
        {"set-option", "set-option KEY VALUE",
         "Sets an option: 1 Flags, 2 RootFolder, 3 LanguageId, 4 LocaleName, 5 StyleMapPath (name or number).",
         "set-option RootFolder samples", 2, 2, {}, &Session::SetOption},
        {"map-style", "map-style NAME", "Shows what the style-name map makes of NAME.", "map-style Chrome", 1, 1, {},
         &Session::MapStyle},
        // Materials and parameters.
        {"info", "info MATERIAL", "Shows a material's name, type, validity and material ID.", "info Copper", 1, 1,
         {}, &Session::Info},
        {"rename", "rename MATERIAL NAME", "Gives a material a new name (its label stays).",
         "rename Copper \"Old Copper\"", 2, 2, {}, &Session::Rename},
        {"commit", "commit MATERIAL", "Commits a material's values.", "commit Copper", 1, 1, {},
         &Session::CommitMaterial},
        {"params", "params MATERIAL", "Lists every parameter with its index, value and type.", "params Copper", 1, 1,
         {}, &Session::Params},
        {"get", "get MATERIAL PARAMETER [--default-texture]",
         "Reads a parameter (a name or an index); --default-texture first gives Albedo or Normal a texture.",
         "get Copper Roughness", 2, 2, {{"--default-texture", false}}, &Session::Get},
        {"set", "set MATERIAL PARAMETER FLOAT...", "Writes floats into a parameter and shows the value it then holds.",
         "set Copper Albedo 0.95 0.64 0.54", 3, ANY, {}, &Session::Set},
        {"param", "param MATERIAL PARAMETER", "Shows a parameter object: index, type, description, value and state.",
         "param Copper IOR", 2, 2, {}, &Session::Param},
        {"reset", "reset MATERIAL PARAMETER", "Resets a parameter to its default value.", "reset Copper Roughness", 2,
         2, {}, &Session::Reset},
        // Textures, texture spaces, coordinates sources, emission.
        {"texture", "texture MATERIAL PARAMETER", "Shows the texture a parameter holds.", "texture Copper Albedo", 2,
         2, {}, &Session::Texture},
        {"set-texture", "set-texture MATERIAL PARAMETER PROPERTY VALUE...",
         "Changes a texture (Albedo and Normal get one when they have none). Properties: filename TEXT; flipu, "
         "flipv, wrapu, wrapv 0|1; colorscale, coloroffset, colorfilter R G B; amplitude F; gamma F; "
         "conversionmode N; space.",
         "set-texture Copper Albedo filename copper.png", 3, ANY, {}, &Session::SetTexture},
        {"space", "space MATERIAL [--texture PARAMETER]",
         "Shows the material's texture space, or that of the texture on PARAMETER.", "space Copper", 1, 1,
         {{"--texture", true}}, &Session::Space},
        {"set-space", "set-space MATERIAL [--texture PARAMETER] PROPERTY VALUE...",
         "Changes a texture space. Properties: scale U V; translation U V; rotation F; origin U V; kind N; "
         "coords; override 0|1.",
         "set-space Copper scale 2 2", 2, ANY, {{"--texture", true}}, &Session::SetSpace},
        {"coords", "coords MATERIAL [--texture PARAMETER]",
         "Shows the coordinates source of the material's texture space, or of the texture's.", "coords Copper", 1, 1,
         {{"--texture", true}}, &Session::Coords},
        {"set-coords", "set-coords MATERIAL [--texture PARAMETER] PROPERTY VALUE...",
         "Changes a coordinates source. Properties: kind N; channel N; scale X Y Z; up X Y Z; origin X Y Z; "
         "normal X Y Z; coordinatespace V...",
         "set-coords Copper scale 2 2 2", 2, ANY, {{"--texture", true}}, &Session::SetCoords},
        {"emission", "emission MATERIAL", "Shows the emission distribution on Emission Intensity.",
         "emission \"Frosted Lamp\"", 1, 1, {}, &Session::Emission},
        {"set-emission", "set-emission MATERIAL PROPERTY VALUE...",
         "Asks for an emission change (kind, intensity, units, coloradapt, profile, rotation, normalize); the "
         "server's emission is read-only and refuses each.",
         "set-emission \"Frosted Lamp\" intensity 100", 3, ANY, {}, &Session::SetEmission},
        {"help", "help [COMMAND]", "Shows every command, or one.", "help set-texture", 0, 1, {}, &Session::Help},
    };
    return commands;
}

// Writes to the stream it is given and not to the session's own. The general text is fixed, while
// the command list comes from the table and cannot drift from what Run accepts.
void Session::PrintHelp(std::ostream& out) {
    out << "vrelhost: loads the Tovanel material server and drives it with commands.\n"
           "\n"
           "Usage:\n"
           "  vrelhost [--library FILE] COMMAND... [-f SCRIPT]...\n"
           "  vrelhost [--library FILE]                (commands from standard input)\n"
           "  vrelhost --help\n"
           "\n"
           "Each COMMAND argument is one command line, quoted as one shell word: 'set Copper Roughness 0.3'.\n"
           "-f SCRIPT runs a file of command lines at that point (-f - reads standard input); blank lines\n"
           "and lines starting with # are skipped. Commands run in order in one session, so materials\n"
           "loaded by one command are there for the next. The first failing command ends the run.\n"
           "Within a command line, words are separated by blanks; \"double quotes\" keep blanks in a word\n"
           "(\\\" and \\\\ inside them stand for a quote and a backslash).\n"
           "\n"
           "MATERIAL is a label (the NAME create took; for read, read-string and find the name of the\n"
           "material they brought; --as chooses another), an entry name of the last scan, or #index of\n"
           "that list. PARAMETER is a parameter's name (\"Specular Tint\") or its index.\n"
           "\n"
           "The server is libTovanel.so, from --library, else $TOVANEL_LIBRARY, else the one built with\n"
           "vrelhost. The server's own messages go to the debugger output: standard error, or the file\n"
           "named by $TOVANEL_DEBUG_LOG.\n"
           "\n"
           "Exit status: 0 when every command succeeded, 1 when one failed, 2 for a command or option\n"
           "that was not understood.\n"
           "\n"
           "Commands:\n";
    for (const Command& command : Commands()) {
        out << "  " << command.synopsis << "\n      " << command.summary << "\n      e.g. " << command.example
            << "\n";
    }
}

// Returns false for an unknown name and writes nothing, leaving the choice of error to the caller.
bool Session::PrintCommandHelp(std::ostream& out, const std::string& name) {
    for (const Command& command : Commands()) {
        if (name != command.name) continue;
        out << command.synopsis << "\n  " << command.summary << "\n  e.g. " << command.example << "\n";
        return true;
    }
    return false;
}

// Keeps references to both the server and the stream, so each must outlive the session.
Session::Session(Server& server, std::ostream& out) : m_server(server), m_out(out) {}

void Session::Run(const std::vector<std::string>& words) {
    // A line without words does nothing and is no error; the test also protects the front() call
    // below.
    if (words.empty()) return;
    // Commands returns the same vector each time, so comparing the iterator with end() from a
    // separate call is valid.
    const auto command = std::find_if(Commands().begin(), Commands().end(),
                                      [&](const Command& c) { return words.front() == c.name; });
    if (command == Commands().end()) UsageError("unknown command " + words.front() + " (see help)");

    Arguments args;
    bool optionsEnded = false;
    // Starts after the command name. The words find, Steel, --as, S give the positional argument
    // Steel and the option --as with the value S.
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        // The first "--" is dropped and ends the options. A second one is an ordinary argument, as
        // is any later word that starts with dashes.
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        // Two dashes mark an option, one does not, so a negative number such as -0.5 remains a
        // value. The search from position 0 only tests the start of the word.
        if (optionsEnded || word.rfind("--", 0) != 0) {
            args.positional.push_back(word);
            continue;
        }
        const auto option = std::find_if(command->options.begin(), command->options.end(),
                                         [&](const Command::Option& o) { return word == o.name; });
        if (option == command->options.end()) UsageError("unknown option " + word + "; usage: " + command->synopsis);
        std::string value;
        if (option->takesValue) {
            // Advancing i here also makes the loop skip the value, which would otherwise be
            // counted as a positional argument.
            if (++i == words.size()) UsageError(word + " needs a value; usage: " + command->synopsis);
            value = words[i];
        }
        // An option given twice keeps its last value.
        args.options[word] = value;
    }
    // This must come before the handler is called: the handlers read positional words by index and
    // rely on the minimum having been met.
    if (args.positional.size() < command->minArguments || args.positional.size() > command->maxArguments) {
        UsageError("wrong number of arguments; usage: " + std::string(command->synopsis));
    }
    (this->*command->run)(args);
}

// --- lookups -------------------------------------------------------------------------

size_t Session::EntryIndex(const std::string& ref) const {
    // A lone "#" has no number behind it and is looked up as a name below.
    if (ref.size() > 1 && ref.front() == '#') {
        const std::optional<uint32_t> index = ParseUint32(std::string_view(ref).substr(1));
        if (!index) UsageError("not an entry index: " + ref);
        // With three entries #0 to #2 are valid and #3 fails. An empty list refuses every index,
        // so the result can be used on m_entries directly.
        if (*index >= m_entries.size()) {
            Fail("no entry " + ref + ": the list holds " + std::to_string(m_entries.size()) + " (see list)");
        }
        return *index;
    }
    // Names need not be unique in a scan; the first match wins, and the others are reached by
    // #index.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (Narrow(m_entries[i].name) == ref) return i;
    }
    Fail("no entry named " + ref + " (see list)");
}

IVrelMaterial& Session::Material(const std::string& ref) {
    // A label comes before an entry of the same name, so a held material hides a scanned one.
    // Words that start with # go straight to the entry list. The empty test guards front().
    if (ref.empty() || ref.front() != '#') {
        const auto held = m_labels.find(ref);
        if (held != m_labels.end()) return *held->second.Get();
        // Asked before EntryIndex so that an unknown word gets a message that mentions labels too,
        // and not just the list.
        const bool listed = std::any_of(m_entries.begin(), m_entries.end(),
                                        [&](const tovanel::MaterialListEntry& e) { return Narrow(e.name) == ref; });
        if (!listed) Fail("no material " + ref + " (create, read or find one, or scan a folder)");
    }
    const tovanel::MaterialListEntry& entry = m_entries[EntryIndex(ref)];
    // A scan without --load fills in names and paths only, so an entry can be listed and still
    // hold no material.
    if (entry.material == nullptr) Fail("entry " + ref + " is not loaded (use load, or scan --load)");
    // The caller gets a plain reference without a share in ownership. It is good while the label
    // or entry holds the material, so it must not be kept across a scan, a clear or a reuse of the
    // label.
    return *entry.material;
}

// Using a label again replaces the material held under it.
void Session::Hold(const std::string& label, ComPtr<IVrelMaterial> material) { m_labels[label] = std::move(material); }

Session::ParameterRef Session::Parameter(const std::string& word) {
    ParameterRef ref;
    ref.word = word;
    // "7" and "#7" both mean index 7. If the rest is no integer, the whole word is taken as a
    // name, the # included. A parameter whose name is a number can therefore be reached by its
    // index only.
    const std::string_view digits = !word.empty() && word.front() == '#' ? std::string_view(word).substr(1) : word;
    if (const std::optional<int32_t> index = ParseInt32(digits)) {
        ref.byIndex = true;
        ref.index = *index;
    } else {
        ref.name = Widen(word);
    }
    return ref;
}

// The getters return a record instead of a status, so failure has to be read from the record
// itself. Flags of 0 select the plain getters, any other value the Ex ones.
ParameterVariant Session::ReadRecord(IVrelMaterial& material, const std::string& materialRef,
                                     const ParameterRef& parameter, uint32_t flags) {
    ParameterVariant record;
    if (parameter.byIndex) {
        record = flags != 0 ? material.GetParameterValueByIndexEx(parameter.index, flags)
                            : material.GetParameterValueByIndex(parameter.index);
    } else {
        record = flags != 0 ? material.GetParameterValueByNameEx(parameter.name.c_str(), flags)
                            : material.GetParameterValueByName(parameter.name.c_str());
    }
    // This text in the record marks a read that failed. The test here spares the callers from
    // taking the marker for a value.
    if (record.text == "[UNDEFINED]") Fail("cannot read parameter " + parameter.word + " of " + materialRef);
    return record;
}

// Reaches the object by two routes. An index has a direct getter; a name goes through a list entry
// that the server fills in.
ComPtr<IVrelParameter> Session::ParameterObject(IVrelMaterial& material, const std::string& materialRef,
                                                const ParameterRef& parameter) {
    ComPtr<IVrelParameter> object;
    HRESULT result = platform::S_OK;
    if (parameter.byIndex) {
        result = material.GetParameterByIndex(parameter.index, object.Out());
    } else {
        tovanel::ParameterListEntry entry(parameter.name);
        result = material.LoadParameterEntry(entry);
        // The exchange takes the pointer out of the entry and leaves null behind, so the reference
        // has one owner, the ComPtr that adopts it.
        object = ComPtr<IVrelParameter>::Adopt(std::exchange(entry.parameter, nullptr));
    }
    // Two tests are needed: one for a failure status, the next for a success that brought no
    // object.
    Check(result, materialRef + " has no parameter " + parameter.word);
    if (!object) Fail(materialRef + " has no parameter " + parameter.word);
    return object;
}

// Turns whatever the user typed, an index or a name, into the parameter's name as the server gives
// it. The bound-texture checks depend on that.
std::string Session::ParameterName(const std::string& materialRef, const std::string& parameterWord) {
    return Narrow(
        ParameterObject(Material(materialRef), materialRef, Parameter(parameterWord))->GetName().View());
}

// Display passes 0 and leaves the material alone, while SetTexture passes CREATE_DEFAULT_TEXTURE
// so that there is something to change. The flags also select the hint in the failure message.
ComPtr<IVrelTexture2D> Session::TextureOf(const std::string& materialRef, const std::string& parameterWord,
                                          uint32_t flags) {
    const ParameterRef parameter = Parameter(parameterWord);
    const ParameterVariant record = ReadRecord(Material(materialRef), materialRef, parameter, flags);
    // An empty pointer means that the parameter's value is no texture, for instance plain numbers.
    // The returned ComPtr keeps the texture alive after the record is gone.
    auto texture = ComPtr<IVrelTexture2D>::Query(record.object, tovanel::IID_IVrelTexture2D);
    if (!texture) {
        Fail("parameter " + parameterWord + " of " + materialRef + " holds no texture" +
             (flags == 0 ? "" : " (only Albedo and Normal are given one)"));
    }
    return texture;
}

// Besides the space it hands back a description such as "texture space of the Albedo texture of
// Copper", which callers use as heading and as the target of a Change. It is set before the last
// check because the failure message needs it.
ComPtr<IVrelTextureSpace2D> Session::SpaceOf(const Arguments& args, std::string& description) {
    const std::string& materialRef = args.positional.front();
    ParameterVariant record;
    if (const std::string* textureParameter = args.Value("--texture")) {
        record = TextureOf(materialRef, *textureParameter, 0)->GetTextureSpace();
        description = "texture space of the " + *textureParameter + " texture of " + materialRef;
    } else {
        // Built by hand instead of through Parameter: the index selects the value, and the word is
        // there only to be named if the read fails.
        ParameterRef parameter;
        parameter.byIndex = true;
        parameter.index = TEXTURE_SPACE_INDEX;
        parameter.word = "Texture Space";
        record = ReadRecord(Material(materialRef), materialRef, parameter, 0);
        description = "texture space of " + materialRef;
    }
    auto space = ComPtr<IVrelTextureSpace2D>::Query(record.object, tovanel::IID_IVrelTextureSpace2D);
    if (!space) Fail("there is no " + description);
    return space;
}

// Goes one step further along the same path: SpaceOf finds the space and fails if there is none,
// then its source is queried. The --texture option is thus handled in one place for both.
ComPtr<IVrelTextureCoordinatesSource> Session::CoordsOf(const Arguments& args, std::string& description) {
    const ComPtr<IVrelTextureSpace2D> space = SpaceOf(args, description);
    const ParameterVariant record = space->GetTextureCoordinatesSource();
    auto coords = ComPtr<IVrelTextureCoordinatesSource>::Query(record.object,
                                                               tovanel::IID_IVrelTextureCoordinatesSource);
    // Extends the text left by SpaceOf, giving for example "coordinates source of the texture
    // space of Copper". It must precede the check, which uses the longer text.
    description = "coordinates source of the " + description;
    if (!coords) Fail("there is no " + description);
    return coords;
}

// --- repository ----------------------------------------------------------------------

namespace {

// Like Check, for a read of the material file at `path`: a failure names what the file
// system shows of its cause.
void CheckRead(HRESULT result, const std::string& what, const std::string& path) {
    // E_FAIL says nothing about the cause, so the file is examined for one. Other failures carry a
    // more telling status and are left to Check, as is success.
    if (result == platform::E_FAIL) Fail(what + ": " + HResultText(result) + ": " + MaterialReadCause(path));
    Check(result, what);
}

// The same key as RootFolder in kOptionNames.
constexpr int32_t ROOT_FOLDER_OPTION = 2;

// The folder a scan without one reads: the root folder followed by "Materials".
std::string DefaultScanFolder(tovanel::IVrelRepository& repository) {
    OwnedOptions options;
    platform::VARIANT empty;
    platform::VariantInit(&empty);
    // An empty VARIANT under a key asks for that option; GetOptions fills in the value.
    options.map.emplace(ROOT_FOLDER_OPTION, empty);
    Check(repository.GetOptions(options.map), "GetOptions");
    const platform::VARIANT& root = options.map.at(ROOT_FOLDER_OPTION);
    if (root.vt != platform::VT_BSTR) Fail("the server gives no root folder");
    // No separator is put in between, so a root folder of "samples/" gives "samples/Materials".
    // Scan uses the result for its messages and for finding a cause, while the server receives a
    // null folder.
    return Narrow(std::u16string_view(root.bstrVal, platform::SysStringLen(root.bstrVal))) + "Materials";
}

// Fails with the entries that hold no material, each with its cause, when there are any.
void FailUnloaded(const std::vector<tovanel::MaterialListEntry>& entries) {
    // Collects all failures before reporting, so one run names each file that needs attention. An
    // empty list, or one fully loaded, passes without effect.
    std::string lines;
    size_t count = 0;
    for (const tovanel::MaterialListEntry& entry : entries) {
        if (entry.material != nullptr) continue;
        const std::string path = Narrow(entry.path);
        lines += "\n  " + path + ": " + MaterialReadCause(path);
        ++count;
    }
    if (count != 0) Fail(std::to_string(count) + " of the entries could not be loaded:" + lines);
}

}  // namespace

void Session::PrintEntries() {
    if (m_entries.empty()) m_out << "no entries\n";
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const tovanel::MaterialListEntry& entry = m_entries[i];
        // The number printed is the position in m_entries, the same one EntryIndex accepts, and it
        // holds until the list is filled anew.
        m_out << '#' << i << '\t' << Narrow(entry.name) << '\t' << (entry.material != nullptr ? "loaded" : "-")
              << '\t' << Narrow(entry.path) << '\n';
    }
}

void Session::Scan(const Arguments& args) {
    const bool load = args.Has("--load");
    const bool given = !args.positional.empty();
    // This text is for messages. The server gets it only if the user gave it; otherwise it
    // receives null and picks its own default.
    const std::string folder = given ? args.positional.front() : DefaultScanFolder(m_server.Repository());
    std::u16string wideFolder;
    // Declared outside the call because the server is handed a pointer into it.
    if (given) wideFolder = Widen(folder);
    Check(m_server.Repository().ScanMaterials(given ? wideFolder.c_str() : nullptr, m_entries,
                                              load ? SCAN_LOAD_MATERIALS : 0),
          "ScanMaterials");
    // The server answers S_OK for a folder it could not list, with no entries.
    if (m_entries.empty()) {
        // An empty result is an error only if the folder shows a problem. A readable folder
        // without material files goes on and reports 0 entries.
        if (const std::string problem = FolderReadProblem(folder); !problem.empty()) {
            Fail("cannot scan " + folder + ": " + problem);
        }
    }
    const auto loaded = std::count_if(m_entries.begin(), m_entries.end(),
                                      [](const tovanel::MaterialListEntry& e) { return e.material != nullptr; });
    m_out << "scanned " << folder << ": " << m_entries.size() << (m_entries.size() == 1 ? " entry, " : " entries, ")
          << loaded << " loaded\n";
    // The list is printed before the unloaded entries are reported as a failure, so the user sees
    // what did load.
    PrintEntries();
    if (load) FailUnloaded(m_entries);
}

void Session::List(const Arguments&) { PrintEntries(); }

void Session::Load(const Arguments& args) {
    // A reference into the list and not a copy, so the loaded material stays in m_entries for
    // later commands.
    tovanel::MaterialListEntry& entry = m_entries[EntryIndex(args.positional.front())];
    // Taken before the call so that the failure messages can name the file whatever happens to the
    // entry.
    const std::string path = Narrow(entry.path);
    CheckRead(m_server.Repository().LoadMaterialEntry(entry), "cannot load " + path, path);
    // Covers a success status that came without a material; the next line dereferences it.
    if (entry.material == nullptr) Fail("cannot load " + path);
    m_out << "loaded " << Quoted(entry.material->GetName()) << " from " << Narrow(entry.path) << '\n';
}

void Session::LoadAll(const Arguments&) {
    // Works on the host's list in place. Entries that did not load do not have to show in the
    // status, so they are looked for separately after the list is printed.
    Check(m_server.Repository().LoadMaterialEntries(m_entries), "LoadMaterialEntries (is the repository's list empty?)");
    PrintEntries();
    FailUnloaded(m_entries);
}

void Session::Clear(const Arguments&) {
    // The server is cleared first; if it refuses, the host's list is kept. Labelled materials are
    // not touched and can still be used afterwards.
    Check(m_server.Repository().ClearMaterials(), "ClearMaterials");
    m_entries.clear();
    m_out << "cleared the list\n";
}

void Session::Find(const Arguments& args) {
    const std::u16string pattern = Widen(args.positional.front());
    ComPtr<IVrelMaterial> material;
    Check(m_server.Repository().FindMaterial(pattern.c_str(), material.Out()),
          "no unloaded material matches " + args.positional.front());
    const std::string name = material->GetName();
    // The label is the material's own name unless --as gives one. The output mentions the label
    // only when the two differ.
    const std::string label = args.Has("--as") ? *args.Value("--as") : name;
    m_out << "found " << Quoted(name) << (label != name ? " as " + label : std::string()) << '\n';
    // Comes last because the material is moved away and must not be used after this.
    Hold(label, std::move(material));
}

void Session::Create(const Arguments& args) {
    const std::string& name = args.positional[0];
    const std::u16string wideName = Widen(name);
    ComPtr<IVrelMaterial> material;
    if (args.positional.size() == 2) {
        const std::u16string type = Widen(args.positional[1]);
        Check(m_server.Repository().CreateMaterialWithType(wideName.c_str(), type.c_str(), material.Out()),
              "cannot create " + name);
    } else {
        Check(m_server.Repository().CreateMaterial(wideName.c_str(), material.Out()), "cannot create " + name);
    }
    // Shows the name and type the server reports, which may differ from what was typed.
    m_out << "created " << Quoted(material->GetName()) << " of type " << Narrow(material->GetType().View()) << '\n';
    // The label is the word the user gave, not the name read from the material, so later commands
    // can rely on it.
    Hold(name, std::move(material));
}

void Session::Read(const Arguments& args) {
    const std::string& path = args.positional.front();
    const std::u16string widePath = Widen(path);
    ComPtr<IVrelMaterial> material;
    // The path goes along a second time so that CheckRead can look for a cause in the file system.
    CheckRead(m_server.Repository().ReadMaterialFromFile(widePath.c_str(), material.Out()), "cannot read " + path, path);
    const std::string name = material->GetName();
    const std::string label = args.Has("--as") ? *args.Value("--as") : name;
    m_out << "read " << Quoted(name) << " from " << path << (label != name ? " as " + label : std::string()) << '\n';
    Hold(label, std::move(material));
}

void Session::ReadString(const Arguments& args) {
    const std::string* file = args.Value("--file");
    // The comparison is true in two cases: both sources given, or neither. The table permits zero
    // arguments for the sake of --file, so the missing one has to be caught here.
    if ((file != nullptr) == !args.positional.empty()) UsageError("give either TEXT or --file FILE");
    const std::string text = file != nullptr ? ReadWholeFile(*file) : args.positional.front();
    ComPtr<IVrelMaterial> material;
    HRESULT result = platform::S_OK;
    if (args.Has("--wide")) {
        // Kept in a variable so that the pointer passed on the next line stays valid during the
        // call.
        const std::u16string wide = Widen(text);
        result = m_server.Repository().ReadMaterialFromWideString(wide.c_str(), material.Out());
    } else {
        // The text goes over as a terminated string without a length, so a zero byte in a file
        // would end it there.
        result = m_server.Repository().ReadMaterialFromString(text.c_str(), material.Out());
    }
    // There is no file to examine for a cause here, so E_FAIL is explained by the text itself.
    if (result == platform::E_FAIL) {
        Fail("cannot read a material from the text: " + HResultText(result) + ": it is not a material's archive text");
    }
    Check(result, "cannot read a material from the text");
    const std::string name = material->GetName();
    const std::string label = args.Has("--as") ? *args.Value("--as") : name;
    m_out << "read " << Quoted(name) << " from text" << (label != name ? " as " + label : std::string()) << '\n';
    Hold(label, std::move(material));
}

void Session::Write(const Arguments& args) {
    IVrelMaterial& material = Material(args.positional[0]);
    const std::string& path = args.positional[1];
    const std::u16string widePath = Widen(path);
    const HRESULT result = m_server.Repository().WriteMaterialToFile(&material, widePath.c_str());
    // Only this status starts the search for a cause; others are reported by the Check further
    // down.
    if (result == platform::E_FAIL) {
        // The same archive text as a string, for a trial write that finds the file system's
        // cause; when even that fails, the material itself cannot be written.
        std::string text;
        // If the material cannot be turned into text, the fault lies with the material and not
        // with the file. Otherwise the text is used for the trial, whose answer may be empty; then
        // the message ends after the status.
        const std::string cause = platform::FAILED(m_server.Repository().WriteMaterialToString(&material, text))
                                      ? "the server cannot make the material's archive text"
                                      : FileWriteCause(path, text);
        Fail("cannot write " + args.positional[0] + " to " + path + ": " + HResultText(result) +
             (cause.empty() ? std::string() : ": " + cause));
    }
    Check(result, "cannot write " + args.positional[0] + " to " + path);
    m_out << "wrote " << Quoted(material.GetName()) << " to " << path << '\n';
}

void Session::WriteString(const Arguments& args) {
    IVrelMaterial& material = Material(args.positional[0]);
    std::string text;
    Check(m_server.Repository().WriteMaterialToString(&material, text), "cannot write " + args.positional[0]);
    m_out << text;
    // Ends the output with a line break unless the text already has one, so the next command
    // starts on a fresh line.
    if (text.empty() || text.back() != '\n') m_out << '\n';
}

namespace {

// Where the server's debugger output goes, in words for the user.
std::string DebuggerOutputPlace() {
    const char* log = std::getenv("TOVANEL_DEBUG_LOG");
    // A variable that is set but empty counts as not set.
    if (log != nullptr && *log != '\0') return std::string("the file ") + log + " named by TOVANEL_DEBUG_LOG";
    return "standard error";
}

// The file at `path` (followed through links), if there is one.
std::optional<struct stat> FileAt(const std::string& path) {
    // Any stat failure gives no value, a missing file as well as a path that may not be searched.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
}

}  // namespace

void Session::Dump(const Arguments& args) {
    if (args.positional.empty()) {
        // A null path asks the server for its debugger output, and there is no file to verify
        // afterwards.
        Check(m_server.Repository().DumpMaterials(nullptr), "DumpMaterials");
        m_out << "report sent to the debugger output\n";
        return;
    }
    const std::string& path = args.positional.front();
    const std::u16string widePath = Widen(path);
    // Must be taken before the dump, since it is the only record of which file the path named
    // earlier.
    const std::optional<struct stat> before = FileAt(path);
    const HRESULT result = m_server.Repository().DumpMaterials(widePath.c_str());
    if (platform::FAILED(result)) {
        Fail("the report could not be written to " + path + ": " + HResultText(result) + "; " + path +
             " is left as it was (the debugger output, " + DebuggerOutputPlace() + ", tells why)");
    }
    // The server answers success also when it could not open the file and sent the report to
    // the debugger output instead. It writes a file by renaming a new one over it, so the
    // report reached the file only when the path now names a file it did not name before. A
    // device (such as /dev/stdout) is written in place and keeps its identity.
    const std::optional<struct stat> after = FileAt(path);
    // Inode numbers are unique within one device only, so both are compared. A regular file with
    // inode 10 before and 11 after was replaced; 10 on the same device both times means the report
    // went elsewhere. A path that did not exist before counts as written, a directory never does.
    const bool written = after && !S_ISDIR(after->st_mode) &&
                         (!S_ISREG(after->st_mode) || !before || before->st_ino != after->st_ino ||
                          before->st_dev != after->st_dev);
    if (!written) {
        Fail("the report could not be written to " + path + "; it went to the debugger output (" +
             DebuggerOutputPlace() + ")");
    }
    m_out << "report written to " << path << '\n';
}

void Session::Options(const Arguments& args) {
    OwnedOptions options;
    for (const std::string& word : args.positional) {
        platform::VARIANT empty;
        platform::VariantInit(&empty);
        // A key named twice, such as "2 RootFolder", is stored once and printed once. Without
        // arguments the map stays empty, which asks for all options.
        options.map.emplace(OptionKey(word), empty);
    }
    Check(m_server.Repository().GetOptions(options.map), "GetOptions");
    for (const auto& [key, value] : options.map) m_out << OptionLabel(key) << " = " << VariantText(value) << '\n';
}

void Session::SetOption(const Arguments& args) {
    const int32_t key = OptionKey(args.positional[0]);
    const std::string& text = args.positional[1];
    OwnedOptions options;
    platform::VARIANT value;
    platform::VariantInit(&value);
    // Flags and LanguageId travel as unsigned numbers, the other options as strings. The number is
    // parsed before anything is sent, so a bad one does not reach the server.
    if (key == 1 || key == 3) {
        const std::optional<uint32_t> number = ParseUint32(text);
        if (!number) UsageError("option " + OptionLabel(key) + " takes an unsigned number, not " + text);
        value.vt = platform::VT_UI4;
        value.ulVal = *number;
    } else {
        const std::u16string wide = Widen(text);
        value.bstrVal = platform::SysAllocStringLen(wide.data(), static_cast<platform::UINT>(wide.size()));
        if (value.bstrVal == nullptr) Fail("out of memory");
        // The type is set after the allocation has been checked, so the VARIANT does not claim to
        // hold a string that is not there.
        value.vt = platform::VT_BSTR;
    }
    // From here the map owns the string and clears it when it goes; clearing the local copy as
    // well would release it twice.
    options.map.emplace(key, value);
    Check(m_server.Repository().SetOptions(options.map), "SetOptions");

    // Reads the option again into a second map, so the line printed shows what the server holds
    // and not what was typed.
    OwnedOptions now;
    platform::VARIANT empty;
    platform::VariantInit(&empty);
    now.map.emplace(key, empty);
    Check(m_server.Repository().GetOptions(now.map), "GetOptions");
    m_out << OptionLabel(key) << " = " << VariantText(now.map.at(key)) << '\n';
}

void Session::MapStyle(const Arguments& args) {
    const std::u16string name = Widen(args.positional.front());
    const char16_t* mapped = m_server.Repository().MapStyleName(name.c_str());
    // The mapped text is only printed and not released here. A null answer is shown as "(null)".
    m_out << args.positional.front() << " -> " << (mapped != nullptr ? Narrow(mapped) : std::string("(null)"))
          << '\n';
}

// --- materials and parameters --------------------------------------------------------

void Session::Info(const Arguments& args) {
    IVrelMaterial& material = Material(args.positional.front());
    const tovanel::MaterialIdRecord id = material.GetMaterialID();
    // Eight hexadecimal digits and the terminator take 9 of the 16 characters. A value of 255 is
    // printed as 000000ff, behind the UUID and a dash.
    char value[16];
    std::snprintf(value, sizeof value, "%08x", unsigned(id.value));
    m_out << "name: " << material.GetName() << '\n'
          << "type: " << Narrow(material.GetType().View()) << '\n'
          << "valid: " << Truth(material.IsValid()) << '\n'
          << "id: " << ov::common::UuidToString(id.uuid) << '-' << value << '\n';
}

void Session::Rename(const Arguments& args) {
    IVrelMaterial& material = Material(args.positional[0]);
    const std::u16string name = Widen(args.positional[1]);
    // Changes the name inside the material. The label and the name in the entry list stay, so it
    // is still addressed by the old word.
    Check(material.SetName(name.c_str()), "cannot rename " + args.positional[0]);
    m_out << "renamed " << args.positional[0] << " to " << Quoted(material.GetName()) << '\n';
}

void Session::CommitMaterial(const Arguments& args) {
    Check(Material(args.positional.front()).Commit(), "cannot commit " + args.positional.front());
    m_out << "committed " << args.positional.front() << '\n';
}

void Session::Params(const Arguments& args) {
    IVrelMaterial& material = Material(args.positional.front());
    std::vector<tovanel::ParameterListEntry> parameters;
    // The flag is needed for the loop, which reads index and value from each entry's object.
    Check(material.GetParameters(parameters, CREATE_PARAMETER_OBJECTS), "GetParameters");
    for (const tovanel::ParameterListEntry& entry : parameters) {
        if (entry.parameter == nullptr) Fail("the parameter list holds no object for " + Narrow(entry.name));
        m_out << '#' << entry.parameter->GetIndex() << ' ' << Narrow(entry.name) << " = "
              << FormatRecord(entry.parameter->GetValue()) << '\n';
    }
}

void Session::Get(const Arguments& args) {
    const ParameterRef parameter = Parameter(args.positional[1]);
    const ParameterVariant record =
        ReadRecord(Material(args.positional[0]), args.positional[0], parameter,
                   args.Has("--default-texture") ? CREATE_DEFAULT_TEXTURE : 0);
    // Prefers the name from the record, so a parameter read by index is shown by name; the user's
    // word stands in if the record has none.
    m_out << (record.name.empty() ? parameter.word : record.name) << " = " << FormatRecord(record) << '\n';
}

void Session::Set(const Arguments& args) {
    IVrelMaterial& material = Material(args.positional[0]);
    // Resolved before the floats are parsed, so an unknown parameter is reported ahead of a bad
    // number.
    const ComPtr<IVrelParameter> parameter = ParameterObject(material, args.positional[0], Parameter(args.positional[1]));
    ParameterVariant record = FloatRecord(args.positional.begin() + 2, args.positional.end());
    // SetValue gets a record that carries the parameter's own type and name, which FloatRecord
    // left unset.
    record.type = parameter->GetType();
    record.name = Narrow(parameter->GetName().View());
    const Change change(record.name, args.positional[0], "the parameter refuses the value");
    const ParameterVariant before = parameter->GetValue();
    // Unlike ChangeFloats, this tests the fit in all cases and by the parameter's type, so a
    // parameter of a type the server does not convert is refused here.
    change.CheckFits(record.type, before, record.values.size());
    change.CheckAnswer(parameter->SetValue(record));
    // Read once and used for both the check and the output, so what is printed is the value that
    // was verified.
    const ParameterVariant after = parameter->GetValue();
    change.CheckRecord(before, record.values, after);
    m_out << record.name << " = " << FormatRecord(after) << '\n';
}

void Session::PrintParameter(IVrelParameter& parameter) {
    m_out << "parameter " << Narrow(parameter.GetName().View()) << '\n'
          << "  valid: " << Truth(parameter.IsValid()) << '\n'
          << "  index: " << parameter.GetIndex() << '\n'
          << "  type: " << parameter.GetType() << " (" << DataTypeName(parameter.GetType()) << ")\n"
          << "  description: " << Narrow(parameter.GetDescription().View()) << '\n'
          << "  value: " << FormatRecord(parameter.GetValue()) << '\n'
          << "  has value source: " << Truth(parameter.HasValueSource()) << '\n'
          << "  has uniform value: " << Truth(parameter.HasUniformValue()) << '\n'
          << "  set to default value: " << Truth(parameter.IsSetToDefaultValue()) << '\n'
          << "  default value: " << FormatRecord(parameter.GetDefaultValue()) << '\n'
          << "  has range: " << Truth(parameter.HasRange()) << '\n'
          << "  range: " << FormatRecord(parameter.GetRangeMinimum()) << " to "
          << FormatRecord(parameter.GetRangeMaximum()) << '\n'
          << "  modified: " << Truth(parameter.IsModified()) << '\n'
          << "  has changes: " << Truth(parameter.HasChanges()) << '\n';
}

void Session::Param(const Arguments& args) {
    IVrelMaterial& material = Material(args.positional[0]);
    // The temporary ComPtr lives until the end of the statement, which keeps the object alive
    // while it is printed.
    PrintParameter(*ParameterObject(material, args.positional[0], Parameter(args.positional[1])).Get());
}

void Session::Reset(const Arguments& args) {
    IVrelMaterial& material = Material(args.positional[0]);
    const ComPtr<IVrelParameter> parameter = ParameterObject(material, args.positional[0], Parameter(args.positional[1]));
    Check(parameter->ResetValueToDefault(), "cannot reset " + args.positional[1] + " of " + args.positional[0]);
    // The value is read from the parameter after the reset, so the output shows what it now holds.
    // There is no comparison with the default.
    m_out << Narrow(parameter->GetName().View()) << " = " << FormatRecord(parameter->GetValue()) << '\n';
}

// --- textures, texture spaces, coordinates sources, emission -------------------------

void Session::PrintTexture(IVrelTexture2D& texture, const std::string& description) {
    // Calls getters only. SetTexture uses it after a change too, so the user sees side effects on
    // the other properties.
    m_out << description << '\n'
          << "  valid: " << Truth(texture.IsValid() != 0) << '\n'
          << "  filename: " << texture.GetFilename() << '\n'
          << "  flip u: " << texture.GetFlipU() << '\n'
          << "  flip v: " << texture.GetFlipV() << '\n'
          << "  wrap u: " << texture.GetWrapU() << '\n'
          << "  wrap v: " << texture.GetWrapV() << '\n'
          << "  color scale: " << FormatRecord(texture.GetColorScale()) << '\n'
          << "  color offset: " << FormatRecord(texture.GetColorOffset()) << '\n'
          << "  color filter: " << FormatRecord(texture.GetColorFilter()) << '\n'
          << "  conversion mode: " << texture.GetConversionMode() << '\n'
          << "  amplitude: " << FormatFloat(texture.GetAmplitude()) << '\n'
          << "  gamma: " << FormatFloat(texture.GetGamma()) << '\n'
          << "  texture space: " << FormatRecord(texture.GetTextureSpace()) << '\n';
}

// Reading through the texture of a parameter the server does not bind would show the texture
// bound last, of whichever material: refused, as changes through it are.
void Session::CheckShownTexture(const std::string& materialRef, const std::string& parameterWord,
                                const std::string& what) {
    // Resolves the word to a name first, so an index is judged like the name it stands for.
    if (IsBoundTextureParameter(ParameterName(materialRef, parameterWord))) return;
    Fail("cannot show " + what +
         ": the server would show another texture: it shows the textures of Albedo, Metallic, Roughness, "
         "Specular, Opacity, Normal and Clear Coat Normal only");
}

void Session::Texture(const Arguments& args) {
    // Comes before the texture is fetched and printed, so no foreign values are shown.
    CheckShownTexture(args.positional[0], args.positional[1],
                      "the texture on " + args.positional[1] + " of " + args.positional[0]);
    const ComPtr<IVrelTexture2D> texture = TextureOf(args.positional[0], args.positional[1], 0);
    PrintTexture(*texture.Get(), "texture on " + args.positional[1] + " of " + args.positional[0]);
}

void Session::SetTexture(const Arguments& args) {
    const ComPtr<IVrelTexture2D> texture = TextureOf(args.positional[0], args.positional[1], CREATE_DEFAULT_TEXTURE);
    // The property is the third word, after material and parameter; the table's minimum of 3
    // guarantees it is there.
    const PropertyValues values("set-texture", args.positional, 2);
    const std::string& property = values.Property();
    const std::string description = "texture on " + args.positional[1] + " of " + args.positional[0];
    const Change change(property, "the " + description, "the texture refuses " + property);
    // Placed ahead of the property chain, so it covers each setter below.
    CheckBoundTexture(change, ParameterName(args.positional[0], args.positional[1]));
    using Texture = IVrelTexture2D;
    Texture& object = *texture.Get();
    if (property == "filename") {
        const std::string& name = values.Word("a file name");
        // Held in a variable because the setter receives a pointer into it. The value read back is
        // compared with the narrow name, exactly as typed.
        const std::u16string wide = Widen(name);
        ChangeValue(change, object, &Texture::GetFilename, &Texture::SetFilename, wide.c_str(), name);
    } else if (values.Is({"flipu", "flipv", "wrapu", "wrapv"})) {
        // Parsed once for the four flags, so a bad value is refused before a setter is chosen.
        const int32_t flag = values.Int("0 or 1");
        if (property == "flipu") {
            ChangeFlag(change, object, &Texture::GetFlipU, &Texture::SetFlipU, flag);
        } else if (property == "flipv") {
            ChangeFlag(change, object, &Texture::GetFlipV, &Texture::SetFlipV, flag);
        } else if (property == "wrapu") {
            ChangeFlag(change, object, &Texture::GetWrapU, &Texture::SetWrapU, flag);
        } else {
            ChangeFlag(change, object, &Texture::GetWrapV, &Texture::SetWrapV, flag);
        }
    } else if (values.Is({"colorscale", "coloroffset", "colorfilter"})) {
        // The number of values is left to ChangeFloats, which takes it from the type of the
        // current value.
        const ParameterVariant record = values.Floats("floats (R G B)");
        if (property == "colorscale") {
            ChangeFloats(change, object, &Texture::GetColorScale, &Texture::SetColorScale, record);
        } else if (property == "coloroffset") {
            ChangeFloats(change, object, &Texture::GetColorOffset, &Texture::SetColorOffset, record);
        } else {
            ChangeFloats(change, object, &Texture::GetColorFilter, &Texture::SetColorFilter, record);
        }
    } else if (property == "amplitude") {
        const float amplitude = values.Float();
        // Passed twice, as the value to set and as the value expected back, since a float should
        // be stored as given.
        ChangeValue(change, object, &Texture::GetAmplitude, &Texture::SetAmplitude, amplitude, amplitude);
    } else if (property == "gamma") {
        const float gamma = values.Float();
        ChangeValue(change, object, &Texture::GetGamma, &Texture::SetGamma, gamma, gamma);
    } else if (property == "conversionmode") {
        const int32_t mode = values.Int();
        ChangeValue(change, object, &Texture::GetConversionMode, &Texture::SetConversionMode, mode, mode);
    } else if (property == "space") {
        values.Need(0, "no value");
        // Sends an empty record just to obtain the server's status; the call ends the command in
        // either case.
        change.RefuseNoOperation(texture->SetTextureSpace(ParameterVariant()));
    } else {
        values.Unknown("texture", "filename, flipu, flipv, wrapu, wrapv, colorscale, coloroffset, colorfilter, "
                                  "amplitude, gamma, conversionmode, space");
    }
    // Reached only after a change that was read back as asked.
    PrintTexture(object, description);
}

void Session::PrintSpace(IVrelTextureSpace2D& space, const std::string& description) {
    m_out << description << '\n'
          << "  kind: " << SpaceKindText(space.GetKind()) << '\n'
          << "  scale: " << FormatRecord(space.GetScale()) << '\n'
          << "  translation: " << FormatRecord(space.GetTranslation()) << '\n'
          << "  rotation: " << FormatFloat(space.GetRotation()) << '\n'
          << "  origin: " << FormatRecord(space.GetOrigin()) << '\n'
          << "  override global transform: " << space.GetOverrideGlobalTransform() << '\n'
          << "  coordinates source: " << FormatRecord(space.GetTextureCoordinatesSource()) << '\n';
}

void Session::Space(const Arguments& args) {
    if (const std::string* textureParameter = args.Value("--texture")) {
        // Needed for --texture alone: the material's own space is not reached through a texture.
        CheckShownTexture(args.positional[0], *textureParameter,
                          "the texture space of the " + *textureParameter + " texture of " + args.positional[0]);
    }
    std::string description;
    const ComPtr<IVrelTextureSpace2D> space = SpaceOf(args, description);
    PrintSpace(*space.Get(), description);
}

void Session::SetSpace(const Arguments& args) {
    std::string description;
    const ComPtr<IVrelTextureSpace2D> space = SpaceOf(args, description);
    // The property follows the material directly, because Run has already moved --texture and its
    // value to the options. "Copper --texture Albedo scale 2 2" leaves Copper, scale, 2, 2.
    const PropertyValues values("set-space", args.positional, 1);
    const std::string& property = values.Property();
    const Change change(property, "the " + description, "the texture space refuses " + property);
    if (const std::string* textureParameter = args.Value("--texture")) {
        // Guards the setters below, since a space reached through an unbound texture would belong
        // to another one.
        CheckBoundTexture(change, ParameterName(args.positional[0], *textureParameter));
    }
    using Space = IVrelTextureSpace2D;
    Space& object = *space.Get();
    if (values.Is({"scale", "translation", "origin"})) {
        // Two floats are expected for these fields, but the count is enforced by ChangeFloats. An
        // origin that reads back without numbers is accepted through the exception in CheckRecord.
        const ParameterVariant record = values.Floats("floats (U V)");
        if (property == "scale") {
            ChangeFloats(change, object, &Space::GetScale, &Space::SetScale, record);
        } else if (property == "translation") {
            ChangeFloats(change, object, &Space::GetTranslation, &Space::SetTranslation, record);
        } else {
            ChangeFloats(change, object, &Space::GetOrigin, &Space::SetOrigin, record);
        }
    } else if (property == "rotation") {
        const float rotation = values.Float();
        ChangeValue(change, object, &Space::GetRotation, &Space::SetRotation, rotation, rotation);
    } else if (property == "kind") {
        // The argument is parsed first, so a missing or bad integer is a usage error and the
        // server is not asked.
        change.RefuseNoOperation(space->SetKind(values.Int()));
    } else if (property == "coords") {
        values.Need(0, "no value");
        change.RefuseNoOperation(space->SetTextureCoordinatesSource(ParameterVariant()));
    } else if (property == "override") {
        change.RefuseNoOperation(space->SetOverrideGlobalTransform(values.Int("0 or 1")));
    } else {
        values.Unknown("texture-space", "scale, translation, rotation, origin, kind, coords, override");
    }
    PrintSpace(object, description);
}

void Session::PrintCoords(IVrelTextureCoordinatesSource& coords, const std::string& description) {
    m_out << description << '\n'
          << "  kind: " << CoordsKindText(coords.GetKind()) << '\n'
          << "  channel: " << coords.GetChannel() << '\n'
          << "  scale: " << FormatRecord(coords.GetScale()) << '\n'
          << "  up: " << FormatRecord(coords.GetUp()) << '\n'
          << "  origin: " << FormatRecord(coords.GetOrigin()) << '\n'
          << "  normal: " << FormatRecord(coords.GetNormal()) << '\n'
          << "  coordinate space: " << FormatRecord(coords.GetCoordinateSpace()) << '\n';
}

void Session::Coords(const Arguments& args) {
    if (const std::string* textureParameter = args.Value("--texture")) {
        // The source belongs to a texture space, which in turn belongs to the texture, so the same
        // restriction applies at this depth.
        CheckShownTexture(args.positional[0], *textureParameter,
                          "the coordinates source of the " + *textureParameter + " texture of " + args.positional[0]);
    }
    std::string description;
    const ComPtr<IVrelTextureCoordinatesSource> coords = CoordsOf(args, description);
    PrintCoords(*coords.Get(), description);
}

void Session::SetCoords(const Arguments& args) {
    std::string description;
    const ComPtr<IVrelTextureCoordinatesSource> coords = CoordsOf(args, description);
    const PropertyValues values("set-coords", args.positional, 1);
    const std::string& property = values.Property();
    const Change change(property, "the " + description, "the coordinates source refuses " + property);
    if (const std::string* textureParameter = args.Value("--texture")) {
        // Runs before the property is examined, as in SetSpace, so no setter is called through an
        // unbound texture.
        CheckBoundTexture(change, ParameterName(args.positional[0], *textureParameter));
    }
    using Source = IVrelTextureCoordinatesSource;
    Source& object = *coords.Get();
    if (property == "kind") {
        change.RefuseNoOperation(coords->SetKind(values.Int()));
    } else if (property == "channel") {
        const int32_t channel = values.Int();
        ChangeValue(change, object, &Source::GetChannel, &Source::SetChannel, channel, channel);
    } else if (values.Is({"scale", "up", "origin", "normal", "coordinatespace"})) {
        // One parse serves all five fields. How many floats each takes follows from the type it
        // reads back, so coordinatespace may be refused for its type where the vectors are
        // accepted.
        const ParameterVariant record = values.Floats("floats");
        if (property == "scale") {
            ChangeFloats(change, object, &Source::GetScale, &Source::SetScale, record);
        } else if (property == "up") {
            ChangeFloats(change, object, &Source::GetUp, &Source::SetUp, record);
        } else if (property == "origin") {
            ChangeFloats(change, object, &Source::GetOrigin, &Source::SetOrigin, record);
        } else if (property == "normal") {
            ChangeFloats(change, object, &Source::GetNormal, &Source::SetNormal, record);
        } else {
            ChangeFloats(change, object, &Source::GetCoordinateSpace, &Source::SetCoordinateSpace, record);
        }
    } else {
        values.Unknown("coordinates-source", "kind, channel, scale, up, origin, normal, coordinatespace");
    }
    PrintCoords(object, description);
}

namespace {

// Queries the value object of one fixed parameter. If the interface is not there, for whatever
// reason, the command ends with this single message, so callers can use the result without a test.
ComPtr<IVrelEmissionDistribution> EmissionOf(IVrelMaterial& material, const std::string& materialRef) {
    const ParameterVariant record = material.GetParameterValueByIndex(EMISSION_INTENSITY_INDEX);
    auto emission = ComPtr<IVrelEmissionDistribution>::Query(record.object, tovanel::IID_IVrelEmissionDistribution);
    if (!emission) Fail(materialRef + " has no emission distribution on Emission Intensity");
    return emission;
}

}  // namespace

void Session::Emission(const Arguments& args) {
    // Material is resolved first, so an unknown or unloaded reference is reported before the
    // emission is looked for.
    const ComPtr<IVrelEmissionDistribution> emission = EmissionOf(Material(args.positional[0]), args.positional[0]);
    m_out << "emission of " << args.positional[0] << '\n'
          << "  kind: " << EmissionKindText(emission->GetKind()) << '\n'
          << "  intensity: " << FormatFloat(emission->GetIntensity()) << '\n'
          << "  intensity units: " << emission->GetIntensityUnits() << '\n'
          << "  color adapt: " << emission->GetColorAdapt() << '\n'
          << "  light profile: " << emission->GetLightProfile() << '\n'
          << "  profile rotation: " << FormatRecord(emission->GetProfileRotation()) << '\n'
          << "  normalize profile: " << emission->GetNormalizeProfile() << '\n';
}

void Session::SetEmission(const Arguments& args) {
    const ComPtr<IVrelEmissionDistribution> emission = EmissionOf(Material(args.positional[0]), args.positional[0]);
    const PropertyValues values("set-emission", args.positional, 1);
    const std::string& property = values.Property();
    const Change change(property, "the emission of " + args.positional[0],
                        "the emission refuses " + property);
    using Emission = IVrelEmissionDistribution;
    Emission& object = *emission.Get();
    // The setters are called although a refusal is expected, so the status in the message is the
    // server's own answer. Were one accepted, the value would still have to read back as asked.
    if (values.Is({"kind", "units"})) {
        const int32_t value = values.Int();
        if (property == "kind") {
            ChangeValue(change, object, &Emission::GetKind, &Emission::SetKind, value, value);
        } else {
            ChangeValue(change, object, &Emission::GetIntensityUnits, &Emission::SetIntensityUnits, value,
                        value);
        }
    } else if (property == "intensity") {
        const float intensity = values.Float();
        ChangeValue(change, object, &Emission::GetIntensity, &Emission::SetIntensity, intensity, intensity);
    } else if (values.Is({"coloradapt", "normalize"})) {
        const int32_t flag = values.Int("0 or 1");
        if (property == "coloradapt") {
            ChangeFlag(change, object, &Emission::GetColorAdapt, &Emission::SetColorAdapt, flag);
        } else {
            ChangeFlag(change, object, &Emission::GetNormalizeProfile, &Emission::SetNormalizeProfile, flag);
        }
    } else if (property == "profile") {
        const std::string& name = values.Word("a file name");
        const std::u16string wide = Widen(name);
        ChangeValue(change, object, &Emission::GetLightProfile, &Emission::SetLightProfile, wide.c_str(),
                    name);
    } else if (property == "rotation") {
        // The type of the field is tested first; one that SettableFloats does not list is refused
        // without calling the setter.
        ChangeFloats(change, object, &Emission::GetProfileRotation, &Emission::SetProfileRotation,
                     values.Floats("floats (a 4 x 4 matrix)"));
    } else {
        values.Unknown("emission", "kind, intensity, units, coloradapt, profile, rotation, normalize");
    }
    // Comes after the checks of every branch, so it is printed only for a change the server really
    // made.
    m_out << "emission " << property << " set\n";
}

void Session::Help(const Arguments& args) {
    if (args.positional.empty()) {
        // Uses the session's stream, so help typed as a command appears with the other output.
        PrintHelp(m_out);
    } else if (!PrintCommandHelp(m_out, args.positional.front())) {
        // Reported as a usage error, the same way Run treats an unknown command.
        UsageError("unknown command " + args.positional.front());
    }
}

}  // namespace vrelhost
