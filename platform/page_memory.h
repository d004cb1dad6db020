// Memory taken from the system in whole pages and given back to it when released, whatever the C
// allocator would do: for the large buffers of a print job. Freed through the allocator they stay in its
// pools (in the arena of whichever thread freed them, and below a threshold that rises with every large
// block freed), so the resident memory of a long-running host would grow with the widest jobs it printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// Unmaps the pages of a buffer from AllocatePages.
struct PageRelease {
    size_t mapped = 0;  // bytes of the whole mapping, its guard pages included
    size_t offset = 0;  // of the buffer's first byte in the mapping
    void operator()(uint8_t* data) const noexcept;
};

// Owns a buffer of AllocatePages; used as a unique_ptr<uint8_t[]> is.
using PageBuffer = std::unique_ptr<uint8_t[], PageRelease>;

// A zero-filled buffer of `bytes` bytes (at least one), aligned as the C allocator aligns, whose pages
// go back to the system when it is released; null when the system refuses them. An inaccessible page
// lies on either side of the whole pages it is laid in, and the buffer ends within that alignment of the
// one after it, so that an access past its end faults at once instead of reaching other memory (the
// slack before its start, up to a page, does not fault; under the address sanitizer any access outside
// the buffer is reported).
PageBuffer AllocatePages(size_t bytes);

// Gives back the pages that lie wholly within [data, data + bytes) of a buffer of AllocatePages (or any
// private anonymous mapping): they stay mapped and read as zeros, and take memory again once written.
void DiscardPages(void* data, size_t bytes);

}  // namespace platform
