#include "Live/ObsProtocol.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

QByteArray base64Sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toBase64();
}

QByteArray bytesOf(std::string_view text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

// Video-only kinds (screen, window and camera captures, images, colour and text sources)
// are left out: they have no meter and no mute.
constexpr std::array<std::string_view, 12> kAudioInputKinds = {
    "pulse_input_capture",            // Linux, PulseAudio or PipeWire: input device
    "pulse_output_capture",           // Linux: output monitor ("Desktop Audio")
    "alsa_input_capture",             // Linux, ALSA
    "jack_output_capture",            // Linux, JACK client
    "ffmpeg_source",                  // media file or stream
    "vlc_source",                     // VLC playlist
    "wasapi_input_capture",           // Windows
    "wasapi_output_capture",          // Windows
    "wasapi_process_output_capture",  // Windows, one application's sound
    "coreaudio_input_capture",        // macOS
    "coreaudio_output_capture",       // macOS
    "sck_audio_capture",              // macOS 13 and later, ScreenCaptureKit
};

}   // namespace

std::string obsAuthentication(std::string_view password, std::string_view salt, std::string_view challenge)
{
    const QByteArray secret = base64Sha256(bytesOf(password) + bytesOf(salt));
    return base64Sha256(secret + bytesOf(challenge)).toStdString();
}

bool isAudioInputKind(std::string_view unversionedInputKind)
{
    return std::find(kAudioInputKinds.begin(), kAudioInputKinds.end(), unversionedInputKind) != kAudioInputKinds.end();
}

std::chrono::system_clock::time_point outputStartedAt(std::chrono::system_clock::time_point now,
                                                     double outputDurationMs)
{
    constexpr double kLongestMs = 100.0 * 365.25 * 86400 * 1000;
    const double ms = std::isnan(outputDurationMs) ? 0.0 : std::clamp(outputDurationMs, 0.0, kLongestMs);
    return now - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                     std::chrono::duration<double, std::milli>(ms));
}
