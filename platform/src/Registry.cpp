#include "platform/Registry.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>

#include "platform/DebugOutput.h"
#include "platform/RegistryStore.h"

namespace platform {

// The roots are bare RegistryKey objects; every opened key is an OpenKey.
struct RegistryKey {};

namespace {

struct OpenKey : RegistryKey {
    OpenKey(std::u16string p, std::shared_ptr<const RegistryStore> s) : path(std::move(p)), store(std::move(s)) {}
    std::u16string path;
    std::shared_ptr<const RegistryStore> store;  // the store the key was opened in
};

// Everything here is constant-initialised or made on first use, so the routines work from
// static initialisers and exit handlers of other files as well.
constinit RegistryKey g_currentUser;
constinit RegistryKey g_localMachine;

constexpr const char* kRegistryFileVariable = "TOVANEL_REGISTRY";

constinit std::mutex g_mutex;
constinit std::shared_ptr<const RegistryStore> g_installed;  // guarded by g_mutex

// Guarded by g_mutex; never destroyed, so that keys can still be closed at exit.
std::unordered_set<const RegistryKey*>& OpenKeys() {
    static auto* keys = new std::unordered_set<const RegistryKey*>;
    return *keys;
}

// The open key behind a handle that is not a root; null when it is not open.
OpenKey* Opened(HKEY key) {
    std::lock_guard lock(g_mutex);
    return OpenKeys().count(key) != 0 ? static_cast<OpenKey*>(key) : nullptr;
}

// Tells in the debugger output what is wrong with the registry file (an empty problem: the
// file was read whole). The file is read again at every key opened from a root, so a message
// is not repeated until the file is read whole again or another message comes.
void Warn(const std::string& file, const std::string& problem) {
    const std::string message =
        problem.empty() ? std::string() : "registry file " + file + " (" + kRegistryFileVariable + ") " + problem + "\n";
    {
        static auto* last = new std::string;  // guarded by g_mutex; never destroyed (exit handlers)
        std::lock_guard lock(g_mutex);
        if (*last == message) return;
        *last = message;
    }
    if (!message.empty()) OutputDebugString(message);
}

std::shared_ptr<const RegistryStore> CurrentStore() {
    {
        std::lock_guard lock(g_mutex);
        if (g_installed) return g_installed;
    }
    const char* file = std::getenv(kRegistryFileVariable);
    if (file == nullptr || *file == '\0') return std::make_shared<const RegistryStore>();
    std::string problem;
    auto store = std::make_shared<const RegistryStore>(RegistryStore::FromFile(file, &problem));
    Warn(file, problem);
    return store;
}

// The path and store a handle reads; false for a handle that is not open.
bool Resolve(HKEY key, std::u16string& path, std::shared_ptr<const RegistryStore>& store) {
    if (key == &g_currentUser || key == &g_localMachine) {
        path = key == &g_currentUser ? u"HKEY_CURRENT_USER" : u"HKEY_LOCAL_MACHINE";
        store = CurrentStore();
        return true;
    }
    const OpenKey* opened = Opened(key);
    if (opened == nullptr) return false;
    path = opened->path;
    store = opened->store;
    return true;
}

}  // namespace

const HKEY HKEY_CURRENT_USER = &g_currentUser;
const HKEY HKEY_LOCAL_MACHINE = &g_localMachine;

void InstallRegistryStore(RegistryStore store) {
    auto installed = std::make_shared<const RegistryStore>(std::move(store));
    std::lock_guard lock(g_mutex);
    g_installed = std::move(installed);
}

void ClearRegistryStore() {
    std::lock_guard lock(g_mutex);
    g_installed.reset();
}

LONG RegOpenKeyEx(HKEY key, const char16_t* subKey, DWORD options, REGSAM /*access*/, HKEY* result) noexcept {
    if (result == nullptr || options != 0) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    try {
        std::u16string path;
        std::shared_ptr<const RegistryStore> store;
        if (!Resolve(key, path, store)) return ERROR_INVALID_HANDLE;
        if (subKey != nullptr && *subKey != u'\0') (path += u'\\') += subKey;
        if (!store->HasKey(path)) return ERROR_FILE_NOT_FOUND;
        auto opened = std::make_unique<OpenKey>(std::move(path), std::move(store));
        std::lock_guard lock(g_mutex);
        OpenKeys().insert(opened.get());
        *result = opened.release();
        return ERROR_SUCCESS;
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

LONG RegQueryValueEx(HKEY key, const char16_t* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* dataSize) noexcept {
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) return ERROR_INVALID_PARAMETER;
    try {
        std::u16string path;
        std::shared_ptr<const RegistryStore> store;
        if (!Resolve(key, path, store)) return ERROR_INVALID_HANDLE;
        const RegistryValue* value = store->FindValue(path, valueName == nullptr ? u"" : valueName);
        if (value == nullptr) return ERROR_FILE_NOT_FOUND;
        if (type != nullptr) *type = value->type;
        if (dataSize == nullptr) return ERROR_SUCCESS;
        const auto size = DWORD(value->data.size());
        const DWORD capacity = *dataSize;
        *dataSize = size;
        if (data == nullptr) return ERROR_SUCCESS;
        if (capacity < size) return ERROR_MORE_DATA;
        if (size != 0) std::memcpy(data, value->data.data(), size);
        return ERROR_SUCCESS;
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

LONG RegCloseKey(HKEY key) noexcept {
    if (key == &g_currentUser || key == &g_localMachine) return ERROR_SUCCESS;
    {
        std::lock_guard lock(g_mutex);
        if (OpenKeys().erase(key) == 0) return ERROR_INVALID_HANDLE;
    }
    delete static_cast<OpenKey*>(key);
    return ERROR_SUCCESS;
}

}  // namespace platform
