#include "UI/Shell/MainWindow.h"

#include "App/AppState.h"
#include "Platform/Settings/UserSettings.h"
#include "UI/Shell/ContentView.h"
#include "UI/Shell/MenuCommands.h"
#include "UI/Shell/Screens.h"
#include "UI/Shell/ViewRequests.h"
#include "UI/Sheets/SheetPresentation.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

namespace {

constexpr QSize defaultSize{1280, 800};

} // namespace

MainWindow::MainWindow(AppState& state, AppClock& clock, std::function<void()> quitApplication, QWidget* parent)
    : QMainWindow(parent)
    , state_(state)
    , quitApplication_(std::move(quitApplication))
    , requests_(new ViewRequests(this))
    , content_(new ContentView(state, *requests_, clock, quitApplication_, this))
    , commands_(new MenuCommands(state, *requests_, quitApplication_, this))
{
    setObjectName(QStringLiteral("MainWindow"));
    setCentralWidget(content_);
    setMinimumSize(minimumWidth, minimumHeight);
    commands_->populate(*menuBar());
    connect(commands_, &MenuCommands::versionHistoryRequested, this, &MainWindow::showVersionHistory);
    connect(commands_, &MenuCommands::preferencesRequested, this, &MainWindow::showSettings);
    // The last frame is kept whichever way the application ends.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &MainWindow::saveFrame);
    restoreFrame();
}

MainWindow::~MainWindow()
{
    // The views and the menu borrow the request hub, which as the first child would
    // otherwise be deleted before them.
    delete content_;
    delete commands_;
}

QDialog* MainWindow::versionHistorySheet() const { return versionHistory_; }

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    state_.runStartupServices();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The quit sequence decides when the application ends; the window stays until then.
    event->ignore();
    quitApplication_();
}

void MainWindow::showVersionHistory()
{
    if (!state_.currentBundle() || versionHistory_)
        return;
    presentSheet(versionHistory_, Screens::versionHistorySheet(state_, this), this);
}

void MainWindow::showSettings()
{
    // A window of its own that goes with the main window; Esc or closing it only hides it.
    if (!settings_)
        settings_ = Screens::preferences(state_, this);
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
}

void MainWindow::saveFrame() const
{
    if (UserSettings* defaults = state_.environment().defaults)
        defaults->setValue(QLatin1String(frameKey), QString::fromLatin1(saveGeometry().toBase64()));
}

void MainWindow::restoreFrame()
{
    const UserSettings* defaults = state_.environment().defaults;
    const std::optional<QString> saved = defaults ? defaults->stringValue(QLatin1String(frameKey)) : std::nullopt;
    if (saved && restoreGeometry(QByteArray::fromBase64(saved->toLatin1())))
        return;
    resize(defaultSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
