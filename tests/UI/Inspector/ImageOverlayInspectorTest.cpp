/*
 * Drives the image panel of the Stickers tab with clicks, slider moves and file dialogs, and
 * checks the overlays stored in the clip against the cards shown for them. Free helpers write the
 * picture files, one of them with a false size, and the fixture class opens a clip, finds the
 * visible cards, rows and buttons, and answers the dialog. A test prepares its clip, then calls
 * openWith, since the lookups search the panel and need its tab open. stored() and cards() look
 * afresh at each call, so a test calls them again after a change.
 */
#include "FileDialogAnswer.h"
#include "InspectorFixture.h"
#include "OverlayFrame.h"

#include "App/UserFolders.h"
#include "Document/FileBookmark.h"
#include "TestSupport/HeicFile.h"
#include "UI/Inspector/FineSlider.h"
#include "UI/Inspector/ImageOverlayInspector.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QToolButton>

#include <sys/stat.h>

#include <cstdint>
#include <fstream>

namespace {

// A PNG of one colour.
std::filesystem::path writePNG(const std::filesystem::path& file, QSize size, QColor color)
{
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(color);
    EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG"));
    return file;
}

// The checksum PNG puts behind each chunk, worked out bit by bit: it starts with all bits set and
// is inverted at the end. Without a right one a reader could turn the file down as damaged before
// it looks at the claimed size.
std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        // The subtraction makes a mask from the lowest bit, all ones for 1 and zero for 0, so the
        // polynomial is mixed in only when a set bit is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Highest byte first, as PNG stores its numbers: 100000 is 0x000186A0 and becomes the bytes 00 01
// 86 A0.
std::string bigEndian(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// The length counts the data alone, while the checksum covers type and data. IEND with no data
// thus has length 0 and a checksum over its four letters.
std::string chunk(const std::string& type, const std::string& data)
{
    return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A small file whose header claims a picture of 100000 × 100000 pixels.
std::filesystem::path writeHugeClaimPNG(const std::filesystem::path& file)
{
    // The length 5 is given because the literal holds zero bytes; without it the string would end
    // at the first of them. With the two sizes the header has the 13 bytes IHDR asks for.
    const std::string header = bigEndian(100000) + bigEndian(100000) + std::string("\x08\x06\x00\x00\x00", 5);
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
                            chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", "");
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(file, std::ios::binary) << png;
    return file;
}

class ImageOverlayInspectorTest : public ::testing::Test, protected InspectorFixture {
protected:
    // Each call opens a new bundle and selects its first clip, so a test can call it in a loop and
    // begin every round with only the overlays of the clip it passes.
    void openWith(Clip clip)
    {
        openClips({std::move(clip)});
        chooseTab(InspectorTab::stickers);
        ASSERT_NE(panel(), nullptr);
    }
    // Null while another tab's panel is shown, because the cast checks the real type.
    ImageOverlayInspector* panel() const { return dynamic_cast<ImageOverlayInspector*>(view.panel()); }
    const std::vector<ImageOverlay>& stored() const { return storedClip().imageOverlays; }

    // A bookmark that cannot be made fails the test but gives empty bytes, so the run goes on.
    // Tests that take a file away call this while the file is still there.
    Bytes bookmarkOf(const std::filesystem::path& file)
    {
        auto made = FileBookmark::make(file);
        EXPECT_TRUE(made) << file;
        return made ? *made : Bytes{};
    }
    // The range starts at 3 s of the recording and lasts 4 s, which lies within the ten-second
    // clips the tests put it in.
    ImageOverlay overlayOf(const std::filesystem::path& file, NormalizedPoint position = {0.5, 0.5})
    {
        ImageOverlay overlay = newImageOverlay(TimeRange{{3}, {4}}, bookmarkOf(file));
        overlay.position = position;
        return overlay;
    }

    bool emptyStateShown() const
    {
        // isVisibleTo asks whether the widget would show if the panel did, so the answer does not
        // depend on the window itself being on screen.
        QWidget* empty = panel()->findChild<QWidget*>(QStringLiteral("ImageOverlayEmptyState"));
        return empty && empty->isVisibleTo(panel());
    }
    // The cards shown, top to bottom.
    std::vector<QWidget*> cards() const
    {
        std::vector<QWidget*> shown;
        for (QWidget* card : panel()->findChildren<QWidget*>(QStringLiteral("ImageOverlayCard"))) {
            if (card->isVisibleTo(panel()))
                shown.push_back(card);
        }
        // findChildren does not promise the order on screen, so the cards are sorted by their
        // index in the layout. This needs all of them to share one parent layout.
        const auto place = [](QWidget* card) { return card->parentWidget()->layout()->indexOf(card); };
        std::sort(shown.begin(), shown.end(), [&](QWidget* a, QWidget* b) { return place(a) < place(b); });
        return shown;
    }
    QWidget* cardOf(const Uuid& id) const
    {
        for (QWidget* card : cards()) {
            if (card->property("overlayID").toString().toStdString() == id.uuidString())
                return card;
        }
        return nullptr;
    }
    // The cards repeat the same row labels, so the search stays within one card; the fixture's
    // row() would stop at the first match in the whole panel.
    static SliderRow* rowOf(QWidget* card, const QString& label)
    {
        for (SliderRow* row : card->findChildren<SliderRow*>()) {
            if (row->label() == label)
                return row;
        }
        return nullptr;
    }
    // Moves a card's slider as the user would, to `value` within `range`.
    static void move(SliderRow* row, double value, SliderRange range)
    {
        // The range has to be the one the row itself uses, as it turns the value into a slider
        // position: -90 within -360 to 360 is 270 / 720, or 0.375 of the maximum. The position is
        // a whole number, so the value stored may differ slightly from the one asked for.
        auto* slider = static_cast<FineSlider*>(row->slider());
        slider->moveByUser(positionOf(*slider, value, range));
    }
    // Hidden buttons with the same text are left out, so a test can ask for exactly one.
    std::vector<QPushButton*> addButtons() const
    {
        std::vector<QPushButton*> shown;
        for (QPushButton* button : panel()->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Add Image") && button->isVisibleTo(panel()))
                shown.push_back(button);
        }
        return shown;
    }
    // Chooses the file in the dialog of the add button; gives the folder the dialog opened in.
    QString addThroughDialog(const std::filesystem::path& file)
    {
        EXPECT_EQ(addButtons().size(), 1u);
        // The ASSERT macros cannot be used in a function that returns a value, so the count is
        // checked again to keep front() off an empty list.
        if (addButtons().size() != 1)
            return {};
        QString start;
        // Has to be set up before the click, which does not return until the modal dialog has
        // closed. The callback runs during that click, so `start` is filled in by the time it is
        // returned.
        FileDialogAnswer answer([&](QFileDialog& dialog) {
            start = dialog.directory().absolutePath();
            FileDialogAnswer::choose(QString::fromStdString(file.string()))(dialog);
        });
        QTest::mouseClick(addButtons().front(), Qt::LeftButton);
        EXPECT_TRUE(answer.answered());
        return start;
    }
    // Both halves count: a card that showed the placeholder beside a thumbnail would not pass.
    static bool showsPlaceholder(QWidget* card)
    {
        return card->findChild<QWidget*>(QStringLiteral("imageOverlayPlaceholder"))->isVisibleTo(card) &&
               !card->findChild<QLabel*>(QStringLiteral("imageOverlayThumbnail"))->isVisibleTo(card);
    }
    // The colour in the middle of a card's thumbnail; invalid when it shows none.
    static QColor thumbnailCentre(QWidget* card)
    {
        auto* thumbnail = card->findChild<QLabel*>(QStringLiteral("imageOverlayThumbnail"));
        const QPixmap picture = thumbnail->pixmap();
        if (!thumbnail->isVisibleTo(card) || picture.isNull())
            return {};
        const QImage image = picture.toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }
};

TEST_F(ImageOverlayInspectorTest, TheFirstImageReplacesTheEmptyStateAndTheLastDeleteBringsItBack)
{
    openWith(sampleClip("one", 0, 0, 10));
    EXPECT_TRUE(emptyStateShown());
    EXPECT_TRUE(cards().empty());

    const std::filesystem::path red = writePNG(dir.path() / "red.png", {64, 32}, Qt::red);
    // Both paths go through QDir, so they are compared in the same spelling.
    EXPECT_EQ(addThroughDialog(red), QDir(userFolder(UserFolder::pictures)).absolutePath()) << "the user's Pictures folder first";
    ASSERT_EQ(stored().size(), 1u);
    const ImageOverlay& added = stored().front();
    EXPECT_EQ(added.imageBookmark, bookmarkOf(red));
    EXPECT_EQ(added.position, (NormalizedPoint{0.5, 0.5}));
    EXPECT_EQ(added.scale, 0.25);
    EXPECT_EQ(added.rotation, 0);
    EXPECT_EQ(added.opacity, 1.0);
    EXPECT_EQ(added.cornerRadius, 0);
    EXPECT_EQ(added.shadow, ShadowStyle::none);
    EXPECT_FALSE(emptyStateShown());
    ASSERT_EQ(cards().size(), 1u);
    ASSERT_EQ(addButtons().size(), 1u);
    QLayout* list = cards().front()->parentWidget()->layout();
    // A higher index in the list's layout means the button stands below the card.
    EXPECT_GT(list->indexOf(addButtons().front()), list->indexOf(cards().front()));
    EXPECT_EQ(thumbnailCentre(cards().front()), QColor(Qt::red));

    // The same file again is a second overlay of its own.
    addThroughDialog(red);
    ASSERT_EQ(stored().size(), 2u);
    EXPECT_NE(stored()[0].id, stored()[1].id);
    EXPECT_EQ(cards().size(), 2u);

    // A cancelled dialog adds nothing. It opens where the last image was chosen.
    {
        QString start;
        FileDialogAnswer answer([&](QFileDialog& dialog) {
            start = dialog.directory().absolutePath();
            FileDialogAnswer::cancel(dialog);
        });
        QTest::mouseClick(addButtons().front(), Qt::LeftButton);
        EXPECT_TRUE(answer.answered());
        EXPECT_EQ(start, QDir(QString::fromStdString(dir.path().string())).absolutePath());
    }
    EXPECT_EQ(stored().size(), 2u);

    // The first card is looked up again for each press, so the second press lands on the one that
    // moved up after the first was deleted.
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(cards().front()->findChild<QToolButton*>(), Qt::LeftButton);
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(emptyStateShown());
    EXPECT_TRUE(cards().empty());
    EXPECT_TRUE(everyStepNamed("Stickers")) << "each change is a step of the tab";
}

// A new sticker lasts four seconds of the video (all of a shorter clip), centred on the
// middle of what the clip shows of its recording, in point counted.
TEST_F(ImageOverlayInspectorTest, ANewOverlayIsCentredOnWhatTheClipShows)
{
    struct Case {
        const char* name;
        double in;
        double out;
        double speed;
        double start;      // on the recording's axis
        double duration;
    };
    // Four seconds of video take 4 × speed seconds of recording. At speed 2 that is 8 s around the
    // middle of 0 to 10, so the start is 5 - 4 = 1; at 0.1 it is 0.4 s from 5 - 0.2 = 4.8. After
    // the split the middle is 15, which gives 13.
    const Case cases[] = {
        {"10 s", 0, 10, 1, 3, 4},
        {"4 s", 0, 4, 1, 0, 4},
        {"3 s: all of it", 0, 3, 1, 0, 3},
        {"10 s at twice the speed", 0, 10, 2, 1, 8},
        {"the right half after a split", 10, 20, 1, 13, 4},
        {"speed 0, read as 0.1", 0, 10, 0, 4.8, 0.4},
    };
    const std::filesystem::path picture = writePNG(dir.path() / "p.png", {8, 8}, Qt::blue);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The clip begins at 2 on the timeline, so a start wrongly counted in timeline seconds
        // would differ from the expected one.
        Clip clip = sampleClip("one", 2, row.in, row.out);
        clip.speed = row.speed;
        openWith(clip);
        addThroughDialog(picture);
        ASSERT_EQ(stored().size(), 1u);
        const TimeRange placed = stored().front().timeRange;
        EXPECT_NEAR(placed.start.seconds, row.start, 1e-9);
        EXPECT_NEAR(placed.duration.seconds, row.duration, 1e-9);
        EXPECT_GE(placed.start.seconds, row.in);
        EXPECT_LE(placed.end().seconds, row.out + 1e-9);
    }
}

// With the playhead within the clip a new sticker begins there, as a title does, and the
// frame under the playhead shows it; its card says when it starts and how long it lasts.
TEST_F(ImageOverlayInspectorTest, ANewOverlayBeginsAtThePlayheadAndItsCardSaysWhen)
{
    struct Case {
        const char* name;
        double playhead;   // timeline seconds; the clip starts at 2 and shows 0 to 10
        double start;      // on the recording's axis
        const char* timing;
    };
    // A playhead at 4 is 4 - 2 = 2 on the recording. At 11 it is 9, and four seconds from there
    // would pass the end at 10, so the start moves back to 6, which is 8 on the timeline. 12.5
    // lies behind the clip's end at 12, so the centred start 3 applies, shown as 5.
    const Case cases[] = {
        {"within the clip", 4, 2, "Starts at 4.0 s \u00b7 4.0 s long"},
        {"near its end: moved back to end with the clip", 11, 6, "Starts at 8.0 s \u00b7 4.0 s long"},
        {"on its first frame", 2, 0, "Starts at 2.0 s \u00b7 4.0 s long"},
        {"past its end: centred", 12.5, 3, "Starts at 5.0 s \u00b7 4.0 s long"},
    };
    const std::filesystem::path picture = writePNG(dir.path() / "p.png", {8, 8}, Qt::red);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Clip clip = sampleClip("one", 2, 0, 10);
        openWith(clip);
        // With no overlay pixels in the frame beforehand, those counted after the add can only
        // come from the new sticker.
        EXPECT_EQ(overlayPixelsAt(clip, c.playhead), 0) << "nothing drawn before";
        // Comes before the add, since the new overlay's start is taken from where the playhead
        // stands then.
        editor.setPlayheadTime(c.playhead);
        addThroughDialog(picture);
        ASSERT_EQ(stored().size(), 1u);
        EXPECT_NEAR(stored().front().timeRange.start.seconds, c.start, 1e-9);
        EXPECT_NEAR(stored().front().timeRange.duration.seconds, 4, 1e-9);
        // The clip covers 2 to 12 on the timeline, so the last case has no frame of it under the
        // playhead.
        if (c.playhead < 12) {
            EXPECT_GT(overlayPixelsAt(storedClip(), c.playhead), 1000) << "the frame under the playhead shows it";
        }
        ASSERT_EQ(cards().size(), 1u);
        auto* timing = cards().front()->findChild<QLabel*>(QStringLiteral("imageOverlayTiming"));
        ASSERT_NE(timing, nullptr);
        EXPECT_TRUE(timing->isVisibleTo(cards().front()));
        EXPECT_EQ(timing->text(), QString::fromUtf8(c.timing));
    }
}

TEST_F(ImageOverlayInspectorTest, RowsWriteTheirOverlayByIdAndAPositionKeepsTheOtherAxis)
{
    const std::filesystem::path picture = writePNG(dir.path() / "p.png", {8, 8}, Qt::blue);
    Clip clip = sampleClip("one", 0, 0, 10);
    // The four coordinates all differ, so a write to the wrong overlay or the wrong axis shows.
    clip.imageOverlays = {overlayOf(picture, {0.3, 0.7}), overlayOf(picture, {0.1, 0.2})};
    openWith(clip);
    const Uuid first = clip.imageOverlays[0].id;
    const Uuid second = clip.imageOverlays[1].id;
    ASSERT_EQ(cards().size(), 2u);

    move(rowOf(cardOf(second), QStringLiteral("Position X")), 0.9, {0, 1});
    // The axis left alone is compared exactly, the moved one with a tolerance, because only the
    // moved one went through the slider's whole steps.
    EXPECT_EQ(stored()[1].position.y, 0.2);
    EXPECT_NEAR(stored()[1].position.x, 0.9, 1e-3);
    move(rowOf(cardOf(second), QStringLiteral("Position Y")), 0.4, {0, 1});
    EXPECT_NEAR(stored()[1].position.x, 0.9, 1e-3);
    EXPECT_NEAR(stored()[1].position.y, 0.4, 1e-3);
    EXPECT_EQ(stored()[0], clip.imageOverlays[0]);

    // Each row names the field it should write through a member pointer, so one loop can move the
    // slider and read back the matching value.
    const struct {
        const char* label;
        SliderRange range;
        double value;
        double ImageOverlay::*field;
    } rows[] = {
        {"Scale", {0.01, 2}, 1.5, &ImageOverlay::scale},
        {"Rotation", {-360, 360}, -90, &ImageOverlay::rotation},
        {"Opacity", {0, 1}, 0.25, &ImageOverlay::opacity},
        {"Corner Radius", {0, 100}, 40, &ImageOverlay::cornerRadius},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        move(rowOf(cardOf(first), QString::fromLatin1(row.label)), row.value, row.range);
        // The tolerance grows with the range, as the slider's step does: for the rotation it is
        // 720 × 0.0001 = 0.072 degrees.
        EXPECT_NEAR(stored()[0].*row.field, row.value, (row.range.upper - row.range.lower) * 1e-4);
    }
    EXPECT_EQ(stored()[0].position, (NormalizedPoint{0.3, 0.7}));
    EXPECT_TRUE(everyStepNamed("Stickers")) << "each change is a step of the tab";

    // A card of an overlay removed meanwhile changes nothing.
    SliderRow* orphan = rowOf(cardOf(first), QStringLiteral("Scale"));
    bundle().update([&](Project& project) {
        Clip changed = project.timeline.clips[0];
        std::erase_if(changed.imageOverlays, [&](const ImageOverlay& overlay) { return overlay.id == first; });
        project.timeline.update(changed);
    });
    // A copy, not a reference, so it keeps the state from before the move to compare with.
    const Project before = project();
    move(orphan, 0.5, {0.01, 2});
    EXPECT_EQ(project().timeline, before.timeline);
    EXPECT_EQ(cards().size(), 1u);
}

TEST_F(ImageOverlayInspectorTest, TheThumbnailIsReadWhenTheCardIsBuiltNotAtEveryChange)
{
    const std::filesystem::path green = writePNG(dir.path() / "green.png", {40, 90}, Qt::green);
    Clip clip = sampleClip("one", 0, 0, 10);
    clip.imageOverlays = {overlayOf(green)};
    openWith(clip);
    // The pointer is kept to show later that the slider change left this same card in place and
    // did not build another.
    QWidget* card = cards().at(0);
    EXPECT_EQ(thumbnailCentre(card), QColor(Qt::green));

    // Gone from disk, the picture stays on its card through slider changes...
    std::filesystem::remove(green);
    // With the file gone, reading it again at this change could not give the picture, and the
    // centre would no longer be green.
    move(rowOf(card, QStringLiteral("Opacity")), 0.5, {0, 1});
    EXPECT_EQ(cards().at(0), card);
    EXPECT_EQ(thumbnailCentre(card), QColor(Qt::green));

    // ...and another bookmark is read at once.
    const std::filesystem::path blue = writePNG(dir.path() / "blue.png", {90, 40}, Qt::blue);
    const Bytes bookmark = bookmarkOf(blue);
    bundle().update([&](Project& project) {
        Clip changed = project.timeline.clips[0];
        changed.imageOverlays[0].imageBookmark = bookmark;
        project.timeline.update(changed);
    });
    // The card is looked up again, since the new bookmark may have led to another widget.
    EXPECT_EQ(thumbnailCentre(cards().at(0)), QColor(Qt::blue));
}

TEST_F(ImageOverlayInspectorTest, AHeicStickerShowsItsPictureOnItsCard)
{
    QImage picture(48, 48, QImage::Format_ARGB32);
    // Three clearly different channel values, so swapped channels would show. The checks below
    // allow 8 either way, as HEIC coding does not keep colours exactly.
    picture.fill(qRgb(40, 170, 220));
    const std::filesystem::path heic = dir.path() / "photo.heic";
    ASSERT_TRUE(writeHeic(picture, heic));
    Clip clip = sampleClip("one", 0, 0, 10);
    clip.imageOverlays = {overlayOf(heic)};
    openWith(clip);
    ASSERT_EQ(cards().size(), 1u);
    EXPECT_FALSE(showsPlaceholder(cards().front()));
    const QColor shown = thumbnailCentre(cards().front());
    ASSERT_TRUE(shown.isValid());
    EXPECT_NEAR(shown.red(), 40, 8);
    EXPECT_NEAR(shown.green(), 170, 8);
    EXPECT_NEAR(shown.blue(), 220, 8);
}

TEST_F(ImageOverlayInspectorTest, WhatCannotBeReadSafelyShowsThePlaceholder)
{
    const std::filesystem::path moved = writePNG(dir.path() / "moved.png", {8, 8}, Qt::red);
    // The bookmark is made before the rename, so it refers to a place where the file no longer is.
    const ImageOverlay movedOverlay = overlayOf(moved);
    std::filesystem::rename(moved, dir.path() / "elsewhere.png");

    const ImageOverlay hugeOverlay = overlayOf(writeHugeClaimPNG(dir.path() / "huge.png"));

    const std::filesystem::path fifo = writePNG(dir.path() / "fifo.png", {8, 8}, Qt::red);
    // Bookmarked while it is an ordinary file, which is then replaced by a pipe of the same name.
    // Opening a pipe to read waits until someone writes, so a panel that simply opened it would
    // hang the test here.
    const ImageOverlay fifoOverlay = overlayOf(fifo);
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    const std::filesystem::path text = dir.path() / "notes.png";
    std::ofstream(text) << "not a picture";
    const ImageOverlay textOverlay = overlayOf(text);

    Clip clip = sampleClip("one", 0, 0, 10);
    clip.imageOverlays = {movedOverlay, hugeOverlay, fifoOverlay, textOverlay};
    openWith(clip);
    ASSERT_EQ(cards().size(), 4u);
    for (QWidget* card : cards())
        EXPECT_TRUE(showsPlaceholder(card)) << card->property("overlayID").toString().toStdString();
    // The overlays stay, and their rows work.
    move(rowOf(cards().at(2), QStringLiteral("Rotation")), 45, {-360, 360});
    // Index 2 is the pipe's overlay, as the cards follow the order of the clip's list.
    EXPECT_NEAR(stored().at(2).rotation, 45, 0.1);
    EXPECT_EQ(stored().size(), 4u);
}

TEST_F(ImageOverlayInspectorTest, Screenshot)
{
    Clip clip = sampleClip("one", 0, 0, 10);
    QImage gradient(120, 80, QImage::Format_ARGB32);
    // The hue runs from 0 to 357 across the 120 columns and the brightness from 120 to 199 down
    // the 80 rows, so both stay within what fromHsv accepts.
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixelColor(x, y, QColor::fromHsv((x * 3) % 360, 200, 120 + y));
    const std::filesystem::path picture = dir.path() / "gradient.png";
    ASSERT_TRUE(gradient.save(QString::fromStdString(picture.string()), "PNG"));
    clip.imageOverlays = {overlayOf(picture, {0.25, 0.75}), overlayOf(dir.path() / "gradient.png")};
    // The copy exists just long enough to be bookmarked. Once it is deleted, the second card has
    // no file to read, and the screenshot shows a card with a picture and one without.
    std::filesystem::copy_file(picture, dir.path() / "gone.png");
    clip.imageOverlays[1].imageBookmark = bookmarkOf(dir.path() / "gone.png");
    std::filesystem::remove(dir.path() / "gone.png");
    openWith(clip);
    screenshot(view, "inspector-stickers.png");
    // Opening a clip without overlays puts the panel into its empty state for the second picture.
    openWith(sampleClip("two", 0, 0, 10));
    screenshot(view, "inspector-stickers-empty.png");
}

} // namespace
