#include "Effects/ParticleEngine.h"

#include <algorithm>
#include <cmath>

namespace {

const std::vector<Particle> kNone;

} // namespace

ParticleEngine::ParticleEngine(std::size_t maxParticles) : maxParticles_(maxParticles)
{
    particles_.reserve(maxParticles);
}

const std::vector<Particle>& ParticleEngine::update(double cursorX, double cursorY, double dt,
                                                    const CursorTrailConfig& config)
{
    if (!config.isEnabled)
        return kNone;

    if (previousCursorX_ && previousCursorY_) {
        const double dx = cursorX - *previousCursorX_;
        const double dy = cursorY - *previousCursorY_;
        const double distance = std::sqrt(dx * dx + dy * dy);
        // Compared before the integer conversion, which a huge or NaN distance must not reach.
        const double steps = distance / 5;
        const int count = steps < 2 ? static_cast<int>(std::floor(steps)) + 1 : 3;
        // A negative width would give an empty range to draw from: no spread then.
        const double spread = std::max(0.3 * config.trailWidth, 0.0);
        std::uniform_real_distribution<double> offset(-spread, spread);
        std::uniform_real_distribution<double> drift(-10, 10);
        for (int i = 0; i < count && particles_.size() < maxParticles_; ++i) {
            const double ox = offset(random_);
            const double oy = offset(random_);
            const double rx = drift(random_);
            const double ry = drift(random_);
            particles_.push_back(Particle{cursorX + ox, cursorY + oy, rx - 0.3 * dx, ry - 0.3 * dy, 1,
                                          config.trailWidth, config.color.a});
        }
    }
    previousCursorX_ = cursorX;
    previousCursorY_ = cursorY;

    const double decay = dt * 60 / static_cast<double>(config.trailLength);
    for (std::size_t i = particles_.size(); i-- > 0;) {
        Particle& p = particles_[i];
        p.x += p.vx * dt;
        p.y += p.vy * dt;
        p.vx *= 0.95;
        p.vy *= 0.95;
        p.life -= decay;
        p.size *= 1 - 0.5 * dt;
        if (config.fadeOut)
            p.opacity = p.life * config.color.a;
        // NaN-safe: a zero trail length with dt 0 gives a NaN life, which must not live forever.
        if (!(p.life > 0))
            particles_.erase(particles_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return particles_;
}

void ParticleEngine::reset()
{
    particles_.clear();
    previousCursorX_.reset();
    previousCursorY_.reset();
}
