#pragma once

#include <functional>

// Rows shared out in chunks to the image layer's threads as they come free: a thread
// that starts late, or is held up by other work on the machine, takes fewer chunks
// instead of holding up the rest.
namespace RowChunks {

// Calls work(begin, end) over chunks of chunkRows consecutive rows (the last may be
// shorter) covering 0...rows, on the calling thread and up to maxThreads - 1 of the
// image layer's threads; returns when every chunk is done. One chunk runs on the
// calling thread alone.
void forEach(int rows, int chunkRows, const std::function<void(int begin, int end)>& work, int maxThreads = 1 << 16);

} // namespace RowChunks
