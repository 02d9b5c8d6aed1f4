/*
 * Supplies two preset sets of motion blur strengths and the enabled test, hash and JSON form of a
 * configuration. toJson and fromJson must use the same three keys, since reading requires each of
 * them.
 */
#include "Document/MotionBlurConfig.h"

#include "Document/Codec/JsonCodec.h"
#include "Math/Hashing.h"

#include <algorithm>

const MotionBlurConfig& MotionBlurConfig::standard()
{
    static const MotionBlurConfig value{0, 0, 0};
    return value;
}

const MotionBlurConfig& MotionBlurConfig::corvane()
{
    static const MotionBlurConfig value{0.4, 0.5, 0.3};
    return value;
}

// The strongest of the three decides: -0.2, 0 and 0.3 give 0.3 and count as enabled, while -0.2, 0
// and 0 give 0 and do not.
bool MotionBlurConfig::isEnabled() const { return std::max({cursorStrength, zoomStrength, panStrength}) > 0; }

std::size_t hashValue(const MotionBlurConfig& config)
{
    return hashFields(config.cursorStrength, config.zoomStrength, config.panStrength);
}

Json toJson(const MotionBlurConfig& config)
{
    JsonObjectWriter out;
    out.write("cursorStrength", config.cursorStrength);
    out.write("zoomStrength", config.zoomStrength);
    out.write("panStrength", config.panStrength);
    return out.take();
}

DecodeResult fromJson(const Json& json, MotionBlurConfig& config)
{
    JsonObjectReader in(json);
    in.required("cursorStrength", config.cursorStrength);
    in.required("zoomStrength", config.zoomStrength);
    in.required("panStrength", config.panStrength);
    return in.finish();
}
