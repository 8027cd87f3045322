#include "platform/CAllocator.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/CHost.h"

namespace {
std::atomic<size_t> g_nLimit{0};   // read by every thread that allocates

void DefaultOutOfMemory() {
    CHost::Get()->MessageBox("Out of memory!", "Alert", EMessageIcon::Error, EMessageButtons::OK);
    std::exit(1);
}

CAllocator::Handler g_handler = &DefaultOutOfMemory;

void NewHandler() { CAllocator::OutOfMemory(); }

// Stores and work buffers of whole images come and go in quick succession
// (read, crop, warp, swap out, the next photograph...). Mapping each one
// afresh makes the kernel fault in and clear every page again, so big blocks
// are mapped here and freed ones are kept for reuse: an allocation takes the
// closest cached block, cut to size (the rest stays cached) or grown (its
// pages stay in place). Cached blocks are returned to the system as soon as
// blocks in use plus cached ones would exceed the most ever in use at once,
// so the reuse never raises the peak.
class CBigBlocks {
public:
    static constexpr size_t kMinBytes = size_t(1) << 20;

    static CBigBlocks& Get() {
        static CBigBlocks* s_p = new CBigBlocks;   // outlives static destructors
        return *s_p;
    }

    void* Allocate(size_t bytes) {
        const size_t length = RoundToPages(bytes);
        std::lock_guard<std::mutex> lock(m_mutex);
        void* p = TakeCached(length);
        if (!p) p = Map(length);
        if (!p) return nullptr;
        m_live[p] = length;
        m_nLive += length;
        m_nHigh = std::max(m_nHigh, m_nLive);
        TrimCache();
        return p;
    }

    // False when p is not a big block.
    bool Free(void* p) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_live.find(p);
        if (it == m_live.end()) return false;
        Cache({p, it->second});
        m_nLive -= it->second;
        m_live.erase(it);
        return true;
    }

    void ReleaseCached() {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const CBlock& b : m_cached) munmap(b.m_p, b.m_nLength);
        m_cached.clear();
        m_nCached = 0;
    }

    size_t CachedBytes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nCached;
    }

private:
    struct CBlock {
        void* m_p;
        size_t m_nLength;
    };

    // Whole huge pages: the kernel then places the mapping on a huge-page
    // boundary, so every page of it can be a huge one, and blocks cut or
    // moved into place keep that alignment.
    static size_t RoundToPages(size_t bytes) {
        constexpr size_t kHugePage = size_t(2) << 20;
        return (bytes + kHugePage - 1) / kHugePage * kHugePage;
    }

    static void* Map(size_t length) {
        void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        // Fewer, larger faults; the pages are written in full anyway.
        madvise(p, length, MADV_HUGEPAGE);
        return p;
    }

    // Pieces too small to be worth keeping go back at once.
    void Cache(const CBlock& b) {
        if (b.m_nLength < kMinBytes) {
            munmap(b.m_p, b.m_nLength);
            return;
        }
        m_cached.push_back(b);
        m_nCached += b.m_nLength;
    }

    // The cached block closest in size (the smallest that is large enough):
    // cut to length, its rest cached again. Without one, the cached blocks,
    // largest first, have their pages moved (not copied) into one new
    // mapping; what they do not cover is fresh.
    void* TakeCached(size_t length) {
        if (m_cached.empty()) return nullptr;
        size_t best = 0;
        for (size_t i = 1; i < m_cached.size(); i++) {
            const size_t have = m_cached[i].m_nLength, now = m_cached[best].m_nLength;
            const bool fits = have >= length, bestFits = now >= length;
            if (fits ? (!bestFits || have < now) : (!bestFits && have > now)) best = i;
        }
        const CBlock b = m_cached[best];
        if (b.m_nLength >= length) {
            m_cached.erase(m_cached.begin() + ptrdiff_t(best));
            m_nCached -= b.m_nLength;
            if (b.m_nLength > length) Cache({static_cast<char*>(b.m_p) + length, b.m_nLength - length});
            return b.m_p;
        }
        return Assemble(length);
    }

    void* Assemble(size_t length) {
        char* p = static_cast<char*>(Map(length));
        if (!p) return nullptr;
        std::sort(m_cached.begin(), m_cached.end(),
                  [](const CBlock& a, const CBlock& b) { return a.m_nLength > b.m_nLength; });
        size_t filled = 0, used = 0;
        for (; used < m_cached.size() && filled < length; used++) {
            const CBlock c = m_cached[used];
            m_nCached -= c.m_nLength;
            const size_t part = std::min(c.m_nLength, length - filled);
            if (mremap(c.m_p, part, part, MREMAP_MAYMOVE | MREMAP_FIXED, p + filled) == MAP_FAILED) {
                munmap(c.m_p, c.m_nLength);
                continue;
            }
            filled += part;
            if (part < c.m_nLength) {   // the last piece's rest stays cached
                m_cached[used] = {static_cast<char*>(c.m_p) + part, c.m_nLength - part};
                m_nCached += c.m_nLength - part;
                break;
            }
        }
        m_cached.erase(m_cached.begin(), m_cached.begin() + ptrdiff_t(used));
        return p;
    }

    // Smallest first: the large blocks are the likeliest to be asked for again.
    void TrimCache() {
        while (!m_cached.empty() && m_nLive + m_nCached > m_nHigh) {
            auto smallest = std::min_element(m_cached.begin(), m_cached.end(), [](const CBlock& a, const CBlock& b) {
                return a.m_nLength < b.m_nLength;
            });
            munmap(smallest->m_p, smallest->m_nLength);
            m_nCached -= smallest->m_nLength;
            m_cached.erase(smallest);
        }
    }

    std::mutex m_mutex;
    std::unordered_map<void*, size_t> m_live;
    std::vector<CBlock> m_cached;
    size_t m_nLive = 0, m_nCached = 0, m_nHigh = 0;   // bytes
};

// Work buffers below the big-block size (column sums, row tables, halved
// levels) come and go with every pair of photographs. Left to itself the C
// heap hands their pages back and every next pair faults them in and clears
// them again, so freed heap memory is kept (up to 64 MB) and only big blocks
// are mapped separately.
const bool g_bHeapTuned = [] {
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, int(CBigBlocks::kMinBytes));
    return true;
}();
}  // namespace

void* CAllocator::TryAllocate(size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes > kMaxImageBytes || (g_nLimit != 0 && bytes > g_nLimit)) return nullptr;
    if (bytes >= CBigBlocks::kMinBytes) return CBigBlocks::Get().Allocate(bytes);
    return std::malloc(bytes);
}

void* CAllocator::Allocate(size_t bytes) {
    void* p = TryAllocate(bytes);
    if (!p) OutOfMemory();
    return p;
}

void CAllocator::Free(void* p) {
    if (!p || CBigBlocks::Get().Free(p)) return;
    std::free(p);
}

void CAllocator::ReleaseCached() { CBigBlocks::Get().ReleaseCached(); }
size_t CAllocator::CachedBytes() { return CBigBlocks::Get().CachedBytes(); }

void CAllocator::SetLimit(size_t bytes) { g_nLimit = bytes; }

namespace {
size_t g_nMemoryBytes = 0;   // 0: the machine's
}  // namespace

size_t CAllocator::MemoryBytes() {
    if (g_nMemoryBytes) return g_nMemoryBytes;
    static const size_t s_nPhysical = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
        return pages > 0 && size > 0 ? size_t(pages) * size_t(size) : SIZE_MAX;
    }();
    return s_nPhysical;
}

void CAllocator::SetMemoryBytes(size_t bytes) { g_nMemoryBytes = bytes; }

bool CAllocator::CanHold(size_t bytes) { return bytes <= kMaxImageBytes && bytes <= MemoryBytes(); }
size_t CAllocator::GetLimit() { return g_nLimit; }

CAllocator::Handler CAllocator::SetOutOfMemoryHandler(Handler handler) {
    Handler old = g_handler;
    g_handler = handler ? handler : &DefaultOutOfMemory;
    return old;
}

void CAllocator::OutOfMemory() {
    g_handler();
    std::abort();   // a handler must not return
}

void CAllocator::InstallNewHandler() { std::set_new_handler(&NewHandler); }
