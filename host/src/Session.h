#pragma once
// One run of the host: the materials it holds and the commands that drive the server's
// interfaces. The state (the scanned list, the materials taken so far) lives from one
// command to the next.
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "Com.h"
#include "Server.h"

namespace vrelhost {

struct Arguments;

class Session {
public:
    Session(Server& server, std::ostream& out);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs one command given as its words; CommandError when it fails.
    void Run(const std::vector<std::string>& words);

    // Every command with its synopsis and an example; or one command's (false when there
    // is no such command).
    static void PrintHelp(std::ostream& out);
    static bool PrintCommandHelp(std::ostream& out, const std::string& name);

private:
    struct ParameterRef {
        bool byIndex = false;
        int32_t index = 0;
        std::u16string name;
        std::string word;  // as typed, for messages
    };
    struct Command;
    static const std::vector<Command>& Commands();

    // Repository commands.
    void Scan(const Arguments& args);
    void List(const Arguments& args);
    void Load(const Arguments& args);
    void LoadAll(const Arguments& args);
    void Clear(const Arguments& args);
    void Find(const Arguments& args);
    void Create(const Arguments& args);
    void Read(const Arguments& args);
    void ReadString(const Arguments& args);
    void Write(const Arguments& args);
    void WriteString(const Arguments& args);
    void Dump(const Arguments& args);
    void Options(const Arguments& args);
    void SetOption(const Arguments& args);
    void MapStyle(const Arguments& args);
    // Material and parameter commands.
    void Info(const Arguments& args);
    void Rename(const Arguments& args);
    void CommitMaterial(const Arguments& args);
    void Params(const Arguments& args);
    void Get(const Arguments& args);
    void Set(const Arguments& args);
    void Param(const Arguments& args);
    void Reset(const Arguments& args);
    // Texture, texture-space, coordinates-source and emission commands.
    void Texture(const Arguments& args);
    void SetTexture(const Arguments& args);
    void Space(const Arguments& args);
    void SetSpace(const Arguments& args);
    void Coords(const Arguments& args);
    void SetCoords(const Arguments& args);
    void Emission(const Arguments& args);
    void SetEmission(const Arguments& args);
    void Help(const Arguments& args);

    // A material by label, by entry name or by "#index" of the list; it must be loaded.
    tovanel::IVrelMaterial& Material(const std::string& ref);
    size_t EntryIndex(const std::string& ref) const;
    void Hold(const std::string& label, ComPtr<tovanel::IVrelMaterial> material);
    static ParameterRef Parameter(const std::string& word);
    tovanel::ParameterVariant ReadRecord(tovanel::IVrelMaterial& material, const std::string& materialRef,
                                         const ParameterRef& parameter, uint32_t flags);
    ComPtr<tovanel::IVrelParameter> ParameterObject(tovanel::IVrelMaterial& material, const std::string& materialRef,
                                                    const ParameterRef& parameter);
    // The name of a parameter given by name or index ("0" is "Albedo").
    std::string ParameterName(const std::string& materialRef, const std::string& parameterWord);
    void CheckShownTexture(const std::string& materialRef, const std::string& parameterWord, const std::string& what);
    ComPtr<tovanel::IVrelTexture2D> TextureOf(const std::string& materialRef, const std::string& parameterWord,
                                              uint32_t flags);
    ComPtr<tovanel::IVrelTextureSpace2D> SpaceOf(const Arguments& args, std::string& description);
    ComPtr<tovanel::IVrelTextureCoordinatesSource> CoordsOf(const Arguments& args, std::string& description);

    void PrintEntries();
    void PrintTexture(tovanel::IVrelTexture2D& texture, const std::string& description);
    void PrintSpace(tovanel::IVrelTextureSpace2D& space, const std::string& description);
    void PrintCoords(tovanel::IVrelTextureCoordinatesSource& coords, const std::string& description);
    void PrintParameter(tovanel::IVrelParameter& parameter);

    Server& m_server;
    std::ostream& m_out;
    // The list of the last scan, as the repository gave it (entries share its materials).
    std::vector<tovanel::MaterialListEntry> m_entries;
    // Materials made, read or found in this run, by label.
    std::map<std::string, ComPtr<tovanel::IVrelMaterial>> m_labels;
};

}  // namespace vrelhost
