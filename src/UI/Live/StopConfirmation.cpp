/*
 * Builds the box that asks before a stream or recording is stopped. The target picks three
 * catalogue keys, which become the box's texts, and a destructive and a cancel button are added.
 * The box opens without blocking, so the answer arrives through buttonClicked after confirmStop
 * has returned.
 */
#include "UI/Live/StopConfirmation.h"

#include "UI/Design/Brand.h"
#include "UI/Localization/LocalizedText.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

struct Texts {
    const char* titleKey;
    const char* actionKey;
    const char* messageKey;
};

Texts textsFor(StopTarget target)
{
    switch (target) {
    case StopTarget::stream: return {"live.stop.stream.title", "live.stop.stream.action", "live.stop.stream.message"};
    case StopTarget::record: return {"live.stop.record.title", "live.stop.record.action", "live.stop.record.message"};
    }
    // Reached only by a value outside the two enumerators; the keys are then empty strings, not
    // null.
    return {"", "", ""};
}

} // namespace

QMessageBox* confirmStop(StopTarget target, QWidget& parent, std::function<void()> stop)
{
    const Texts texts = textsFor(target);
    auto* box = new QMessageBox(&parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(localizedText(texts.titleKey));
    box->setText(localizedText(texts.titleKey));
    box->setInformativeText(localizedText(texts.messageKey));
    // Left to itself the box wraps the one-sentence message at a few words.
    box->setStyleSheet(QStringLiteral("QLabel { min-width: 260px; }"));
    QPushButton* destructive = box->addButton(localizedText(texts.actionKey), QMessageBox::DestructiveRole);
    destructive->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(Brand::destructive().name()));
    QPushButton* cancel = box->addButton(localizedText("live.stop.cancel"), QMessageBox::RejectRole);
    // Cancel is both the default and the Escape button, so dismissing the box by keyboard does not
    // stop anything.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The callback moves into the lambda because the box outlives this call.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [destructive, stop = std::move(stop)](QAbstractButton* chosen) {
        if (chosen == destructive)
            stop();
    });
    box->open();
    return box;
}
