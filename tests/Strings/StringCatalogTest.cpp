#include "Strings/StringCatalog.h"

#include <gtest/gtest.h>

namespace {

TEST(StringCatalog, GivesEnglishTextsAndTheKeyWhenUnknown)
{
    struct Case { const char* key; const char* text; };
    const Case cases[] = {
        {"cameraShape.circle", "Circle"},
        {"cameraShape.roundedRect", "Rounded Rectangle"},
        {"compositionStyle.center", "Center on Cursor"},
        {"compositionStyle.followWithLead", "Follow with Lead"},
        {"compositionStyle.ruleOfThirds", "Rule of Thirds"},
        {"cameraShape.Circle", "cameraShape.Circle"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(localizedString(c.key), c.text);
    }
}

TEST(StringCatalog, TheTwoArgumentFormGivesTheDefaultForAnUnknownKey)
{
    EXPECT_EQ(localizedString("cameraShape.square", "Box"), "Square");
    EXPECT_EQ(localizedString("help.unknown.key", "Some text"), "Some text");
}

} // namespace
