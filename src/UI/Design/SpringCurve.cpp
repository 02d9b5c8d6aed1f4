/*
 * Evaluates the closed-form motion of a damped spring from 0 to 1. progress turns a fraction of
 * the run into seconds through settlingSeconds and hands them to position.
 */
#include "UI/Design/SpringCurve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kSettledWithin = 1e-3;

} // namespace

double SpringCurve::position(double seconds) const
{
    if (seconds <= 0)
        return 0;
    const double omega = 2 * std::numbers::pi / response_;
    const double zeta = std::clamp(dampingFraction_, 0.0, 1.0);
    if (zeta >= 1)
        return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
    // The return below divides by this frequency, so zeta must be under 1 here; critical damping
    // has already returned.
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double decay = std::exp(-zeta * omega * seconds);
    return 1 - decay * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

double SpringCurve::settlingSeconds() const
{
    const double omega = 2 * std::numbers::pi / response_;
    const double zeta = std::clamp(dampingFraction_, 0.0, 1.0);
    if (zeta >= 1) {
        // e^(-x)(1 + x) falls below the tolerance a little after x = 9.23.
        return 9.24 / omega;
    }
    // The oscillation's envelope, 1 / sqrt(1 - zeta^2) times the decay.
    return std::log(1 / (kSettledWithin * std::sqrt(1 - zeta * zeta))) / (std::max(zeta, 1e-3) * omega);
}

double SpringCurve::progress(double fraction) const
{
    // position only approaches 1 in finite time, so the end is pinned to make an animation land
    // exactly.
    if (fraction >= 1)
        return 1;
    return position(fraction * settlingSeconds());
}
