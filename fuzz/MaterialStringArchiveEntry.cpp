/*
 * Checks that reading and writing materials agree with each other. For each mode,
 * ReadMaterialTextInEveryMode reads the input, writes the material, reads that text in the same
 * mode and writes it once more; the two written texts must be equal. The input itself is not
 * compared, since it may be laid out differently. Modes run from strict to lenient, and one flag
 * carries a success on to the later ones.
 */
#include "MaterialStringArchiveEntry.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ov/common/api/IInterface.h"
#include "ov/common/api/Variant.h"
#include "ov/vrel/api/MaterialFactoryHandle.h"

namespace ov::fuzz {
namespace {

using common::InterfaceRef;
using common::STATUS_OK;
using vrel::abi::IMaterial;
using vrel::abi::IMaterialFactory;

// Being noreturn, it lets the code after a call rely on the rule that was tested.
[[noreturn]] void Broken(const char* rule, uint32_t mode, common::Status status) {
    std::fprintf(stderr, "broken in mode %u (status %u): %s\n", mode, status, rule);
    std::abort();
}

// The material's document, or false when the factory refuses to write it.
bool Write(IMaterialFactory* factory, IMaterial* material, std::string& text, common::Status& status) {
    const common::VariantHandle v = common::VariantHandle::Create();
    status = factory->WriteMaterialToString(material, v.Get());
    if (status != STATUS_OK) return false;
    // Copies the text out, because the Variant that holds it goes away when this function returns.
    text = std::string(v.ViewString());
    return true;
}

}  // namespace

void ReadMaterialTextInEveryMode(const uint8_t* data, size_t size) {
    static const vrel::MaterialFactoryHandle handle;
    IMaterialFactory* factory = handle.Get();
    const char* text = reinterpret_cast<const char*>(data);

    bool readInStricterMode = false;
    // The test lowers mode before the body runs, so the body sees 2, 1 and 0, and the unsigned
    // counter is not used after it wraps.
    for (uint32_t mode = 3; mode-- > 0;) {  // the strictest mode first
        InterfaceRef<IMaterial> material;
        const common::Status status = factory->ReadMaterialFromStringArchive(text, size, mode, material.Put());
        if (status != STATUS_OK) {
            if (material) Broken("a failed read handed out a material", mode, status);
            // Once mode 2 has read the text, a failure in mode 1 or 0 ends here; failures before
            // the first success are fine.
            if (readInStricterMode) Broken("a stricter mode read the text", mode, status);
            continue;
        }
        readInStricterMode = true;
        if (!material) Broken("a read answered 0 without a material", mode, status);

        // What was read writes itself, reads back from that, and writes the same again.
        std::string written, rewritten;
        common::Status s = STATUS_OK;
        if (!Write(factory, material.Get(), written, s)) Broken("the material read cannot be written", mode, s);
        InterfaceRef<IMaterial> reread;
        s = factory->ReadMaterialFromStringArchive(written.data(), written.size(), mode, reread.Put());
        if (s != STATUS_OK) Broken("the written material does not read back", mode, s);
        if (!Write(factory, reread.Get(), rewritten, s)) Broken("the material read back cannot be written", mode, s);
        if (rewritten != written) Broken("the material read back writes another document", mode, s);
    }
}

}  // namespace ov::fuzz
