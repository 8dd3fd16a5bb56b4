// search/threads.cpp — the helper threads of the parallel search: started once, woken for every
// search of the main thread, stopped by one shared signal that they read at their poll points.
#include "search/threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "board/board.h"
#include "platform/console.h"
#include "search/driver.h"
#include "search/search.h"
#include "tables/transposition.h"

namespace {

// One helper. Its published count sits on a cache line of its own, so that the main thread's
// reads and the other helpers' writes do not slow the helper's search.
struct alignas(64) Helper {
    int number = 0;  // from 1; the main thread is 0
    std::atomic<uint64_t> publishedNodes{0};
    alignas(64) HelperTotals totals{};  // written by the helper before it reports done
    uint32_t filledEntries = 0;
};

// Everything the threads share besides the table and the settings. The pool is made on first use
// and never destroyed, so that a process ending with helpers waiting leaves them nothing freed.
struct Pool {
    std::mutex mutex;
    std::condition_variable wake;  // a new search (generation) for the helpers
    std::condition_variable done;  // running has come down to 0
    uint64_t generation = 0;
    int active = 0;   // helpers taking part in the current search
    int running = 0;  // of them, those whose search has not ended
    int8_t depthLimit = 0;
    std::atomic<bool> stop{false};
    PositionCopy root{};
    std::vector<std::unique_ptr<Helper>> helpers;  // grown by the main thread only
};

Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

int wantedThreads = 1;
// Helpers of the current search, as the main thread sees it (0 with one thread), and whether
// they have not been stopped yet.
int activeHelpers = 0;
bool helpersSearching = false;

thread_local constinit Helper* thisHelper = nullptr;

void HelperLoop(Helper* self, uint64_t seen) {
    thisHelper = self;
    SilenceConsoleInThisThread();
    Pool& pool = ThePool();
    for (;;) {
        int8_t depthLimit = 0;
        {
            std::unique_lock<std::mutex> lock(pool.mutex);
            pool.wake.wait(lock, [&] { return pool.generation != seen; });
            seen = pool.generation;
            if (self->number > pool.active) continue;
            depthLimit = pool.depthLimit;
        }
        LoadPosition(pool.root);
        self->publishedNodes.store(0, std::memory_order_relaxed);
        SearchAsHelper(self->number, depthLimit);
        self->totals = HelperTotals{nodes,    intNodes, leafNodes,         quiesNodes,
                                    ttProbes, ttHits,   ttStores,          illegalTableMoves,
                                    movesGenerated, timesGenerated};
        self->filledEntries = TakeFilledEntries();
        self->publishedNodes.store(nodes, std::memory_order_relaxed);
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (--pool.running == 0) pool.done.notify_one();
    }
}

// A process that ends during a search ("quit" read at a poll point) first stops its helpers,
// so that none is still searching while the process takes itself down. A helper that ends the
// process itself (a fatal error) does not wait for the others.
void StopHelpersAtExit() {
    if (thisHelper != nullptr) return;
    StopHelpers();
}

// Starts helpers up to `count`, fewer if the system refuses a thread; returns how many exist.
int EnsureHelpers(Pool& pool, int count) {
    if (pool.helpers.empty()) std::atexit(StopHelpersAtExit);
    while (static_cast<int>(pool.helpers.size()) < count) {
        auto helper = std::make_unique<Helper>();
        helper->number = static_cast<int>(pool.helpers.size()) + 1;
        uint64_t generation;
        {
            std::lock_guard<std::mutex> lock(pool.mutex);
            generation = pool.generation;
        }
        try {
            std::thread(HelperLoop, helper.get(), generation).detach();
        } catch (const std::system_error&) {
            break;
        }
        pool.helpers.push_back(std::move(helper));
    }
    return static_cast<int>(pool.helpers.size());
}

}  // namespace

int MaxSearchThreads() {
    const int hardware = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(64, hardware);
}

void SetSearchThreads(int count) {
    wantedThreads = std::clamp(count, 1, MaxSearchThreads());
}

int SearchThreads() { return wantedThreads; }

bool IsSearchHelper() { return thisHelper != nullptr; }

bool HelperMustStop() {
    thisHelper->publishedNodes.store(nodes, std::memory_order_relaxed);
    return ThePool().stop.load(std::memory_order_relaxed);
}

uint64_t SearchedNodes() {
    uint64_t total = nodes;
    // A helper knows only its own count.
    if (thisHelper != nullptr || activeHelpers == 0) return total;
    const Pool& pool = ThePool();
    for (int i = 0; i < activeHelpers; ++i)
        total += pool.helpers[i]->publishedNodes.load(std::memory_order_relaxed);
    return total;
}

void ForgetHelperNodes() { activeHelpers = 0; }

void StartHelpers(int8_t depthLimit) {
    activeHelpers = 0;
    if (wantedThreads <= 1) return;
    Pool& pool = ThePool();
    const int helpers = std::min(EnsureHelpers(pool, wantedThreads - 1), wantedThreads - 1);
    if (helpers == 0) return;
    SavePosition(&pool.root);
    for (int i = 0; i < helpers; ++i)
        pool.helpers[i]->publishedNodes.store(0, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.stop.store(false, std::memory_order_relaxed);
        pool.depthLimit = depthLimit;
        pool.active = helpers;
        pool.running = helpers;
        ++pool.generation;
    }
    pool.wake.notify_all();
    activeHelpers = helpers;
    helpersSearching = true;
}

HelperTotals StopHelpers() {
    HelperTotals sum{};
    if (!helpersSearching) return sum;
    helpersSearching = false;
    Pool& pool = ThePool();
    pool.stop.store(true, std::memory_order_relaxed);
    {
        std::unique_lock<std::mutex> lock(pool.mutex);
        pool.done.wait(lock, [&] { return pool.running == 0; });
    }
    for (int i = 0; i < activeHelpers; ++i) {
        const Helper& helper = *pool.helpers[i];
        const HelperTotals& t = helper.totals;
        sum.nodes += t.nodes;
        sum.intNodes += t.intNodes;
        sum.leafNodes += t.leafNodes;
        sum.quiesNodes += t.quiesNodes;
        sum.tableProbes += t.tableProbes;
        sum.tableHits += t.tableHits;
        sum.tableStores += t.tableStores;
        sum.illegalTableMoves += t.illegalTableMoves;
        sum.movesGenerated += t.movesGenerated;
        sum.timesGenerated += t.timesGenerated;
        AddFilledEntries(helper.filledEntries);
    }
    // The figures stay readable (SearchedNodes) until the next search starts.
    return sum;
}
