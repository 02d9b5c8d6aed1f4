// Saves in these tests draw "preview.jpg" as the application's do.

#include "Document/BundlePreviewPainter.h"
#include "Thumbnails/BundlePreview.h"

#include <gtest/gtest.h>

namespace {

class ApplicationPreviewPainter : public testing::Environment {
public:
    void SetUp() override { setBundlePreviewPainter(drawBundlePreview); }
};

const testing::Environment* const applicationPreviewPainter =
    testing::AddGlobalTestEnvironment(new ApplicationPreviewPainter);

} // namespace
