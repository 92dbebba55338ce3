/*
 * Turns one byte buffer into a saved image PDF and inspects that PDF from outside the engine.
 * AddImageBytes writes the input to a scratch file, has the engine create a document, add the
 * image and save, in that order, then reads the result back as plain bytes for CheckImageStreams.
 * That check finds image objects by text search, not with a PDF parser, so it depends on the exact
 * spacing of the dictionaries and the stream keyword. Calls reuse the same two file names in one
 * folder, so they must not overlap.
 */
#include "ImageDocumentEntry.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pelcon/pelcon.h"

namespace pelcon::fuzz {
namespace {

// Unlike assert, this stays active in builds with NDEBUG.
void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "image document contract broken: %s\n", what);
    std::abort();
}

// One folder for the whole process, removed at its end.
const std::filesystem::path& Folder() {
    // Built at the first call and destroyed at normal exit. An abort from Check skips the
    // destructor, so the folder and the input that failed stay on disk.
    static const struct Scratch {
        std::filesystem::path path;
        Scratch() {
            const char* tmp = std::getenv("TMPDIR");
            std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/image-fuzz-XXXXXX";
            // mkdtemp replaces the X characters in place, so it needs a writable string, and path
            // is taken only afterwards.
            Check(::mkdtemp(pattern.data()) != nullptr, "no scratch folder");
            path = pattern;
        }
        ~Scratch() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } scratch;
    return scratch.path;
}

// The space after the key keeps /Length from matching /Length1. "/Length 42" gives 42; a missing
// key gives -1, which the caller's range check on the length rejects.
long NumberAfter(const std::string& text, const std::string& key) {
    const size_t at = text.find(key + " ");
    return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + key.size() + 1, nullptr, 10);
}

// Inflates a whole zlib stream; false unless it ends with its check value.
bool Inflate(const std::string& data, std::string& out) {
    z_stream zlib{};
    if (inflateInit(&zlib) != Z_OK) return false;
    zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zlib.avail_in = static_cast<uInt>(data.size());
    char buffer[1 << 16];
    int answer = Z_OK;
    // Truncated data ends the loop too: with the input used up, inflate makes no progress and
    // returns Z_BUF_ERROR, which counts as failure below.
    while (answer == Z_OK) {
        zlib.next_out = reinterpret_cast<Bytef*>(buffer);
        zlib.avail_out = sizeof buffer;
        answer = inflate(&zlib, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - zlib.avail_out);
    }
    inflateEnd(&zlib);
    return answer == Z_STREAM_END;
}

void CheckImageStreams(const std::string& pdf) {
    // Each search starts after the stream before, whose data may hold any bytes.
    for (size_t at = pdf.find("/Subtype /Image"); at != std::string::npos; at = pdf.find("/Subtype /Image", at)) {
        const size_t open = pdf.rfind("<<", at);
        const size_t body = pdf.find(">>\nstream\n", at);
        Check(open != std::string::npos && body != std::string::npos, "an image object without its stream");
        const std::string dictionary = pdf.substr(open, body + 2 - open);
        const long length = NumberAfter(dictionary, "/Length");
        // The marker found at body is 10 characters long, so the data starts at body + 10. With
        // body 200 and length 50 it fills bytes 210 to 259, and the file needs at least 260.
        Check(length >= 0 && body + 10 + static_cast<size_t>(length) <= pdf.size(), "a stream beyond the file");
        at = body + 10 + static_cast<size_t>(length);
        if (dictionary.find("/FlateDecode") == std::string::npos) continue;
        std::string samples;
        Check(Inflate(pdf.substr(body + 10, static_cast<size_t>(length)), samples), "a Flate stream that does not end");
        const size_t parameters = dictionary.find("/DecodeParms");
        if (parameters == std::string::npos) continue;
        const std::string decode = dictionary.substr(parameters);
        // Rounds the bits of a row up to whole bytes: 10 columns of 3 colors at 1 bit are 30 bits,
        // and (30 + 7) / 8 gives 4. The filter byte comes on top, so rows start 5 bytes apart.
        const long rowBytes = (NumberAfter(decode, "/Columns") * NumberAfter(decode, "/Colors") *
                                   NumberAfter(decode, "/BitsPerComponent") + 7) / 8;
        const long rows = NumberAfter(dictionary, "/Height");
        Check(rowBytes > 0 && rows > 0 && samples.size() >= static_cast<size_t>(rows * (rowBytes + 1)),
              "predicted data holds fewer rows than the image");
        for (long row = 0; row < rows; ++row) {
            Check(static_cast<uint8_t>(samples[static_cast<size_t>(row * (rowBytes + 1))]) <= 4, "a bad filter type");
        }
    }
}

}  // namespace

void AddImageBytes(const uint8_t* data, size_t size) {
    const std::filesystem::path image = Folder() / "image";
    const std::filesystem::path pdf = Folder() / "document.pdf";
    {
        // The inner scope closes the stream, which flushes it, before the engine opens the file.
        std::ofstream out(image, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        Check(static_cast<bool>(out), "cannot write the image");
    }
    Check(OrxCreateDoc(pdf.c_str()) == PELCON_OK, "cannot create a document");
    const int added = OrxAddImage(image.c_str(), -1, -1);
    Check(added == PELCON_OK || added == PELCON_INVALID_IMAGE, "an answer other than added or not decodable");
    const int saved = OrxSaveDoc();
    // A refused image leaves the document without a page, so here the save has to fail.
    if (added != PELCON_OK) {
        Check(saved != 0, "a document without pages was saved");
        return;
    }
    Check(saved == 0, "a document with an image was not saved");
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Check(bytes.rfind("%PDF-1.", 0) == 0, "the document is not a PDF");
    CheckImageStreams(bytes);
}

}  // namespace pelcon::fuzz
