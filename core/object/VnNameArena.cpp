#include "core/object/VnNameArena.h"

#include <atomic>
#include <cstdint>
#include <new>

namespace
{
// A block opens with the count of the names in it (and one for the thread
// filling it), then the names.
struct BlockHead
{
    std::atomic<uint32_t> m_uiNames;
};
constexpr size_t kFirstName = 16;
static_assert(sizeof(BlockHead) <= kFirstName);

// Plain data: nothing to construct or destroy per thread.
struct ThreadArena
{
    int m_iDepth;
    uint8_t* m_pBlock;
    size_t m_uiUsed;
};
thread_local ThreadArena t_arena = {0, nullptr, 0};

void Drop(uint8_t* pBlock)
{
    if (reinterpret_cast<BlockHead*>(pBlock)->m_uiNames.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        reinterpret_cast<BlockHead*>(pBlock)->~BlockHead();
        ::operator delete (pBlock, std::align_val_t{VnNameArena::BLOCK_SIZE});
    }
}
} // namespace

VnNameArena::Scope::Scope() { ++t_arena.m_iDepth; }

VnNameArena::Scope::~Scope()
{
    ThreadArena& arena = t_arena;
    if (--arena.m_iDepth > 0 || !arena.m_pBlock) return;
    uint8_t* pBlock = arena.m_pBlock;
    arena.m_pBlock = nullptr;
    arena.m_uiUsed = 0;
    Drop(pBlock);
}

char* VnNameArena::Take(size_t uiBytes)
{
    ThreadArena& arena = t_arena;
    if (arena.m_iDepth <= 0 || uiBytes == 0 || uiBytes > MAX_SHARED_BYTES) return nullptr;
    if (!arena.m_pBlock || arena.m_uiUsed + uiBytes > BLOCK_SIZE) {
        // The new block first: when it cannot be had, the old one stays open.
        auto* pBlock = static_cast<uint8_t*>(::operator new (BLOCK_SIZE, std::align_val_t{BLOCK_SIZE}));
        new (pBlock) BlockHead{1};
        if (arena.m_pBlock) Drop(arena.m_pBlock);
        arena.m_pBlock = pBlock;
        arena.m_uiUsed = kFirstName;
    }
    reinterpret_cast<BlockHead*>(arena.m_pBlock)->m_uiNames.fetch_add(1, std::memory_order_relaxed);
    char* pcRoom = reinterpret_cast<char*>(arena.m_pBlock + arena.m_uiUsed);
    arena.m_uiUsed += uiBytes;
    return pcRoom;
}

void VnNameArena::Release(const char* pcRoom)
{
    if (!pcRoom) return;
    const uintptr_t uiBlock = reinterpret_cast<uintptr_t>(pcRoom) & ~uintptr_t{BLOCK_SIZE - 1};
    Drop(reinterpret_cast<uint8_t*>(uiBlock));
}
