/*
 * Supplies the default camera overlay, the names of its shapes, and its hash and JSON forms. A
 * shape's name is found in two steps, from the shape to a catalogue key and from the key to the
 * text. Writer and reader must agree on the keys, but the reader treats background removal more
 * loosely than the rest.
 */
#include "Document/CameraOverlay.h"

#include "Document/Codec/JsonCodec.h"
#include "Document/Codec/MathJson.h"
#include "Math/Hashing.h"
#include "Strings/StringCatalog.h"

const CameraOverlay& CameraOverlay::standard()
{
    // Filled by position in member order, so this list must change along with the struct. The
    // overlay starts switched off, yet has a usable look for when it is enabled: a circle at 0.92,
    // 0.92 with a size fraction of 0.18.
    static const CameraOverlay value{false, NormalizedPoint{0.92, 0.92}, 0.18, Shape::circle, 4, RGBAColor::white,
                                     ShadowStyle::premium, "", true, BackgroundRemovalMode::off};
    return value;
}

std::string_view displayNameKey(CameraOverlay::Shape shape)
{
    // Indexed by the enumerator's number, so the keys must stand in the order in which Shape
    // declares its values, and a new shape needs a key here.
    constexpr std::array<std::string_view, 4> keys{"cameraShape.circle", "cameraShape.square",
                                                   "cameraShape.roundedRect", "cameraShape.hexagon"};
    return keys[static_cast<std::size_t>(shape)];
}

std::string_view displayName(CameraOverlay::Shape shape) { return localizedString(displayNameKey(shape)); }

std::size_t hashValue(const CameraOverlay& camera)
{
    return hashFields(camera.isEnabled, camera.position, camera.sizeFraction, camera.shape, camera.borderWidth,
                      camera.borderColor, camera.shadow, camera.deviceUniqueID, camera.mirror,
                      camera.backgroundRemoval);
}

Json toJson(const CameraOverlay& camera)
{
    JsonObjectWriter out;
    out.write("isEnabled", camera.isEnabled);
    out.write("position", camera.position);
    out.write("sizeFraction", camera.sizeFraction);
    out.write("shape", camera.shape);
    out.write("borderWidth", camera.borderWidth);
    out.write("borderColor", camera.borderColor);
    out.write("shadow", camera.shadow);
    out.write("deviceUniqueID", camera.deviceUniqueID);
    out.write("mirror", camera.mirror);
    out.write("backgroundRemoval", camera.backgroundRemoval);
    return out.take();
}

DecodeResult fromJson(const Json& json, CameraOverlay& camera)
{
    JsonObjectReader in(json);
    in.required("isEnabled", camera.isEnabled);
    in.required("position", camera.position);
    in.required("sizeFraction", camera.sizeFraction);
    in.required("shape", camera.shape);
    in.required("borderWidth", camera.borderWidth);
    in.required("borderColor", camera.borderColor);
    in.required("shadow", camera.shadow);
    in.required("deviceUniqueID", camera.deviceUniqueID);
    in.required("mirror", camera.mirror);
    // Read with a fallback of off, unlike the required fields above, so background removal alone
    // need not make the whole overlay fail to load.
    in.lenient("backgroundRemoval", camera.backgroundRemoval, CameraOverlay::BackgroundRemovalMode::off);
    return in.finish();
}
