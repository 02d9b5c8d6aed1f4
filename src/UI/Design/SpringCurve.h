#pragma once

// A spring animation from 0 to 1 starting at rest, described as the interface describes
// springs: the response (period of the undamped spring, seconds) and the damping
// fraction (1 is critical damping; below 1 the motion overshoots 1 before settling).
class SpringCurve {
public:
    constexpr SpringCurve(double response, double dampingFraction)
        : response_(response), dampingFraction_(dampingFraction)
    {
    }

    double response() const { return response_; }
    double dampingFraction() const { return dampingFraction_; }

    // Position at `seconds` after the start.
    double position(double seconds) const;
    // When the motion has come within 1/1000 of its end and stays there; the length an
    // animation with this spring runs.
    double settlingSeconds() const;
    // Position at a fraction of settlingSeconds(), for timed animations: 0 at 0, exactly
    // 1 at 1 and beyond.
    double progress(double fraction) const;

private:
    double response_;
    double dampingFraction_;
};
