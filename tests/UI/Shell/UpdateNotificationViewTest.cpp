/*
 * Drives the update sheet through a real checker that fetches its manifest from a loopback server.
 * A test sets the manifest with serve(), which returns once the check has ended, then reads the
 * sheet's visible buttons and labels or clicks them. Effects outside the sheet are recorded:
 * opened links go into a list, quit requests into a counter and a skipped version into temporary
 * settings. A test may serve again while the sheet is up, which is how changes to a visible offer
 * are covered.
 */
#include "UI/Shell/UpdateNotificationView.h"

#include "Ecosystem/UpdateChecker.h"
#include "Platform/Settings/UserSettings.h"
#include "TestSupport/LoopbackHttpServer.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/WidgetApplication.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// Builds the JSON body the checker reads. The minimum version is what turns an offer into a
// required update, so an empty one leaves the key out instead of sending an empty string.
QByteArray manifest(const QByteArray& version, const QByteArray& notes, const QByteArray& minimum = {},
                    const QByteArray& link = "https://downloads.tarnwick.tech/velnor-screen-4.2.tar.gz")
{
    QJsonObject object{{"version", QString::fromUtf8(version)}, {"build", "42"}, {"releaseNotes", QString::fromUtf8(notes)},
                       {"downloadURL", QString::fromUtf8(link)}, {"releaseDate", "2025-06-01"}};
    if (!minimum.isEmpty())
        object.insert("minimumVersion", QString::fromUtf8(minimum));
    return QJsonDocument(object).toJson();
}

// A checker brought into the state under test by a real check against a loopback
// manifest, and the sheet over it.
class UpdateNotificationViewTest : public testing::Test {
protected:
    // Before the fixture's widgets and server exist.
    static void SetUpTestSuite() { ensureDarkWidgetApplication(); }

    // The body is replaced before the check starts because the server reads it when a request
    // arrives. A failed ASSERT in here returns from this helper only; the calling test goes on.
    void serve(QByteArray body)
    {
        served = std::move(body);
        // wait() returns on the next emission after it is called, so a change signalled while
        // checkForUpdates() is still running does not end it. What ends it is a later change from
        // the event loop, after which a version must be known.
        QSignalSpy finished(&checker, &UpdateChecker::isCheckingChanged);
        checker.checkForUpdates();
        ASSERT_TRUE(finished.wait(30'000));
        ASSERT_TRUE(checker.latestVersion());
    }

    // Runs while the checker member is being constructed, so it may use only members declared
    // above the checker: the server for its address, and the list the lambda records links into.
    UpdateCheckerOptions options()
    {
        UpdateCheckerOptions o;
        o.updateURL = server.baseUrl().resolved(QUrl(QStringLiteral("/api/screen-version.json")));
        o.openURL = [this](const QUrl& url) { opened.push_back(url); };
        return o;
    }

    // The buttons on show, left to right.
    static QStringList buttonRow(const UpdateNotificationView& view)
    {
        QList<QPushButton*> buttons = view.findChildren<QPushButton*>();
        // isVisibleTo() asks whether a button would show once the sheet does, so it leaves out
        // buttons hidden for the current kind of offer without depending on the sheet being on
        // screen.
        buttons.removeIf([&](QPushButton* b) { return !b->isVisibleTo(&view); });
        // findChildren() follows the object tree, not the layout, so the order on screen has to
        // come from the positions. x() is relative to the parent, which makes this valid for
        // buttons sharing one container.
        std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        QStringList texts;
        for (QPushButton* button : buttons)
            texts << button->text();
        return texts;
    }

    // Returns null when no visible button has exactly this text, so a test can tell a hidden
    // button from one the user can press.
    static QPushButton* button(const UpdateNotificationView& view, const QString& text)
    {
        for (QPushButton* candidate : view.findChildren<QPushButton*>()) {
            if (candidate->text() == text && candidate->isVisibleTo(&view))
                return candidate;
        }
        return nullptr;
    }

    static QLabel* releaseNotes(const UpdateNotificationView& view)
    {
        return view.findChild<QLabel*>(QStringLiteral("releaseNotes"));
    }

    static void screenshot(UpdateNotificationView& view, const char* name)
    {
        const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(view.grab().save(QString::fromStdString((folder / name).string()), "PNG"));
    }

    // The order of these members matters. The settings file lies in the temporary directory, the
    // checker needs the settings, the server and the list of links, and the view refers to the
    // checker; destruction runs the other way and takes the view down first.
    TempDir config;
    UserSettings defaults{QString::fromStdString((config.path() / "settings.ini").string())};
    QByteArray served;
    // Answers each request with whatever body is current, regardless of the path asked for.
    LoopbackHttpServer server{
        [this](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response::json(200, served); }};
    std::vector<QUrl> opened;
    UpdateChecker checker{defaults, options()};
    int quitRequests = 0;
    UpdateNotificationView view{checker, [this] { ++quitRequests; }};
};

TEST_F(UpdateNotificationViewTest, AnOfferCanBeSkippedPostponedOrDownloaded)
{
    serve(manifest("4.2", "Faster exports.\nA calmer timeline."));
    view.show();
    EXPECT_EQ(view.width(), 420);
    EXPECT_EQ(buttonRow(view), (QStringList{"Skip", "Later", "Download"}));
    EXPECT_NE(view.findChild<QLabel*>(), nullptr);
    QStringList labels;
    for (const QLabel* label : view.findChildren<QLabel*>())
        if (label->isVisibleTo(&view))
            labels << label->text();
    EXPECT_TRUE(labels.contains("Update Available"));
    EXPECT_TRUE(labels.contains("v4.2"));
    EXPECT_TRUE(labels.contains("What's New"));
    EXPECT_FALSE(labels.contains("A required update must be installed to continue."));
    EXPECT_EQ(releaseNotes(view)->text(), QStringLiteral("Faster exports.\nA calmer timeline."));
    screenshot(view, "update-sheet.png");
}

TEST_F(UpdateNotificationViewTest, ButtonsActAndDismissAsTheirLabelsSay)
{
    struct Case {
        const char* button;
        QByteArray link;
        bool opens;
        bool skipped;
    };
    // The two Download rows differ only in the link's host, so the host alone decides whether the
    // link is opened.
    const Case cases[] = {
        {"Later", "https://downloads.tarnwick.tech/v.tar.gz", false, false},
        {"Skip", "https://downloads.tarnwick.tech/v.tar.gz", false, true},
        {"Download", "https://downloads.tarnwick.tech/v.tar.gz", true, false},
        {"Download", "https://elsewhere.example/v.tar.gz", false, false},  // closes, opens nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.link.toStdString());
        // One checker and one sheet serve all the rows, so traces of the previous row are cleared
        // first. Without this, the Download row after Skip would still find the skipped version in
        // the settings.
        opened.clear();
        defaults.remove(UpdateChecker::skipVersionKey);
        serve(manifest("4.2", "Notes", {}, c.link));
        view.show();
        QSignalSpy finished(&view, &QDialog::finished);
        QPushButton* pressed = button(view, c.button);
        ASSERT_NE(pressed, nullptr);
        pressed->click();
        EXPECT_EQ(finished.size(), 1);
        EXPECT_FALSE(view.isVisible());
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
        EXPECT_EQ(defaults.contains(UpdateChecker::skipVersionKey), c.skipped);
        EXPECT_EQ(quitRequests, 0);
    }
}

TEST_F(UpdateNotificationViewTest, EscapeClosesAnOrdinaryOffer)
{
    serve(manifest("4.2", "Notes"));
    view.show();
    QSignalSpy finished(&view, &QDialog::finished);
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(view.isVisible());
}

TEST_F(UpdateNotificationViewTest, AMandatoryUpdateLeavesOnlyDownloadNowAndQuit)
{
    serve(manifest("9.0", "Security fixes.", "9.0"));
    view.show();
    EXPECT_EQ(buttonRow(view), (QStringList{"Quit", "Download Now"}));
    screenshot(view, "update-sheet-mandatory.png");

    // The spy watches to the end of the test: neither Escape, nor close(), nor either button may
    // finish a required update's sheet. Quit only calls the handler the view was given.
    QSignalSpy finished(&view, &QDialog::finished);
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.close());
    EXPECT_TRUE(view.isVisible());

    button(view, "Download Now")->click();
    ASSERT_EQ(opened.size(), 1u);
    // The link is the manifest helper's default, which is why it names 4.2 although the offer is
    // 9.0.
    EXPECT_EQ(opened.front(), QUrl("https://downloads.tarnwick.tech/velnor-screen-4.2.tar.gz"));
    EXPECT_TRUE(view.isVisible()) << "the sheet stays open";
    EXPECT_EQ(quitRequests, 0);

    button(view, "Quit")->click();
    EXPECT_EQ(quitRequests, 1);
    EXPECT_TRUE(finished.isEmpty());
}

TEST_F(UpdateNotificationViewTest, AnOfferTurningMandatoryWhileShownSwapsTheButtons)
{
    serve(manifest("4.2", "Notes"));
    view.show();
    ASSERT_EQ(buttonRow(view), (QStringList{"Skip", "Later", "Download"}));
    // show() is not called again, so the visible sheet has to follow the checker's new result by
    // itself. A minimum of 4.0 below the offered 4.3 is enough to make the update required; the
    // two need not be equal.
    serve(manifest("4.3", "More notes", "4.0"));
    EXPECT_EQ(buttonRow(view), (QStringList{"Quit", "Download Now"}));
    EXPECT_EQ(releaseNotes(view)->text(), QStringLiteral("More notes"));
    QStringList labels;
    for (const QLabel* label : view.findChildren<QLabel*>())
        if (label->isVisibleTo(&view))
            labels << label->text();
    EXPECT_TRUE(labels.contains("A required update must be installed to continue."));
}

TEST_F(UpdateNotificationViewTest, ReleaseNotesArePlainTextInAFixedScrollingArea)
{
    serve(manifest("4.2", "<b>x</b> <a href=\"https://example.com\">link</a>"));
    view.show();
    const QLabel* notes = releaseNotes(view);
    EXPECT_EQ(notes->textFormat(), Qt::PlainText);
    EXPECT_EQ(notes->text(), QStringLiteral("<b>x</b> <a href=\"https://example.com\">link</a>"));
    EXPECT_FALSE(notes->openExternalLinks());
    // The height with one line of notes is the baseline that sixty lines, and then no notes at
    // all, must leave unchanged.
    const int shortHeight = view.height();

    QByteArray longNotes;
    for (int i = 0; i < 60; ++i)
        longNotes += "A line of release notes, number " + QByteArray::number(i) + ".\n";
    serve(manifest("4.2", longNotes));
    QCoreApplication::sendPostedEvents();  // the pending layout of the longer text
    EXPECT_EQ(view.height(), shortHeight) << "the sheet does not grow";
    const auto* area = view.findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->height(), 140);
    // A maximum above 0 means the text is taller than the viewport, so the lines past the fixed
    // 140 pixels are reached by scrolling and not cut off.
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);

    serve(manifest("4.2", ""));
    EXPECT_TRUE(area->isVisibleTo(&view)) << "an empty area still shows";
    EXPECT_EQ(view.height(), shortHeight);
}

} // namespace
