#include "UI/Preview/PreviewWidget.h"

#include "Document/ClipMediaPaths.h"
#include "Document/ProjectBundle.h"
#include "Document/TimeMap.h"
#include "Playback/ClipOnTimeline.h"
#include "Playback/ClipTime.h"
#include "Support/Log.h"
#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Editor/EditorState.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Preview/PreviewCanvas.h"
#include "UI/Preview/TransportBar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const Log previewWidgetLog{"PreviewView"};

constexpr int kBarMargin = 8;
constexpr double kControlOpacity = 0.85;
// A player this near the playhead's source time stands on it (a time mapped there and back).
constexpr double kSameSourceTime = 1e-6;
// Timeline times this near are one (a clip's end worked out from its source range).
constexpr double kSameTime = 1e-6;

QColor previewWhite(double opacity)
{
    QColor color = Qt::white;
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QToolButton* transportButton(const char* objectName, double iconSize)
{
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(static_cast<int>(iconSize), static_cast<int>(iconSize)));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}

void setSymbol(QToolButton& button, std::string_view symbol)
{
    button.setIcon(QIcon(Symbols::pixmap(symbol, button.iconSize().width(), previewWhite(kControlOpacity), button.devicePixelRatioF())));
}

QWidget* makePlaceholder()
{
    auto* placeholder = new QWidget;
    placeholder->setObjectName(QStringLiteral("PreviewPlaceholder"));
    auto* column = new QVBoxLayout(placeholder);
    column->setSpacing(12);
    column->addStretch();
    auto* symbol = new QLabel;
    symbol->setPixmap(Symbols::pixmap("video.slash", 50, previewWhite(0.2), placeholder->devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    auto* text = new QLabel(localizedText("preview.noClip"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    QFont font = Brand::Typography::callout();
    font.setWeight(QFont::Medium);
    text->setFont(font);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, previewWhite(0.4));
    text->setPalette(palette);
    column->addWidget(text);
    column->addStretch();
    return placeholder;
}

}   // namespace

PreviewWidget::PreviewWidget(EditorState& editor, Options options, QWidget* parent)
    : QWidget(parent),
      editor_(editor),
      options_(std::move(options)),
      soundMixes_(options_.soundMixes ? *options_.soundMixes : PreviewSoundMixes::shared()),
      renderer_(options_.composers),
      canvas_(new PreviewCanvas(renderer_, this)),
      placeholder_(makePlaceholder()),
      transportBar_(new TransportBar),
      skipToStart_(transportButton("PreviewSkipToStart", 16)),
      play_(transportButton("PreviewPlayPause", 22)),
      skipToEnd_(transportButton("PreviewSkipToEnd", 16)),
      timecode_(new QLabel)
{
    setObjectName(QStringLiteral("PreviewView"));
    // A click on the picture takes the focus from a text field, so the editor's keys act again.
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);

    placeholder_->setParent(this);
    transportBar_->setParent(this);
    auto* controls = static_cast<QHBoxLayout*>(transportBar_->layout());
    for (QWidget* control : {static_cast<QWidget*>(skipToStart_), static_cast<QWidget*>(play_),
                             static_cast<QWidget*>(skipToEnd_), static_cast<QWidget*>(timecode_)})
        controls->addWidget(control, 0, Qt::AlignVCenter);
    setSymbol(*skipToStart_, "backward.end.fill");
    setSymbol(*skipToEnd_, "forward.end.fill");
    skipToStart_->setAccessibleName(localizedText("preview.skipToStart"));
    skipToStart_->setAccessibleDescription(localizedText("preview.skipToStart.hint"));
    skipToEnd_->setAccessibleName(localizedText("preview.skipToEnd"));
    skipToEnd_->setAccessibleDescription(localizedText("preview.skipToEnd.hint"));
    play_->setAccessibleDescription(localizedText("preview.playPause.hint"));
    timecode_->setObjectName(QStringLiteral("PreviewTimecode"));
    QFont timecodeFont = Brand::Typography::timecode();
    timecodeFont.setPixelSize(Brand::Typography::caption().pixelSize());
    timecodeFont.setWeight(QFont::Medium);
    timecode_->setFont(timecodeFont);
    QPalette timecodePalette = timecode_->palette();
    timecodePalette.setColor(QPalette::WindowText, previewWhite(0.7));
    timecode_->setPalette(timecodePalette);
    connect(skipToStart_, &QToolButton::clicked, this, [this] { goToStart(true); });
    connect(play_, &QToolButton::clicked, this, &PreviewWidget::togglePlay);
    connect(skipToEnd_, &QToolButton::clicked, this, &PreviewWidget::goToEnd);

    struct ShortcutSpec {
        Shortcut which;
        const char* titleKey;
        QKeySequence keys;
        std::function<void()> run;
    };
    const ShortcutSpec specs[kShortcutCount] = {
        {Shortcut::playPause, "preview.shortcut.playPause", QKeySequence(Qt::Key_Space), [this] { togglePlay(); }},
        {Shortcut::shuttleForward, "preview.shortcut.shuttleForward", QKeySequence(Qt::Key_L), [this] { shuttleBy(ShuttleKey::forward); }},
        {Shortcut::shuttlePause, "preview.shortcut.shuttlePause", QKeySequence(Qt::Key_K), [this] { shuttleBy(ShuttleKey::pause); }},
        {Shortcut::shuttleReverse, "preview.shortcut.shuttleReverse", QKeySequence(Qt::Key_J), [this] { shuttleBy(ShuttleKey::reverse); }},
        {Shortcut::frameBack, "preview.shortcut.frameBack", QKeySequence(Qt::Key_Left), [this] { stepFrame(-1); }},
        {Shortcut::frameForward, "preview.shortcut.frameForward", QKeySequence(Qt::Key_Right), [this] { stepFrame(1); }},
        {Shortcut::jumpBack, "preview.shortcut.jumpBack", QKeySequence(Qt::SHIFT | Qt::Key_Left), [this] { jump(-1); }},
        {Shortcut::jumpForward, "preview.shortcut.jumpForward", QKeySequence(Qt::SHIFT | Qt::Key_Right), [this] { jump(1); }},
        {Shortcut::jumpToStart, "preview.shortcut.jumpToStart", QKeySequence(Qt::Key_Home), [this] { goToStart(false); }},
        {Shortcut::jumpToEnd, "preview.shortcut.jumpToEnd", QKeySequence(Qt::Key_End), [this] { goToEnd(); }},
    };
    for (const ShortcutSpec& spec : specs) {
        auto* action = new QAction(localizedText(spec.titleKey), this);
        action->setShortcut(spec.keys);
        // While the preview is in the window; a text field with focus keeps its keys.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, spec.run);
        addAction(action);
        shortcuts_[static_cast<int>(spec.which)] = action;
    }

    // The selection's tracks are read ahead while nothing is loaded.
    connect(&editor_, &EditorState::selectedClipIDChanged, this, &PreviewWidget::refresh);
    connect(&editor_, &EditorState::playheadTimeChanged, this, &PreviewWidget::playheadChanged);
    connect(&editor_, &EditorState::isPlayingChanged, this, &PreviewWidget::playStateChanged);
    connect(&renderer_, &PreviewRenderer::tracksChanged, canvas_, &PreviewCanvas::markChanged);
    connect(&soundMixes_, &PreviewSoundMixes::made, this, &PreviewWidget::refreshSound);
    connect(&renderer_, &PreviewRenderer::transitionFromPictureChanged, canvas_, &PreviewCanvas::markChanged);
    connect(&renderer_, &PreviewRenderer::frameSizeChanged, this, [this](std::optional<QSize> size) {
        frameSize_ = size;
        if (player_)
            player_->setFrameSize(size);
    });
    refresh();
}

PreviewWidget::~PreviewWidget()
{
    disconnect(projectChanged_);
}

void PreviewWidget::setBundle(std::shared_ptr<ProjectBundle> bundle)
{
    if (bundle == bundle_)
        return;
    disconnect(projectChanged_);
    bundle_ = std::move(bundle);
    if (bundle_)
        projectChanged_ = connect(bundle_.get(), &ProjectBundle::projectDidChange, this, &PreviewWidget::projectChanged);
    // Another project: the same clip identifier names other media.
    releasePlayers();
    if (isVisible())
        loadShown();
    else
        refresh();
}

const Clip* PreviewWidget::findClip(const std::optional<Uuid>& id) const
{
    if (!id || !bundle_)
        return nullptr;
    const std::vector<Clip>& clips = bundle_->project().timeline.clips;
    const auto found = std::find_if(clips.begin(), clips.end(), [&](const Clip& clip) { return clip.id == *id; });
    return found == clips.end() ? nullptr : &*found;
}

// ---- loading

std::optional<TimelineStretch> PreviewWidget::stretchToShow() const
{
    return bundle_ ? stretchAt(bundle_->project().timeline, editor_.playheadTime()) : std::nullopt;
}

bool PreviewWidget::holds(const TimelineStretch& stretch) const
{
    if (!player_)
        return false;
    if (stretch.clipID)
        return stretch.clipID == loadedClipID_;
    return loadedBlack_ && loadedBlack_->start == stretch.start && loadedBlack_->end == stretch.end;
}

void PreviewWidget::loadShown()
{
    const std::optional<TimelineStretch> stretch = stretchToShow();
    if (!stretch) {
        releasePlayers();
        refresh();
    } else if (stretch->clipID) {
        loadClip(*stretch->clipID);
    } else if (!holds(*stretch)) {
        loadBlack(*stretch);
    }
}

void PreviewWidget::loadBlack(const TimelineStretch& stretch)
{
    releasePlayers();
    player_ = std::make_unique<MediaPlayer>(MediaPlayer::Options{.sound = true, .clock = options_.clock, .soundOutput = options_.soundOutput});
    // Its time is the timeline's.
    player_->loadBlank(stretch.end);
    player_->setRange(stretch.start, stretch.end);
    loadedBlack_ = stretch;
    refreshSound();
    player_->seek(editor_.playheadTime(), SeekTolerance::exact);
    followPlayer();
}

void PreviewWidget::loadClip(const Uuid& id)
{
    const Clip* clip = findClip(id);
    if (id == loadedClipID_ && player_
        && (!clip || (clip->sourceVideoPath == loadedMovie_ && clip->sourceCameraPath == loadedCamera_)))
        return;
    releasePlayers();
    if (!clip) {
        refresh();
        return;
    }
    const std::uint64_t load = load_;
    player_ = std::make_unique<MediaPlayer>(MediaPlayer::Options{.sound = true, .clock = options_.clock, .soundOutput = options_.soundOutput, .playLead = options_.playLead});
    // The size the picture was last drawn at; the renderer tells when this clip wants another.
    player_->setFrameSize(frameSize_);
    const std::optional<std::filesystem::path> movie = resolveBundleMediaPath(bundle_->folder(), clip->sourceVideoPath);
    // The movies open on a worker. A missing or unreadable movie (a FIFO or a folder among
    // them) leaves an empty player: the picture stays black, as it does for a missing one.
    connect(player_.get(), &MediaPlayer::loadFinished, this, [this, load](bool opened) {
        if (!opened && load == load_ && player_)
            previewWidgetLog.error("{}", player_->loadError()->description());
    });
    if (!movie)
        previewWidgetLog.error("the clip's movie path leaves the bundle: {}", clip->sourceVideoPath);
    else
        player_->load(*movie);
    player_->setRange(clip->sourceIn.seconds, clip->sourceOut.seconds);
    loadedClipID_ = id;
    loadedMovie_ = clip->sourceVideoPath;
    loadedCamera_ = clip->sourceCameraPath;
    refreshSound();
    const double start = clipSourceTime(*clip, editor_.playheadTime());
    player_->seek(start, SeekTolerance::exact);

    if (clip->sourceCameraPath)
        if (const std::optional<std::filesystem::path> camera = resolveBundleMediaPath(bundle_->folder(), *clip->sourceCameraPath)) {
            std::error_code error;
            if (std::filesystem::exists(*camera, error)) {
                cameraPlayer_ = std::make_unique<MediaPlayer>(MediaPlayer::Options{false, options_.clock});
                connect(cameraPlayer_.get(), &MediaPlayer::loadFinished, this, [this, load](bool opened) {
                    if (!opened && load == load_)
                        dropCameraPlayer();
                });
                cameraPlayer_->load(*camera);
                cameraPlayer_->seek(start, SeekTolerance::exact);
                connect(cameraPlayer_.get(), &MediaPlayer::frameArrived, canvas_, &PreviewCanvas::markChanged);
            }
        }
    connect(player_.get(), &MediaPlayer::frameArrived, canvas_, &PreviewCanvas::markChanged);
    followPlayer();
}

void PreviewWidget::followPlayer()
{
    const std::uint64_t load = load_;
    // Ticks are handled after the current event, as queued work: one queued before a later
    // load must not reach the playhead.
    connect(player_.get(), &MediaPlayer::timeChanged, this, [this, load](double seconds) {
        if (load == load_)
            playerTimeChanged(seconds);
    }, Qt::QueuedConnection);
    connect(player_.get(), &MediaPlayer::reachedEnd, this, [this, load] {
        if (load == load_)
            playOnOrStop();
    }, Qt::QueuedConnection);
    // Playback that reached this stretch goes on in it; a load while stopped plays nothing.
    if (transport_.playing)
        applyRate();
    refresh();
}

void PreviewWidget::playOnOrStop()
{
    const Clip* clip = loadedClip();
    const double end = loadedBlack_ ? loadedBlack_->end
                       : clip       ? clip->timelineStart.seconds + clip->timelineDuration().seconds
                                    : 0;
    // Forward, playback goes on in what follows, black or a clip, to the end of the file.
    if (transport_.rate <= 0 || !bundle_ || (!clip && !loadedBlack_)
        || end >= timeMap(bundle_->project().timeline).length - kSameTime) {
        editor_.setIsPlaying(false);
        return;
    }
    // The last tick may have put the playhead there already.
    editor_.setPlayheadTime(end);
    loadShown();
}

void PreviewWidget::releasePlayers()
{
    ++load_;
    loadedClipID_.reset();
    loadedBlack_.reset();
    soundSetting_.reset();
    // The renderer lets go of the players before they go.
    renderer_.update(nullptr, nullptr, std::nullopt, {}, editor_.playheadTime());
    // Paused now, deleted once the event in hand is done: a load may come from one of the
    // player's own signals.
    for (std::unique_ptr<MediaPlayer>* player : {&player_, &cameraPlayer_})
        if (*player) {
            (*player)->unload();
            player->release()->deleteLater();
        }
}

void PreviewWidget::dropCameraPlayer()
{
    if (!cameraPlayer_)
        return;
    // The renderer lets go of it first; it goes once its own signal is done.
    MediaPlayer* camera = cameraPlayer_.release();
    refresh();
    camera->deleteLater();
}

void PreviewWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        loadShown();
    placeTransportBar();
}

void PreviewWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;   // the window was minimised, the editor is still there
    editor_.setIsPlaying(false);
    releasePlayers();
    refresh();
}

void PreviewWidget::projectChanged()
{
    // The players keep their movies; the clip's range, look and sound follow its edits.
    if (const Clip* clip = loadedClip(); clip && player_) {
        player_->setRange(clip->sourceIn.seconds, clip->sourceOut.seconds);
        refreshSound();
        // Paused, the player stands on the playhead's source time, which a slip or a new
        // speed moves (playing, the player leads and the playhead follows it).
        if (!player_->isPlaying())
            if (const double at = clipSourceTime(*clip, editor_.playheadTime()); std::abs(player_->currentTime() - at) > kSameSourceTime)
                seekBoth(at, SeekTolerance::tolerant);
    }
    // A clip moved, trimmed or split under the playhead, or a gap opened or closed there, is
    // shown at once.
    if (isVisible())
        loadShown();
    refresh();
}

// ---- the picture and the bar

void PreviewWidget::refresh()
{
    // The clip the player holds: with nothing selected that is the first clip, and a
    // selection made after the load (the editor selects once its panes are shown) loads
    // nothing new. Without a player, the selection's tracks are read ahead.
    const std::optional<Clip> clip = [&]() -> std::optional<Clip> {
        if (const Clip* shown = findClip(player_ ? loadedClipID_ : editor_.selectedClipID()))
            return *shown;
        return std::nullopt;
    }();
    // What the timeline does to its picture is read where the export reads it.
    PreviewClipContext context = bundle_ ? previewClipContext(bundle_->project(), clip, editor_.playheadTime()) : PreviewClipContext{};
    renderer_.update(player_.get(), cameraPlayer_.get(), clip, bundle_ ? bundle_->folder() : std::filesystem::path{},
                     editor_.playheadTime(), std::move(context));
    // The image kind without a picture fills the canvas as the file will; the preview alone
    // says why.
    canvas_->setNotice(clip && lacksBackgroundPicture(clip->background) ? localizedText("preview.bg.imageMissing") : QString());
    canvas_->setVisible(player_ != nullptr);
    placeholder_->setVisible(player_ == nullptr);
    canvas_->markChanged();
    refreshTransportBar();
}

void PreviewWidget::refreshSound()
{
    const Clip* clip = loadedClip();
    if ((!clip && !loadedBlack_) || !player_ || !bundle_)
        return;
    const Timeline& timeline = bundle_->project().timeline;
    SoundSetting setting{previewTimelineSound(timeline, bundle_->folder(), soundMixes_)};
    if (clip)
        setting = {std::move(setting.sound), clip->timelineStart.seconds, clip->sourceIn.seconds, clip->speed, clip->speedRamp};
    if (setting == soundSetting_)
        return;
    // Black plays at the timeline's own times.
    LaidSound laid = clip ? laidTimelineSound(*clip, timeline, setting.sound) : laidTimelineSound(timeline, setting.sound);
    soundSetting_ = std::move(setting);
    // The movie's own tracks are in the timeline's sound.
    player_->setSoundTracks(std::vector<AudioMixTrack>{}, {std::move(laid)});
}

void PreviewWidget::refreshTransportBar()
{
    const bool playing = editor_.isPlaying();
    setSymbol(*play_, playing ? "pause.fill" : "play.fill");
    play_->setAccessibleName(localizedText(playing ? "preview.pause" : "preview.play"));
    const QString time = QString::fromStdString(ProjectTime{editor_.playheadTime()}.formatted());
    timecode_->setText(time);
    timecode_->setAccessibleName(localizedText("preview.playhead").arg(time));
    transportBar_->adjustSize();
    placeTransportBar();
}

void PreviewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeTransportBar();
}

void PreviewWidget::placeTransportBar()
{
    // The bar has a band of its own under the picture: over it, it would hide a caption.
    const QSize bar = transportBar_->sizeHint();
    const int band = bar.height() + 2 * kBarMargin;
    const QRect picture(0, 0, width(), std::max(height() - band, 0));
    canvas_->setGeometry(picture);
    placeholder_->setGeometry(picture);
    transportBar_->setGeometry((width() - bar.width()) / 2, picture.bottom() + 1 + kBarMargin, bar.width(), bar.height());
    transportBar_->raise();
}

// ---- time

void PreviewWidget::playerTimeChanged(double sourceSeconds)
{
    if (loadedBlack_) {
        writePlayhead(sourceSeconds);
        return;
    }
    const Clip* clip = loadedClip();
    if (!clip)
        return;
    const std::uint64_t load = load_;
    writePlayhead(clipTimelineTime(*clip, sourceSeconds));
    // The playhead may have reached the next clip, now loaded with its own camera.
    if (load != load_)
        return;
    if (cameraPlayer_ && cameraNeedsSeek(cameraPlayer_->currentTime(), sourceSeconds))
        cameraPlayer_->seek(sourceSeconds, SeekTolerance::tolerant);
    // A speed ramp changes the pace at its keyframes.
    if (player_ && player_->isPlaying() && rampedRate(*clip, sourceSeconds) != player_->rate())
        applyRate();
}

double PreviewWidget::rampedRate(const Clip& clip, double sourceSeconds) const
{
    return std::clamp(clip.playbackSpeed(ProjectTime{sourceSeconds}) * transport_.rate, -MediaPlayer::kMaxRate,
                      MediaPlayer::kMaxRate);
}

void PreviewWidget::writePlayhead(double timelineSeconds)
{
    writingPlayhead_ = true;
    editor_.setPlayheadTime(timelineSeconds);
    writingPlayhead_ = false;
}

void PreviewWidget::playheadChanged()
{
    // Another clip under the playhead is loaded at the playhead's time in it (and plays on
    // when playing). The loaded one is sought there when the playhead came from elsewhere,
    // also while it plays: a click on the ruler while playing plays on from there.
    const std::optional<TimelineStretch> shown = isVisible() ? stretchToShow() : std::nullopt;
    if (shown && !holds(*shown))
        loadShown();
    else if (!writingPlayhead_ && player_)
        seekBoth(playheadSourceTime(), SeekTolerance::tolerant);
    refresh();
}

double PreviewWidget::playheadSourceTime() const
{
    const Clip* clip = loadedClip();
    return clip ? clipSourceTime(*clip, editor_.playheadTime()) : editor_.playheadTime();
}

void PreviewWidget::seekBoth(double sourceSeconds, SeekTolerance tolerance)
{
    player_->seek(sourceSeconds, tolerance);
    if (cameraPlayer_)
        cameraPlayer_->seek(sourceSeconds, tolerance);
}

void PreviewWidget::playStateChanged()
{
    transport_ = withPlaying(transport_, editor_.isPlaying());
    applyRate();
    refreshTransportBar();
}

void PreviewWidget::applyRate()
{
    const Clip* clip = loadedClip();
    double rate = 0;
    if (transport_.playing && player_)
        rate = clip ? rampedRate(*clip, player_->currentTime())
                    : std::clamp(transport_.rate, -MediaPlayer::kMaxRate, MediaPlayer::kMaxRate);
    for (MediaPlayer* player : {player_.get(), cameraPlayer_.get()})
        if (player)
            player->play(rate);
}

// ---- transport

void PreviewWidget::togglePlay() { editor_.setIsPlaying(!editor_.isPlaying()); }

void PreviewWidget::shuttleBy(ShuttleKey key)
{
    transport_ = shuttle(transport_, key);
    editor_.setIsPlaying(transport_.playing);
    applyRate();
}

void PreviewWidget::stepFrame(int count)
{
    // A step stops play even while the movie is still opening.
    editor_.setIsPlaying(false);
    if (loadedBlack_ && bundle_) {
        // Black steps by the project's frames.
        const std::int64_t rate = bundle_->project().frameRate;
        moveInBlack(count / static_cast<double>(rate > 0 ? rate : 60));
        return;
    }
    if (!player_ || !player_->isLoaded())
        return;
    player_->stepFrames(count);
}

void PreviewWidget::moveInBlack(double seconds)
{
    // On the timeline, within the file: past the black's ends into what lies there.
    editor_.setPlayheadTime(std::clamp(editor_.playheadTime() + seconds, 0.0, timeMap(bundle_->project().timeline).length));
}

void PreviewWidget::jump(double seconds)
{
    if (loadedBlack_ && bundle_) {
        moveInBlack(seconds);
        return;
    }
    const Clip* clip = loadedClip();
    if (!player_ || !clip)
        return;
    const double target = std::clamp(player_->currentTime() + seconds, clip->sourceIn.seconds,
                                     std::max(clip->sourceIn.seconds, clip->sourceOut.seconds));
    seekBoth(target, SeekTolerance::exact);
    writePlayhead(clipTimelineTime(*clip, target));
}

void PreviewWidget::goToStart(bool fromButton)
{
    if (loadedBlack_) {
        editor_.setPlayheadTime(loadedBlack_->start);
        return;
    }
    const Clip* clip = loadedClip();
    if (!player_ || !clip) {
        if (fromButton)
            editor_.setPlayheadTime(0);
        return;
    }
    seekBoth(clip->sourceIn.seconds, fromButton ? SeekTolerance::tolerant : SeekTolerance::exact);
    writePlayhead(clip->timelineStart.seconds);
}

void PreviewWidget::goToEnd()
{
    if (!bundle_)
        return;
    // The end of the file: the last frame of the clip that ends it, else black where the
    // last sound ends.
    const Timeline& timeline = bundle_->project().timeline;
    const TimeMap map = timeMap(timeline);
    editor_.setPlayheadTime(map.length > 0 ? map.length : timeline.duration().seconds);
}
