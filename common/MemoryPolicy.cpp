#include "common/MemoryPolicy.h"

#include <malloc.h>

namespace kdx {

void MapLargeBlocks() {
    // Setting the limit also fixes it: glibc no longer moves it.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

}  // namespace kdx
