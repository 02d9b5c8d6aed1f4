#pragma once

// Threads for the media libraries' own pools, sized by the processors the program may use
// (usableProcessors: its affinity and its control group's quota). Left to choose, libavcodec,
// libavfilter and x264 count the processors of the affinity and miss the quota, and x265
// counts every processor of the machine even when pinned to a few.
namespace MediaThreads {

// libavcodec's and libavfilter's own rule: a thread per processor and one more, at most 16;
// one on a single processor.
int ffmpeg();
// x264's own rule: one and a half frame threads per processor, at most one per two rows of
// 16 pixels of a frame `frameHeight` high.
int x264(int frameHeight);
// x265's pool: a thread per processor.
int x265();

} // namespace MediaThreads
