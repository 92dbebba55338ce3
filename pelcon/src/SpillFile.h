#pragma once
// Nameless files that hold what a document gathers until it is written out,
// so that memory does not grow with the size of a job.
#include <cstddef>
#include <cstdint>
#include <string>

namespace pelcon {

// A file without a name in the folder of `nearPath` (the temporary folder when
// it is empty or that fails); -1 on failure. Nothing of it outlives the descriptor.
int OpenSpillFile(const std::string& nearPath);

bool WriteAllAt(int fd, const void* data, size_t size, uint64_t offset);
bool ReadAllAt(int fd, void* data, size_t size, uint64_t offset);

}  // namespace pelcon
