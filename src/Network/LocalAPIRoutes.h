#pragma once

#include "Network/Route.h"

#include <vector>

// The server's route table in match order, OPTIONS aside (the router answers it).
// Routes of the later route files are listed in their places already, without handlers,
// and stay out of service (answered 404 like unknown paths) until their handler is
// written: fill in `onQueue` for the own shape or `onMainThread` for the others.
const std::vector<Route>& localAPIRoutes();
