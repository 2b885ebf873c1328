// The memory manager exports. The programs route every global allocation
// here from their first one on, before their main function runs, so nothing
// in this file may allocate through operator new. PAKMODULE_WITHOUT_MEMORY
// (a test build) leaves the exports out.
#include "pakmodule/IMemoryManager.h"
#include "pakmodule/exports/ModuleExport.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

#ifndef PAKMODULE_WITHOUT_MEMORY

namespace {

// The memory manager interface object. It only reports block sizes through malloc_usable_size, and
// a null block gives 0.
class MemoryManager final : public IMemoryManager {
public:
    std::size_t BlockSize(const void* block) const override {
        return block ? malloc_usable_size(const_cast<void*>(block)) : 0;
    }
};

void* Allocate(std::size_t size, std::size_t alignment) {
    // Alignments up to max_align_t are already met by malloc; larger ones go through
    // posix_memalign, giving null on failure. A size of 0 becomes 1, so a successful call returns
    // a distinct block.
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size == 0 ? 1 : size);
    void* block = nullptr;
    return posix_memalign(&block, alignment, size == 0 ? 1 : size) == 0 ? block : nullptr;
}

} // namespace

PAKMODULE_EXPORT void* CryMalloc(std::size_t size, std::size_t* reserved, std::size_t alignment) {
    void* block = Allocate(size, alignment);
    if (reserved != nullptr)
        *reserved = block ? malloc_usable_size(block) : 0;
    return block;
}

PAKMODULE_EXPORT void* CryRealloc(void* block, std::size_t size, std::size_t* reserved,
                                  std::size_t alignment) {
    void* moved = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        // For ordinary alignment, realloc keeps the contents; a size of 0 becomes 1 so the block
        // is resized, not freed.
        moved = std::realloc(block, size == 0 ? 1 : size);
    } else {
        // An over-aligned block cannot be passed to realloc, so a new block is allocated and the
        // smaller of the old usable size and the new size is copied before the old block is freed.
        // On failure the old block stays valid and null is returned.
        moved = Allocate(size, alignment);
        if (moved != nullptr && block != nullptr) {
            const std::size_t old = malloc_usable_size(block);
            std::memcpy(moved, block, old < size ? old : size);
            std::free(block);
        }
    }
    if (reserved != nullptr)
        *reserved = moved ? malloc_usable_size(moved) : 0;
    return moved;
}

PAKMODULE_EXPORT std::size_t CryFree(void* block, std::size_t) {
    if (block == nullptr)
        return 0;
    // The size is read before the free because the block cannot be queried afterwards; it is the
    // value returned.
    const std::size_t size = malloc_usable_size(block);
    std::free(block);
    return size;
}

PAKMODULE_EXPORT std::size_t CryGetMemSize(void* block, std::size_t) {
    return block ? malloc_usable_size(block) : 0;
}

PAKMODULE_EXPORT void* CrySystemCrtMalloc(std::size_t size) {
    return std::malloc(size);
}

PAKMODULE_EXPORT std::size_t CrySystemCrtSize(void* block) {
    return block ? malloc_usable_size(block) : 0;
}

PAKMODULE_EXPORT bool CrySystemCrtFree(void* block) {
    std::free(block);
    return true;
}

PAKMODULE_EXPORT void* CryGetIMemoryManagerInterface() {
    // A function-local static, so the object is built on first call without operator new.
    static MemoryManager manager;
    return static_cast<IMemoryManager*>(&manager);
}

#endif
