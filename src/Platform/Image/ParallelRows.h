#pragma once

#include <functional>

// Row-parallel execution of the per-pixel kernels, on a pool of the image layer's own.
namespace ImageThreads {

// 0 uses every core; 1 runs every kernel on the calling thread (benchmarks compare both).
// Also sets OpenCV's thread count. Call between frames, not during one.
void setThreadCount(int count);
// The threads a kernel called from this thread may use (see ThreadLimit).
int threadCount();

// While it lives, the row kernels (forEachRowBand) called from the thread that made it use
// at most `count` threads, that one included; OpenCV's own calls keep its count. A step of a pipeline that already keeps every core busy (an export
// beside its encoder) gains little from spreading each kernel wider, and pays for waking
// the helpers and for the caches they share with the encoder.
class ThreadLimit {
public:
    explicit ThreadLimit(int count);
    ~ThreadLimit();
    ThreadLimit(const ThreadLimit&) = delete;
    ThreadLimit& operator=(const ThreadLimit&) = delete;

private:
    int previous_;
};

// Calls work(begin, end) over consecutive bands of rows covering 0...rows, in parallel,
// and returns when every band is done.
void forEachRowBand(int rows, const std::function<void(int begin, int end)>& work);

// The same for a light kernel over rows of `rowPixels` pixels: a region too small to pay
// for waking other threads (a sprite, a badge) is done on the calling thread alone.
void forEachRowBand(int rows, int rowPixels, const std::function<void(int begin, int end)>& work);

} // namespace ImageThreads
