// docs/api.md has one "### METHOD /path" heading per route the server answers, and no other.
#include "Network/LocalAPIRoutes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// Collects the text after the marker as it stands, trailing spaces included, so a heading has to
// match a route character for character. A repeated heading counts once.
std::set<std::string> referenceHeadings(std::istream& text)
{
    std::set<std::string> headings;
    std::string line;
    while (std::getline(text, line)) {
        // The fourth character must be a space, which rules out deeper headings such as "#### ".
        if (line.starts_with("### "))
            headings.insert(line.substr(4));
    }
    return headings;
}

// Builds "METHOD /path" in the same form as the headings. Routes that are not in service are left
// out, so documenting one counts as an extra heading.
std::set<std::string> servedRoutes()
{
    std::set<std::string> routes;
    for (const Route& route : localAPIRoutes()) {
        if (route.inService())
            routes.insert(std::string(route.method) + " " + std::string(route.path));
    }
    return routes;
}

// Puts each item on a line of its own for the failure message.
std::string listed(const std::set<std::string>& items)
{
    std::ostringstream text;
    for (const std::string& item : items)
        text << "\n  " << item;
    return text.str();
}

// Set difference. It is called in both directions, since each direction finds a different kind of
// mismatch.
std::set<std::string> without(const std::set<std::string>& items, const std::set<std::string>& removed)
{
    std::set<std::string> rest;
    for (const std::string& item : items) {
        if (!removed.contains(item))
            rest.insert(item);
    }
    return rest;
}

TEST(ApiReference, NamesEveryServedRouteAndNoOther)
{
    // VELNOR_SOURCE_DIR comes from the build, so the test does not depend on the working
    // directory.
    std::ifstream file(std::string(VELNOR_SOURCE_DIR) + "/docs/api.md");
    ASSERT_TRUE(file) << "docs/api.md cannot be read";
    const std::set<std::string> documented = referenceHeadings(file);
    const std::set<std::string> served = servedRoutes();
    // With no routes at all, the first comparison below would pass without checking anything.
    ASSERT_FALSE(served.empty());

    EXPECT_EQ(without(served, documented), std::set<std::string>{})
        << "routes without a heading in docs/api.md:" << listed(without(served, documented));
    EXPECT_EQ(without(documented, served), std::set<std::string>{})
        << "headings in docs/api.md that are no route:" << listed(without(documented, served));
}

TEST(ApiReference, HeadingsAreReadExactly)
{
    // Near misses: four hashes, two hashes, and a marker in the middle of a line.
    std::istringstream text("# API\n### GET /health\n#### GET /not-a-route-level\n##  POST /x\n"
                            "### POST /project/clip/{id}/speed\nprose ### GET /inline\n");
    EXPECT_EQ(referenceHeadings(text), (std::set<std::string>{"GET /health", "POST /project/clip/{id}/speed"}));
}

} // namespace
