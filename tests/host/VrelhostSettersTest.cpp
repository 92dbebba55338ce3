// vrelhost's setter commands: a change the server does not make fails the command with a
// message naming the material, the field and the cause; numbers a material file cannot hold
// are refused where they are read; the changes the server makes keep their output.
#include "VrelhostProcess.h"

namespace {

using namespace vrelhost_test;

struct Case {
    std::vector<std::string> commands;  // after the prefix of Expect, "create C" unless told
    int status;
    std::string text;  // in standard error for a failure, in standard output for a success
};

void Expect(const Case& c, const std::vector<std::string>& prefix = {"create C"}) {
    std::vector<std::string> args = prefix;
    args.insert(args.end(), c.commands.begin(), c.commands.end());
    std::string shown;
    for (const std::string& arg : args) shown += "'" + arg + "' ";
    const Result result = RunHost(args);
    EXPECT_EQ(result.status, c.status) << shown << "\n" << result.err;
    const std::string& where = c.status == 0 ? result.out : result.err;
    EXPECT_NE(where.find(c.text), std::string::npos) << shown << "\n" << where;
    // The values were checked before the server was asked, so it had nothing to complain of.
    EXPECT_EQ(result.err.find("Need to implement"), std::string::npos) << shown << "\n" << result.err;
}

TEST_F(VrelhostTest, ChangesTheServerDoesNotMakeFailAndSayWhy) {
    const std::string noOperation =
        "the server does not implement this setter: it answers S_OK 0x00000000 and "
        "changes nothing";
    const Case cases[] = {
        // Values that do not fit the field.
        {{"set C Albedo 0.5"}, 1, "set: cannot set Albedo of C: it takes 3 numbers (COLOR3_FLOAT), not 1"},
        {{"set C Roughness 0.1 0.2"}, 1, "cannot set Roughness of C: it takes 1 number (FLOAT), not 2"},
        {{"set-texture C Albedo colorscale 0.5"},
         1,
         "cannot set colorscale of the texture on Albedo of C: it takes 3 numbers (COLOR3_FLOAT), not 1"},
        {{"set-space C scale 2"},
         1,
         "cannot set scale of the texture space of C: it takes 2 numbers (VEC2_FLOAT), not 1"},
        {{"set-coords C up 1"},
         1,
         "cannot set up of the coordinates source of the texture space of C: it takes 3 numbers "
         "(VEC3_FLOAT), not 1"},
        // Kinds of value the server's conversion does not set.
        {{"set C \"Solid Volume\" 0"},
         1,
         "cannot set Solid Volume of C: the server cannot set this kind of value (BOOL)"},
        {{"set C \"Decal Priority\" 3"},
         1,
         "cannot set Decal Priority of C: the server cannot set this kind of value (INT32)"},
        {{"set C \"Texture Space\" 1 2"},
         1,
         "cannot set Texture Space of C: the server cannot set this kind of value (VOID)"},
        {{"set C \"Emission Intensity\" 100"},
         1,
         "cannot set Emission Intensity of C: the server cannot set this kind of value (VOID)"},
        {{"set-coords C origin 0.5 0.25 0.125"},
         1,
         "cannot set origin of the coordinates source of the texture space of C: the server cannot set this "
         "kind of "
         "value (POINT3_FLOAT)"},
        {{"set-coords C coordinatespace 0"},
         1,
         "cannot set coordinatespace of the coordinates source of the texture "
         "space of C: the server cannot set this kind of value (INT32)"},
        {{"set-texture C Albedo filename a.png", "set C Albedo 0.5 0.5 0.5"},
         1,
         "cannot set Albedo of C: it holds <texture> [INTERFACE], which the server does not replace with "
         "numbers"},
        // Setters that answer success and change nothing.
        {{"set-space C coords"}, 1, "cannot set coords of the texture space of C: " + noOperation},
        {{"set-texture C Albedo filename a.png", "set-space C --texture Albedo override 1"},
         1,
         "cannot set override of the texture space of the Albedo texture of C: " + noOperation},
        {{"set-coords C kind 3"},
         1,
         "cannot set kind of the coordinates source of the texture space of C: " + noOperation},
        // Setters that answer a failure.
        {{"set-texture C Albedo gamma 2"},
         1,
         "cannot set gamma of the texture on Albedo of C: the texture refuses gamma: E_NOTIMPL (not "
         "implemented) 0x80004001, as the server does not implement this setter"},
        {{"set-coords C channel 1"}, 1, "the coordinates source refuses channel: E_NOTIMPL"},
        {{"set-texture C Normal colorscale 1 1 1"},
         1,
         "cannot set colorscale of the texture on Normal of C: the texture refuses colorscale: E_FAIL "
         "0x80004005"},
        // Numbers a material file cannot hold; words beyond a float were refused before.
        {{"set C Roughness nan"}, 2, "set: not a finite number: nan"},
        {{"set C Albedo 0.5 inf 0.5"}, 2, "set: not a finite number: inf"},
        {{"set-texture C Normal amplitude -inf"}, 2, "set-texture: not a finite number: -inf"},
        {{"set-space C rotation nan"}, 2, "set-space: not a finite number: nan"},
        {{"set-coords C scale 1 inf 1"}, 2, "set-coords: not a finite number: inf"},
        {{"set C Roughness 1e999"}, 2, "set: beyond the range of a float: 1e999"},
        {{"set C Roughness x"}, 2, "set: not a number: x"},
        // Changes the server makes keep their output.
        {{"set C Albedo 0.5 0.25 1"}, 0, "Albedo = (0.5 0.25 1) [COLOR3_FLOAT]\n"},
        {{"set C 16 1.4"}, 0, "IOR = 1.4 [FLOAT]\n"},
        {{"set C Roughness 0.05"}, 0, "Roughness = 0.05 [FLOAT]\n"},  // the value it already holds
        {{"set C \"U Decal Extents\" 0.25 0.75"}, 0, "U Decal Extents = (0.25 0.75) [VEC2_FLOAT]\n"},
        {{"set-texture C Albedo flipu 2"}, 0, "  flip u: 1\n"},
        {{"set-texture C Normal amplitude 3"}, 0, "  amplitude: 3\n"},
        {{"set-space C rotation 30"}, 0, "  rotation: 30\n"},
        // Taken at the server's word: it writes an origin but never reads one back as numbers.
        {{"set-space C origin 0.5 0.25"}, 0, "texture space of C\n"},
        {{"set-coords C normal 1 0 0"}, 0, "  normal: (1 0 0) [VEC3_FLOAT]\n"},
    };
    for (const Case& c : cases) Expect(c);
}

// The server's texture objects share one texture per kind and bind it to a few parameters
// only; a change or a reading through the texture of "Specular Tint" would reach another texture.
TEST_F(VrelhostTest, TextureChangesAndReadingsThatWouldReachAnotherTextureAreRefused) {
    const std::string file = Path("tint.vrel");
    ASSERT_EQ(RunHost({"create T", "set-texture T Albedo filename tint.png", "write T " + file}).status, 0);
    // Move the texture from Albedo to Specular Tint (and Specular Tint's colour to Albedo).
    std::string text = ReadFile(file);
    for (auto [from, to] : {std::pair<std::string, std::string>{"\"Albedo\":", "@"},
                            {"\"Specular Tint\":", "\"Albedo\":"},
                            {"@", "\"Specular Tint\":"}}) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;

    const std::string refused =
        "the server would change another texture: it changes the textures of Albedo, "
        "Metallic, Roughness, Specular, Opacity, Normal and Clear Coat Normal only";
    const std::vector<std::string> prefix = {"read " + file};
    const Case cases[] = {
        {{"set-texture T \"Specular Tint\" filename x.png"},
         1,
         "cannot set filename of the texture on Specular Tint of T: " + refused},
        {{"set-space T --texture \"Specular Tint\" rotation 3"},
         1,
         "cannot set rotation of the texture space of the Specular Tint texture of T: " + refused},
        {{"set-texture T Albedo filename x.png"},
         0,
         "texture on Albedo of T\n  valid: yes\n  filename: x.png\n"},
        // Reading through it would show the texture bound last just as well.
        {{"texture T \"Specular Tint\""},
         1,
         "cannot show the texture on Specular Tint of T: the server would show another texture: it shows the "
         "textures of Albedo, Metallic, Roughness, Specular, Opacity, Normal and Clear Coat Normal only"},
        {{"coords T --texture \"Specular Tint\""},
         1,
         "cannot show the coordinates source of the Specular Tint texture of T: "},
    };
    for (const Case& c : cases) Expect(c, prefix);
}

}  // namespace
