/*
 * Chains the two steps with &&, so a failed save never starts the encoder; the PNG is not removed
 * here.
 */
#include "TestSupport/HeicFile.h"

#include "TestSupport/AudioFixtures.h"

bool writeHeic(const QImage& picture, const std::filesystem::path& heic)
{
    const std::filesystem::path png = heic.string() + ".png";
    return picture.save(QString::fromStdString(png.string()), "png")
        && runTool({"heif-enc", "--quality", "95", "--output", heic.string(), png.string()});
}
