#pragma once
// Small helpers of the archive tests: an owning interface pointer and opening an input
// archive from text through the input archive factory.
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "internal/ov/common/ArchiveFactories.h"
#include "ov/common/api/abi/IArchive.h"

// A key literal as the pointer and byte length the archive operations take.
#define KEY(text) text, sizeof(text) - 1

namespace ov::common::testing {

// Holds one counted reference.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : m_p(p) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~Ref() {
        if (m_p != nullptr) m_p->Release();
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T** put() {
        *this = Ref();
        return &m_p;
    }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

template <class T>
Ref<T> QueryAs(abi::IInterface* object) {
    T* face = nullptr;
    if (object == nullptr || object->QueryInterface(T::InterfaceId, reinterpret_cast<void**>(&face)) != STATUS_OK)
        return Ref<T>();
    return Ref<T>(face);
}

inline Ref<abi::v1_3s::IInputArchiveFactory> MakeInputFactory() {
    Ref<abi::IInterface> object(detail::CreateInputArchiveFactoryObject());
    return QueryAs<abi::v1_3s::IInputArchiveFactory>(object.get());
}

inline Ref<abi::v1_3s::IOutputArchiveFactory> MakeOutputFactory() {
    Ref<abi::IInterface> object(detail::CreateOutputArchiveFactoryObject());
    return QueryAs<abi::v1_3s::IOutputArchiveFactory>(object.get());
}

// An input archive over the text (parsed strictly), or null when none was made.
inline Ref<abi::v1_3s::IInputArchive> OpenText(std::string_view text, uint32_t mode = 0) {
    Ref<abi::v1_3s::IInputArchive> archive;
    auto factory = MakeInputFactory();
    if (factory) factory->CreateFromString(text.data(), text.size(), mode, archive.put());
    return archive;
}

inline bool HasData(abi::v1_3s::IInputArchive* archive) {
    bool has = false;
    return archive != nullptr && archive->HasData(&has) == STATUS_OK && has;
}

}  // namespace ov::common::testing
