#pragma once

#include "Network/Route.h"

#include <atomic>
#include <memory>
#include <vector>

// A route table of the test's own that shows what the router and the transport hand a
// route. Counts the handlers that ran.
//   POST /echo                     own: {"body": the body or null}
//   POST /answer                   own: the status named in the body, {"ok": true}
//   POST /unwritable               own: 200 with a body holding a number JSON cannot write
//   POST /probe/action             own, with the action word "startStream": {"action", "mainThread"}
//   GET  /probe/hop                main-thread hop
//   POST /probe/clip/{id}/frame    clip and body
//   POST /probe/clip/{id}/zoom     clip only
//   POST /probe/import             file location
// The four last answer {"mainThread", "clipId", "location", "body"}, null where unset.
std::vector<Route> probeRoutes(std::shared_ptr<std::atomic<int>> handled);
