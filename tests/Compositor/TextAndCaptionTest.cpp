#include "Compositor/CaptionPlacement.h"
#include "Compositor/CaptionRenderer.h"
#include "Compositor/SpritePainting.h"
#include "Compositor/TextOverlayRenderer.h"

#include "TestSupport/GuiApplication.h"
#include "Compositor/Probes.h"
#include "TestSupport/SampleTitle.h"

#include <gtest/gtest.h>

namespace {

const QSizeF kTextCanvas(800, 600);

// A solid red box (no text) 100 × 60 at the middle: padding 30 around an empty text
// would have no height, so the text is a space.
TextOverlay redBox(TextOverlay::Animation animation)
{
    TextOverlay overlay = sampleTitle(" ", TextStyle::standard(), TextOverlay::Position::middleCenter,
                                      TimeRange{ProjectTime{2}, ProjectTime{3}}, animation);
    overlay.style.fontSize = 10;
    overlay.style.backgroundColor = RGBAColor{1, 0, 0, 1};
    overlay.style.backgroundCornerRadius = 0;
    overlay.style.backgroundPadding = 40;
    overlay.style.shadow = ShadowStyle::none;  // the box alone: the shadow is tried on its own
    return overlay;
}

int redAt(const Image& image, double x, double y)
{
    return qRed(image.pixel(static_cast<int>(x), static_cast<int>(y)));
}

} // namespace

TEST(TextOverlayRenderer, EntranceAnimationsAtStartMiddleAndEnd)
{
    ensureGuiApplication();
    TextOverlayRenderer renderer(kTextCanvas);
    const auto box = renderer.textImage(redBox(TextOverlay::Animation::none));
    ASSERT_TRUE(box);
    const double w = box->width();
    const double h = box->height();
    const double left = 400 - w / 2;
    const double top = 300 - h / 2;
    const double e = 1 - 0.5 * 0.5 * 0.5;  // 0.2 s into the range
    const struct {
        const char* name;
        TextOverlay::Animation animation;
        double local;
        QPointF probe;  // canvas point to read
        int red;
    } cases[] = {
        {"none at its start", TextOverlay::Animation::none, 0, {400, 300}, 255},
        {"fade in at its start: transparent", TextOverlay::Animation::fadeIn, 0, {400, 300}, 0},
        {"fade in after 0.2 s: 0.875", TextOverlay::Animation::fadeIn, 0.2, {400, 300}, static_cast<int>(255 * e)},
        {"fade in after 0.4 s: opaque", TextOverlay::Animation::fadeIn, 0.4, {400, 300}, 255},
        {"slide up at its start: 40 px low, transparent", TextOverlay::Animation::slideUp, 0, {400, top + h + 20}, 0},
        {"slide up half way: 5 px low", TextOverlay::Animation::slideUp, 0.2, {400, top + h + 40 * (1 - e) - 2}, static_cast<int>(255 * e)},
        {"slide up done", TextOverlay::Animation::slideUp, 0.4, {400, top + h - 2}, 255},
        {"slide left half way: 7.5 px right", TextOverlay::Animation::slideLeft, 0.2, {left + w + 60 * (1 - e) - 2, 300}, static_cast<int>(255 * e)},
        {"slide left done: nothing right of the box", TextOverlay::Animation::slideLeft, 0.4, {left + w + 1, 300}, 0},
        {"zoom early: scaled 0.94, the corner is not yet covered", TextOverlay::Animation::zoom, 0.1, {left + 1, top + 1}, 0},
        {"zoom done", TextOverlay::Animation::zoom, 0.4, {left + 1, top + 1}, 255},
        {"typewriter at 0.4 s: left half", TextOverlay::Animation::typewriter, 0.4, {left + w * 0.25, 300}, 255},
        {"typewriter at 0.4 s: not the right half", TextOverlay::Animation::typewriter, 0.4, {left + w * 0.75, 300}, 0},
        {"typewriter at 0.8 s: whole", TextOverlay::Animation::typewriter, 0.8, {left + w * 0.95, 300}, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image canvas = flat(kTextCanvas.toSize(), kBlack);
        renderer.draw(canvas, redBox(c.animation), 2 + c.local);
        EXPECT_NEAR(redAt(canvas, c.probe.x(), c.probe.y()), c.red, 4);
    }
}

TEST(TextOverlayRenderer, CacheKeyHoldsTextStyleAndCanvas)
{
    ensureGuiApplication();
    TextOverlayRenderer renderer(kTextCanvas);
    TextOverlay overlay = redBox(TextOverlay::Animation::none);
    overlay.text = "Hello";
    renderer.textImage(overlay);
    TextOverlay moved = overlay;
    moved.position = TextOverlay::Position::topLeft;
    moved.animation = TextOverlay::Animation::zoom;
    moved.timeRange.start = ProjectTime{7};
    renderer.textImage(moved);
    EXPECT_EQ(renderer.cacheSize(), 1u);
    TextOverlay family = overlay;
    family.style.fontFamily = "Other";
    renderer.textImage(family);
    EXPECT_EQ(renderer.cacheSize(), 2u);
    overlay.text = "Hello!";
    renderer.textImage(overlay);
    EXPECT_EQ(renderer.cacheSize(), 3u);
    for (int i = 0; i < 14; ++i) {
        overlay.text = "n" + std::to_string(i);
        renderer.textImage(overlay);
    }
    EXPECT_EQ(renderer.cacheSize(), 17u);
    overlay.text = "eighteenth";
    renderer.textImage(overlay);
    EXPECT_EQ(renderer.cacheSize(), 1u);
}

TEST(TextOverlayRenderer, CornerRadiusLimitedToHalfTheShorterSide)
{
    ensureGuiApplication();
    TextOverlayRenderer renderer(kTextCanvas);
    TextOverlay overlay = redBox(TextOverlay::Animation::none);
    overlay.style.backgroundCornerRadius = 10000;
    const auto pill = renderer.textImage(overlay);
    ASSERT_TRUE(pill);
    // A capsule: the middle of each end is filled, the corners are not.
    EXPECT_GT(qRed(pill->pixel(1, pill->height() / 2)), 200);
    EXPECT_EQ(qAlpha(pill->pixel(1, 1)), 0);
    EXPECT_GT(qRed(pill->pixel(pill->width() / 2, 1)), 200);
}

namespace {

Caption spoken(double time, double duration, std::vector<std::pair<std::string, double>> words)
{
    Caption caption;
    caption.id = Uuid::random();
    caption.time = ProjectTime{time};
    caption.duration = ProjectTime{duration};
    std::vector<CaptionWord> timed;
    double start = time;
    for (const auto& [text, length] : words) {
        caption.text += (caption.text.empty() ? "" : " ") + text;
        timed.push_back(CaptionWord{ProjectTime{start}, ProjectTime{length}, text});
        start += length + 0.1;
    }
    caption.words = timed;
    return caption;
}

// Pixels of the caption box near a colour, on the whole canvas.
int count(const Image& image, QRgb color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - qRed(color)) < 30 && std::abs(qGreen(p) - qGreen(color)) < 30 &&
                 std::abs(qBlue(p) - qBlue(color)) < 30;
        }
    }
    return n;
}

} // namespace

TEST(CaptionRenderer, SpokenWordTakesTheHighlightColor)
{
    ensureGuiApplication();
    CaptionsTrack track;
    track.style = CaptionsStyle::standard();
    track.style.color = RGBAColor::white;
    track.style.highlightColor = RGBAColor{1, 0.75, 0, 1};
    track.style.backgroundColor = RGBAColor{0, 0, 0.5, 1};
    track.captions.push_back(spoken(1, 3, {{"one", 0.5}, {"two", 0.5}, {"three", 0.5}}));
    const QRgb amber = qRgb(255, 191, 0);
    const QRgb navy = qRgb(0, 0, 128);
    const struct {
        const char* name;
        double seconds;
        std::int64_t word;
        bool amberShows;
    } cases[] = {{"first word", 1.2, 0, true},
                 {"between words: none", 1.55, -1, false},
                 {"last word", 2.3, 2, true},
                 {"after the words, caption still on", 3.5, -1, false}};
    CaptionRenderer renderer(kTextCanvas);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CaptionRenderer::activeWordIndex(track.captions[0], track.style, c.seconds), c.word);
        Image canvas = flat(kTextCanvas.toSize(), kBlack);
        renderer.draw(canvas, track, c.seconds);
        EXPECT_GT(count(canvas, navy), 1000);
        EXPECT_EQ(count(canvas, amber) > 20, c.amberShows);
    }
    // Highlighting off: the caption's text in the text colour only.
    track.style.wordHighlight = false;
    Image canvas = flat(kTextCanvas.toSize(), kBlack);
    renderer.draw(canvas, track, 1.2);
    EXPECT_LT(count(canvas, amber), 5);
    // Range is half-open: gone at its end.
    Image after = flat(kTextCanvas.toSize(), kBlack);
    renderer.draw(after, track, 4);
    EXPECT_EQ(after.qimage(), flat(kTextCanvas.toSize(), kBlack).qimage());
}

// A caption edited in place keeps its id: what is drawn for it afterwards is what a fresh
// renderer draws, never the picture kept from before the edit.
TEST(CaptionRenderer, ACaptionEditedInPlaceIsDrawnAnew)
{
    ensureGuiApplication();
    const Caption before = spoken(1, 3, {{"one", 0.5}, {"two", 0.5}, {"three", 0.5}});
    Caption retyped = before;
    retyped.text = "one two tree";
    Caption reworded = before;
    (*reworded.words)[1].text = "too";
    const struct {
        const char* name;
        bool wordHighlight;
        const Caption& edited;
    } cases[] = {{"text retyped", false, retyped}, {"a word corrected, lit", true, reworded}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptionsStyle style = CaptionsStyle::standard();
        style.wordHighlight = c.wordHighlight;
        CaptionRenderer fresh(kTextCanvas);
        const auto expected = fresh.captionImage(c.edited, style, 1);
        CaptionRenderer used(kTextCanvas);
        const auto old = used.captionImage(before, style, 1);
        const auto drawn = used.captionImage(c.edited, style, 1);
        ASSERT_TRUE(expected && old && drawn);
        EXPECT_NE(old->qimage(), expected->qimage()) << "the edit shows";
        EXPECT_EQ(drawn->qimage(), expected->qimage());
    }
}

TEST(CaptionRenderer, BoxCentredAtItsPositionAndWrapped)
{
    ensureGuiApplication();
    CaptionRenderer renderer(kTextCanvas);
    CaptionsStyle style = CaptionsStyle::standard();
    style.wordHighlight = false;
    Caption caption;
    caption.id = Uuid::random();
    caption.text = "Hi";
    const auto small = renderer.captionImage(caption, style, -1);
    ASSERT_TRUE(small);
    EXPECT_LT(small->width(), 200);  // as wide as its text plus 36
    caption.text = std::string(60, 'w').insert(30, " ");
    style.maxWidthFraction = 0.05;  // limited to 0.1 of 800, then to at least 120
    const auto narrow = renderer.captionImage(caption, style, -1);
    ASSERT_TRUE(narrow);
    EXPECT_GT(narrow->height(), 2 * small->height() - 40);  // wrapped onto two lines

    CaptionsTrack track{{Caption{Uuid::random(), ProjectTime{0}, ProjectTime{5}, "Hi", std::nullopt}}, style};
    track.style.position = CaptionPosition::top;
    track.style.backgroundColor = RGBAColor{0, 1, 0, 1};
    Image canvas = flat(kTextCanvas.toSize(), kBlack);
    renderer.draw(canvas, track, 1);
    // Centre of the box at 0.1 of the height: a corner pixel inside the box near there.
    EXPECT_GT(qGreen(canvas.pixel(400 - small->width() / 2 + 4, 60)), 200);
    EXPECT_EQ(qGreen(canvas.pixel(400 - small->width() / 2 - 4, 60)), 0);
}

// A caption box stays whole inside the frame: moved in when it fits, made smaller when it is
// taller or wider than the canvas.
TEST(CaptionRenderer, ABoxNeverLeavesTheFrame)
{
    struct Case {
        const char* name;
        QSizeF canvas;
        double anchorY;
        QSizeF box;
        QRectF placed;
    };
    const Case cases[] = {
        {"fits at its anchor", {800, 600}, 0.5, {200, 100}, {300, 250, 200, 100}},
        {"a low anchor is moved up", {800, 600}, 0.98, {200, 100}, {300, 500, 200, 100}},
        {"taller than the canvas: smaller, whole", {800, 100}, 0.92, {200, 400}, {375, 0, 50, 100}},
        {"wider than the canvas: smaller, whole", {100, 600}, 0.5, {400, 100}, {0, 287.5, 100, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF placed = captionPlacement(c.canvas, c.anchorY, c.box);
        EXPECT_NEAR(placed.x(), c.placed.x(), 1e-9);
        EXPECT_NEAR(placed.y(), c.placed.y(), 1e-9);
        EXPECT_NEAR(placed.width(), c.placed.width(), 1e-9);
        EXPECT_NEAR(placed.height(), c.placed.height(), 1e-9);
    }

    // Drawn: a long caption on a short, wide canvas shows its box's top and bottom edges.
    ensureGuiApplication();
    const QSizeF shortCanvas(800, 90);
    CaptionRenderer renderer(shortCanvas);
    CaptionsStyle style = CaptionsStyle::standard();
    style.wordHighlight = false;
    style.maxWidthFraction = 0.2;
    style.backgroundColor = RGBAColor{0, 1, 0, 1};
    const CaptionsTrack track{{Caption{Uuid::random(), ProjectTime{0}, ProjectTime{5},
                                       "A caption much too long for so short a frame to hold at its size", std::nullopt}},
                              style};
    Image canvas = flat(shortCanvas.toSize(), kBlack);
    renderer.draw(canvas, track, 1);
    // The box's middle column is green from its top edge to its bottom edge, and the box ends
    // inside the canvas: black rows above and below it would be cut edges otherwise.
    int green = 0;
    for (int y = 0; y < canvas.height(); ++y)
        green += qGreen(canvas.pixel(400, y)) > 100 ? 1 : 0;
    EXPECT_GT(green, 80);
    EXPECT_EQ(qGreen(canvas.pixel(2, 45)), 0);   // narrower than the frame once made smaller
}

// A title's or a caption's box stays whole inside the canvas at every canvas shape and scale
// (a preview composed smaller, a 4K export of a 1080p canvas), wherever it is anchored: a box
// larger than the canvas is drawn smaller.
TEST(TextOverlayRenderer, EveryTitleAndCaptionBoxStaysInsideTheCanvas)
{
    ensureGuiApplication();
    const QSizeF canvases[] = {{1920, 1080}, {1080, 1920}, {800, 90}};
    const double scales[] = {0.5, 1, 2};
    const TextOverlay::Position positions[] = {TextOverlay::Position::topLeft, TextOverlay::Position::middleCenter,
                                               TextOverlay::Position::lowerThird, TextOverlay::Position::bottomRight};
    TextOverlay title = redBox(TextOverlay::Animation::none);
    title.text = "A title far too long to fit across any of these canvases";
    title.style.fontSize = 120;
    CaptionsStyle style = CaptionsStyle::standard();
    style.fontSize = 160;
    style.maxWidthFraction = 1;
    const CaptionsTrack captions{
        {Caption{Uuid::random(), ProjectTime{0}, ProjectTime{5},
                 "A caption so long and so large that it runs over many lines of any of these canvases, tall or wide, "
                 "at every scale it is drawn at",
                 std::nullopt}},
        style};
    for (const QSizeF canvasSize : canvases)
        for (const double scale : scales) {
            const QSizeF drawn = canvasSize * scale;
            // A sprite laid between whole pixels is resampled, reading up to two pixels around it.
            const QRect whole = QRect(QPoint(0, 0), drawn.toSize()).adjusted(-2, -2, 2, 2);
            SCOPED_TRACE(std::to_string(drawn.width()) + "x" + std::to_string(drawn.height()));
            std::vector<QRect> boxes;
            {
                const SpritePainting::DrawnRects recorded(boxes);
                Image nothing;
                TextOverlayRenderer texts(drawn, scale);
                for (const TextOverlay::Position position : positions) {
                    title.position = position;
                    texts.draw(nothing, title, title.timeRange.start.seconds + 1);
                }
                CaptionRenderer(drawn, scale).draw(nothing, captions, 1);
            }
            ASSERT_EQ(boxes.size(), std::size(positions) + 1);
            for (const QRect& box : boxes)
                EXPECT_TRUE(whole.contains(box)) << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
        }
}
