#pragma once

#include "Platform/Media/MediaError.h"
#include "Support/Result.h"

#include <cstdint>
#include <memory>
#include <string>

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;

// A libavfilter graph with one buffer source and one buffer sink, for this folder's .cpp
// files. `sourceArguments` configure the source ("video_size=…:pix_fmt=…:time_base=…" or
// "sample_rate=…:sample_fmt=…:channel_layout=…:time_base=…"); `description` joins its
// output [in] to the sink's input [out].
class FilterGraph {
public:
    enum class Kind { video, audio };

    static Result<std::unique_ptr<FilterGraph>, MediaError> create(Kind kind, const std::string& sourceArguments,
                                                                 const std::string& description,
                                                                 const std::string& file);
    ~FilterGraph();
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    // Hands a frame to the source (the frame is left blank); nullptr ends the input.
    Result<void, MediaError> push(AVFrame* frame);
    // The next filtered frame into `frame`: true for a frame, false when the graph needs
    // more input or has ended (see ended()).
    Result<bool, MediaError> pull(AVFrame* frame);
    bool ended() const { return ended_; }
    // Seconds of a pulled frame's timestamp, in the sink's time base.
    double seconds(std::int64_t pts) const;

private:
    FilterGraph() = default;
    MediaError error(const std::string& what, int code) const;

    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    std::string file_;
    bool ended_ = false;
};
