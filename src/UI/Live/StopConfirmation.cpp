#include "UI/Live/StopConfirmation.h"

#include "UI/Design/Brand.h"
#include "UI/Localization/LocalizedText.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

struct Texts {
    const char* title;
    const char* action;
    const char* message;
};

Texts textsFor(StopTarget target)
{
    switch (target) {
    case StopTarget::stream: return {"Stop streaming?", "Stop Streaming", "This will end the active OBS stream."};
    case StopTarget::record: return {"Stop recording?", "Stop Recording", "This will stop the active OBS recording."};
    }
    return {"", "", ""};
}

} // namespace

QMessageBox* confirmStop(StopTarget target, QWidget& parent, std::function<void()> stop)
{
    const Texts texts = textsFor(target);
    auto* box = new QMessageBox(&parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(localizedText(texts.title));
    box->setText(localizedText(texts.title));
    box->setInformativeText(localizedText(texts.message));
    // Left to itself the box wraps the one-sentence message at a few words.
    box->setStyleSheet(QStringLiteral("QLabel { min-width: 260px; }"));
    QPushButton* destructive = box->addButton(localizedText(texts.action), QMessageBox::DestructiveRole);
    destructive->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(Brand::destructive().name()));
    QPushButton* cancel = box->addButton(localizedText("live.stop.cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [destructive, stop = std::move(stop)](QAbstractButton* chosen) {
        if (chosen == destructive)
            stop();
    });
    box->open();
    return box;
}
