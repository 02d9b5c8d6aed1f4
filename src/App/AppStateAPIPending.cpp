/*
 * These members answer at once and never read state_. Those with a result give the same "Not
 * available" error, while those without one do nothing or return a finished future.
 */
#include "App/AppStateAPI.h"

#include <QFuture>

// Operations whose routes and tools are not served yet: their routes answer 404 until the
// routes and these members are written together.

namespace {

// T is the success type the caller's signature asks for; no value of it is ever made, since the
// result is built from the error alone.
template <class T>
QFuture<Result<T, ApiError>> notAvailable()
{
    return QtFuture::makeReadyFuture(Result<T, ApiError>(fail(ApiError::api("Not available"))));
}

} // namespace

void AppStateAPI::showWindow() {}
// A caller that waits on this continues at once, and the list of available sources stays as it
// was.
QFuture<void> AppStateAPI::apiRefreshSources() { return QtFuture::makeReadyFuture(); }
QFuture<Result<std::int64_t, ApiError>> AppStateAPI::apiGenerateAutoZoom(const Uuid&) { return notAvailable<std::int64_t>(); }
QFuture<Result<std::int64_t, ApiError>> AppStateAPI::apiGenerateCaptions(const Uuid&) { return notAvailable<std::int64_t>(); }
QFuture<Result<std::int64_t, ApiError>> AppStateAPI::apiRemoveSilences(const Uuid&, double)
{
    return notAvailable<std::int64_t>();
}
QFuture<Result<std::int64_t, ApiError>> AppStateAPI::apiAutoRecompose(const Uuid&, double, const std::string&)
{
    return notAvailable<std::int64_t>();
}
QFuture<Result<std::string, ApiError>> AppStateAPI::apiExport(const std::string&, const std::string&,
                                                              const std::optional<std::string>&)
{
    return notAvailable<std::string>();
}
void AppStateAPI::apiBeginCaptureNoCountdown() {}
