#include "UI/Recording/CountdownDisplay.h"

#include "App/AppState.h"
#include "UI/Recording/CancelCountdownButton.h"
#include "UI/Recording/CountdownDial.h"

#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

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
