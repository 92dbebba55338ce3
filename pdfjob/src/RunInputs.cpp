// The files a run reads, known by device and inode, so that nothing the run writes or
// removes is one of them, whatever name it goes by.
#include "Trelvin.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string* FindInput(const struct stat& info)
{
    if (!S_ISREG(info.st_mode)) return nullptr;
    auto found = g_state.runInputs.find({info.st_dev, info.st_ino});
    return found == g_state.runInputs.end() ? nullptr : &found->second;
}

void Remember(const struct stat& info, const std::string& name)
{
    // Only regular files can be emptied or replaced; devices and pipes are not kept.
    if (S_ISREG(info.st_mode)) g_state.runInputs.try_emplace({info.st_dev, info.st_ino}, name);
}

}  // namespace

void RememberInput(int descriptor, const std::string& name)
{
    struct stat info {};
    if (::fstat(descriptor, &info) == 0) Remember(info, name);
}

void RememberInputByName(const std::string& name)
{
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0) Remember(info, name);
}

void RememberNamedInput(std::string_view argument)
{
    // The whole text and each "+"-separated part: whichever of them the job opens is kept.
    RememberInputByName(std::string(argument));
    if (argument.find('+') == std::string_view::npos) return;
    for (size_t from = 0; from <= argument.size();) {
        size_t to = std::min(argument.find('+', from), argument.size());
        RememberInputByName(std::string(argument.substr(from, to - from)));
        from = to + 1;
    }
}

void ForgetInput(const std::string& name)
{
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode)) g_state.runInputs.erase({info.st_dev, info.st_ino});
}

const std::string* InputAtPath(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? FindInput(info) : nullptr;
}

void RefuseOutputOverInput(const std::string& output, const std::string& input)
{
    std::printf("Output file %s would overwrite the input file %s\n", output.c_str(), input.c_str());
    std::fflush(stdout);
    g_state.outputRefused = true;
}

bool ImageDocumentWouldOverwriteInput()
{
    const std::string& document = g_state.imageDocument;
    const std::string* clash = document.empty() ? nullptr : InputAtPath(document);
    if (clash == nullptr) return false;
    std::printf("Image pdf %s not saved: it would overwrite the input file %s\n", document.c_str(), clash->c_str());
    std::fflush(stdout);
    return true;
}

int OpenOutputFile(const std::string& name, int access)
{
    // Opened without truncation: the file is emptied only once it is known not to be an input.
    int descriptor = ::open(name.c_str(), access | O_CREAT, 0600);
    if (descriptor < 0) return -1;
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        ::close(descriptor);
        return -1;
    }
    if (const std::string* input = FindInput(info)) {
        ::close(descriptor);
        RefuseOutputOverInput(name, *input);
        return kOutputIsInput;
    }
    if (S_ISREG(info.st_mode) && ::ftruncate(descriptor, 0) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

void RemoveFile(const std::string& path)
{
    if (!path.empty() && InputAtPath(path) == nullptr) ::unlink(path.c_str());
}
