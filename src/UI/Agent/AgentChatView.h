#pragma once

#include "Document/Uuid.h"
#include "UI/Agent/AgentSession.h"
#include "UI/Agent/AgentSettingsView.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVariantAnimation>

#include <memory>
#include <optional>
#include <vector>

class ActivitySpinner;
class AgentSymbolButton;
class AppState;
class MessageRow;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The agent's pane: a header with the provider and model, the current conversation's
// messages (or a welcome with four ready requests), a thinking row while a reply is
// awaited, the input bar, and a sidebar of every stored conversation. Its store, settings
// and client are made when it is first shown (or taken over from an earlier pane whose
// turn still runs); a turn goes on after the pane closes.
class AgentChatView : public QDialog {
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 220;

    // The text field: Return sends, Shift+Return breaks the line; one to five lines high,
    // scrolling beyond.
    class InputField : public QPlainTextEdit {
    public:
        explicit InputField(QWidget* parent);
        std::function<void()> onSubmit;
        int shownLines() const { return shownLines_; }

    protected:
        void keyPressEvent(QKeyEvent* event) override;

    private:
        void fitLines();
        int shownLines_ = 1;
    };

    // A conversation in the sidebar: its title on one line, marked while it is current.
    // Its context menu holds "Delete".
    class ConversationRow : public QAbstractButton {
    public:
        ConversationRow(const Uuid& id, const QString& title, bool current, QWidget* parent);
        const Uuid& conversationID() const { return id_; }
        bool isCurrent() const { return current_; }
        QColor titleColor() const;
        QSize sizeHint() const override;

    protected:
        void paintEvent(QPaintEvent*) override;

    private:
        Uuid id_;
        bool current_;
    };

    // The user's settings and conversations.
    explicit AgentChatView(AppState& state, QWidget* parent = nullptr);
    // Parts from `make` (tests give folders and keyrings of their own).
    AgentChatView(AppState& state, AgentSession::Factory make, QWidget* parent = nullptr);
    ~AgentChatView() override;

    // Null until the pane is first shown.
    AgentSession* session() const { return session_.get(); }

    // Sends the input field's text through AgentChat::sendMessage; the field shows what
    // that leaves of it.
    void sendMessage();
    // While a turn runs the send button is a Stop button, and Esc stops too
    // (AgentChat::stop()); otherwise Esc closes the pane.
    void stopTurn();

    // ---- what it shows
    QLabel* subtitle() const { return subtitle_; }
    ActivitySpinner* progress() const { return progress_; }
    QAbstractButton* sidebarButton() const;
    QAbstractButton* settingsButton() const;
    QScrollArea* messageList() const { return list_; }
    QWidget* welcomeView() const { return welcome_; }
    const std::vector<QAbstractButton*>& suggestionButtons() const { return suggestions_; }
    const std::vector<MessageRow*>& messageRows() const { return rows_; }
    QWidget* thinkingRow() const { return thinking_; }
    QLabel* thinkingText() const { return thinkingText_; }
    InputField* inputField() const { return input_; }
    // Shown above the input field while the chosen provider needs a key and has none.
    QLabel* missingKeyLine() const { return missingKey_; }
    AgentSymbolButton* sendButton() const { return send_; }
    bool isSidebarShown() const { return showSidebar_; }
    QWidget* sidebar() const { return sidebar_; }
    QAbstractButton* newConversationButton() const { return newConversation_; }
    const std::vector<ConversationRow*>& conversationRows() const { return conversationRows_; }
    // The settings sheet while it is open.
    AgentSettingsView* settingsSheet() const { return settingsSheet_; }
    // The list's scroll (to a new message or the thinking row) and the sidebar's slide.
    QPropertyAnimation& scrollAnimation() { return scroll_; }
    QVariantAnimation& sidebarAnimation() { return slide_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeMessageList();
    QWidget* makeWelcomeView();
    QWidget* makeInputBar();
    QWidget* makeSidebar();
    void install();
    void refreshHeader();
    void refreshMessages();
    void refreshThinking();
    void refreshSendButton();
    void refreshMissingKey();
    void refreshSidebar();
    void toggleSidebar();
    void openSettings();
    void scrollToBottomOf(QWidget* row);

    AppState& state_;
    AgentSession::Factory make_;
    std::shared_ptr<AgentSession> session_;

    QLabel* subtitle_ = nullptr;
    ActivitySpinner* progress_ = nullptr;
    AgentSymbolButton* sidebarButton_ = nullptr;
    AgentSymbolButton* settingsButton_ = nullptr;
    QScrollArea* list_ = nullptr;
    QWidget* listContent_ = nullptr;
    QVBoxLayout* listColumn_ = nullptr;
    QWidget* welcome_ = nullptr;
    std::vector<QAbstractButton*> suggestions_;
    std::vector<MessageRow*> rows_;
    std::optional<Uuid> rowsConversation_;
    QWidget* thinking_ = nullptr;
    QLabel* thinkingText_ = nullptr;
    InputField* input_ = nullptr;
    QLabel* missingKey_ = nullptr;
    AgentSymbolButton* send_ = nullptr;
    QWidget* sidebarHolder_ = nullptr;
    QWidget* sidebar_ = nullptr;
    QVBoxLayout* sidebarColumn_ = nullptr;
    QAbstractButton* newConversation_ = nullptr;
    std::vector<ConversationRow*> conversationRows_;
    bool showSidebar_ = false;
    QPointer<AgentSettingsView> settingsSheet_;
    QPropertyAnimation scroll_;
    QVariantAnimation slide_;
};
