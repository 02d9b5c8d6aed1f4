/*
 * Turns a spring's tension, friction and mass into a response and a damping fraction, and hashes,
 * writes and reads the same three numbers. Reading asks for all three keys and reports the outcome
 * through the reader's finish().
 */
#include "Document/SpringPhysics.h"

#include "Document/Codec/JsonCodec.h"
#include "Math/Hashing.h"

#include <cmath>
#include <numbers>

const SpringPhysics& SpringPhysics::standard()
{
    // Gives a response of about 0.48 s and a damping fraction of about 0.997, just short of
    // critical.
    static const SpringPhysics value{170, 26, 1};
    return value;
}

double SpringPhysics::response() const { return 2 * std::numbers::pi * std::sqrt(mass / tension); }

double SpringPhysics::dampingFraction() const { return friction / (2 * std::sqrt(tension * mass)); }

std::size_t hashValue(const SpringPhysics& spring) { return hashFields(spring.tension, spring.friction, spring.mass); }

Json toJson(const SpringPhysics& spring)
{
    JsonObjectWriter out;
    out.write("tension", spring.tension);
    out.write("friction", spring.friction);
    out.write("mass", spring.mass);
    return out.take();
}

DecodeResult fromJson(const Json& json, SpringPhysics& spring)
{
    JsonObjectReader in(json);
    in.required("tension", spring.tension);
    in.required("friction", spring.friction);
    in.required("mass", spring.mass);
    return in.finish();
}
