// Whole files written so that a reader never sees half of one: the data
// goes to a temporary file beside the target, which is renamed over it.
#pragma once

#include <cstddef>
#include <string>

namespace kivo::gpu {

// 0 or -1 (the old file, if any, is left as it was).
int writeFileAtomically(const std::string& path, const void* data, size_t size);

}  // namespace kivo::gpu
