#include "Platform/Vision/RowChunks.h"

#include "Platform/Image/ParallelRows.h"

#include <algorithm>
#include <atomic>

namespace RowChunks {

void forEach(int rows, int chunkRows, const std::function<void(int begin, int end)>& work, int maxThreads)
{
    if (rows <= 0)
        return;
    chunkRows = std::clamp(chunkRows, 1, rows);
    const int chunks = (rows + chunkRows - 1) / chunkRows;
    const int workers = std::min({chunks, ImageThreads::threadCount(), maxThreads});
    if (workers <= 1) {
        work(0, rows);
        return;
    }
    std::atomic<int> next{0};
    // Each band the pool hands out takes chunks until none are left; how many bands it
    // makes of these rows only sets how many threads may join.
    constexpr int kRowsPerWorker = 16;
    ImageThreads::forEachRowBand(workers * kRowsPerWorker, [&](int, int) {
        for (int chunk = next.fetch_add(1); chunk < chunks; chunk = next.fetch_add(1))
            work(chunk * chunkRows, std::min(rows, (chunk + 1) * chunkRows));
    });
}

} // namespace RowChunks
