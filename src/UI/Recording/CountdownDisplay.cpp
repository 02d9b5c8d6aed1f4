#include "UI/Recording/CountdownDisplay.h"

#include "App/AppState.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedFormat.h"
#include "UI/Localization/LocalizedText.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>
#include <QVariantAnimation>

// The big number in its ring. Each new number pops in at 1.4 times its size and settles
// to its own size in 0.5 s.
class CountdownDial final : public QWidget {
public:
    static constexpr double poppedScale = 1.4;

    explicit CountdownDial(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("countdownNumber"));
        setFixedSize(220, 220);
        scale_.setDuration(500);
        scale_.setEasingCurve(QEasingCurve::OutCubic);
        scale_.setStartValue(poppedScale);
        scale_.setEndValue(1.0);
        connect(&scale_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

    int value() const { return value_; }
    void setValue(int value)
    {
        if (value == value_)
            return;
        value_ = value;
        setAccessibleName(localizedFormat(localizedString("recording.countdown.a11y"), value));
        // Only a change pops: the number first shown settles from the pop started on show.
        if (shown_)
            scale_.start();
        update();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        shown_ = true;
        scale_.start();
        QWidget::showEvent(event);
    }

    void hideEvent(QHideEvent* event) override
    {
        shown_ = false;
        QWidget::hideEvent(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(width() / 2.0, height() / 2.0);
        painter.setPen(QPen(whiteAt(0.15), 6));
        painter.drawEllipse(centre, 107, 107);

        QFont font = systemFont(TextRole::largeTitle, FontDesign::rounded, QFont::Bold);
        font.setPixelSize(140);
        const double scale = scale_.state() == QAbstractAnimation::Running ? scale_.currentValue().toDouble() : 1.0;
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(-200, -110, 400, 220), Qt::AlignCenter, QString::number(value_));
    }

private:
    int value_ = -1;
    bool shown_ = false;
    QVariantAnimation scale_;
};

// "Press [Esc] to cancel", the key drawn as a key cap.
class CancelCountdownButton final : public QAbstractButton {
public:
    explicit CancelCountdownButton(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("cancelCountdown"));
        setFont(systemFont(TextRole::caption, FontDesign::standard, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(localizedText("recording.countdown.cancel"));
        setAccessibleDescription(localizedText("recording.countdown.cancel.hint"));
        setText(pieces().join(QLatin1Char(' ')));
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        double width = 0;
        for (const QString& piece : pieces())
            width += metrics.horizontalAdvance(piece);
        return {static_cast<int>(width + 12 + 2 * kSpacing + 2), static_cast<int>(metrics.height() + 6)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font());
        const QFontMetricsF metrics(font());
        const QStringList parts = pieces();
        double x = 1;
        for (int index = 0; index < parts.size(); ++index) {
            const double advance = metrics.horizontalAdvance(parts[index]);
            QRectF box(x, 0, advance, height());
            if (index == 1) {
                // The key cap: 6 px either side of the text, 2 above and below.
                box.setWidth(advance + 12);
                const QRectF cap(box.x(), height() / 2.0 - metrics.height() / 2 - 2, box.width(), metrics.height() + 4);
                QPainterPath shape;
                shape.addRoundedRect(cap, 4, 4);
                painter.fillPath(shape, whiteAt(0.12));
            }
            painter.setPen(whiteAt(0.5));
            painter.drawText(box, Qt::AlignCenter, parts[index]);
            x += box.width() + kSpacing;
        }
    }

private:
    static constexpr double kSpacing = 6;

    static QStringList pieces()
    {
        return {localizedText("recording.countdown.press"), localizedText("recording.countdown.esc"),
                localizedText("recording.countdown.toCancel")};
    }
};

CountdownDisplay::CountdownDisplay(AppState& state, QWidget* parent) : QWidget(parent), dial_(new CountdownDial(this))
{
    setObjectName(QStringLiteral("CountdownDisplay"));
    auto* cancel = new CancelCountdownButton(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    layout->addWidget(dial_, 0, Qt::AlignHCenter);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    connect(cancel, &QAbstractButton::clicked, this, [&state] { state.recording().cancelCountdown(); });
    // Escape acts at once (a button's own shortcut clicks it a moment later), and only
    // while the cancel button is on screen.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), cancel);
    connect(escape, &QShortcut::activated, this, [&state] { state.recording().cancelCountdown(); });
}

void CountdownDisplay::setValue(int value) { dial_->setValue(value); }
