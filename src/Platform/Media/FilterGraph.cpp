/*
 * Builds a libavfilter graph from a text description and runs frames through it. create() makes
 * the source and sink, parses the description between them and configures the whole. After that
 * the caller pushes frames and pulls results until pull() gives false, and pushes nullptr at the
 * end of input to drain what the filters still hold.
 */
#include "Platform/Media/FilterGraph.h"

#include "Platform/Media/FfmpegHandles.h"
#include "Platform/Media/MediaThreads.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

MediaError FilterGraph::error(const std::string& what, int code) const
{
    return {file_, what + ": " + ffmpegErrorText(code)};
}

Result<std::unique_ptr<FilterGraph>, MediaError> FilterGraph::create(Kind kind, const std::string& sourceArguments,
                                                                    const std::string& description,
                                                                    const std::string& file)
{
    std::unique_ptr<FilterGraph> g(new FilterGraph);
    g->file_ = file;
    g->graph_ = avfilter_graph_alloc();
    if (!g->graph_)
        return fail(MediaError{file, "Out of memory"});
    g->graph_->nb_threads = MediaThreads::ffmpeg();
    const bool video = kind == Kind::video;
    const AVFilter* source = avfilter_get_by_name(video ? "buffer" : "abuffer");
    const AVFilter* sink = avfilter_get_by_name(video ? "buffersink" : "abuffersink");
    int rc = avfilter_graph_create_filter(&g->source_, source, "in", sourceArguments.c_str(), nullptr, g->graph_);
    if (rc < 0)
        return fail(g->error("Could not make the filter source", rc));
    rc = avfilter_graph_create_filter(&g->sink_, sink, "out", nullptr, nullptr, g->graph_);
    if (rc < 0)
        return fail(g->error("Could not make the filter sink", rc));

    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (!outputs || !inputs) {
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        return fail(MediaError{file, "Out of memory"});
    }
    // The two ends are named from the outside: the source's open output is the description's [in],
    // the sink's open input its [out]. The names are allocated with av_strdup() because
    // avfilter_inout_free() frees them.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = g->source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = g->sink_;
    rc = avfilter_graph_parse_ptr(g->graph_, description.c_str(), &inputs, &outputs, nullptr);
    // Parsing may leave unlinked ends in the lists, so they are freed before its result is looked
    // at.
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    if (rc < 0)
        return fail(g->error("Could not build the filter graph", rc));
    rc = avfilter_graph_config(g->graph_, nullptr);
    if (rc < 0)
        return fail(g->error("Could not configure the filter graph", rc));
    return g;
}

double FilterGraph::seconds(std::int64_t pts) const
{
    return static_cast<double>(pts) * av_q2d(av_buffersink_get_time_base(sink_));
}

// Frees the source and sink contexts too, which the graph owns.
FilterGraph::~FilterGraph() { avfilter_graph_free(&graph_); }

Result<void, MediaError> FilterGraph::push(AVFrame* frame)
{
    // The source takes a reference of its own, so the caller's can be dropped afterwards, on
    // failure as well.
    const int rc = av_buffersrc_add_frame_flags(source_, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
    if (frame)
        av_frame_unref(frame);
    if (rc < 0)
        return fail(error("Could not filter", rc));
    return {};
}

Result<bool, MediaError> FilterGraph::pull(AVFrame* frame)
{
    const int rc = av_buffersink_get_frame(sink_, frame);
    if (rc >= 0)
        return true;
    // Only the end of the stream sets ended_; EAGAIN also gives false but means that another
    // push() is needed.
    if (rc == AVERROR_EOF) {
        ended_ = true;
        return false;
    }
    if (rc == AVERROR(EAGAIN))
        return false;
    return fail(error("Could not filter", rc));
}
