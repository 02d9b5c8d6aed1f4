#pragma once

#include "Document/CinematicEffectConfigs.h"

#include <cstddef>
#include <optional>
#include <random>
#include <vector>

struct Particle {
    double x = 0;
    double y = 0;
    double vx = 0;
    double vy = 0;
    double life = 0;  // 1 when shed, removed at 0
    double size = 0;
    double opacity = 0;
};

// Sheds particles behind a moving cursor; they drift against the motion, slow down,
// shrink and die after the trail's length in 60-per-second frames.
class ParticleEngine {
public:
    explicit ParticleEngine(std::size_t maxParticles);

    // Advances by dt seconds with the cursor at (cursorX, cursorY) and returns the live
    // particles. A disabled config returns nothing and changes nothing; the first call
    // after construction or reset() sheds nothing, as there is no motion to measure yet.
    const std::vector<Particle>& update(double cursorX, double cursorY, double dt, const CursorTrailConfig& config);

    void reset();

    const std::vector<Particle>& particles() const { return particles_; }
    std::size_t maxParticles() const { return maxParticles_; }

private:
    std::vector<Particle> particles_;
    std::size_t maxParticles_;
    std::optional<double> previousCursorX_;
    std::optional<double> previousCursorY_;
    std::mt19937 random_{std::random_device{}()};
};
