#pragma once

#include "App/AppError.h"
#include "Support/AppClock.h"
#include "App/AppScreen.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class AppState;
class ViewRequests;
class QDialog;
class QLabel;
class QMessageBox;
class QStackedWidget;
class QVariantAnimation;
class SavedToast;
class UpdateNotificationView;

// The main window's content: the screen the root state names (the onboarding until it has
// been completed once) on the window's gradient, with the window-wide presentations any
// part of the application asks for through the root state: the "Saved" toast, the keyboard
// shortcuts, help and update sheets, and the error alert.
//
// Every request is a change of an observed value; none reacts to the value it finds when
// it is made. A screen is made when it comes up and dropped when another replaces it;
// "editor" and "exporting" share the one editor. Finishing the onboarding cross-fades to
// the routed screen over 0.25 s; other screen changes are immediate.
//
// The toast shows on each save acknowledgement and each acknowledgement hides it 1.4 s
// later (timed on the clock given); these hides are never cancelled, so a second
// acknowledgement does not lengthen the showing.
class ContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* hasCompletedOnboardingKey = "velnor.screen.hasCompletedOnboarding";
    static constexpr std::chrono::milliseconds savedToastDuration{1400};
    static constexpr std::chrono::milliseconds crossFadeDuration{250};
    static constexpr int savedToastTop = 48;
    // Recovery buttons beyond this many are not shown.
    static constexpr int maxRecoveryButtons = 3;

    enum class Page { onboarding, welcome, sourcePicker, recording, editor, live };
    static Page route(bool hasCompletedOnboarding, AppScreen screen);

    // `quitApplication` is the update sheet's "Quit".
    // `requests`: the window's, which this view answers and lends to its screens.
    ContentView(AppState& state, ViewRequests& requests, AppClock& clock, std::function<void()> quitApplication,
                QWidget* parent = nullptr);
    ~ContentView() override;

    Page currentPage() const { return page_; }
    QWidget* currentScreen() const;
    bool isSavedToastShown() const { return showSavedToast_; }
    SavedToast* savedToast() const { return toast_; }
    // The cross-fade while it runs.
    QVariantAnimation* crossFade() const;
    // The open sheets and alert; null when closed.
    QDialog* shortcutsSheet() const;
    QDialog* helpSheet() const;
    UpdateNotificationView* updateSheet() const;
    QMessageBox* errorAlert() const;
    // What the alert shows: a copy of the last error the root state reported.
    const std::optional<AppError>& presentedError() const { return presentedError_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool hasCompletedOnboarding() const;
    void showRoutedScreen(bool crossFade);
    QWidget* makeScreen(Page page);
    void startCrossFade();
    void placeToast();

    void acknowledgeSave();
    void presentSheet(QPointer<QDialog>& sheet, QDialog* (*make)(AppState&, QWidget*));
    void presentUpdateSheetIfOffered();
    void updateOfferChanged(bool available);

    void errorChanged();
    void presentAlert();
    void answerAlert(std::function<void()> handler);
    void dismissAlert();

    AppState& state_;
    ViewRequests& requests_;
    AppClock& clock_;
    std::function<void()> quitApplication_;

    QStackedWidget* stack_;
    Page page_;
    QLabel* fadingSnapshot_ = nullptr;
    QPointer<QVariantAnimation> crossFade_;

    SavedToast* toast_;
    bool showSavedToast_ = false;
    std::list<std::unique_ptr<AppClock::Scheduled>> toastHides_;

    QPointer<QDialog> shortcutsSheet_;
    QPointer<QDialog> helpSheet_;
    QPointer<UpdateNotificationView> updateSheet_;

    std::optional<AppError> presentedError_;
    QPointer<QMessageBox> alert_;
};
