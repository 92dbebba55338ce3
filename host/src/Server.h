#pragma once
// The server as a host meets it: the shared library loaded by path, its class factory
// and the repository it hands out.
#include <string>

#include "Com.h"

namespace vrelhost {

class Server {
public:
    // Loads the library and obtains the repository; CommandError on any failure.
    explicit Server(const std::string& libraryPath);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    // Releases the repository. The library stays loaded: once a repository was handed out
    // the server never agrees to be unloaded, and it cleans up at process exit.
    ~Server() = default;

    tovanel::IVrelRepository& Repository() const noexcept { return *m_repository.Get(); }

private:
    ComPtr<tovanel::IVrelRepository> m_repository;
};

}  // namespace vrelhost
