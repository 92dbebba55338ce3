#pragma once
// The fake host utility library (libCorvix.so, built beside the tests). Its two host
// routines answer what a test sets through the control routines below:
// - CrvFindResourceFile(name, flags, buffer, size) answers 0 with "<folder>/<name>" in the
//   buffer when a folder was set for exactly these flags (whether or not the file exists),
//   else -1; -1 also when the path and its terminator do not fit the buffer. Every call is
//   logged as "<name>|<flags in decimal>\n".
// - CrvGetBrandwickUserLangID() answers the value set, initially 0x0409.
// FakeCorvix loads the library by its path, as the host would, and reaches the control
// routines; the library stays loaded while the object lives (and after, while anything
// else holds it).
#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

extern "C" {
using FakeCorvixResetRoutine = void (*)();
using FakeCorvixSetUserLangIDRoutine = void (*)(int32_t value);
using FakeCorvixSetResourceFolderRoutine = void (*)(int32_t flags, const char16_t* folder);
using FakeCorvixCallLogRoutine = const char16_t* (*)();
}

class FakeCorvix {
public:
    FakeCorvix() : m_library(dlopen(FAKE_CORVIX_PATH, RTLD_NOW)) {
        if (m_library == nullptr) throw std::runtime_error(dlerror());
        m_reset = Find<FakeCorvixResetRoutine>("FakeCorvixReset");
        m_setUserLangID = Find<FakeCorvixSetUserLangIDRoutine>("FakeCorvixSetUserLangID");
        m_setResourceFolder = Find<FakeCorvixSetResourceFolderRoutine>("FakeCorvixSetResourceFolder");
        m_callLog = Find<FakeCorvixCallLogRoutine>("FakeCorvixCallLog");
        m_reset();
    }
    ~FakeCorvix() { dlclose(m_library); }
    FakeCorvix(const FakeCorvix&) = delete;
    FakeCorvix& operator=(const FakeCorvix&) = delete;

    void SetUserLangID(int32_t value) const { m_setUserLangID(value); }
    // An empty folder removes the answer for these flags.
    void SetResourceFolder(int32_t flags, const std::u16string& folder) const {
        m_setResourceFolder(flags, folder.c_str());
    }
    std::u16string CallLog() const { return m_callLog(); }

private:
    template <class Routine>
    Routine Find(const char* name) const {
        void* symbol = dlsym(m_library, name);
        if (symbol == nullptr) throw std::runtime_error(std::string("fake Corvix lacks ") + name);
        return reinterpret_cast<Routine>(symbol);
    }

    void* m_library;
    FakeCorvixResetRoutine m_reset = nullptr;
    FakeCorvixSetUserLangIDRoutine m_setUserLangID = nullptr;
    FakeCorvixSetResourceFolderRoutine m_setResourceFolder = nullptr;
    FakeCorvixCallLogRoutine m_callLog = nullptr;
};
