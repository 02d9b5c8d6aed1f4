#pragma once

#include <chrono>
#include <string>
#include <string_view>

// Pieces of the published obs-websocket 5 protocol that need no connection.

// The Identify "authentication" value: Base64(SHA-256(Base64(SHA-256(password + salt)) +
// challenge)), standard Base64 with padding.
std::string obsAuthentication(std::string_view password, std::string_view salt, std::string_view challenge);

// Whether an input of this unversioned kind carries sound that OBS meters and mutes:
// the audio capture kinds of every system OBS runs on and the media sources.
bool isAudioInputKind(std::string_view unversionedInputKind);

// When an output that has run `outputDurationMs` (as OBS reports it) started, seen at
// `now`. A duration that is negative or not a number counts as none, and one longer than
// any output runs (a hundred years) as that: the time stays within what a date can hold.
std::chrono::system_clock::time_point outputStartedAt(std::chrono::system_clock::time_point now,
                                                     double outputDurationMs);
