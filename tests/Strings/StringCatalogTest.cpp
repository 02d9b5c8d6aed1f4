/*
 * Looks up texts by key, with and without a default, and checks which unknown keys end up in the
 * file named by VELNOR_MISSING_TEXTS. Each test creates a MissingTextsList before its first
 * lookup, because the variable belongs to the whole process and has to be in place by then. The
 * guard puts the former value back when its scope ends.
 */
#include "Strings/StringCatalog.h"

#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Points the missing-texts list at a file (or nowhere) for one test, and restores the test
// command's own list after it, so the unknown keys these tests look up on purpose are not
// reported as texts the program lacks.
class MissingTextsList {
public:
    explicit MissingTextsList(const char* file)
    {
        // Copied into a string before the variable is changed, since the pointer from getenv may
        // not stay valid after that.
        if (const char* current = std::getenv("VELNOR_MISSING_TEXTS"))
            saved_ = current;
        if (file)
            setenv("VELNOR_MISSING_TEXTS", file, 1);
        else
            unsetenv("VELNOR_MISSING_TEXTS");
    }
    ~MissingTextsList()
    {
        // An empty optional means the variable was not set before, so it is removed again rather
        // than left with an empty value.
        if (saved_)
            setenv("VELNOR_MISSING_TEXTS", saved_->c_str(), 1);
        else
            unsetenv("VELNOR_MISSING_TEXTS");
    }
    // A copy would restore the variable a second time, at the end of its own life.
    MissingTextsList(const MissingTextsList&) = delete;
    MissingTextsList& operator=(const MissingTextsList&) = delete;

private:
    std::optional<std::string> saved_;
};

TEST(StringCatalog, GivesEnglishTextsAndTheKeyWhenUnknown)
{
    const MissingTextsList noList(nullptr);
    struct Case { const char* key; const char* text; };
    // The last two rows are the fallback: keys are case-sensitive, so cameraShape.Circle comes
    // back as it is, and an empty key gives an empty text.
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
    const MissingTextsList noList(nullptr);
    EXPECT_EQ(localizedString("cameraShape.square", "Box"), "Square");
    EXPECT_EQ(localizedString("help.unknown.key", "Some text"), "Some text");
}

TEST(StringCatalog, ListsEachKeyNoTableHasInTheNamedFile)
{
    TempDir folder;
    const std::string file = (folder.path() / "missing-texts.log").string();
    {
        const MissingTextsList list(file.c_str());
        EXPECT_EQ(localizedString("cameraShape.circle"), "Circle");
        EXPECT_EQ(localizedString("Stop streaming?"), "Stop streaming?");
        EXPECT_EQ(localizedString("cameraShape.square", "Box"), "Square");
        EXPECT_EQ(localizedString("inspector.no.such.text", "Some text"), "Some text");
    }
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Only the two unknown keys are listed, in the order of lookup. Having a default text does not
    // keep a key off the list, and the key is written, not the default.
    EXPECT_EQ(lines, (std::vector<std::string>{"Stop streaming?", "inspector.no.such.text"}));
}

} // namespace
