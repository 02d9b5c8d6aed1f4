/*
 * Maps each connection state to a colour by visiting its variant with one overload per state.
 */
#include "UI/Live/LiveStyle.h"

#include "UI/Design/Brand.h"

#include <variant>

QColor statusColor(const LiveState::ConnectionState& state)
{
    using ConnectionState = LiveState::ConnectionState;
    struct Color {
        QColor operator()(const ConnectionState::Failed&) const { return Brand::destructive(); }
        QColor operator()(ConnectionState::Disconnected) const { return whiteAt(0.3); }
        QColor operator()(ConnectionState::Connecting) const { return Brand::warning(); }
        QColor operator()(ConnectionState::Identifying) const { return Brand::warning(); }
        QColor operator()(ConnectionState::Loading) const { return Brand::warning(); }
        QColor operator()(ConnectionState::Connected) const { return Brand::success(); }
    };
    // There is no default colour: a state added to the variant needs its own overload above, or
    // this visit does not compile.
    return std::visit(Color{}, state.value);
}
