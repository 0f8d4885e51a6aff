// The hash index beside a table searched by text, and the search through it.
#pragma once

#include <cstddef>
#include <cstdint>

// A hash index beside a table searched by text, so that a search (and the check for a name given
// twice) does not walk the whole table: slots hold entry numbers, 0 = empty. It is made once the
// table holds a few entries, grows by doubling, and follows the table's Last; it holds only
// entry numbers, so the table itself stays as it is. Without one (a small table, or no memory
// for it) the search walks the table as before, with the same result.
struct KeyIndex {
  int32_t* Slots;
  size_t Mask;
  int32_t Indexed;      // entries 1..Indexed are in the index
  const void* Entries;  // the storage they were taken from
};

// The highest entry 1..last whose key equals `key` over at most `len` characters (strncmp), 0 for
// none. Entry i's key is the text at byte keyAt of entry i of `entries`, each `stride` bytes.
int32_t KeyFindRaw(KeyIndex& index, const void* entries, int32_t last, size_t stride, size_t keyAt,
                   const char* key, size_t len);
void KeyIndexFree(KeyIndex& index);
