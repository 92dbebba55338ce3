#pragma once
// Small helpers of the archive tests: the factories, and opening an input archive from
// text through the input archive factory.
#include <string>
#include <string_view>

#include "internal/ov/common/ArchiveFactories.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/abi/IArchive.h"

// A key literal as the pointer and byte length the archive operations take.
#define KEY(text) text, sizeof(text) - 1

namespace ov::common::testing {

template <class T>
using Ref = InterfaceRef<T>;

// Interface T of the object, or null.
template <class T>
Ref<T> QueryAs(abi::IInterface* object) {
    return Ref<T>::TryQueryFrom(object);
}

inline Ref<abi::v1_3s::IInputArchiveFactory> MakeInputFactory() {
    Ref<abi::IInterface> object(detail::CreateInputArchiveFactoryObject());
    return QueryAs<abi::v1_3s::IInputArchiveFactory>(object.Get());
}

inline Ref<abi::v1_3s::IOutputArchiveFactory> MakeOutputFactory() {
    Ref<abi::IInterface> object(detail::CreateOutputArchiveFactoryObject());
    return QueryAs<abi::v1_3s::IOutputArchiveFactory>(object.Get());
}

// An input archive over the text (parsed strictly), or null when none was made.
inline Ref<abi::v1_3s::IInputArchive> OpenText(std::string_view text, uint32_t mode = 0) {
    Ref<abi::v1_3s::IInputArchive> archive;
    auto factory = MakeInputFactory();
    if (factory) factory->CreateFromString(text.data(), text.size(), mode, archive.Put());
    return archive;
}

inline bool HasData(abi::v1_3s::IInputArchive* archive) {
    bool has = false;
    return archive != nullptr && archive->HasData(&has) == STATUS_OK && has;
}

}  // namespace ov::common::testing
