// Zeroed storage for tables. Small blocks come from calloc; large ones are mapped on demand,
// so a huge configured capacity costs memory only for the entries actually used.
#pragma once

#include <cstddef>

// Returns zeroed storage of `bytes` bytes, or nullptr when it cannot be had.
void* ZeroAlloc(size_t bytes);
// Releases storage from ZeroAlloc; `bytes` must be the size it was made with.
void ZeroFree(void* p, size_t bytes);
