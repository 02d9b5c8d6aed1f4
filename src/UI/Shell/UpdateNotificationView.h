#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;
class UpdateChecker;

// The sheet that offers a new version: skip it, postpone it or download it; when the
// update is mandatory only "Download Now" (which keeps the sheet open) and "Quit" remain,
// and Escape or the window's close button do nothing. It shows the checker's state live.
//
// Dismissing ends the dialog (finished()); the presenter sets the checker's
// updateAvailable to false then, which postpones the offer.
class UpdateNotificationView : public QDialog {
    Q_OBJECT
public:
    // quitApplication: the application's own quit sequence, run by "Quit".
    UpdateNotificationView(UpdateChecker& checker, std::function<void()> quitApplication, QWidget* parent = nullptr);

    static constexpr int sheetWidth = 420;

public slots:
    // Escape and the window's close button; ignored while the update is mandatory.
    void reject() override;

private:
    void refresh();
    void download();
    void dismiss();

    UpdateChecker& checker_;
    std::function<void()> quitApplication_;
    QLabel* mandatoryNote_ = nullptr;
    QLabel* version_ = nullptr;
    QWidget* whatsNew_ = nullptr;
    QLabel* releaseNotes_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPushButton* later_ = nullptr;
    QPushButton* quit_ = nullptr;
    QPushButton* download_ = nullptr;
};
