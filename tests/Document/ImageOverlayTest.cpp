/*
 * Checks how the ImageOverlay record is stored, compared and looked up by time. The tests send it
 * through the JSON codec and back, take keys away or spoil them to see decoding refuse the text,
 * and probe equality and hashing one field at a time. They start from the sample that imageOverlay
 * builds and alter copies of it. idsAt reduces the result of activeAt to ids, so that both
 * membership and stacking order can be compared as a plain list.
 */
#include "Document/ImageOverlay.h"
#include "Document/TimedItems.h"

#include "RoundTrip.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// Each call draws a new random id, so two calls with equal arguments give unequal overlays; a test
// that needs a matching pair copies one overlay instead.
ImageOverlay imageOverlay(double start, double duration, Bytes bookmark = {0x00, 0xFF, 0x2F, 0x62, 0x6F, 0x6F, 0x6B})
{
    return ImageOverlay{Uuid::random(), {{start}, {duration}}, {0.25, 0.75}, 0.4, 12.5, 0.8, std::move(bookmark), 16,
                        ShadowStyle::subtle};
}

template <class Item>
std::vector<Uuid> idsAt(const std::vector<Item>& items, double t)
{
    std::vector<Uuid> ids;
    for (const Item& item : activeAt(items, ProjectTime{t}))
        ids.push_back(item.id);
    return ids;
}

TEST(ImageOverlay, RoundTripsWithItsBookmarkBytes)
{
    expectRoundTrip(imageOverlay(3, 4));
    expectRoundTrip(imageOverlay(-1, -2, {}));
    // Numbers outside the usual range are neither clamped nor refused: a scale of -3 and an
    // opacity of 7 must come back unchanged.
    ImageOverlay outOfRange = imageOverlay(0, 1);
    outOfRange.scale = -3;
    outOfRange.opacity = 7;
    outOfRange.position = {1.2, -0.1};
    expectRoundTrip(outOfRange);

    const ImageOverlay overlay = imageOverlay(3, 4, {'a', 'b', 'c', 'd'});
    const auto text = encodeDocument(overlay);
    ASSERT_TRUE(text);
    const Json json = Json::parse(*text);
    EXPECT_EQ(json.size(), 9u);
    EXPECT_EQ(json["imageBookmark"], "YWJjZA==");
    EXPECT_EQ(json["position"], Json::parse(R"({"x": 0.25, "y": 0.75})"));
    EXPECT_EQ(json["shadow"], toJson(ShadowStyle::subtle));
}

TEST(ImageOverlay, DecodesStrictly)
{
    const Json json = toJson(imageOverlay(3, 4));
    for (const char* key : {"id", "timeRange", "position", "scale", "rotation", "opacity", "imageBookmark",
                            "cornerRadius", "shadow"}) {
        SCOPED_TRACE(key);
        Json missing = json;
        missing.erase(key);
        expectDecodeFails<ImageOverlay>(missing.dump(), std::string("$.") + key);
    }
    Json badBookmark = json;
    badBookmark["imageBookmark"] = "not base64!";
    expectDecodeFails<ImageOverlay>(badBookmark.dump(), "$.imageBookmark");
    Json badId = json;
    badId["id"] = "1234";
    expectDecodeFails<ImageOverlay>(badId.dump(), "$.id");
}

TEST(ImageOverlay, ComparesAndHashesEveryField)
{
    const ImageOverlay overlay = imageOverlay(3, 4);
    ImageOverlay otherId = overlay;
    otherId.id = Uuid::random();
    EXPECT_NE(otherId, overlay);

    // 0.0 and -0.0 compare equal although their bits differ, so the hash must treat them as one
    // value.
    ImageOverlay negativeZero = overlay;
    negativeZero.rotation = 0;
    ImageOverlay positiveZero = negativeZero;
    negativeZero.rotation = -0.0;
    EXPECT_EQ(negativeZero, positiveZero);
    EXPECT_EQ(hashValue(negativeZero), hashValue(positiveZero));

    ImageOverlay otherBytes = overlay;
    // Flips the lowest bit of the last byte, 0x6B to 0x6A, which a hash of the length or the
    // leading bytes alone would miss.
    otherBytes.imageBookmark.back() ^= 1;
    EXPECT_NE(otherBytes, overlay);
    EXPECT_NE(hashValue(otherBytes), hashValue(overlay));
    ImageOverlay notANumber = overlay;
    notANumber.opacity = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(notANumber, notANumber);
}

TEST(ImageOverlay, VisibleFromStartUntilJustBeforeEndInStackingOrder)
{
    // The ranges run from 3 to 7, from 5 to 15, and from 4 to 4. The end is excluded, so at 7 the
    // second is left alone, and the zero-length overlay is not reported even at 4.
    const std::vector<ImageOverlay> overlays = {imageOverlay(3, 4), imageOverlay(5, 10), imageOverlay(4, 0)};
    EXPECT_EQ(idsAt(overlays, 2.999), std::vector<Uuid>{});
    EXPECT_EQ(idsAt(overlays, 3), std::vector<Uuid>{overlays[0].id});
    EXPECT_EQ(idsAt(overlays, 6.999), (std::vector<Uuid>{overlays[0].id, overlays[1].id}));
    EXPECT_EQ(idsAt(overlays, 7), std::vector<Uuid>{overlays[1].id});
    EXPECT_EQ(idsAt(overlays, 4), std::vector<Uuid>{overlays[0].id});
}

TEST(ImageOverlay, NewOverlayIsCentredOpaqueAndShownOverTheGivenRange)
{
    const Bytes bookmark = {1, 2, 3};
    const ImageOverlay added = newImageOverlay(TimeRange{{21}, {4}}, bookmark);
    EXPECT_EQ(added.timeRange, (TimeRange{{21}, {4}}));
    EXPECT_EQ(added.position, NormalizedPoint::center);
    EXPECT_EQ(added.scale, 0.25);
    EXPECT_EQ(added.rotation, 0);
    EXPECT_EQ(added.opacity, 1);
    EXPECT_EQ(added.imageBookmark, bookmark);
    EXPECT_EQ(added.cornerRadius, 0);
    EXPECT_EQ(added.shadow, ShadowStyle::none);
    EXPECT_NE(newImageOverlay(TimeRange{}, bookmark).id, newImageOverlay(TimeRange{}, bookmark).id);
}

} // namespace
