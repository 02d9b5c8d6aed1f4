/*
 * Offers the desktop's screen-sharing portal as capture sources and, when recording starts, turns
 * the chosen one into a live session. The cards carry little more than a kind; the resolver maps
 * that kind to a portal request, adds the stored restore token and the cursor mode, and puts the
 * session and its size into a ResolvedSource. The token is read before the session starts and
 * replaced or removed afterwards, depending on how the start went. Screen and window have separate
 * settings keys, so choosing one does not overwrite the other.
 */
#include "Capture/PortalSources.h"

#include "Platform/Settings/UserSettings.h"
#include "Platform/Wayland/ScreenCastPortal.h"
#include "Support/Log.h"

namespace {

const Log portalSourcesLog{"CaptureEngine"};

QString tokenKey(CaptureSource::Kind kind)
{
    return kind == CaptureSource::Kind::window ? QStringLiteral("velnor.screen.screenCastRestoreToken.window")
                                               : QStringLiteral("velnor.screen.screenCastRestoreToken.screen");
}

// Anything but a window maps to a monitor, an app included, so the resolver has to turn apps away
// before it calls this.
ScreenCastKind portalKind(CaptureSource::Kind kind)
{
    return kind == CaptureSource::Kind::window ? ScreenCastKind::window : ScreenCastKind::monitor;
}

// The pointer as metadata where the portal sends it: it becomes the cursor track and the clip
// redraws it. Otherwise drawn into the frames where the portal can; the clip cannot redraw it.
ScreenCastCursor cursorMode(const ScreenCastOffer& offer)
{
    if (offer.offers(ScreenCastCursor::metadata))
        return ScreenCastCursor::metadata;
    // Hidden is the last resort and is returned without asking whether the portal offers it.
    return offer.offers(ScreenCastCursor::embedded) ? ScreenCastCursor::embedded : ScreenCastCursor::hidden;
}

// Sets no size and no display or window number: what is shared is known only after the desktop's
// chooser has answered.
CaptureSource card(const char* id, CaptureSource::Kind kind, const char* title)
{
    CaptureSource source;
    source.id = id;
    source.kind = kind;
    source.title = title;
    source.subtitle = "Chosen on the desktop when recording starts";
    return source;
}

}   // namespace

namespace PortalSources {

std::vector<CaptureSource> cards(const ScreenCastOffer& offer)
{
    std::vector<CaptureSource> sources;
    if (offer.offers(ScreenCastKind::monitor))
        sources.push_back(card(screenID, CaptureSource::Kind::display, "Entire screen"));
    if (offer.offers(ScreenCastKind::window))
        sources.push_back(card(windowID, CaptureSource::Kind::window, "A window"));
    return sources;
}

// An offer with neither kind is still a success, with an empty list; noShareableContent stands for
// a failed query.
Result<std::vector<CaptureSource>, CaptureEngineError> discover(QDBusConnection bus)
{
    auto offer = ScreenCastPortal(std::move(bus)).offer();
    if (!offer)
        return fail(CaptureEngineError{CaptureEngineError::Code::noShareableContent, offer.error().message});
    return cards(*offer);
}

std::string RestoreTokens::token(CaptureSource::Kind kind) const
{
    return defaults_.stringValue(tokenKey(kind)).value_or(QString()).toStdString();
}

void RestoreTokens::keep(CaptureSource::Kind kind, const std::string& token)
{
    defaults_.setValue(tokenKey(kind), QString::fromStdString(token));
}

void RestoreTokens::forget(CaptureSource::Kind kind) { defaults_.remove(tokenKey(kind)); }

CaptureEngine::SourceResolver resolver(RestoreTokens tokens, QDBusConnection bus)
{
    // The lambda holds its own copies of both, but the copied tokens still refer to the caller's
    // UserSettings, which must outlive the resolver.
    return [tokens, bus](const CaptureSource& source) mutable -> Result<ResolvedSource, CaptureEngineError> {
        if (source.kind == CaptureSource::Kind::app)
            return fail(CaptureEngineError{CaptureEngineError::Code::sourceNotFound, {}});
        const ScreenCastPortal portal(bus);
        auto offer = portal.offer();
        if (!offer)
            return fail(CaptureEngineError{CaptureEngineError::Code::streamFailedToStart, offer.error().message});
        ScreenCastRequest request;
        request.kind = portalKind(source.kind);
        request.cursor = cursorMode(*offer);
        request.restoreToken = tokens.token(source.kind);
        auto session = portal.start(request);
        if (!session) {
            portalSourcesLog.info("screen sharing did not start: {}", session.error().message);
            // An unavailable portal says nothing about the token, so it is kept for the next try.
            // After any other error it is dropped, and the next request goes out without one.
            if (session.error().code == PortalError::Code::unavailable)
                return fail(CaptureEngineError{CaptureEngineError::Code::streamFailedToStart, session.error().message});
            tokens.forget(source.kind);
            return fail(CaptureEngineError{CaptureEngineError::Code::sharingCancelled, session.error().message});
        }
        // A new token replaces the one just used; an empty one leaves the stored token as it was.
        if (!(*session)->restoreToken().empty())
            tokens.keep(source.kind, (*session)->restoreToken());
        ResolvedSource resolved;
        // A portal that does not say the size gets the common one; the writer scales to it.
        const int width = (*session)->width() > 0 ? (*session)->width() : 1920;
        // Each side falls back on its own: a reported 2560 x 0 becomes 2560 x 1080.
        const int height = (*session)->height() > 0 ? (*session)->height() : 1080;
        resolved.target.frameWidth = width;
        resolved.target.frameHeight = height;
        resolved.target.displayFrame = PixelRect{0, 0, width, height};
        resolved.sourceFrame = Rect{0, 0, double(width), double(height)};
        resolved.frameSize = Size{double(width), double(height)};
        // Moved out last, because the size is read through the session above; nothing may use it
        // here afterwards.
        resolved.screenCast = std::shared_ptr<ScreenCastSession>(std::move(*session));
        return resolved;
    };
}

}   // namespace PortalSources
