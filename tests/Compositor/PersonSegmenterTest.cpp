/*
 * Runs the segmentation model on a portrait and checks the masks by sampled grey values, then
 * checks the camera bubbles and composed frames drawn with them. Most checks set a segmenter or
 * bubble that has already seen pictures against a new one that has seen none, so a leftover of an
 * earlier picture shows up as a difference. Where the network runs in the background, the test
 * passes in a runner that only queues the jobs and runs them by hand, which fixes the order of
 * start, finish and next picture. Log lines go through one static list, filled only while a
 * CapturedLog lives.
 */
#include "Compositor/CameraBubble.h"
#include "Compositor/Compositor.h"
#include "Compositor/ModelPersonSegmenter.h"
#include "Platform/Vision/SelfieSegmentationModel.h"
#include "Document/Clip.h"
#include "Support/Log.h"
#include "TestSupport/TempDir.h"

#include "Compositor/Probes.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// The person mask of the real segmentation model, on the public-domain astronaut
// portrait of the test data (512 × 512: face about x 175-280, y 60-190; the flag at
// the top left, the grey backdrop at the top right).
namespace {

using Schedule = ModelPersonSegmenter::Schedule;

// A picture that can't be loaded only records a failure here, because gtest's fatal assertions
// need a function returning void. Callers therefore assert that the picture isn't null before they
// read its pixels.
Image astronaut()
{
    const QImage picture(QString::fromStdString((testDataDir() / "astronaut.png").string()));
    EXPECT_FALSE(picture.isNull());
    return Image(picture);
}

// Grayscale8 holds one byte per pixel, so x indexes the scan line directly. Nothing checks the
// range: the point must lie inside the mask.
int grey(const QImage& mask, int x, int y)
{
    EXPECT_EQ(mask.format(), QImage::Format_Grayscale8);
    return mask.constScanLine(y)[x];
}

// A function-local static lets captureLine, a plain function without captured state, and the tests
// reach the same list. The list has no lock of its own, so the jobs that log are run on the test's
// thread.
std::vector<std::string>& logLines()
{
    static std::vector<std::string> lines;
    return lines;
}

// Copies the text into a string, since a string_view doesn't keep the caller's buffer alive.
void captureLine(std::string_view line)
{
    logLines().emplace_back(line);
}

// Log lines of the segmenter while it lives in a test.
class CapturedLog {
public:
    // Empties the list before the sink is set, so it holds only lines logged during this object's
    // life and none of an earlier test.
    CapturedLog()
    {
        logLines().clear();
        Log::setSink(&captureLine);
    }
    // Sets no sink at all instead of putting an earlier one back, so two captures must not be
    // nested: the inner one's end would stop the outer one too.
    ~CapturedLog() { Log::setSink(nullptr); }
};

// Picture coordinates. The order matters: the first three lie on the face, and the bubble test
// picks them by index for its colour comparison.
const QPoint kPersonPoints[] = {{225, 120}, {200, 90}, {250, 160}, {110, 330}, {330, 300}, {220, 420}};
// Two points on the flag side and two on the backdrop side, all near the top, clear of the head.
const QPoint kBackgroundPoints[] = {{8, 8}, {503, 8}, {470, 60}, {30, 60}};

// The bubble drawn 1:1 over the picture: a 512 square at (256, 256) of a 1024 canvas.
constexpr int kBubbleOrigin = 256;
const QSizeF kSegmenterCanvas(1024, 1024);

CameraOverlay squareBubble(CameraOverlay::BackgroundRemovalMode mode)
{
    CameraOverlay config = CameraOverlay::standard();
    config.isEnabled = true;
    // Centre 0.5 × 1024 = 512 and side 0.5 × 1024 = 512 put the left and top edges at 512 - 256 =
    // 256, which is kBubbleOrigin. Picture point (x, y) is then canvas point (256 + x, 256 + y); a
    // change to the position or size breaks that sum in the tests that read pixels.
    config.position = NormalizedPoint{0.5, 0.5};
    config.sizeFraction = 0.5;
    config.shape = CameraOverlay::Shape::square;
    // Mirrored, the picture's x would run the other way, and the sample points would hit the wrong
    // spots.
    config.mirror = false;
    config.backgroundRemoval = mode;
    config.borderWidth = 0;  // the picture alone
    config.shadow = ShadowStyle::none;
    return config;
}

// Variance of the luminance over a square of the canvas.
double variance(const Image& image, QRect area)
{
    // QRect's bottom() and right() are the last row and column inside it, hence the <= in both
    // loops: a 48 × 48 area gives 2304 values. The area must not be empty, as the sums are divided
    // by the count.
    double sum = 0, squares = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const double l = qGray(image.pixel(x, y));
            sum += l;
            squares += l * l;
            ++count;
        }
    const double mean = sum / count;
    // The mean of the squares less the square of the mean: for the values 10 and 20 that is 250 -
    // 225 = 25.
    return squares / count - mean * mean;
}

// The pictures are there to be looked at: no check reads them back, and a save that fails doesn't
// fail the test.
void saveScreenshot(const QImage& image, const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    image.save(QString::fromStdString((folder / name).string()));
}

} // namespace

TEST(ModelPersonSegmenter, MasksThePersonAndNotTheRoom)
{
    CapturedLog log;
    ModelPersonSegmenter segmenter(Schedule::everyFrame);
    const Image picture = astronaut();
    ASSERT_FALSE(picture.isNull());
    const std::optional<QImage> mask = segmenter.personMask(picture);
    // Stops the test when there is no mask, as the lines below dereference the optional.
    ASSERT_TRUE(mask);
    saveScreenshot(*mask, "person-mask-astronaut.png");
    EXPECT_EQ(mask->size(), picture.size());
    // The limits of 200 and 50 out of 255 ask for a clear decision at points well inside each
    // region, not for exact values, and leave the soft edge of the person untested.
    for (const QPoint& p : kPersonPoints)
        EXPECT_GT(grey(*mask, p.x(), p.y()), 200) << "person at " << p.x() << "," << p.y();
    for (const QPoint& p : kBackgroundPoints)
        EXPECT_LT(grey(*mask, p.x(), p.y()), 50) << "room at " << p.x() << "," << p.y();
    // A model that loads and runs says nothing, which makes the single line expected of an
    // unusable one meaningful.
    EXPECT_TRUE(logLines().empty());

    // The mask comes at the picture's own size, here a 1280 × 720 frame with the portrait in the middle.
    Image frame = flat(QSize(1280, 720), qRgb(128, 128, 128));
    {
        // The inner scope ends the painter, and with it the drawing, before the segmenter reads
        // the frame.
        QPainter painter(&frame.qimage());
        painter.drawImage(QRect(460, 104, 512, 512), picture.qimage());
    }
    ModelPersonSegmenter wide(Schedule::everyFrame);
    const std::optional<QImage> wideMask = wide.personMask(frame);
    ASSERT_TRUE(wideMask);
    EXPECT_EQ(wideMask->size(), QSize(1280, 720));
    // Face point (225, 120) of the portrait lands at (685, 224) of the frame. The room point (40,
    // 40) lies in the flat grey outside the portrait.
    EXPECT_GT(grey(*wideMask, 460 + 225, 104 + 120), 200);
    EXPECT_LT(grey(*wideMask, 40, 40), 50);
}

TEST(ModelPersonSegmenter, TransparentAndBlurredRoomsInTheBubble)
{
    const Image picture = astronaut();
    ASSERT_FALSE(picture.isNull());
    const QRgb canvasColor = qRgb(0, 0, 255);
    // Without a segmenter and with removal off this bubble gives the untouched picture, the
    // baseline for both modes below.
    CameraBubble plain(kSegmenterCanvas);
    Image unchanged = flat(kSegmenterCanvas.toSize(), canvasColor);
    plain.draw(unchanged, picture, squareBubble(CameraOverlay::BackgroundRemovalMode::off));

    CameraBubble removing(kSegmenterCanvas, std::make_unique<ModelPersonSegmenter>(Schedule::everyFrame));
    Image transparent = flat(kSegmenterCanvas.toSize(), canvasColor);
    removing.draw(transparent, picture, squareBubble(CameraOverlay::BackgroundRemovalMode::transparent));
    saveScreenshot(transparent.qimage(), "camera-bubble-transparent.png");
    // The mask in the room need only be near zero, so a trace of the room may mix into the canvas
    // blue; the tolerance allows for that.
    for (const QPoint& p : kBackgroundPoints)
        expectColorNear(transparent.pixel(kBubbleOrigin + p.x(), kBubbleOrigin + p.y()), canvasColor, 40);
    for (const QPoint& p : {kPersonPoints[0], kPersonPoints[1], kPersonPoints[2]})
        expectColorNear(transparent.pixel(kBubbleOrigin + p.x(), kBubbleOrigin + p.y()),
                        unchanged.pixel(kBubbleOrigin + p.x(), kBubbleOrigin + p.y()), 24);

    CameraBubble blurring(kSegmenterCanvas, std::make_unique<ModelPersonSegmenter>(Schedule::everyFrame));
    Image blurred = flat(kSegmenterCanvas.toSize(), canvasColor);
    blurring.draw(blurred, picture, squareBubble(CameraOverlay::BackgroundRemovalMode::blur));
    saveScreenshot(blurred.qimage(), "camera-bubble-blurred.png");
    // The flag's stripes and stars at the top left: sharp in the picture, smooth once blurred.
    const QRect flag(kBubbleOrigin + 4, kBubbleOrigin + 4, 48, 48);
    // A quarter of the variance means that blurring at least halves the standard deviation of the
    // brightness.
    EXPECT_LT(variance(blurred, flag), variance(unchanged, flag) / 4);
    // The face keeps its detail, pixel for pixel.
    const QRect face(kBubbleOrigin + 195, kBubbleOrigin + 90, 60, 70);
    // The overall detail may drift by 5 %, but variance alone would miss a shifted or recoloured
    // face, so the samples below also compare colours. Steps of 7 over 60 × 70 pixels give 9 × 10
    // = 90 points.
    EXPECT_NEAR(variance(blurred, face), variance(unchanged, face), variance(unchanged, face) * 0.05);
    for (int y = face.top(); y <= face.bottom(); y += 7)
        for (int x = face.left(); x <= face.right(); x += 7)
            expectColorNear(blurred.pixel(x, y), unchanged.pixel(x, y), 6);
    // The blurred room is still opaque, not cut out.
    EXPECT_EQ(qAlpha(blurred.pixel(kBubbleOrigin + 8, kBubbleOrigin + 8)), 255);
}

TEST(ModelPersonSegmenter, AnUnusableModelLeavesThePictureAndLogsOnce)
{
    TempDir dir;
    // Binary mode keeps the bytes as they are on disk, so the copies written below differ from the
    // model only where the test changes them.
    std::ifstream in(ModelPersonSegmenter::defaultModelFile(), std::ios::binary);
    const std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Has to come before the byte at 150000 is touched: a file that can't be opened reads as an
    // empty string.
    ASSERT_EQ(model.size(), 249024u) << "scripts/install-deps fetches the model";
    // The temporary stream is destroyed at the end of its statement, so the file is flushed and
    // closed before its path is handed out.
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };
    // One flipped bit leaves the size as it was, so only the check of the contents can notice it.
    std::string flipped = model;
    flipped[150000] = static_cast<char>(flipped[150000] ^ 0x01);

    // Each case names a part of the reason it must log. Half the model, 124512 bytes, is refused
    // by its hash, while the file one byte over kMaxFileBytes is refused for its size. The missing
    // file's name is never written to the folder, and the last case passes the folder itself as
    // the file.
    const struct {
        const char* name;
        std::filesystem::path file;
        const char* reason;
    } cases[] = {
        {"missing", dir / "selfie_segmentation.tflite", "cannot read"},
        {"truncated", write("truncated.tflite", model.substr(0, model.size() / 2)), "SHA-256"},
        {"one byte changed", write("changed.tflite", flipped), "SHA-256"},
        {"far too large", write("large.tflite", std::string(SelfieSegmentationModel::kMaxFileBytes + 1, '\0')), "more than the"},
        {"a folder", dir.path(), "cannot read"},
    };
    const Image picture = astronaut();
    ASSERT_FALSE(picture.isNull());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        for (Schedule schedule : {Schedule::everyFrame, Schedule::background}) {
            // Both schedules share one capture, so the list is emptied between them for the count
            // of one line to hold for each.
            logLines().clear();
            // Declared before the segmenter and the bubble, so it outlives the callback that holds
            // a reference to it.
            std::vector<std::function<void()>> jobs;
            auto segmenter = std::make_unique<ModelPersonSegmenter>(
                schedule, c.file, [&](std::function<void()> job) { jobs.push_back(std::move(job)); });
            // Taken before the segmenter is moved into the bubble: moving the unique_ptr leaves
            // the object where it is on the heap, so the test can go on asking it directly.
            ModelPersonSegmenter* seen = segmenter.get();
            CameraBubble bubble(kSegmenterCanvas, std::move(segmenter));
            // Several frames, with two requests in each, give a segmenter that tries or reports
            // again the chance to log a second line.
            for (int frame = 0; frame < 3; ++frame) {
                Image canvas = flat(kSegmenterCanvas.toSize(), qRgb(0, 0, 255));
                bubble.draw(canvas, picture, squareBubble(CameraOverlay::BackgroundRemovalMode::transparent));
                // With no mask the room stays in the bubble even in transparent mode, so the
                // corner has the picture's colour and not the canvas blue.
                expectColorNear(canvas.pixel(kBubbleOrigin + 8, kBubbleOrigin + 8), picture.pixel(8, 8), 8);
                EXPECT_FALSE(seen->personMask(picture));
                // Swapping the queue out first leaves an empty one behind: a job that queued
                // another would add to that and not to the vector being looped over.
                for (auto& job : std::exchange(jobs, {}))
                    job();
            }
            ASSERT_EQ(logLines().size(), 1u);
            EXPECT_NE(logLines()[0].find("[PersonSegmenter]"), std::string::npos) << logLines()[0];
            EXPECT_NE(logLines()[0].find(c.file.string()), std::string::npos) << logLines()[0];
            EXPECT_NE(logLines()[0].find(c.reason), std::string::npos) << logLines()[0];
        }
    }
}

// The preview blends each new mask into the one before; an export's mask is its picture's
// own, whatever pictures came before it.
TEST(ModelPersonSegmenter, ThePreviewBlendsMasksOverTimeAndAnExportDoesNot)
{
    const Image person = astronaut();
    ASSERT_FALSE(person.isNull());
    // A flat colour without a person, so the two masks lie far apart at the person points and a
    // blend of them is easy to tell from either.
    const Image room = flat(person.size(), qRgb(90, 110, 100));
    ModelPersonSegmenter alone(Schedule::everyFrame);
    const std::optional<QImage> roomOnly = alone.personMask(room);
    ModelPersonSegmenter first(Schedule::everyFrame);
    const std::optional<QImage> personOnly = first.personMask(person);
    ASSERT_TRUE(roomOnly && personOnly);
    // The room after the person, then the person after the room: each must equal the mask made by
    // a segmenter that saw nothing before, so neither leaves a trace in the other.
    EXPECT_EQ(*first.personMask(room), *roomOnly);
    EXPECT_EQ(*first.personMask(person), *personOnly);

    // Jobs run when the test says: the first picture starts the network, the third (every
    // second) starts it again, and the fourth blends its result in.
    std::vector<std::function<void()>> jobs;
    ModelPersonSegmenter preview(Schedule::background, ModelPersonSegmenter::defaultModelFile(),
                                 [&](std::function<void()> job) { jobs.push_back(std::move(job)); });
    const auto finishJobs = [&] {
        for (auto& job : std::exchange(jobs, {}))
            job();
    };
    // The first call can only queue the network's run, so there is no mask to return yet.
    EXPECT_FALSE(preview.personMask(person));
    finishJobs();
    // The finished result belongs to the person, and it is returned although the picture now shown
    // is the room. This second picture starts no run.
    EXPECT_EQ(*preview.personMask(room), *personOnly);
    // The third picture queues the room's run but still gets the person's mask, because that job
    // hasn't been run yet.
    EXPECT_EQ(*preview.personMask(room), *personOnly);
    finishJobs();
    const std::optional<QImage> blended = preview.personMask(room);
    ASSERT_TRUE(blended);
    const float k = ModelPersonSegmenter::kSmoothing;
    for (const QPoint& p : kPersonPoints) {
        // The new mask weighs k and the old one 1 - k. Were k 0.6, a point of 4 in the room and
        // 250 on the person would give 0.6 × 4 + 0.4 × 250 = 102.4. The masks compared are rounded
        // to whole greys, hence the tolerance of 1.5.
        const double expected = k * grey(*roomOnly, p.x(), p.y()) + (1 - k) * grey(*personOnly, p.x(), p.y());
        EXPECT_NEAR(grey(*blended, p.x(), p.y()), expected, 1.5) << p.x() << "," << p.y();
    }
}

TEST(ModelPersonSegmenter, BackgroundScheduleReusesTheLastMask)
{
    const Image picture = astronaut();
    ASSERT_FALSE(picture.isNull());
    ModelPersonSegmenter reference(Schedule::everyFrame);
    // The mask made at once from the same picture is what the background schedule must return
    // whenever it returns one.
    const std::optional<QImage> expected = reference.personMask(picture);
    ASSERT_TRUE(expected);

    std::vector<std::function<void()>> jobs;
    ModelPersonSegmenter segmenter(Schedule::background, ModelPersonSegmenter::defaultModelFile(),
                                   [&](std::function<void()> job) { jobs.push_back(std::move(job)); });
    // finishJobsFirst runs the queued jobs before the picture is shown; jobsAfter counts those
    // waiting after it. Picture 4 has one waiting because picture 3's job was never run, not
    // because it queued its own. Picture 6 finds the network idle and still queues none, which
    // tells the rule of every second picture from a plain wait for the network.
    const struct {
        const char* name;
        bool finishJobsFirst;
        bool hasMask;
        std::size_t jobsAfter;
    } frames[] = {
        {"first picture: nothing yet, the network starts", false, false, 1},
        {"network busy: still nothing, nothing started", false, false, 1},
        {"finished: its mask, and the third picture starts one", true, true, 1},
        {"busy again: the last mask is reused", false, true, 1},
        {"finished on the fifth picture: another starts", true, true, 1},
        {"idle on the sixth picture: every second one runs", true, true, 0},
        {"seventh picture starts one", false, true, 1},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.name);
        if (f.finishJobsFirst)
            for (auto& job : std::exchange(jobs, {}))
                job();
        const std::optional<QImage> mask = segmenter.personMask(picture);
        ASSERT_EQ(mask.has_value(), f.hasMask);
        if (mask) {
            EXPECT_EQ(*mask, *expected);  // one picture: blending changes nothing
        }
        EXPECT_EQ(jobs.size(), f.jobsAfter);
    }
    // The seventh picture's job is still queued. It is run here while the segmenter exists, as the
    // segmenter is destroyed before the vector.
    for (auto& job : std::exchange(jobs, {}))
        job();
}

// The bubble shows the middle square of a wide picture: its room removed there alone is
// the square of the picture's room removed whole, blurred room and all.
TEST(ModelPersonSegmenter, TheBubbleRemovesTheRoomOfItsSquareAsOfTheWholePicture)
{
    const Image portrait = astronaut();
    ASSERT_FALSE(portrait.isNull());
    // The middle square starts at (768 - 512) / 2 = 128, so the portrait drawn there fills it
    // exactly and the strips at both sides lie outside the bubble.
    QImage wide(768, 512, QImage::Format_ARGB32_Premultiplied);
    // A busy pattern computed from x and y, the same in each run: pixel (10, 3) is (73, 25, 30). A
    // blur takes in colours from beyond the square's edge, and against such strips any difference
    // in what it takes in would show.
    for (int y = 0; y < wide.height(); ++y)
        for (int x = 0; x < wide.width(); ++x)
            wide.setPixel(x, y, qRgb((x * 7 + y) % 256, (x + y * 5) % 256, (x * y) % 256));
    {
        QPainter painter(&wide);
        painter.drawImage(128, 0, portrait.qimage());
    }
    const Image camera(wide);
    for (const auto mode : {CameraOverlay::BackgroundRemovalMode::blur, CameraOverlay::BackgroundRemovalMode::transparent}) {
        SCOPED_TRACE(static_cast<int>(mode));
        CameraBubble bubble(kSegmenterCanvas, std::make_unique<ModelPersonSegmenter>(Schedule::everyFrame));
        Image drawn = flat(kSegmenterCanvas.toSize(), qRgb(0, 0, 255));
        bubble.draw(drawn, camera, squareBubble(mode));

        CameraBubble whole(kSegmenterCanvas, std::make_unique<ModelPersonSegmenter>(Schedule::everyFrame));
        // Here the room is removed from the full 768 × 512 picture first, and the bubble below
        // only cuts out and draws the square. Its mode is off, so the room isn't removed twice.
        const Image removed = whole.applyBackgroundRemoval(camera, mode);
        Image expected = flat(kSegmenterCanvas.toSize(), qRgb(0, 0, 255));
        CameraBubble(kSegmenterCanvas).draw(expected, removed, squareBubble(CameraOverlay::BackgroundRemovalMode::off));
        EXPECT_EQ(drawn.qimage(), expected.qimage());
    }
}

// A camera slower than the output shows one picture on several frames: its mask and its
// blurred room are made once, and the bubbles are those of a fresh picture each frame. A
// picture written in place is a new picture: its room is blurred
// and its person found again.
TEST(ModelPersonSegmenter, APictureShownAgainGivesTheBubblesOfItsCopies)
{
    // A copied picture shares its pixels until it is detached. Detached, it is a new picture with
    // equal content, for which nothing kept from the frame before can be reused.
    const auto fresh = [](const Image& picture) {
        Image copy = picture;
        copy.detach();
        return copy;
    };
    const QRgb canvasColor = qRgb(0, 0, 255);
    const QRgb room = qRgb(90, 110, 100);
    const QColor paint(250, 40, 40);
    const QPoint face(kBubbleOrigin + 225, kBubbleOrigin + 120);
    const QPoint painted(kBubbleOrigin + 60, kBubbleOrigin + 60);  // in the room, under the paint
    const struct {
        const char* name;
        CameraOverlay::BackgroundRemovalMode mode;
    } modes[] = {
        {"blurred room", CameraOverlay::BackgroundRemovalMode::blur},
        {"transparent room", CameraOverlay::BackgroundRemovalMode::transparent},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        Image frame = astronaut();
        ASSERT_FALSE(frame.isNull());
        // Gives the frame pixels of its own before the painter writes into them further down.
        frame.detach();
        CameraBubble reused(kSegmenterCanvas, std::make_unique<ModelPersonSegmenter>(Schedule::everyFrame));
        CameraBubble copied(kSegmenterCanvas, std::make_unique<ModelPersonSegmenter>(Schedule::everyFrame));
        const CameraOverlay config = squareBubble(m.mode);
        Image once;
        // Showing 0 is a new picture, 1 the same again, 2 the picture after it was painted over,
        // and 3 that one again. Both reuse and its end are thus compared with the bubble that gets
        // a new copy each time.
        for (int showing = 0; showing < 4; ++showing) {
            SCOPED_TRACE(showing);
            if (showing == 2) {
                // Written in place: the room painted for the blur, the person gone for the mask.
                QPainter painter(&frame.qimage());
                if (m.mode == CameraOverlay::BackgroundRemovalMode::blur)
                    painter.fillRect(QRect(0, 0, 200, 200), paint);
                else
                    painter.fillRect(frame.rect(), QColor(room));
            }
            once = flat(kSegmenterCanvas.toSize(), canvasColor);
            reused.draw(once, frame, config);
            Image each = flat(kSegmenterCanvas.toSize(), canvasColor);
            copied.draw(each, fresh(frame), config);
            EXPECT_EQ(once.qimage(), each.qimage());
            // The sampled point is 60 pixels from the painted square's top and left and 140 from
            // its other sides, so the blur there is still close to the paint. A blurred room kept
            // from showing 1 would have none of it.
            if (showing == 2 && m.mode == CameraOverlay::BackgroundRemovalMode::blur) {
                expectColorNear(once.pixel(painted.x(), painted.y()), paint.rgb(), 40);
            }
            // The person's old mask would keep the face opaque in the room's colour, with a blue
            // of 100. The blue must exceed 150, which takes a good part of the canvas's 255
            // showing through.
            if (showing == 2 && m.mode == CameraOverlay::BackgroundRemovalMode::transparent) {
                // The mask of the picture without a person: the canvas shows through the face.
                EXPECT_GT(qBlue(once.pixel(face.x(), face.y())), qBlue(room) + 50);
            }
        }
    }
}

TEST(ModelPersonSegmenter, TheCompositorRemovesTheRoomOfItsCameraPicture)
{
    Clip clip;
    clip.sourceVideoPath = "media/recording.mov";
    // A recording of the canvas's shape: the bubble is half the canvas's side.
    clip.sourceSize = Size{1024, 1024};
    clip.camera = squareBubble(CameraOverlay::BackgroundRemovalMode::transparent);
    // A copy that differs in the removal mode alone, so any difference between the two frames
    // comes from it.
    Clip unchangedClip = clip;
    unchangedClip.camera.backgroundRemoval = CameraOverlay::BackgroundRemovalMode::off;
    const Image recording = flat(QSize(1024, 1024), qRgb(240, 240, 240));
    const Image camera = astronaut();
    ASSERT_FALSE(camera.isNull());

    // Unlike the bubbles above, the compositor is given no segmenter, so this covers the one it
    // uses by itself.
    Compositor removing(kSegmenterCanvas);
    const Image removed = removing.composeFrame(recording, clip, ProjectTime{0}, CursorTrack{}, EventTrack{}, camera);
    Compositor keeping(kSegmenterCanvas);
    const Image kept = keeping.composeFrame(recording, unchangedClip, ProjectTime{0}, CursorTrack{}, EventTrack{}, camera);

    const QPoint corner(kBubbleOrigin + 8, kBubbleOrigin + 8);
    const QPoint face(kBubbleOrigin + 225, kBubbleOrigin + 120);
    expectColorNear(kept.pixel(corner.x(), corner.y()), camera.pixel(8, 8), 8);
    // What lies behind the bubble is the compositor's choice, so no colour is expected in the
    // corner, only a clear change: red and blue together must move by more than 60.
    EXPECT_GT(std::abs(qRed(removed.pixel(corner.x(), corner.y())) - qRed(kept.pixel(corner.x(), corner.y()))) +
                  std::abs(qBlue(removed.pixel(corner.x(), corner.y())) - qBlue(kept.pixel(corner.x(), corner.y()))),
              60);
    expectColorNear(removed.pixel(face.x(), face.y()), kept.pixel(face.x(), face.y()), 24);
}

// A picture shown on several frames keeps its mask, and each frame's mask is still the one
// stretched afresh from its probabilities. The reference
// asks for the whole picture and the area by turns, so it stretches its mask each time;
// an area's mask is that part of the whole one.
TEST(ModelPersonSegmenter, APictureShownAgainKeepsTheMaskMadeAfresh)
{
    const Image person = astronaut();
    ASSERT_FALSE(person.isNull());
    // Equal pixels but a picture of its own, so the change from person to copy counts as a new
    // picture with the same mask.
    Image copy = person;
    copy.detach();
    const Image room = flat(person.size(), qRgb(90, 110, 100));
    Image wide = flat(QSize(768, 512), qRgb(128, 128, 128));
    {
        QPainter painter(&wide.qimage());
        painter.drawImage(QRect(200, 0, 512, 512), person.qimage());
    }
    // Each picture shown for some frames in a row.
    struct Showing {
        const Image* picture;
        int frames;
    };
    // The person comes back after 30 frames of the room, so a mask held for the wrong picture
    // would show. The second list does the same with a change of size.
    const std::vector<Showing> still = {{&person, 8}, {&copy, 2}, {&room, 30}, {&person, 3}};
    const std::vector<Showing> moving = {{&wide, 30}, {&person, 1}, {&wide, 4}};
    // The areas fit inside all pictures they are used with: the corner ends at 400 + 112 = 512 and
    // 430 + 82 = 512. The first lacks a single row of the whole picture, the closest an area here
    // comes to it.
    const struct {
        const char* name;
        std::vector<Showing> showings;
        QRect area;
    } cases[] = {
        {"all but the last row", still, QRect(0, 0, 512, 511)},
        {"a middle square", still, QRect(100, 60, 300, 300)},
        {"a corner", still, QRect(400, 430, 112, 82)},
        {"pictures of two sizes", moving, QRect(64, 32, 400, 400)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelPersonSegmenter kept(Schedule::everyFrame);
        ModelPersonSegmenter fresh(Schedule::everyFrame);
        int frame = 0;
        bool reused = false;
        for (const Showing& showing : c.showings) {
            // Reset for each showing, so a mask counts as reused only between frames of one
            // picture.
            std::optional<qint64> lastKey;
            for (int i = 0; i < showing.frames; ++i, ++frame) {
                SCOPED_TRACE(frame);
                const Image& picture = *showing.picture;
                const std::optional<QImage> mask = kept.personMask(picture, c.area);
                // The frame number runs on across the showings, so the reference switches between
                // whole and area on each frame and never gets the same request twice in a row.
                const QRect other = frame % 2 == 0 ? picture.rect() : c.area;
                const std::optional<QImage> reference = fresh.personMask(picture, other);
                ASSERT_TRUE(mask && reference);
                // Cuts the area out of whichever mask the reference made. For the area at (100,
                // 60), a whole mask is cut at (100, 60); a mask of the area itself starts at that
                // point, so it is cut at (0, 0).
                EXPECT_EQ(*mask, reference->copy(c.area.translated(-other.topLeft())));
                // Equal cache keys mean that both frames got the same QImage data, not merely
                // equal pixels. One such pair is enough for a case to pass.
                reused = reused || (lastKey && *lastKey == mask->cacheKey());
                lastKey = mask->cacheKey();
            }
        }
        EXPECT_TRUE(reused) << "the frames of one picture keep its mask";
    }
}

namespace {

// Peak signal to noise ratio of two pictures' colour channels over an area, in dB.
double psnrOver(const Image& got, const Image& expected, QRect area)
{
    // The count goes up once per colour channel, three times per pixel, so the mean error is per
    // channel. Alpha is left out.
    double squares = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb a = got.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            for (const int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                squares += d * d;
                ++count;
            }
        }
    // This is 10 × log10(255² / mean squared error): channels all off by 1 give about 48.1 dB, all
    // off by 2 about 42.1 dB. Equal areas would divide by zero and get 99 instead.
    return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * count / squares);
}

} // namespace

// A bubble at most half its camera square's side removes the room at a reduced size: the
// mask, the room's blur and their blend. Against the room removed at the picture's full
// size and then shown, the bubble differs by no more than a PSNR of 45 dB.
TEST(ModelPersonSegmenter, ASmallBubbleRemovesTheRoomAtItsOwnSizeWithinTolerance)
{
    const Image portrait = astronaut();
    ASSERT_FALSE(portrait.isNull());
    QImage wide(1280, 720, QImage::Format_ARGB32_Premultiplied);
    // A milder pattern than a full-range one: red stays in 120 to 183, green in 110 to 157 and
    // blue in 100 to 139.
    for (int y = 0; y < wide.height(); ++y)
        for (int x = 0; x < wide.width(); ++x)
            wide.setPixel(x, y, qRgb(120 + (x * 7 + y) % 64, 110 + (x + y * 5) % 48, 100 + (x * y) % 40));
    {
        QPainter painter(&wide);
        painter.drawImage(384, 150, portrait.qimage());
    }
    const Image camera(wide);
    const QSizeF canvas(1920, 1080);
    // The camera's middle square is 720 pixels, so the reduced size applies up to a side of 360.
    // On the 1080 high canvas the fractions 0.18, 0.1 and 0.33 give sides of 194.4, 108 and 356.4,
    // the last just under the limit. A larger fraction would leave the reduced path and fail the
    // upper bound below.
    const struct {
        const char* name;
        double sizeFraction;
        CameraOverlay::Shape shape;
        bool mirror;
    } bubbles[] = {
        {"the standard circle", 0.18, CameraOverlay::Shape::circle, false},
        {"the same mirrored", 0.18, CameraOverlay::Shape::circle, true},
        {"a small square", 0.1, CameraOverlay::Shape::square, false},
        {"a rounded square just under half the square", 0.33, CameraOverlay::Shape::roundedRect, true},
    };
    for (const auto& b : bubbles) {
        for (const auto mode : {CameraOverlay::BackgroundRemovalMode::blur, CameraOverlay::BackgroundRemovalMode::transparent}) {
            SCOPED_TRACE(testing::Message() << b.name << ", mode " << static_cast<int>(mode));
            CameraOverlay config = squareBubble(mode);
            config.sizeFraction = b.sizeFraction;
            config.shape = b.shape;
            config.mirror = b.mirror;
            CameraBubble bubble(canvas, std::make_unique<ModelPersonSegmenter>(Schedule::everyFrame));
            Image drawn = flat(canvas.toSize(), qRgb(0, 0, 255));
            bubble.draw(drawn, camera, config);

            CameraBubble whole(canvas, std::make_unique<ModelPersonSegmenter>(Schedule::everyFrame));
            const Image removed = whole.applyBackgroundRemoval(camera, mode);
            ASSERT_EQ(removed.size(), camera.size());
            // Keeps the shape, size and mirroring of the tested bubble, so the two differ only in
            // where the room was removed.
            CameraOverlay shown = config;
            shown.backgroundRemoval = CameraOverlay::BackgroundRemovalMode::off;
            Image expected = flat(canvas.toSize(), qRgb(0, 0, 255));
            CameraBubble(canvas).draw(expected, removed, shown);

            const double side = b.sizeFraction * 1080;
            // Measures the bubble alone, since the equal blue around it would raise the result.
            // toAlignedRect rounds outwards: a side of 194.4 spans 862.8 to 1057.2 and becomes the
            // 196 pixels from 862 up to 1058.
            const QRect box = QRectF(960 - side / 2, 540 - side / 2, side, side).toAlignedRect();
            const double db = psnrOver(drawn, expected, box);
            // Printed for passing runs too, so that a slow loss of quality is visible before it
            // reaches the limit.
            std::printf("[  PSNR    ] %s, mode %d: %.1f dB\n", b.name, static_cast<int>(mode), db);
            EXPECT_GE(db, 45.0);
            // 99 is what psnrOver gives for equal areas; reaching it would mean the bubble took
            // the full-size path.
            EXPECT_LT(db, 99.0);  // reduced indeed
        }
    }
}

// An export at twice the camera's rate shows each camera picture on two frames: the network
// runs once for both, and every frame has the bytes a fresh bubble draws of it alone. A copy
// of a picture is another picture to the network, with the same bubble.
TEST(ModelPersonSegmenter, TheFramesOfOneCameraPictureRunTheNetworkOnce)
{
    const Image portrait = astronaut();
    ASSERT_FALSE(portrait.isNull());
    // Loaded once and used by all the counted segmenters below, whose network calls go through it.
    auto model = SelfieSegmentationModel::load();
    ASSERT_TRUE(model) << model.error().message;
    const auto cameraPicture = [&](int left) {
        QImage wide(1280, 720, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < wide.height(); ++y)
            for (int x = 0; x < wide.width(); ++x)
                wide.setPixel(x, y, qRgb(120 + (x * 7 + y) % 64, 110 + (x + y * 5) % 48, 100 + (x * y) % 40));
        // The temporary painter ends with this statement, so the drawing is complete before the
        // picture is handed on.
        QPainter(&wide).drawImage(left, 150, portrait.qimage());
        return Image(wide);
    };
    const Image first = cameraPicture(384);
    const Image moved = cameraPicture(430);
    Image copy = first;
    copy.detach();
    // The counts add up over the frames. The copy costs a run although its pixels equal those of
    // the first picture, and the first costs another when it returns at the end: only the picture
    // shown last is remembered.
    const struct {
        const Image* picture;
        int runs;  // the network's runs so far
    } frames[] = {{&first, 1}, {&first, 1}, {&moved, 2}, {&moved, 2}, {&copy, 3}, {&copy, 3}, {&first, 4}};

    const QSizeF canvas(1920, 1080);
    CameraOverlay standard = CameraOverlay::standard();  // a small mirrored circle with its shadow and border
    standard.isEnabled = true;
    CameraOverlay large = squareBubble(CameraOverlay::BackgroundRemovalMode::blur);
    // 0.6 × 1080 = 648 pixels, well over 360, so the two bubbles cover the reduced and the
    // full-size removal.
    large.sizeFraction = 0.6;  // over half its camera square: removed at the picture's size
    const struct {
        const char* name;
        CameraOverlay config;
    } bubbles[] = {{"the standard bubble", standard}, {"a large square", large}};
    for (const auto& b : bubbles) {
        for (const auto mode : {CameraOverlay::BackgroundRemovalMode::blur, CameraOverlay::BackgroundRemovalMode::transparent}) {
            SCOPED_TRACE(testing::Message() << b.name << ", mode " << static_cast<int>(mode));
            CameraOverlay config = b.config;
            config.backgroundRemoval = mode;
            // Starts at zero for each bubble and mode, together with a new exporting bubble. The
            // lambda holds it by reference, so it is declared before both.
            int runs = 0;
            // Stands in for the segmenter's own network call and gives the model's real result, so
            // counting doesn't change what is drawn.
            const auto counted = [&](const Image& picture) -> std::optional<Tensor> {
                ++runs;
                return (*model)->personProbability(picture);
            };
            CameraBubble exporting(canvas, std::make_unique<ModelPersonSegmenter>(Schedule::everyFrame, counted));
            for (std::size_t i = 0; i < std::size(frames); ++i) {
                SCOPED_TRACE(i);
                Image drawn = flat(canvas.toSize(), qRgb(0, 0, 255));
                exporting.draw(drawn, *frames[i].picture, config);
                EXPECT_EQ(runs, frames[i].runs);

                // Made anew for each frame, so it has no earlier picture to draw on; equal images
                // show that reusing a mask changes no pixel.
                CameraBubble fresh(canvas, std::make_unique<ModelPersonSegmenter>(Schedule::everyFrame));
                Image alone = flat(canvas.toSize(), qRgb(0, 0, 255));
                fresh.draw(alone, *frames[i].picture, config);
                EXPECT_EQ(drawn.qimage(), alone.qimage());
            }
        }
    }
}
