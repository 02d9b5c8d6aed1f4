/*
 * Checks the help table that makeHelpSections builds: its sections, the keys it asks for and the
 * texts that result. The builder takes a lookup function, and the tests steer it through that: one
 * lookup records every request and answers with the defaults, one marks the keys, one wraps
 * catalogueHelpLookup and notes its answers. kSections holds the expected layout and is walked in
 * step with the table. Requests are matched to titles, intros and blocks by the order of the
 * calls, so a change in that order fails here even if the texts stay right.
 */
#include "UI/Sheets/HelpContent.h"

#include "UI/Design/Symbols.h"
#include "UI/Sheets/HelpBlockTexts.h"
#include "UI/Sheets/HelpView.h"
#include "Strings/StringCatalog.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

QString qt(std::string_view text)
{
    // The size is passed along because a string_view need not end in a zero byte. The result is a
    // copy and outlives the view.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One letter per block: Heading, Paragraph, Bullets, Tip.
std::string shape(const HelpSection& section)
{
    std::string letters;
    // The variant's index picks the letter, so "HPBT" has to follow the order of the alternatives
    // in HelpBlock::content. A heading, a paragraph and a tip have the indexes 0, 1 and 3 and give
    // "HPT".
    for (const HelpBlock& block : section.blocks)
        letters += "HPBT"[block.content.index()];
    return letters;
}

QStringList allTexts(const std::vector<HelpSection>& sections)
{
    QStringList all;
    for (const HelpSection& section : sections) {
        // A section without an intro adds an empty string here, so the list keeps two entries per
        // section ahead of its blocks.
        all << section.title << section.intro.value_or(QString());
        for (const HelpBlock& block : section.blocks)
            all << blockTexts(block);
    }
    return all;
}

struct Request {
    QString key;
    // No value means the builder passed no default, which is a different case from an empty
    // default text.
    std::optional<QString> englishDefault;
};

// A catalogue that knows no key and keeps every request.
struct EmptyCatalogue {
    std::vector<Request> requests;

    HelpTextLookup lookup()
    {
        // The lambda holds a pointer to this object, so the catalogue must outlive the lookup it
        // hands out. Requests are stored as QString copies, since the views need not stay valid
        // after the call.
        return [this](std::string_view key, std::optional<std::string_view> englishDefault) {
            requests.push_back({qt(key), englishDefault ? std::optional(qt(*englishDefault)) : std::nullopt});
            return englishDefault ? qt(*englishDefault) : qt(key);
        };
    }
};

struct SectionCase {
    // The part of the keys after "help.", as in "help.recording.intro"; it also labels a failure.
    const char* name;
    const char* title;
    const char* icon;
    const char* shape;
};
const SectionCase kSections[] = {
    {"gettingStarted", "Getting Started", "sparkles", "HPHPT"},
    {"recording", "Recording", "record.circle", "HPHPHPT"},
    {"editing", "Editing", "scissors", "HPHPHPT"},
    {"effects", "Effects", "wand.and.stars", "HPHPHPHP"},
    {"exporting", "Exporting", "square.and.arrow.up", "HPHPT"},
    {"troubleshooting", "Troubleshooting", "wrench.and.screwdriver", "HPHPHPHPT"},
};

TEST(HelpContent, SixSectionsInOrderWithTheirBlocks)
{
    const std::vector<HelpSection>& sections = HelpView::sections();
    // A wrong count ends the test here, before the loop uses the table's size to index kSections.
    ASSERT_EQ(sections.size(), std::size(kSections));
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const SectionCase& c = kSections[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sections[i].title, QString::fromUtf8(c.title));
        EXPECT_EQ(sections[i].icon, c.icon);
        EXPECT_TRUE(Symbols::path(sections[i].icon)) << "the sidebar draws it";
        ASSERT_TRUE(sections[i].intro);
        EXPECT_FALSE(sections[i].intro->isEmpty());
        EXPECT_EQ(shape(sections[i]), c.shape) << "effects alone has no tip; no section has bullets";
    }
}

TEST(HelpContent, AnEmptyCatalogueGivesTitleKeysAndEnglishDefaults)
{
    EmptyCatalogue catalogue;
    const std::vector<HelpSection> sections = makeHelpSections(catalogue.lookup());
    ASSERT_EQ(sections.size(), std::size(kSections));
    // One title and one intro for each of the six sections, plus one request per block: the shapes
    // above have 5 + 7 + 7 + 8 + 5 + 9 = 41 letters.
    ASSERT_EQ(catalogue.requests.size(), 6u + 6u + 41u) << "each text is looked up once";

    // One cursor runs through the requests of all sections. It relies on the builder asking for a
    // section's title first, then its intro, then its blocks from top to bottom.
    std::size_t next = 0;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const QString name = QString::fromUtf8(kSections[i].name);
        SCOPED_TRACE(kSections[i].name);
        const Request& title = catalogue.requests[next++];
        EXPECT_EQ(title.key, "help.section." + name);
        EXPECT_EQ(title.englishDefault, std::nullopt) << "titles have no English default";
        EXPECT_EQ(sections[i].title, title.key);

        const Request& intro = catalogue.requests[next++];
        EXPECT_EQ(intro.key, "help." + name + ".intro");
        EXPECT_EQ(sections[i].intro, intro.englishDefault);

        // Set by a heading and read by the paragraph after it: "source.heading" sets "source", so
        // the next key has to end in "source.body".
        QString topic;
        for (const HelpBlock& block : sections[i].blocks) {
            const Request& request = catalogue.requests[next++];
            SCOPED_TRACE(request.key.toStdString());
            ASSERT_TRUE(request.englishDefault);
            EXPECT_EQ(blockTexts(block), QStringList{*request.englishDefault});
            EXPECT_TRUE(request.key.startsWith("help." + name + "."));
            // Six is the length of "help." plus the dot after the name. For
            // "help.recording.source.heading" 9 + 6 = 15 characters go and "source.heading" is
            // left.
            const QString rest = request.key.mid(name.size() + 6);
            if (std::holds_alternative<HelpBlock::Heading>(block.content)) {
                EXPECT_TRUE(rest.endsWith(".heading"));
                // Cuts off ".heading", which is 8 characters long.
                topic = rest.chopped(8);
            } else if (std::holds_alternative<HelpBlock::Paragraph>(block.content)) {
                EXPECT_EQ(rest, topic + ".body") << "a paragraph follows its heading";
            } else {
                // A tip belongs to the section and not to a topic, so its key has no further dot,
                // as in "shortcutTip".
                EXPECT_TRUE(rest.endsWith("Tip") && !rest.contains('.'));
            }
        }
    }
    std::set<QString> keys;
    for (const Request& request : catalogue.requests)
        keys.insert(request.key);
    EXPECT_EQ(keys.size(), catalogue.requests.size()) << "no key is used twice";
}

TEST(HelpContent, TheQuotedEnglishTextsAreVerbatim)
{
    EmptyCatalogue catalogue;
    // The sections are dropped; the call is made for the requests it leaves in the catalogue.
    makeHelpSections(catalogue.lookup());
    std::map<QString, QString> english;
    for (const Request& request : catalogue.requests)
        english[request.key] = request.englishDefault.value_or(QString());

    const std::pair<const char*, const char*> quoted[] = {
        {"help.exporting.intro", "Ship to MP4, HEVC, or ProRes."},
        {"help.troubleshooting.intro", "If something goes wrong, this section is your first stop."},
        {"help.gettingStarted.firstLaunch.heading", "First launch"},
        {"help.gettingStarted.welcome.heading", "The welcome screen"},
        {"help.gettingStarted.shortcutTip", "Press Ctrl+/ at any time to see every keyboard shortcut."},
        {"help.recording.source.heading", "Picking a source"},
        {"help.recording.countdown.heading", "The countdown"},
        {"help.recording.hud.heading", "The floating HUD"},
        {"help.editing.timeline.heading", "The timeline"},
        {"help.editing.preview.heading", "The preview"},
        {"help.editing.inspector.heading", "The inspector"},
        {"help.effects.autoZoom.heading", "Auto-zoom"},
        {"help.effects.backgrounds.heading", "Backgrounds"},
        {"help.effects.captions.heading", "Captions"},
        {"help.effects.colorGrading.heading", "Color grading"},
        {"help.exporting.format.heading", "Format and quality"},
        {"help.exporting.share.heading", "Finding your video"},
        {"help.troubleshooting.recordingFails.heading", "Recording fails to start"},
        {"help.troubleshooting.noAudio.heading", "No audio in the recording"},
        {"help.troubleshooting.autoZoom.heading", "Auto-zoom does nothing"},
        {"help.troubleshooting.exportFails.heading", "Export crashes or hangs"},
    };
    for (const auto& [key, text] : quoted) {
        SCOPED_TRACE(key);
        // For an unknown key operator[] inserts an empty string, so a renamed key shows up as a
        // mismatch.
        EXPECT_EQ(english[key], QString::fromUtf8(text));
    }
}

TEST(HelpContent, EveryTextHasItsEntryInTheHelpTableWithItsEnglishDefault)
{
    EmptyCatalogue catalogue;
    makeHelpSections(catalogue.lookup());
    for (const Request& request : catalogue.requests) {
        SCOPED_TRACE(request.key.toStdString());
        const std::string key = request.key.toStdString();
        const std::string_view text = localizedString(key, "");
        EXPECT_FALSE(text.empty()) << "the help table has the key";
        // Titles carry no default, so for them the presence of a text is all that is checked.
        if (request.englishDefault) {
            EXPECT_EQ(qt(text), *request.englishDefault);
        }
    }
}

TEST(HelpContent, CatalogueEntriesWinOverTheEnglishDefaults)
{
    const std::vector<HelpSection> sections = makeHelpSections([](std::string_view key, std::optional<std::string_view>) {
        // Ignores the default and marks the key, so a text that did not come from this answer
        // lacks the marks.
        return "«" + qt(key) + "»";
    });
    for (const QString& text : allTexts(sections))
        EXPECT_TRUE(text.startsWith("«help.") && text.endsWith("»")) << text.toStdString();
}

TEST(HelpContent, TheTextsStateTheFactsOfThisLinuxBuild)
{
    std::map<QString, QString> shown;
    const HelpTextLookup catalogue = catalogueHelpLookup();
    const std::vector<HelpSection> sections =
        makeHelpSections([&](std::string_view key, std::optional<std::string_view> englishDefault) {
            // Stores each final text under its key on the way through, so that the facts below can
            // be looked up by key.
            return shown[qt(key)] = catalogue(key, englishDefault);
        });
    EXPECT_EQ(allTexts(sections), allTexts(HelpView::sections())) << "the same texts as the sheet's table";

    for (const QString& text : allTexts(sections)) {
        SCOPED_TRACE(text.toStdString());
        // The search minds upper and lower case: "Dock" is refused, while "dock or panel",
        // required below, passes.
        for (const char* foreign : {"Cmd+", "Opt+", "System Settings", "AirDrop", "macOS", "Final Cut", "Dock", "Delete"})
            EXPECT_FALSE(text.contains(QString::fromUtf8(foreign))) << foreign;
    }

    // A key may come up more than once, with one row for each fact its text has to state. The
    // wording around the fact is free.
    const std::pair<const char*, const char*> facts[] = {
        {"help.gettingStarted.intro", "Velnor Screen"},
        {"help.gettingStarted.shortcutTip", "Ctrl+/"},
        {"help.recording.countdown.body", "3-second"},
        {"help.recording.countdown.body", "dock or panel"},
        {"help.recording.hud.body", "Ctrl+Shift+Alt+R"},
        {"help.recording.hud.body", "out of the picture"},
        {"help.recording.hud.body", "the moment you press Stop"},
        {"help.recording.zoomTip", "Super+Shift+Z"},
        {"help.editing.timeline.body", "Ctrl+K"},
        {"help.editing.timeline.body", "Backspace"},
        {"help.editing.saveTip", "Ctrl+S"},
        {"help.effects.autoZoom.body", "1.8x"},
        {"help.effects.colorGrading.body", "(Cinematic Cool, Warm, Teal & Orange, Neutral)"},
        {"help.exporting.format.body", "Ctrl+E"},
        {"help.exporting.format.body", "a preset (its resolution and frame rate), the container"},
        {"help.exporting.format.body", "whether to include audio"},
        {"help.exporting.proresTip", "5 to 10 times larger than HEVC"},
        {"help.troubleshooting.recordingFails.body", "X11 session whose X server lists the display"},
        {"help.troubleshooting.recordingFails.body", "On a Wayland desktop it goes through the desktop's screen-sharing portal"},
        {"help.troubleshooting.noAudio.body", "monitor of your default output"},
        {"help.troubleshooting.noAudio.body", "default input"},
        {"help.troubleshooting.supportTip", "support@tarnwick.tech"},
    };
    for (const auto& [key, fact] : facts) {
        SCOPED_TRACE(key);
        // A key that was not asked for yields an empty text, which contains none of the facts and
        // fails.
        EXPECT_TRUE(shown[key].contains(QString::fromUtf8(fact))) << shown[key].toStdString();
    }
    // An absent key would pass this check, but the rows above already require facts under the same
    // key.
    EXPECT_FALSE(shown["help.exporting.format.body"].contains(QStringLiteral("bit rate"))) << "the sheet has no such control";
}

TEST(HelpContent, SectionIdsLastTheRunBlockIdsDoNot)
{
    const std::vector<HelpSection>& first = HelpView::sections();
    const std::vector<HelpSection>& second = HelpView::sections();
    // Compares addresses: both calls have to return the same object, which is what keeps the
    // section ids stable.
    EXPECT_EQ(&first, &second) << "built once";
    std::set<Uuid> ids;
    for (const HelpSection& section : first)
        ids.insert(section.id);
    // The set drops duplicates, so equal sizes mean that no two sections share an id.
    EXPECT_EQ(ids.size(), first.size());

    const std::vector<HelpSection> rebuilt = makeHelpSections(catalogueHelpLookup());
    for (std::size_t i = 0; i < rebuilt.size(); ++i)
        EXPECT_NE(rebuilt[i].id, first[i].id) << "a new table, new identifiers";

    const HelpBlock& block = first.front().blocks.front();
    // Two calls on the same block give different ids, so a block's id cannot be used to find that
    // block again.
    EXPECT_NE(block.id(), block.id());
}

} // namespace
