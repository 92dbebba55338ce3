#include "DumpReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <locale>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "ParameterVariant.h"
#include "VrelMaterial.h"
#include "ov/vrel/api/Views.h"
#include "platform/DebugOutput.h"
#include "platform/SafeSave.h"
#include "platform/Unicode.h"

namespace tovanel {
namespace {

// Parameters of the material that carry the texture space and the four main textures.
constexpr int32_t TEXTURE_SPACE_INDEX = 27;
constexpr int32_t TEXTURE_COLUMN_INDEXES[] = {0, 5, 6, 7};
// Handles of every texture view.
constexpr size_t TEXTURE_SPACE = 0;
constexpr size_t TEXTURE_FILENAME = 1;

// One counted reference to an interface, released when the holder goes.
template <class Interface>
class Held {
public:
    Held() noexcept = default;
    // Asks `object` for the interface `iid`; empty when it is null or does not answer.
    Held(IUnknown* object, REFIID iid) noexcept {
        void* face = nullptr;
        if (object != nullptr && platform::SUCCEEDED(object->QueryInterface(iid, &face))) {
            m_object = static_cast<Interface*>(face);
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (m_object != nullptr) m_object->Release();
    }

    Interface* operator->() const noexcept { return m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

private:
    Interface* m_object = nullptr;
};

std::string Narrow(std::u16string_view text) { return platform::Utf16ToUtf8(text).value_or(std::string()); }

// A fresh narrow stream that writes floats in the default notation, whatever the global
// locale is.
std::ostringstream MakeStream() {
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    return stream;
}

void WriteFloats(std::ostream& out, const std::vector<float>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
        if (i != 0) out << ' ';
        out << values[i];
    }
}

// Writes one cell as it is, unless it holds a comma or a line break or starts with a quote:
// then inside quotes, with every quote doubled, so that the row keeps its columns.
void WriteCell(std::ostream& out, std::string_view cell) {
    const bool quote = cell.find_first_of(",\r\n") != std::string_view::npos || (!cell.empty() && cell.front() == '"');
    if (!quote) {
        out << cell;
        return;
    }
    out << '"';
    for (const char c : cell) {
        if (c == '"') out << '"';
        out << c;
    }
    out << '"';
}

// The material ID as the report shows it: each of the first four groups read from its
// bytes as a little-endian number, the last twelve digits byte by byte, then the value.
std::string FormatMaterialId(const MaterialIdRecord& id) {
    const uint8_t* b = id.uuid.bytes;
    const auto word16 = [b](int i) { return unsigned(b[i]) | unsigned(b[i + 1]) << 8; };
    const unsigned word32 = unsigned(b[0]) | unsigned(b[1]) << 8 | unsigned(b[2]) << 16 | unsigned(b[3]) << 24;
    char text[64];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%02x%02x%02x%02x%02x%02x-%08x", word32,
                  word16(4), word16(6), word16(8), b[10], b[11], b[12], b[13], b[14], b[15], unsigned(id.value));
    return text;
}

// Fills the space and coordinates fields of `info` from a texture-space record.
void DescribeTextureSpace(const ParameterVariant& record, TextureInfo& info) {
    const Held<IVrelTextureSpace2D> space(record.object, IID_IVrelTextureSpace2D);
    if (!space) return;
    info.spaceKind = space->GetKind();
    info.spaceScale = space->GetScale().values;
    const ParameterVariant coordinatesRecord = space->GetTextureCoordinatesSource();
    const Held<IVrelTextureCoordinatesSource> coordinates(coordinatesRecord.object, IID_IVrelTextureCoordinatesSource);
    if (!coordinates) return;
    info.coordinatesKind = coordinates->GetKind();
    info.coordinatesScale = coordinates->GetScale().values;
}

// Fills the file, space and coordinates fields of `info` from the texture of class View
// held by `parameter`; false when that texture has no file name.
template <class View>
bool DescribeTextureOf(const ov::common::ParameterHandle& parameter, VrelMaterial& material, TextureInfo& info) {
    const View texture = parameter.GetValueSource<View>();
    if (texture.Get() == nullptr) return false;
    info.file = texture.Parameter(TEXTURE_FILENAME).template GetValueAs<std::string>();
    if (info.file.empty()) return false;
    DescribeTextureSpace(GetParameterVariant(texture.Parameter(TEXTURE_SPACE), material), info);
    return true;
}

// Describes the texture that the material's own parameter holds. The texture wrappers read
// the shared view of their kind, which holds the texture bound last (for a parameter outside
// their rebinding table, such as Anisotropy, perhaps another parameter's or another
// material's), so the report reads the parameter's texture itself. False when the parameter
// holds no texture with a file name.
bool DescribeOwnTexture(const ov::common::ParameterHandle& parameter, VrelMaterial& material, TextureInfo& info) {
    if (!parameter || !parameter.HasValueSource() || parameter.GetValueSourceType() != ov::common::TYPE_INTERFACE) {
        return false;
    }
    const std::string_view typeName = parameter.GetValueSourceTypeName();
    if (typeName == "ColorTexture2D") return DescribeTextureOf<ov::vrel::ColorTexture2DView>(parameter, material, info);
    if (typeName == "FloatTexture2D") return DescribeTextureOf<ov::vrel::FloatTexture2DView>(parameter, material, info);
    if (typeName == "NormalMapTexture2D") {
        return DescribeTextureOf<ov::vrel::NormalMapTexture2DView>(parameter, material, info);
    }
    return false;
}

void WriteHeader(std::ostream& out, const std::vector<ParameterListEntry>& parameters) {
    out << "Material,File,Path,MID";
    for (const ParameterListEntry& parameter : parameters) {
        out << ',';
        WriteCell(out, Narrow(parameter.name));
    }
    out << ",Texture Info,Texture Info,Texture Info,Texture Info,Texture Info\n";
}

void WriteValueCell(std::ostream& out, const ParameterVariant& record) {
    if (record.values.size() == 1) {
        out << record.values.front();
    } else if (record.values.size() >= 2) {
        out << '(';
        WriteFloats(out, record.values);
        out << ')';
    } else {
        WriteCell(out, record.text);
    }
}

// `own` is the server's material behind `material`: the texture columns read its textures.
void WriteRow(std::ostream& out, const MaterialListEntry& entry, IVrelMaterial& material, VrelMaterial* own,
              const std::vector<ParameterListEntry>& parameters) {
    WriteCell(out, material.GetName());
    out << ',';
    WriteCell(out, Narrow(entry.name));
    out << ',';
    WriteCell(out, Narrow(entry.path));
    out << ',' << FormatMaterialId(material.GetMaterialID()) << ',';

    for (const ParameterListEntry& parameter : parameters) {
        WriteValueCell(out, material.GetParameterValueByName(parameter.name.c_str()));
        out << ',';
    }

    {
        TextureInfo info;
        DescribeTextureSpace(material.GetParameterValueByIndex(TEXTURE_SPACE_INDEX), info);
        WriteCell(out, "material:(" + FormatTextureInfo(info) + ")");
        out << ',';
    }

    for (const int32_t index : TEXTURE_COLUMN_INDEXES) {
        const ParameterVariant record = material.GetParameterValueByIndex(index);
        const Held<IVrelTexture2D> texture(record.object, IID_IVrelTexture2D);
        if (!texture || own == nullptr) continue;
        TextureInfo info;
        const bool described = CallReportingFailure(
            false, [&] { return DescribeOwnTexture(own->View().Parameter(size_t(index)), *own, info); });
        if (!described) continue;
        WriteCell(out, record.name + "=(" + FormatTextureInfo(info) + ")");
        out << ',';
    }
}

void SendToDebuggerOutput(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) platform::OutputDebugString(std::string_view(text));
}

std::string ErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

// The report could not be opened: the debugger output says why, then takes the report.
HRESULT SendInstead(const std::vector<std::string>& texts, const std::string& why) {
    platform::OutputDebugString("cannot open " + why + "; the report follows in the debugger output\n");
    SendToDebuggerOutput(texts);
    return platform::S_OK;
}

HRESULT WriteFailed(const std::string& path, int error, bool kept) {
    platform::OutputDebugString("cannot write the report to " + path + ": " + ErrorText(error) +
                                (kept ? "; " + path + " is left as it was\n" : "\n"));
    return platform::E_FAIL;
}

// A device or a pipe (for example /dev/stdout) takes the report as it comes: there is no
// file to keep and nothing to rename over.
HRESULT WriteInPlace(const std::vector<std::string>& texts, const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return SendInstead(texts, path + " for the report: " + ErrorText(error));
    }
    bool ok = true;
    for (const std::string& text : texts) {
        if (!(ok = platform::WriteAll(fd, text))) break;
    }
    const int error = ok ? 0 : errno;
    ::close(fd);
    return ok ? platform::S_OK : WriteFailed(path, error, false);
}

// Writes the texts to the file at `path` through a new file renamed over it, so that a
// failed write leaves the old report whole. A file that cannot be opened (no path, a
// missing folder, a folder, a file or folder that may not be written) sends the texts to
// the debugger output and answers S_OK; a failure while writing answers E_FAIL.
HRESULT Output(const std::vector<std::string>& texts, const char16_t* path) {
    if (path == nullptr) {
        SendToDebuggerOutput(texts);
        return platform::S_OK;
    }
    // The file holds the texts in UTF-8, as they were built.
    const std::optional<std::string> narrow = platform::Utf16ToUtf8(path);
    if (!narrow) return SendInstead(texts, "the report file: its path is not well-formed UTF-16");
    const std::string& target = *narrow;
    struct stat existing {};
    if (!target.empty() && ::stat(target.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) return WriteInPlace(texts, target);
        // A file that may not be written is not replaced either.
        if (S_ISREG(existing.st_mode) && ::access(target.c_str(), W_OK) != 0) {
            const int error = errno;
            return SendInstead(texts, target + " for the report: " + ErrorText(error));
        }
    }
    std::vector<std::string_view> pieces(texts.begin(), texts.end());
    const platform::SaveResult saved = platform::SaveByReplacing(target, pieces);
    switch (saved.step) {
        case platform::SaveStep::Done:
            return platform::S_OK;
        case platform::SaveStep::Open:
            return SendInstead(texts, target + " for the report: " + ErrorText(saved.error));
        case platform::SaveStep::Write:
            break;
    }
    return WriteFailed(target, saved.error, true);
}

}  // namespace

std::string FormatTextureInfo(const TextureInfo& info) {
    std::ostringstream out = MakeStream();
    if (!info.name.empty()) out << info.name << ' ';
    if (!info.file.empty()) out << '"' << info.file << "\" ";
    switch (info.spaceKind) {
        case -1: out << "space=INVALID "; break;
        case 0: out << "space=NONE "; break;
        case 1: out << "space=LOCAL "; break;
        case 2: out << "space=GLOBAL "; break;
        default: out << "space=UNKNOWN "; break;
    }
    out << "scale=(";
    WriteFloats(out, info.spaceScale);
    out << ") ";
    out << ' ';
    switch (info.coordinatesKind) {
        case 0: out << "coord=NONE "; break;
        case 1: out << "coord=UV "; break;
        case 2: out << "coord=BOX "; break;
        case 3: out << "coord=PLANAR "; break;
        case 4: out << "coord=SPHERICAL "; break;
        case 5: out << "coord=CYLINDRICAL "; break;
        default: out << "coord=UNKNOWN "; break;
    }
    out << "scale=(";
    WriteFloats(out, info.coordinatesScale);
    out << ") ";
    return std::move(out).str();
}

HRESULT WriteMaterialReport(const std::vector<MaterialListEntry>& entries, const char16_t* path) noexcept {
    try {
        // Every entry's text is complete before anything is written, so the file is opened
        // once and written in one pass.
        std::vector<std::string> texts;
        texts.reserve(entries.size());
        bool headerWritten = false;
        for (const MaterialListEntry& entry : entries) {
            std::ostringstream out = MakeStream();
            if (entry.material != nullptr) {
                std::vector<ParameterListEntry> parameters;
                entry.material->GetParameters(parameters, 0);
                if (!headerWritten) {
                    WriteHeader(out, parameters);
                    headerWritten = true;
                }
                WriteRow(out, entry, *entry.material, dynamic_cast<VrelMaterial*>(entry.material), parameters);
            }
            out << '\n';
            texts.push_back(std::move(out).str());
        }
        return Output(texts, path);
    } catch (...) {
        ReportCurrentException();
        return platform::E_FAIL;
    }
}

}  // namespace tovanel
