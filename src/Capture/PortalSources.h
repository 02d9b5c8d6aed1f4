#pragma once

#include "Capture/CaptureEngine.h"
#include "Capture/CaptureEngineError.h"
#include "Capture/CaptureSource.h"
#include "Support/Result.h"

#include <QDBusConnection>

#include <optional>
#include <string>
#include <vector>

class UserSettings;
struct ScreenCastOffer;

// Sources on a Wayland desktop: the desktop's own chooser picks the monitor or the window
// when recording starts, so the picker offers one card per kind the portal can share.
namespace PortalSources {

inline constexpr const char* screenID = "portal-screen";
inline constexpr const char* windowID = "portal-window";

std::vector<CaptureSource> cards(const ScreenCastOffer& offer);
// The cards of the session's portal; noShareableContent when there is no portal.
Result<std::vector<CaptureSource>, CaptureEngineError> discover(QDBusConnection bus = QDBusConnection::sessionBus());

// The portal's restore token of each kind, kept in the user's settings so a second recording
// of the same kind shares without asking again.
class RestoreTokens {
public:
    explicit RestoreTokens(UserSettings& defaults) : defaults_(defaults) {}
    std::string token(CaptureSource::Kind kind) const;
    void keep(CaptureSource::Kind kind, const std::string& token);
    void forget(CaptureSource::Kind kind);

private:
    UserSettings& defaults_;
};

// Starts a screen-sharing session for a card: the desktop's chooser, or the kind's restore
// token when the portal accepts it. A cancelled or refused chooser fails with
// sharingCancelled (and forgets the token); a portal that cannot be reached fails with
// streamFailedToStart.
CaptureEngine::SourceResolver resolver(RestoreTokens tokens, QDBusConnection bus = QDBusConnection::sessionBus());

}   // namespace PortalSources
