#pragma once

#include <string>

// The error of every export path, with the text the user sees.
struct ExporterError {
    // platform: a failure of the media or file layer, whose own description is the text.
    enum class Code { readerFailed, writerFailed, noClips, noSource, cancelled, platform };
    Code code = Code::platform;
    std::string detail;

    static ExporterError readerFailed(std::string detail) { return {Code::readerFailed, std::move(detail)}; }
    static ExporterError writerFailed(std::string detail) { return {Code::writerFailed, std::move(detail)}; }
    static ExporterError noClips() { return {Code::noClips, {}}; }
    static ExporterError noSource() { return {Code::noSource, {}}; }
    static ExporterError cancelled() { return {Code::cancelled, {}}; }
    static ExporterError platform(std::string description) { return {Code::platform, std::move(description)}; }

    std::string message() const;

    bool operator==(const ExporterError&) const = default;
};
