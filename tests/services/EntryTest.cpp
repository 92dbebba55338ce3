// The deliverable as the host meets it: libTovanel.so loaded with dlopen and reached only
// through its three exports. Each test loads a fresh copy of the library (a copy under
// another file name is another module), so its counters and its process-wide repository
// start from nothing whatever ran before.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Bstr.h"
#include "platform/Com.h"
#include "platform/HResult.h"
#include "platform/Variant.h"
#include "tovanel/VrelInterfaces.h"

namespace {

namespace fs = std::filesystem;
using platform::E_NOINTERFACE;
using platform::HRESULT;
using platform::IClassFactory;
using platform::IUnknown;
using platform::S_FALSE;
using platform::S_OK;

using DllGetClassObjectRoutine = HRESULT (*)(platform::REFCLSID, platform::REFIID, void**);
using DllCanUnloadNowRoutine = HRESULT (*)();
using DllMainRoutine = platform::BOOL (*)(platform::HINSTANCE, platform::DWORD, platform::LPVOID);

constexpr platform::CLSID kOtherClass = platform::MakeGuid("{19600806-ABBE-1234-FACE-080036B4D602}");

// One loaded copy of the library. It stays loaded to the end of the process, as a host
// keeps a server whose objects it holds.
struct Library {
    void* handle = nullptr;
    DllGetClassObjectRoutine getClassObject = nullptr;
    DllCanUnloadNowRoutine canUnloadNow = nullptr;
    DllMainRoutine main = nullptr;

    // Copies the library to a name built from the process ID and a counter, loads that copy and
    // looks up its exports. The loader gives back the same module for a file it has already
    // loaded, so the new file is what makes the globals start afresh.
    static Library LoadFreshCopy() {
        static std::atomic<int> copies{0};
        const fs::path copy = fs::temp_directory_path() / ("libTovanel-test-" + std::to_string(getpid()) +
                                                           "-" + std::to_string(copies++) + ".so");
        fs::copy_file(TOVANEL_LIBRARY, copy, fs::copy_options::overwrite_existing);
        Library library;
        // RTLD_LOCAL keeps the copy's symbols from being used to resolve those of libraries loaded
        // later.
        library.handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        // A loaded library stays mapped after its file is removed. Removing it before the check
        // means that a failed load leaves no file behind either.
        fs::remove(copy);
        if (library.handle == nullptr) throw std::runtime_error(dlerror());
        // A missing export gives a null pointer here and no exception; the first test asserts that
        // all three are present.
        library.getClassObject =
            reinterpret_cast<DllGetClassObjectRoutine>(dlsym(library.handle, "DllGetClassObject"));
        library.canUnloadNow =
            reinterpret_cast<DllCanUnloadNowRoutine>(dlsym(library.handle, "DllCanUnloadNow"));
        library.main = reinterpret_cast<DllMainRoutine>(dlsym(library.handle, "DllMain"));
        return library;
    }

    // Hands the caller one reference, which it must release. EXPECT_EQ is used because ASSERT_EQ
    // cannot leave a function that returns a value; `out` starts as null so that callers can test
    // the result.
    IClassFactory* ClassFactory() const {
        void* out = nullptr;
        EXPECT_EQ(getClassObject(tovanel::CLSID_VrelRepository, platform::IID_IClassFactory, &out), S_OK);
        return static_cast<IClassFactory*>(out);
    }
};

class EntryTest : public ::testing::Test {
protected:
    void SetUp() override { m_library = Library::LoadFreshCopy(); }
    Library m_library;
};

// The root folder a repository reports through option key 2.
std::u16string RootFolderOf(tovanel::IVrelRepository* repository) {
    tovanel::OptionMap options;
    options[2] = platform::VARIANT{};
    repository->GetOptions(options);
    // The text is copied out before VariantClear frees it, and a null text reads as empty.
    std::u16string text = options[2].bstrVal != nullptr ? options[2].bstrVal : u"";
    platform::VariantClear(&options[2]);
    return text;
}

TEST_F(EntryTest, ExportsOnlyTheThreeEntryPoints) {
    ASSERT_NE(m_library.getClassObject, nullptr);
    ASSERT_NE(m_library.canUnloadNow, nullptr);
    ASSERT_NE(m_library.main, nullptr);
    for (platform::DWORD reason : {platform::DLL_PROCESS_ATTACH, platform::DLL_THREAD_ATTACH,
                                   platform::DLL_THREAD_DETACH, platform::DLL_PROCESS_DETACH}) {
        EXPECT_EQ(m_library.main(nullptr, reason, nullptr), platform::TRUE);
    }
    // Nothing of the service or the libraries inside it is visible.
    for (const char* hidden : {"_ZN7tovanel15LiveObjectCountE", "_ZN7tovanel19RepositorySingletonE",
                               "_ZN8platform13SysFreeStringEPDs", "DllRegisterServer"}) {
        // dlsym knows only linker names, hence the mangled spellings. It also searches the
        // libraries this one depends on, so a null answer covers those as well.
        EXPECT_EQ(dlsym(m_library.handle, hidden), nullptr) << hidden;
    }
}

TEST_F(EntryTest, ClassObjectRefusalsLeaveTheOutPointerAlone) {
    struct Case {
        const char* what;
        platform::CLSID clsid;
        platform::IID iid;
    };
    const Case cases[] = {
        {"IDispatch", tovanel::CLSID_VrelRepository, platform::IID_IDispatch},
        {"the repository's own interface", tovanel::CLSID_VrelRepository, tovanel::IID_IVrelRepository},
        {"a class differing in the fourth group", kOtherClass, platform::IID_IClassFactory},
        {"a class differing in the fourth group, IUnknown", kOtherClass, platform::IID_IUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A marker that is never dereferenced: if it is unchanged after the call, the refusal
        // wrote nothing to the out pointer.
        void* out = reinterpret_cast<void*>(0x1234);
        EXPECT_EQ(m_library.getClassObject(c.clsid, c.iid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
    }
    EXPECT_EQ(m_library.getClassObject(tovanel::CLSID_VrelRepository, platform::IID_IClassFactory, nullptr),
              E_NOINTERFACE);
    EXPECT_EQ(m_library.canUnloadNow(), S_OK);  // nothing was made

    // IUnknown gives the class-factory face as well.
    void* unknown = nullptr;
    ASSERT_EQ(m_library.getClassObject(tovanel::CLSID_VrelRepository, platform::IID_IUnknown, &unknown),
              S_OK);
    void* factory = nullptr;
    // The factory now holds two references, one from DllGetClassObject and one from this call, so
    // the releases below answer 1 and then 0.
    ASSERT_EQ(static_cast<IUnknown*>(unknown)->QueryInterface(platform::IID_IClassFactory, &factory), S_OK);
    EXPECT_EQ(factory, unknown);
    EXPECT_EQ(static_cast<IUnknown*>(factory)->Release(), 1u);
    EXPECT_EQ(static_cast<IUnknown*>(unknown)->Release(), 0u);
    EXPECT_EQ(m_library.canUnloadNow(), S_OK);
}

TEST_F(EntryTest, EveryClassFactoryHandsOutTheOneRepository) {
    EXPECT_EQ(m_library.canUnloadNow(), S_OK);
    IClassFactory* first = m_library.ClassFactory();
    IClassFactory* second = m_library.ClassFactory();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(m_library.canUnloadNow(), S_FALSE);

    void* out = reinterpret_cast<void*>(0x1);
    // `first` serves only as a non-null outer object; any outer object means aggregation, which is
    // refused.
    EXPECT_EQ(first->CreateInstance(first, tovanel::IID_IVrelRepository, &out),
              platform::CLASS_E_NOAGGREGATION);
    void* a = nullptr;
    void* b = nullptr;
    void* unknown = nullptr;
    ASSERT_EQ(first->CreateInstance(nullptr, tovanel::IID_IVrelRepository, &a), S_OK);
    ASSERT_EQ(second->CreateInstance(nullptr, tovanel::IID_IVrelRepository, &b), S_OK);
    // The three client references and the server's own make four, so the releases below answer 3,
    // 2 and 1.
    ASSERT_EQ(second->CreateInstance(nullptr, platform::IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(a, b);
    EXPECT_EQ(unknown, a);
    EXPECT_EQ(second->CreateInstance(nullptr, platform::IID_IDispatch, &out), E_NOINTERFACE);
    // Here a refusal leaves null in the out pointer, whereas DllGetClassObject leaves the caller's
    // value in place.
    EXPECT_EQ(out, nullptr);

    // The client's references go; the server keeps its own, so the library stays.
    EXPECT_EQ(static_cast<IUnknown*>(unknown)->Release(), 3u);
    EXPECT_EQ(static_cast<IUnknown*>(b)->Release(), 2u);
    EXPECT_EQ(static_cast<IUnknown*>(a)->Release(), 1u);
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(second->Release(), 0u);
    // Both factories are gone, so it is the repository, still held by the server, that keeps the
    // answer at S_FALSE.
    EXPECT_EQ(m_library.canUnloadNow(), S_FALSE);
}

TEST_F(EntryTest, ServerLocksKeepTheLibraryLoaded) {
    IClassFactory* factory = m_library.ClassFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->LockServer(platform::TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(platform::TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(platform::FALSE), S_OK);
    EXPECT_EQ(factory->Release(), 0u);
    // The locks add up to 1 + 1 - 1 = 1, and they outlive the factory that took them, which has
    // just been freed.
    EXPECT_EQ(m_library.canUnloadNow(), S_FALSE);  // one lock left
    factory = m_library.ClassFactory();
    // A second factory undoes the lock the first one took: the count belongs to the library and
    // not to a factory.
    EXPECT_EQ(factory->LockServer(platform::FALSE), S_OK);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(m_library.canUnloadNow(), S_OK);
}

TEST_F(EntryTest, OnlyTheProcessRepositoryReadsItsSettings) {
    const fs::path registry =
        fs::temp_directory_path() / ("tovanel-entry-" + std::to_string(getpid()) + ".reg");
    std::ofstream(registry)
        << "Windows Registry Editor Version 5.00\n\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn\\Brandwick\\Version 226\\CurrentVersion]\n"
           "\"PreferencesPath\"=\"/data/Prefs\"\n";
    // SetUp has already loaded the library, so this works only because the settings are read later
    // than at load time. The variable must be set before the first CreateInstance.
    setenv("TOVANEL_REGISTRY", registry.c_str(), 1);

    IClassFactory* factory = m_library.ClassFactory();
    void* own = nullptr;
    // Asking the factory itself for the repository interface gives a separate repository, which
    // has read no settings and so reports an empty root folder.
    ASSERT_EQ(factory->QueryInterface(tovanel::IID_IVrelRepository, &own), S_OK);
    EXPECT_EQ(own, static_cast<void*>(static_cast<tovanel::IVrelRepository*>(own)));
    EXPECT_EQ(RootFolderOf(static_cast<tovanel::IVrelRepository*>(own)), u"");

    void* shared = nullptr;
    // CreateInstance gives the process-wide repository. Its root is the PreferencesPath value
    // "/data/Prefs" with "/Materials/Quellmark/" added.
    ASSERT_EQ(factory->CreateInstance(nullptr, tovanel::IID_IVrelRepository, &shared), S_OK);
    EXPECT_NE(shared, own);
    EXPECT_EQ(RootFolderOf(static_cast<tovanel::IVrelRepository*>(shared)),
              u"/data/Prefs/Materials/Quellmark/");

    // The environment is shared by the whole test process, so the variable must not reach later
    // tests.
    unsetenv("TOVANEL_REGISTRY");
    fs::remove(registry);
    static_cast<IUnknown*>(shared)->Release();
    static_cast<IUnknown*>(own)->Release();
    EXPECT_EQ(factory->Release(), 0u);
}

// Called at process exit after the library's own exit handlers that were registered later.
IUnknown* g_heldAtExit = nullptr;
// atexit takes a function without arguments, so the object reaches it through the global above.
void ReleaseAtExit() {
    // During exit Release answers 0 but neither frees the object nor lowers its count. The count
    // therefore stays at 1 and the AddRef that follows answers 2.
    const platform::ULONG released = g_heldAtExit->Release();
    const platform::ULONG added = g_heldAtExit->AddRef();
    // EXPECT_EXIT matches its pattern against stderr, so the counts have to be printed there.
    std::fprintf(stderr, "released %u, then count %u\n", released, added);
}

TEST_F(EntryTest, AtExitReleaseFreesNothing) {
    // The block runs in a child process, so exiting does not end the test run. std::exit is needed
    // because it runs the registered handlers, in reverse order of registration.
    EXPECT_EXIT(
        {
            // Registered before the library's first object, so it runs after the library
            // has learnt that the process is exiting.
            const Library library = Library::LoadFreshCopy();
            std::atexit(&ReleaseAtExit);
            g_heldAtExit = library.ClassFactory();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "released 0, then count 2");
}

}  // namespace
