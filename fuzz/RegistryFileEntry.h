#pragma once
// Parses one registry-export file, given as bytes, into a registry store, installs it and
// reads every key and value it holds back through the registry routines, with buffers too
// small, exact and larger. UTF-8 text is also parsed again as a UTF-16LE export and must read
// the same. Aborts when what it reads back differs from the store or a routine breaks its
// contract.
#include <cstddef>
#include <cstdint>

namespace ov::fuzz {

void ReadRegistryFile(const uint8_t* data, size_t size);

}  // namespace ov::fuzz
