#pragma once

#include <string>
#include <string_view>

// Pieces of the published obs-websocket 5 protocol that need no connection.

// The Identify "authentication" value: Base64(SHA-256(Base64(SHA-256(password + salt)) +
// challenge)), standard Base64 with padding.
std::string obsAuthentication(std::string_view password, std::string_view salt, std::string_view challenge);

// Whether an input of this unversioned kind carries sound that OBS meters and mutes:
// the audio capture kinds of every system OBS runs on and the media sources.
bool isAudioInputKind(std::string_view unversionedInputKind);
