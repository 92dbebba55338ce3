#include "Session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <sstream>

#include "Failure.h"
#include "Words.h"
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
constexpr uint32_t CREATE_PARAMETER_OBJECTS = 0x1;
constexpr uint32_t CREATE_DEFAULT_TEXTURE = 0x2;
constexpr int32_t TEXTURE_SPACE_INDEX = 27;
constexpr int32_t EMISSION_INTENSITY_INDEX = 23;
constexpr size_t ANY = std::numeric_limits<size_t>::max();

void Check(HRESULT result, const std::string& what) {
    if (platform::FAILED(result)) Fail(what + ": " + HResultText(result));
}

const char* Truth(bool value) { return value ? "yes" : "no"; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string KindText(int32_t kind, std::initializer_list<const char*> names) {
    const auto index = static_cast<size_t>(kind);
    const std::string name = kind >= 0 && index < names.size() ? *(names.begin() + index) : "unknown";
    return std::to_string(kind) + " (" + name + ")";
}

std::string SpaceKindText(int32_t kind) { return KindText(kind, {"none", "local", "global"}); }
std::string CoordsKindText(int32_t kind) {
    return KindText(kind, {"none", "uv", "box", "planar", "spherical", "cylindrical"});
}
std::string EmissionKindText(int32_t kind) { return KindText(kind, {"none", "diffuse", "goniometric"}); }

float FloatArgument(const std::string& word) {
    const std::optional<float> value = ParseFloat(word);
    if (!value) UsageError("not a number: " + word);
    return *value;
}

int32_t IntArgument(const std::string& word) {
    const std::optional<int32_t> value = ParseInt32(word);
    if (!value) UsageError("not an integer: " + word);
    return *value;
}

// A record of the floats given, for the setters that take one.
ParameterVariant FloatRecord(std::vector<std::string>::const_iterator first,
                             std::vector<std::string>::const_iterator last) {
    ParameterVariant record;
    for (auto word = first; word != last; ++word) record.values.push_back(FloatArgument(*word));
    return record;
}

// The property word of a setter command and the values that follow it.
class PropertyValues {
public:
    PropertyValues(const char* command, const std::vector<std::string>& words, size_t propertyPosition)
        : m_command(command), m_property(words.at(propertyPosition)), m_first(words.begin() + propertyPosition + 1),
          m_last(words.end()) {}

    const std::string& Property() const noexcept { return m_property; }
    bool Is(std::initializer_list<const char*> names) const {
        return std::any_of(names.begin(), names.end(), [&](const char* name) { return m_property == name; });
    }
    void Need(size_t count, const char* what) const {
        if (static_cast<size_t>(m_last - m_first) != count) {
            UsageError(std::string(m_command) + " " + m_property + " takes " + what);
        }
    }
    const std::string& Word(const char* what) const {
        Need(1, what);
        return *m_first;
    }
    float Float() const { return FloatArgument(Word("one float")); }
    int32_t Int(const char* what = "one integer") const { return IntArgument(Word(what)); }
    // One or more floats, as a record.
    ParameterVariant Floats(const char* what) const {
        if (m_first == m_last) UsageError(std::string(m_command) + " " + m_property + " takes " + what);
        return FloatRecord(m_first, m_last);
    }
    [[noreturn]] void Unknown(const char* kind, const char* known) const {
        UsageError(std::string("unknown ") + kind + " property " + m_property + " (" + known + ")");
    }

private:
    const char* m_command;
    const std::string& m_property;
    std::vector<std::string>::const_iterator m_first;
    std::vector<std::string>::const_iterator m_last;
};

std::string VariantText(const platform::VARIANT& value) {
    if (value.vt == platform::VT_EMPTY) return "(empty)";
    if (value.vt == platform::VT_BSTR) {
        return Quoted(Narrow(std::u16string_view(value.bstrVal, platform::SysStringLen(value.bstrVal))));
    }
    platform::VARIANT text;
    platform::VariantInit(&text);
    if (platform::FAILED(platform::VariantChangeType(&text, &value, 0, platform::VT_BSTR))) {
        return "(type " + std::to_string(value.vt) + ")";
    }
    std::string result = Narrow(std::u16string_view(text.bstrVal, platform::SysStringLen(text.bstrVal)));
    platform::VariantClear(&text);
    return result;
}

// An option map that clears its values when it goes.
struct OwnedOptions {
    tovanel::OptionMap map;
    OwnedOptions() = default;
    OwnedOptions(const OwnedOptions&) = delete;
    OwnedOptions& operator=(const OwnedOptions&) = delete;
    ~OwnedOptions() {
        for (auto& [key, value] : map) platform::VariantClear(&value);
    }
};

struct OptionName {
    int32_t key;
    const char* name;
};
constexpr OptionName kOptionNames[] = {
    {1, "Flags"}, {2, "RootFolder"}, {3, "LanguageId"}, {4, "LocaleName"}, {5, "StyleMapPath"},
};

std::string OptionLabel(int32_t key) {
    for (const OptionName& option : kOptionNames) {
        if (option.key == key) return std::to_string(key) + " " + option.name;
    }
    return std::to_string(key);
}

int32_t OptionKey(const std::string& word) {
    for (const OptionName& option : kOptionNames) {
        const std::string_view name = option.name;
        const bool same = std::equal(name.begin(), name.end(), word.begin(), word.end(),
                                     [](char a, char b) { return std::tolower(a) == std::tolower(b); });
        if (same || word == std::to_string(option.key)) return option.key;
    }
    UsageError("unknown option key " + word + " (1 Flags, 2 RootFolder, 3 LanguageId, 4 LocaleName, 5 StyleMapPath)");
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot open " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The words of a command after its name: the positional arguments and the options
// ("--name" or "--name VALUE") the command declares. "--" ends the options.
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;

    bool Has(const std::string& name) const { return options.count(name) != 0; }
    const std::string* Value(const std::string& name) const {
        const auto found = options.find(name);
        return found != options.end() ? &found->second : nullptr;
    }
};

struct Session::Command {
    struct Option {
        const char* name;
        bool takesValue;
    };
    const char* name;
    const char* synopsis;
    const char* summary;
    const char* example;
    size_t minArguments;
    size_t maxArguments;
    std::vector<Option> options;
    void (Session::*run)(const Arguments&);
};

const std::vector<Session::Command>& Session::Commands() {
    static const std::vector<Command> commands = {
        // The repository.
        {"scan", "scan [--load] [FOLDER]",
         "Lists the .vrel files under FOLDER (default: the root folder's Materials), loading each with --load.",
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
         "Finds a material: the cached one of that exact name, or the next unloaded entry whose name holds PATTERN.",
         "find Steel", 1, 1, {{"--as", true}}, &Session::Find},
        {"create", "create NAME [TYPE]", "Makes a new material, held under the label NAME.", "create \"Red Paint\"",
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
         "Writes the report of the repository's list to FILE, or without FILE to the debugger output.",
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
           "MATERIAL is a label (what create, read, read-string and find took), an entry name of the last\n"
           "scan, or #index of that list. PARAMETER is a parameter's name (\"Specular Tint\") or its index.\n"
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

bool Session::PrintCommandHelp(std::ostream& out, const std::string& name) {
    for (const Command& command : Commands()) {
        if (name != command.name) continue;
        out << command.synopsis << "\n  " << command.summary << "\n  e.g. " << command.example << "\n";
        return true;
    }
    return false;
}

Session::Session(Server& server, std::ostream& out) : m_server(server), m_out(out) {}

void Session::Run(const std::vector<std::string>& words) {
    if (words.empty()) return;
    const auto command = std::find_if(Commands().begin(), Commands().end(),
                                      [&](const Command& c) { return words.front() == c.name; });
    if (command == Commands().end()) UsageError("unknown command " + words.front() + " (see help)");

    Arguments args;
    bool optionsEnded = false;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || word.rfind("--", 0) != 0) {
            args.positional.push_back(word);
            continue;
        }
        const auto option = std::find_if(command->options.begin(), command->options.end(),
                                         [&](const Command::Option& o) { return word == o.name; });
        if (option == command->options.end()) UsageError("unknown option " + word + "; usage: " + command->synopsis);
        std::string value;
        if (option->takesValue) {
            if (++i == words.size()) UsageError(word + " needs a value; usage: " + command->synopsis);
            value = words[i];
        }
        args.options[word] = value;
    }
    if (args.positional.size() < command->minArguments || args.positional.size() > command->maxArguments) {
        UsageError("wrong number of arguments; usage: " + std::string(command->synopsis));
    }
    (this->*command->run)(args);
}

// --- lookups -------------------------------------------------------------------------

size_t Session::EntryIndex(const std::string& ref) const {
    if (ref.size() > 1 && ref.front() == '#') {
        const std::optional<uint32_t> index = ParseUint32(std::string_view(ref).substr(1));
        if (!index) UsageError("not an entry index: " + ref);
        if (*index >= m_entries.size()) {
            Fail("no entry " + ref + ": the list holds " + std::to_string(m_entries.size()) + " (see list)");
        }
        return *index;
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (Narrow(m_entries[i].name) == ref) return i;
    }
    Fail("no entry named " + ref + " (see list)");
}

IVrelMaterial& Session::Material(const std::string& ref) {
    if (ref.empty() || ref.front() != '#') {
        const auto held = m_labels.find(ref);
        if (held != m_labels.end()) return *held->second.Get();
        const bool listed = std::any_of(m_entries.begin(), m_entries.end(),
                                        [&](const tovanel::MaterialListEntry& e) { return Narrow(e.name) == ref; });
        if (!listed) Fail("no material " + ref + " (create, read or find one, or scan a folder)");
    }
    const tovanel::MaterialListEntry& entry = m_entries[EntryIndex(ref)];
    if (entry.material == nullptr) Fail("entry " + ref + " is not loaded (use load, or scan --load)");
    return *entry.material;
}

void Session::Hold(const std::string& label, ComPtr<IVrelMaterial> material) { m_labels[label] = std::move(material); }

Session::ParameterRef Session::Parameter(const std::string& word) {
    ParameterRef ref;
    ref.word = word;
    const std::string_view digits = !word.empty() && word.front() == '#' ? std::string_view(word).substr(1) : word;
    if (const std::optional<int32_t> index = ParseInt32(digits)) {
        ref.byIndex = true;
        ref.index = *index;
    } else {
        ref.name = Widen(word);
    }
    return ref;
}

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
    if (record.text == "[UNDEFINED]") Fail("cannot read parameter " + parameter.word + " of " + materialRef);
    return record;
}

ComPtr<IVrelParameter> Session::ParameterObject(IVrelMaterial& material, const std::string& materialRef,
                                                const ParameterRef& parameter) {
    ComPtr<IVrelParameter> object;
    HRESULT result = platform::S_OK;
    if (parameter.byIndex) {
        result = material.GetParameterByIndex(parameter.index, object.Out());
    } else {
        tovanel::ParameterListEntry entry(parameter.name);
        result = material.LoadParameterEntry(entry);
        object = ComPtr<IVrelParameter>::Adopt(std::exchange(entry.parameter, nullptr));
    }
    Check(result, materialRef + " has no parameter " + parameter.word);
    if (!object) Fail(materialRef + " has no parameter " + parameter.word);
    return object;
}

ComPtr<IVrelTexture2D> Session::TextureOf(const std::string& materialRef, const std::string& parameterWord,
                                          uint32_t flags) {
    const ParameterRef parameter = Parameter(parameterWord);
    const ParameterVariant record = ReadRecord(Material(materialRef), materialRef, parameter, flags);
    auto texture = ComPtr<IVrelTexture2D>::Query(record.object, tovanel::IID_IVrelTexture2D);
    if (!texture) {
        Fail("parameter " + parameterWord + " of " + materialRef + " holds no texture" +
             (flags == 0 ? "" : " (only Albedo and Normal are given one)"));
    }
    return texture;
}

ComPtr<IVrelTextureSpace2D> Session::SpaceOf(const Arguments& args, std::string& description) {
    const std::string& materialRef = args.positional.front();
    ParameterVariant record;
    if (const std::string* textureParameter = args.Value("--texture")) {
        record = TextureOf(materialRef, *textureParameter, 0)->GetTextureSpace();
        description = "texture space of the " + *textureParameter + " texture of " + materialRef;
    } else {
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

ComPtr<IVrelTextureCoordinatesSource> Session::CoordsOf(const Arguments& args, std::string& description) {
    const ComPtr<IVrelTextureSpace2D> space = SpaceOf(args, description);
    const ParameterVariant record = space->GetTextureCoordinatesSource();
    auto coords = ComPtr<IVrelTextureCoordinatesSource>::Query(record.object,
                                                               tovanel::IID_IVrelTextureCoordinatesSource);
    description = "coordinates source of the " + description;
    if (!coords) Fail("there is no " + description);
    return coords;
}

// --- repository ----------------------------------------------------------------------

void Session::PrintEntries() {
    if (m_entries.empty()) m_out << "no entries\n";
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const tovanel::MaterialListEntry& entry = m_entries[i];
        m_out << '#' << i << '\t' << Narrow(entry.name) << '\t' << (entry.material != nullptr ? "loaded" : "-")
              << '\t' << Narrow(entry.path) << '\n';
    }
}

void Session::Scan(const Arguments& args) {
    const bool load = args.Has("--load");
    std::u16string folder;
    if (!args.positional.empty()) folder = Widen(args.positional.front());
    Check(m_server.Repository().ScanMaterials(args.positional.empty() ? nullptr : folder.c_str(), m_entries,
                                              load ? SCAN_LOAD_MATERIALS : 0),
          "ScanMaterials");
    const auto loaded = std::count_if(m_entries.begin(), m_entries.end(),
                                      [](const tovanel::MaterialListEntry& e) { return e.material != nullptr; });
    m_out << "scanned " << (args.positional.empty() ? "the root folder's Materials" : args.positional.front()) << ": "
          << m_entries.size() << (m_entries.size() == 1 ? " entry, " : " entries, ") << loaded << " loaded\n";
    PrintEntries();
    if (load && static_cast<size_t>(loaded) != m_entries.size()) {
        Fail(std::to_string(m_entries.size() - loaded) + " of the entries could not be loaded");
    }
}

void Session::List(const Arguments&) { PrintEntries(); }

void Session::Load(const Arguments& args) {
    tovanel::MaterialListEntry& entry = m_entries[EntryIndex(args.positional.front())];
    Check(m_server.Repository().LoadMaterialEntry(entry), "cannot load " + Narrow(entry.path));
    if (entry.material == nullptr) Fail("cannot load " + Narrow(entry.path));
    m_out << "loaded " << Quoted(entry.material->GetName()) << " from " << Narrow(entry.path) << '\n';
}

void Session::LoadAll(const Arguments&) {
    Check(m_server.Repository().LoadMaterialEntries(m_entries), "LoadMaterialEntries (is the repository's list empty?)");
    PrintEntries();
    const auto missing = std::count_if(m_entries.begin(), m_entries.end(),
                                       [](const tovanel::MaterialListEntry& e) { return e.material == nullptr; });
    if (missing != 0) Fail(std::to_string(missing) + " of the entries could not be loaded");
}

void Session::Clear(const Arguments&) {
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
    const std::string label = args.Has("--as") ? *args.Value("--as") : name;
    m_out << "found " << Quoted(name) << (label != name ? " as " + label : std::string()) << '\n';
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
    m_out << "created " << Quoted(material->GetName()) << " of type " << Narrow(material->GetType().View()) << '\n';
    Hold(name, std::move(material));
}

void Session::Read(const Arguments& args) {
    const std::string& path = args.positional.front();
    const std::u16string widePath = Widen(path);
    ComPtr<IVrelMaterial> material;
    Check(m_server.Repository().ReadMaterialFromFile(widePath.c_str(), material.Out()), "cannot read " + path);
    const std::string name = material->GetName();
    const std::string label = args.Has("--as") ? *args.Value("--as") : name;
    m_out << "read " << Quoted(name) << " from " << path << (label != name ? " as " + label : std::string()) << '\n';
    Hold(label, std::move(material));
}

void Session::ReadString(const Arguments& args) {
    const std::string* file = args.Value("--file");
    if ((file != nullptr) == !args.positional.empty()) UsageError("give either TEXT or --file FILE");
    const std::string text = file != nullptr ? ReadWholeFile(*file) : args.positional.front();
    ComPtr<IVrelMaterial> material;
    HRESULT result = platform::S_OK;
    if (args.Has("--wide")) {
        const std::u16string wide = Widen(text);
        result = m_server.Repository().ReadMaterialFromWideString(wide.c_str(), material.Out());
    } else {
        result = m_server.Repository().ReadMaterialFromString(text.c_str(), material.Out());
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
    Check(m_server.Repository().WriteMaterialToFile(&material, widePath.c_str()),
          "cannot write " + args.positional[0] + " to " + path);
    m_out << "wrote " << Quoted(material.GetName()) << " to " << path << '\n';
}

void Session::WriteString(const Arguments& args) {
    IVrelMaterial& material = Material(args.positional[0]);
    std::string text;
    Check(m_server.Repository().WriteMaterialToString(&material, text), "cannot write " + args.positional[0]);
    m_out << text;
    if (text.empty() || text.back() != '\n') m_out << '\n';
}

namespace {

// Where the server's debugger output goes, in words for the user.
std::string DebuggerOutputPlace() {
    const char* log = std::getenv("TOVANEL_DEBUG_LOG");
    if (log != nullptr && *log != '\0') return std::string("the file ") + log + " named by TOVANEL_DEBUG_LOG";
    return "standard error";
}

// The file at `path` (followed through links), if there is one.
std::optional<struct stat> FileAt(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
}

}  // namespace

void Session::Dump(const Arguments& args) {
    if (args.positional.empty()) {
        Check(m_server.Repository().DumpMaterials(nullptr), "DumpMaterials");
        m_out << "report sent to the debugger output\n";
        return;
    }
    const std::string& path = args.positional.front();
    const std::u16string widePath = Widen(path);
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
    if (key == 1 || key == 3) {
        const std::optional<uint32_t> number = ParseUint32(text);
        if (!number) UsageError("option " + OptionLabel(key) + " takes an unsigned number, not " + text);
        value.vt = platform::VT_UI4;
        value.ulVal = *number;
    } else {
        const std::u16string wide = Widen(text);
        value.bstrVal = platform::SysAllocStringLen(wide.data(), static_cast<platform::UINT>(wide.size()));
        if (value.bstrVal == nullptr) Fail("out of memory");
        value.vt = platform::VT_BSTR;
    }
    options.map.emplace(key, value);
    Check(m_server.Repository().SetOptions(options.map), "SetOptions");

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
    m_out << args.positional.front() << " -> " << (mapped != nullptr ? Narrow(mapped) : std::string("(null)"))
          << '\n';
}

// --- materials and parameters --------------------------------------------------------

void Session::Info(const Arguments& args) {
    IVrelMaterial& material = Material(args.positional.front());
    const tovanel::MaterialIdRecord id = material.GetMaterialID();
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
    m_out << (record.name.empty() ? parameter.word : record.name) << " = " << FormatRecord(record) << '\n';
}

void Session::Set(const Arguments& args) {
    IVrelMaterial& material = Material(args.positional[0]);
    const ComPtr<IVrelParameter> parameter = ParameterObject(material, args.positional[0], Parameter(args.positional[1]));
    ParameterVariant record = FloatRecord(args.positional.begin() + 2, args.positional.end());
    record.type = parameter->GetType();
    record.name = Narrow(parameter->GetName().View());
    Check(parameter->SetValue(record), "cannot set " + args.positional[1] + " of " + args.positional[0]);
    m_out << record.name << " = " << FormatRecord(parameter->GetValue()) << '\n';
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
    PrintParameter(*ParameterObject(material, args.positional[0], Parameter(args.positional[1])).Get());
}

void Session::Reset(const Arguments& args) {
    IVrelMaterial& material = Material(args.positional[0]);
    const ComPtr<IVrelParameter> parameter = ParameterObject(material, args.positional[0], Parameter(args.positional[1]));
    Check(parameter->ResetValueToDefault(), "cannot reset " + args.positional[1] + " of " + args.positional[0]);
    m_out << Narrow(parameter->GetName().View()) << " = " << FormatRecord(parameter->GetValue()) << '\n';
}

// --- textures, texture spaces, coordinates sources, emission -------------------------

void Session::PrintTexture(IVrelTexture2D& texture, const std::string& description) {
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

void Session::Texture(const Arguments& args) {
    const ComPtr<IVrelTexture2D> texture = TextureOf(args.positional[0], args.positional[1], 0);
    PrintTexture(*texture.Get(), "texture on " + args.positional[1] + " of " + args.positional[0]);
}

void Session::SetTexture(const Arguments& args) {
    const ComPtr<IVrelTexture2D> texture = TextureOf(args.positional[0], args.positional[1], CREATE_DEFAULT_TEXTURE);
    const PropertyValues values("set-texture", args.positional, 2);
    const std::string& property = values.Property();
    HRESULT result = platform::S_OK;
    if (property == "filename") {
        result = texture->SetFilename(Widen(values.Word("a file name")).c_str());
    } else if (values.Is({"flipu", "flipv", "wrapu", "wrapv"})) {
        const int32_t flag = values.Int("0 or 1");
        result = property == "flipu"   ? texture->SetFlipU(flag)
                 : property == "flipv" ? texture->SetFlipV(flag)
                 : property == "wrapu" ? texture->SetWrapU(flag)
                                       : texture->SetWrapV(flag);
    } else if (values.Is({"colorscale", "coloroffset", "colorfilter"})) {
        const ParameterVariant record = values.Floats("floats (R G B)");
        result = property == "colorscale"    ? texture->SetColorScale(record)
                 : property == "coloroffset" ? texture->SetColorOffset(record)
                                             : texture->SetColorFilter(record);
    } else if (property == "amplitude") {
        result = texture->SetAmplitude(values.Float());
    } else if (property == "gamma") {
        result = texture->SetGamma(values.Float());
    } else if (property == "conversionmode") {
        result = texture->SetConversionMode(values.Int());
    } else if (property == "space") {
        values.Need(0, "no value");
        result = texture->SetTextureSpace(ParameterVariant());
    } else {
        values.Unknown("texture", "filename, flipu, flipv, wrapu, wrapv, colorscale, coloroffset, colorfilter, "
                                  "amplitude, gamma, conversionmode, space");
    }
    Check(result, "the texture refuses " + property);
    PrintTexture(*texture.Get(), "texture on " + args.positional[1] + " of " + args.positional[0]);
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
    std::string description;
    const ComPtr<IVrelTextureSpace2D> space = SpaceOf(args, description);
    PrintSpace(*space.Get(), description);
}

void Session::SetSpace(const Arguments& args) {
    std::string description;
    const ComPtr<IVrelTextureSpace2D> space = SpaceOf(args, description);
    const PropertyValues values("set-space", args.positional, 1);
    const std::string& property = values.Property();
    HRESULT result = platform::S_OK;
    if (values.Is({"scale", "translation", "origin"})) {
        const ParameterVariant record = values.Floats("floats (U V)");
        result = property == "scale"         ? space->SetScale(record)
                 : property == "translation" ? space->SetTranslation(record)
                                             : space->SetOrigin(record);
    } else if (property == "rotation") {
        result = space->SetRotation(values.Float());
    } else if (property == "kind") {
        result = space->SetKind(values.Int());
    } else if (property == "coords") {
        values.Need(0, "no value");
        result = space->SetTextureCoordinatesSource(ParameterVariant());
    } else if (property == "override") {
        result = space->SetOverrideGlobalTransform(values.Int("0 or 1"));
    } else {
        values.Unknown("texture-space", "scale, translation, rotation, origin, kind, coords, override");
    }
    Check(result, "the texture space refuses " + property);
    PrintSpace(*space.Get(), description);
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
    std::string description;
    const ComPtr<IVrelTextureCoordinatesSource> coords = CoordsOf(args, description);
    PrintCoords(*coords.Get(), description);
}

void Session::SetCoords(const Arguments& args) {
    std::string description;
    const ComPtr<IVrelTextureCoordinatesSource> coords = CoordsOf(args, description);
    const PropertyValues values("set-coords", args.positional, 1);
    const std::string& property = values.Property();
    HRESULT result = platform::S_OK;
    if (values.Is({"kind", "channel"})) {
        const int32_t value = values.Int();
        result = property == "kind" ? coords->SetKind(value) : coords->SetChannel(value);
    } else if (values.Is({"scale", "up", "origin", "normal", "coordinatespace"})) {
        const ParameterVariant record = values.Floats("floats");
        result = property == "scale"    ? coords->SetScale(record)
                 : property == "up"     ? coords->SetUp(record)
                 : property == "origin" ? coords->SetOrigin(record)
                 : property == "normal" ? coords->SetNormal(record)
                                        : coords->SetCoordinateSpace(record);
    } else {
        values.Unknown("coordinates-source", "kind, channel, scale, up, origin, normal, coordinatespace");
    }
    Check(result, "the coordinates source refuses " + property);
    PrintCoords(*coords.Get(), description);
}

namespace {

ComPtr<IVrelEmissionDistribution> EmissionOf(IVrelMaterial& material, const std::string& materialRef) {
    const ParameterVariant record = material.GetParameterValueByIndex(EMISSION_INTENSITY_INDEX);
    auto emission = ComPtr<IVrelEmissionDistribution>::Query(record.object, tovanel::IID_IVrelEmissionDistribution);
    if (!emission) Fail(materialRef + " has no emission distribution on Emission Intensity");
    return emission;
}

}  // namespace

void Session::Emission(const Arguments& args) {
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
    HRESULT result = platform::S_OK;
    if (property == "kind") {
        result = emission->SetKind(values.Int());
    } else if (property == "intensity") {
        result = emission->SetIntensity(values.Float());
    } else if (property == "units") {
        result = emission->SetIntensityUnits(values.Int());
    } else if (property == "coloradapt") {
        result = emission->SetColorAdapt(values.Int("0 or 1"));
    } else if (property == "profile") {
        result = emission->SetLightProfile(Widen(values.Word("a file name")).c_str());
    } else if (property == "rotation") {
        result = emission->SetProfileRotation(values.Floats("floats (a 4 x 4 matrix)"));
    } else if (property == "normalize") {
        result = emission->SetNormalizeProfile(values.Int("0 or 1"));
    } else {
        values.Unknown("emission", "kind, intensity, units, coloradapt, profile, rotation, normalize");
    }
    Check(result, "the emission refuses " + property);
    m_out << "emission " << property << " set\n";
}

void Session::Help(const Arguments& args) {
    if (args.positional.empty()) {
        PrintHelp(m_out);
    } else if (!PrintCommandHelp(m_out, args.positional.front())) {
        UsageError("unknown command " + args.positional.front());
    }
}

}  // namespace vrelhost
