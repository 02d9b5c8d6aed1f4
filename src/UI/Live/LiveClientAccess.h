#pragma once

#include <functional>

class ObsLiveClient;

// The application's one OBS client, made on first use. The live views ask for it anew on
// every action and keep no reference to it.
using EnsureLiveClient = std::function<ObsLiveClient&()>;
