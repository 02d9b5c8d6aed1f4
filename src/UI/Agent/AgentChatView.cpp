/*
 * Builds the chat pane and keeps it in step with an agent session. The constructor only makes
 * widgets; the session arrives with the first show, when install() connects its signals to the
 * refresh methods and runs each of them once. User actions go to the session's chat, store or
 * client, and the view does not draw their outcome itself: the resulting signals call the refresh
 * methods, which read the session's state again. The refresh methods for messages, thinking,
 * sidebar and missing key use the session unchecked, so they must not run before install().
 */
#include "UI/Agent/AgentChatView.h"

#include "Agent/LLMProvider.h"
#include "App/AppState.h"
#include "UI/Controls/ActivitySpinner.h"
#include "UI/Agent/AgentSettingsView.h"
#include "UI/Agent/AgentStyle.h"
#include "UI/Agent/MessageRow.h"
#include "UI/Agent/SuggestionButton.h"
#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedFormat.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Sheets/SheetChrome.h"
#include "UI/Sheets/SheetPresentation.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Localization keys rather than texts: makeWelcomeView looks them up while it makes the buttons.
constexpr std::array<const char*, 4> kSuggestionKeys{
    "agent.chat.suggestion.recordCinematic",
    "agent.chat.suggestion.applyLook",
    "agent.chat.suggestion.titleCard",
    "agent.chat.suggestion.verticalExport",
};

// QFontInfo reports the size of the font really in use, also for a font set in points, where
// QFont::pixelSize() would return -1.
int pixelSize(TextRole role)
{
    return QFontInfo(systemFont(role)).pixelSize();
}

// A string_view need not end in a null character, so the length is passed along.
QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

// ---- the input field

AgentChatView::InputField::InputField(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("AgentInput"));
    setFrameShape(QFrame::NoFrame);
    setPlaceholderText(localizedText("agent.chat.askAiEditor"));
    setFont(systemFont(TextRole::body));
    // Tab moves the focus on instead of typing a tab, so the keyboard can leave the field.
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, whiteAt(0.35));
    setPalette(palette);
    document()->setDocumentMargin(2);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { fitLines(); });
    // A change of width can rewrap the text without changing it, which textChanged alone would
    // miss.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { fitLines(); });
    fitLines();
}

// Return and keypad Enter submit unless Shift is held; other modifiers make no difference. Both
// cases accept the event, so it does not travel on to the dialog, where Return could press a
// default button.
void AgentChatView::InputField::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && !(event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        if (onSubmit)
            onSubmit();
        return;
    }
    // Reached only with Shift held: the newline is inserted here, which starts a new text block
    // that fitLines() counts.
    if (isReturn) {
        insertPlainText(QStringLiteral("\n"));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void AgentChatView::InputField::fitLines()
{
    // Wrapped lines count as lines: the field grows with what the user sees.
    int lines = 0;
    // A block that has not been laid out yet reports zero lines, so each block counts as at least
    // one. Three paragraphs of which one wraps onto a second line give 4.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    shownLines_ = std::clamp(lines, 1, 5);
    // Scrolls only beyond five lines.
    setVerticalScrollBarPolicy(lines > 5 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Text lines plus the document margin above and below, the frame's margins and 2 spare pixels.
    // With a line spacing of 18 and no contents margins, three lines give 54 + 4 + 2 = 60.
    const int height = shownLines_ * fontMetrics().lineSpacing() + 2 * static_cast<int>(document()->documentMargin())
                       + contentsMargins().top() + contentsMargins().bottom() + 2;
    setFixedHeight(height);
}

// ---- a conversation row of the sidebar

AgentChatView::ConversationRow::ConversationRow(const Uuid& id, const QString& title, bool current, QWidget* parent)
    : QAbstractButton(parent), id_(id), current_(current)
{
    setText(title);
    setFont(systemFont(TextRole::caption));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setObjectName(QStringLiteral("ConversationRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Qt builds the context menu from the actions added to the row; refreshSidebar() adds the
    // delete action.
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

QColor AgentChatView::ConversationRow::titleColor() const { return current_ ? QColor(Qt::white) : whiteAt(0.5); }

QSize AgentChatView::ConversationRow::sizeHint() const
{
    // The 12 matches the 6-pixel margins left and right of the column that makeSidebar() lays the
    // rows in; the 16 leaves 8 pixels above and below the title.
    return {AgentChatView::sidebarWidth - 12, QFontMetrics(font()).height() + 16};
}

void AgentChatView::ConversationRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(hasFocus() ? QPen(Brand::primary(), 1) : Qt::NoPen);
    painter.setBrush(current_ ? withOpacity(Brand::primary(), 0.15) : QColor(Qt::transparent));
    // The half-pixel inset puts the 1-pixel focus outline on pixel centres, inside the widget,
    // where it is neither blurred nor cut off at the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Brand::Radius::sm, Brand::Radius::sm);
    painter.setPen(titleColor());
    painter.setFont(font());
    const QRect textArea = rect().adjusted(12, 0, -12, 0);
    // Titles are data: drawn as they are, on one line.
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, textArea.width()));
}

// ---- the pane

AgentChatView::AgentChatView(AppState& state, QWidget* parent)
    : AgentChatView(state, &AgentSession::standardParts, parent)
{
}

// Leaves session_ unset, so everything built here must cope without one: the buttons' handlers
// test for it, and the subtitle and the missing-key line stay empty until install() fills them.
AgentChatView::AgentChatView(AppState& state, AgentSession::Factory make, QWidget* parent)
    : QDialog(parent), state_(state), make_(std::move(make))
{
    setObjectName(QStringLiteral("AgentChatView"));
    setWindowTitle(localizedText("agent.chat.aiEditor"));
    fillBackground(*this, Brand::surface());

    auto* chatColumn = new QWidget(this);
    auto* column = new QVBoxLayout(chatColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The make functions parent their widgets to the view; adding them to this layout moves them
    // under chatColumn.
    column->addWidget(makeHeader());
    column->addWidget(hairlineDivider(chatColumn, 0.08));
    column->addWidget(makeMessageList(), 1);
    column->addWidget(hairlineDivider(chatColumn, 0.08));
    missingKey_ = new AgentWrappedLabel(QString(), systemFont(TextRole::caption), Brand::warning(), chatColumn);
    missingKey_->setObjectName(QStringLiteral("AgentMissingKey"));
    missingKey_->setContentsMargins(16, 8, 16, 0);
    missingKey_->setVisible(false);
    column->addWidget(missingKey_);
    column->addWidget(makeInputBar());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(makeSidebar());
    row->addWidget(chatColumn, 1);

    // Must follow makeMessageList(), which sets list_. The animation drives the scroll bar's value
    // property directly.
    scroll_.setTargetObject(list_->verticalScrollBar());
    scroll_.setPropertyName("value");
    scroll_.setDuration(350);
    scroll_.setEasingCurve(QEasingCurve::InOutQuad);

    slide_.setEasingCurve(Brand::Motion::snappy().curve);
    slide_.setDuration(static_cast<int>(Brand::Motion::snappy().duration.count()));
    // Each step resizes the holder only. The lower limit of 0 keeps an easing curve that swings
    // past its end from asking for a negative width.
    connect(&slide_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& width) { sidebarHolder_->setFixedWidth(std::max(0, qRound(width.toDouble()))); });
    // Sets the exact end width, the sidebar plus its 1-pixel divider, whatever the last step
    // rounded to. A closed sidebar is also hidden, so its buttons drop out of the Tab order.
    // Stopping the animation early does not emit finished, so a reversed slide is not cut short by
    // this.
    connect(&slide_, &QVariantAnimation::finished, this, [this] {
        sidebarHolder_->setFixedWidth(showSidebar_ ? sidebarWidth + 1 : 0);
        sidebarHolder_->setVisible(showSidebar_);
    });
}

// Left to Qt, the sheet would go as a child of this view in the base destructor, after session_
// and the other members are already gone.
AgentChatView::~AgentChatView()
{
    // The sheet works on the session's settings: it goes first.
    delete settingsSheet_.data();
}

QAbstractButton* AgentChatView::sidebarButton() const { return sidebarButton_; }
QAbstractButton* AgentChatView::settingsButton() const { return settingsButton_; }

QWidget* AgentChatView::makeHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("AgentChatHeader"));
    fillBackground(*header, withOpacity(Brand::background(), 0.8));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);

    const int body = pixelSize(TextRole::body);
    sidebarButton_ = new AgentSymbolButton("sidebar.left", body, whiteAt(0.6), whiteAt(0.3), header);
    sidebarButton_->setObjectName(QStringLiteral("AgentSidebarButton"));
    sidebarButton_->setAccessibleName(localizedText("agent.chat.conversations"));
    connect(sidebarButton_, &QAbstractButton::clicked, this, &AgentChatView::toggleSidebar);
    row->addWidget(sidebarButton_);
    row->addWidget(new SheetDecoration("sparkles", body, Brand::primary(), header));

    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(textLabel(localizedText("agent.chat.aiEditor"),
                                 systemFont(TextRole::headline, FontDesign::standard, QFont::DemiBold), Qt::white, header));
    subtitle_ = textLabel(QString(), systemFont(TextRole::caption2), whiteAt(0.4), header);
    subtitle_->setObjectName(QStringLiteral("AgentSubtitle"));
    titles->addWidget(subtitle_);
    row->addLayout(titles);
    row->addStretch(1);

    progress_ = new ActivitySpinner(std::round(20 * 0.7), Brand::primary(), header);
    progress_->setVisible(false);
    row->addWidget(progress_);

    settingsButton_ = new AgentSymbolButton("gearshape", body, whiteAt(0.5), whiteAt(0.3), header);
    settingsButton_->setObjectName(QStringLiteral("AgentSettingsButton"));
    settingsButton_->setAccessibleName(localizedText("agent.chat.aiSettings"));
    connect(settingsButton_, &QAbstractButton::clicked, this, &AgentChatView::openSettings);
    row->addWidget(settingsButton_);
    return header;
}

// The column's order matters: welcome view, then message rows, then the thinking row, then a
// stretch that keeps a short conversation at the top. refreshMessages() finds its insertion point
// by looking up thinking_. listContent_ has to exist before makeWelcomeView(), which uses it as
// parent.
QWidget* AgentChatView::makeMessageList()
{
    listContent_ = new QWidget;
    listColumn_ = new QVBoxLayout(listContent_);
    listColumn_->setContentsMargins(0, 12, 0, 12);
    listColumn_->setSpacing(12);
    listColumn_->addWidget(makeWelcomeView());

    thinking_ = new QWidget(listContent_);
    thinking_->setObjectName(QStringLiteral("ThinkingRow"));
    auto* thinkingRow = new QHBoxLayout(thinking_);
    thinkingRow->setContentsMargins(16, 8, 16, 8);
    thinkingRow->setSpacing(8);
    thinkingRow->addWidget(new SheetDecoration("sparkles", pixelSize(TextRole::caption), Brand::primary(), thinking_), 0,
                           Qt::AlignTop);
    thinkingText_ = new AgentWrappedLabel(QString(), systemFont(TextRole::body), whiteAt(0.7), thinking_);
    thinkingText_->setObjectName(QStringLiteral("ThinkingText"));
    thinkingRow->addWidget(thinkingText_, 1);
    thinking_->setVisible(false);
    listColumn_->addWidget(thinking_);
    listColumn_->addStretch(1);

    list_ = sheetScrollArea(QStringLiteral("AgentMessageList"), listContent_, this);
    return list_;
}

QWidget* AgentChatView::makeWelcomeView()
{
    welcome_ = new QWidget(listContent_);
    welcome_->setObjectName(QStringLiteral("AgentWelcomeView"));
    auto* column = new QVBoxLayout(welcome_);
    column->setContentsMargins(40, 60, 40, 0);
    column->setSpacing(16);
    column->addWidget(new SheetDecoration("wand.and.stars", 40, withOpacity(Brand::primary(), 0.4), welcome_), 0,
                      Qt::AlignHCenter);
    QLabel* title = textLabel(localizedText("agent.chat.aiVideoEditor"),
                               systemFont(TextRole::title3, FontDesign::standard, QFont::DemiBold), whiteAt(0.7),
                               welcome_);
    column->addWidget(title, 0, Qt::AlignHCenter);
    QLabel* line = textLabel(localizedText("agent.chat.tellMeWhatYou"), systemFont(TextRole::body),
                              whiteAt(0.4), welcome_);
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignHCenter);
    column->addWidget(line);
    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->setSpacing(8);
    for (const char* suggestionKey : kSuggestionKeys) {
        auto* button = new SuggestionButton(localizedText(suggestionKey), welcome_);
        // The suggestion passes through the input field, so it is sent exactly as typed text would
        // be. It replaces whatever draft the field held.
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            input_->setPlainText(button->text());
            sendMessage();
        });
        suggestions_.push_back(button);
        buttons->addWidget(button, 0, Qt::AlignLeft);
    }
    column->addLayout(buttons);
    return welcome_;
}

QWidget* AgentChatView::makeInputBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("AgentInputBar"));
    fillBackground(*bar, withOpacity(Brand::background(), 0.6));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);
    input_ = new InputField(bar);
    input_->onSubmit = [this] { sendMessage(); };
    row->addWidget(input_, 1, Qt::AlignVCenter);
    send_ = new AgentSymbolButton("arrow.up.circle.fill", 28, Brand::primary(), whiteAt(0.15), bar);
    send_->setObjectName(QStringLiteral("AgentSendButton"));
    send_->setAccessibleName(localizedText("agent.chat.send"));
    // Matches the empty field; refreshSendButton() takes over from the first edit.
    send_->setEnabled(false);
    // One button both sends and stops. The choice is made from the client's state at the moment of
    // the click, not from the symbol shown.
    connect(send_, &QAbstractButton::clicked, this, [this] {
        if (session_ && session_->client().isGenerating())
            stopTurn();
        else
            sendMessage();
    });
    // Connected from the start, so typing can call refreshSendButton() while there is no session
    // yet; that method therefore tests session_.
    connect(input_, &QPlainTextEdit::textChanged, this, &AgentChatView::refreshSendButton);
    row->addWidget(send_, 0, Qt::AlignVCenter);
    return bar;
}

QWidget* AgentChatView::makeSidebar()
{
    // The holder's width slides; the sidebar keeps its width and enters from the leading edge.
    sidebarHolder_ = new QWidget(this);
    sidebarHolder_->setObjectName(QStringLiteral("AgentSidebarHolder"));
    sidebarHolder_->setFixedWidth(0);
    sidebarHolder_->setVisible(false);
    auto* holderRow = new QHBoxLayout(sidebarHolder_);
    holderRow->setContentsMargins(0, 0, 0, 0);
    holderRow->setSpacing(0);
    holderRow->addStretch(1);

    sidebar_ = new QWidget(sidebarHolder_);
    sidebar_->setObjectName(QStringLiteral("AgentSidebar"));
    sidebar_->setFixedWidth(sidebarWidth);
    fillBackground(*sidebar_, Brand::background());
    auto* column = new QVBoxLayout(sidebar_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(sidebar_);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 10, 12, 10);
    headerRow->addWidget(textLabel(localizedText("agent.chat.conversations"),
                                    systemFont(TextRole::caption, FontDesign::standard, QFont::DemiBold), whiteAt(0.5),
                                    header));
    headerRow->addStretch(1);
    auto* plus = new AgentSymbolButton("plus.circle", pixelSize(TextRole::body), Brand::primary(), whiteAt(0.3), header);
    plus->setObjectName(QStringLiteral("AgentNewConversation"));
    plus->setAccessibleName(localizedText("agent.chat.newConversation"));
    // Only the store is changed here; its signals then rebuild the rows and the message list.
    connect(plus, &QAbstractButton::clicked, this, [this] {
        if (session_)
            session_->store().createNew();
    });
    newConversation_ = plus;
    headerRow->addWidget(plus);
    column->addWidget(header);
    column->addWidget(hairlineDivider(sidebar_, 0.06));

    auto* rows = new QWidget;
    sidebarColumn_ = new QVBoxLayout(rows);
    sidebarColumn_->setContentsMargins(6, 4, 6, 4);
    sidebarColumn_->setSpacing(2);
    // The stretch stays last: refreshSidebar() inserts rows at indexes counted from 0, which keeps
    // them in front of it and packed at the top.
    sidebarColumn_->addStretch(1);
    column->addWidget(sheetScrollArea(QStringLiteral("AgentConversationList"), rows, sidebar_), 1);

    holderRow->addWidget(sidebar_);
    auto* divider = new QWidget(sidebarHolder_);
    divider->setFixedWidth(1);
    fillBackground(*divider, whiteAt(0.1));
    holderRow->addWidget(divider);
    return sidebarHolder_;
}

// The session is made on the first show only; showing the view again keeps it and its connections,
// so no signal is connected twice.
void AgentChatView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!session_)
        install();
}

// Connects first and refreshes afterwards, because signals report changes only and the session may
// already hold a conversation or settings to show.
void AgentChatView::install()
{
    session_ = AgentSession::forPresentation(state_, make_);
    AgentSession& session = *session_;
    for (auto changed : {&LLMSettings::providerChanged, &LLMSettings::modelChanged})
        connect(&session.settings(), changed, this, &AgentChatView::refreshHeader);
    // Either change can flip the notice: another provider may need no key, and a key may be
    // entered or removed.
    for (auto changed : {&LLMSettings::providerChanged, &LLMSettings::apiKeyChanged})
        connect(&session.settings(), changed, this, &AgentChatView::refreshMissingKey);
    // The messages and the sidebar both depend on the list and on the current conversation, so
    // this signal and the next one refresh both.
    connect(&session.store(), &ConversationStore::conversationsChanged, this, [this] {
        refreshMessages();
        refreshSidebar();
    });
    connect(&session.store(), &ConversationStore::currentConversationChanged, this, [this] {
        refreshMessages();
        refreshSidebar();
    });
    // refreshThinking() comes first because it makes the thinking row visible; a hidden row has no
    // place in the layout and could not be scrolled to.
    connect(&session.client(), &LLMClient::isGeneratingChanged, this, [this] {
        refreshThinking();
        refreshSendButton();
        refreshHeader();
        if (session_->client().isGenerating())
            scrollToBottomOf(thinking_);
    });
    connect(&session.client(), &LLMClient::partialResponseChanged, this, &AgentChatView::refreshThinking);
    connect(&session.chat(), &AgentChat::scrollTargetChanged, this, [this] {
        const std::optional<Uuid>& target = session_->chat().scrollTarget();
        if (!target)
            return;
        // Works only for a message that already has a row, so refreshMessages() must have run for
        // it before the target is set; an unknown id scrolls nowhere.
        const auto row = std::find_if(rows_.begin(), rows_.end(),
                                      [&](const MessageRow* each) { return each->messageID() == *target; });
        if (row != rows_.end())
            scrollToBottomOf(*row);
    });
    refreshHeader();
    refreshMessages();
    refreshThinking();
    refreshSendButton();
    refreshSidebar();
    refreshMissingKey();
}

void AgentChatView::sendMessage()
{
    if (!session_)
        return;
    QString text = input_->toPlainText();
    session_->chat().sendMessage(text);
    // Writes back what the chat left in text, so a cleared string empties the field. The field is
    // untouched when nothing differs, since setPlainText() would reset the cursor and the undo
    // history.
    if (text != input_->toPlainText())
        input_->setPlainText(text);
}

void AgentChatView::stopTurn()
{
    if (session_)
        session_->chat().stop();
}

// During a reply Escape stops the turn and keeps the pane open; otherwise it reaches QDialog,
// which closes on it.
void AgentChatView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && session_ && session_->client().isGenerating()) {
        stopTurn();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AgentChatView::refreshHeader()
{
    if (!session_)
        return;
    const LLMSettings& settings = session_->settings();
    // Provider name and model are data: shown as they are.
    subtitle_->setText(fromUtf8(displayName(settings.provider())) + QStringLiteral(" / ") + fromUtf8(settings.model()));
    progress_->setVisible(session_->client().isGenerating());
}

// Shows the notice only when the provider requires a key and none is set. A provider that needs no
// key hides it even though the key is empty.
void AgentChatView::refreshMissingKey()
{
    const LLMSettings& settings = session_->settings();
    const bool missing = requiresAPIKey(settings.provider()) && settings.apiKey().empty();
    // Said before a message is sent, not after it failed.
    missingKey_->setText(missing ? localizedFormat(localizedString("agent.chat.needsApiKeySet"),
                                                   std::string(displayName(settings.provider())))
                                 : QString());
    missingKey_->setVisible(missing);
}

void AgentChatView::refreshMessages()
{
    const std::optional<Conversation>& current = session_->store().currentConversation();
    const std::optional<Uuid> shown = current ? std::optional(current->id) : std::nullopt;
    // Another conversation, or none, throws away all rows and starts afresh. For the same
    // conversation the existing rows stay.
    if (shown != rowsConversation_) {
        for (MessageRow* row : rows_)
            delete row;
        rows_.clear();
        rowsConversation_ = shown;
    }
    // A conversation only grows: rows are added for the messages not shown yet.
    if (current) {
        const std::vector<ChatMessage>& messages = current->messages;
        // The number of rows doubles as the index of the first message without one: with 3 rows
        // and 5 messages, those at 3 and 4 are added. This needs rows_ to stay in message order,
        // and a message is not read again once it has its row.
        for (std::size_t i = rows_.size(); i < messages.size(); ++i) {
            auto* row = new MessageRow(messages[i], listContent_);
            // Inserting at the thinking row's index pushes that row down, so it stays below the
            // newest message.
            listColumn_->insertWidget(listColumn_->indexOf(thinking_), row);
            // Shown now rather than on the layout's next turn, so a scroll to it finds its place.
            row->show();
            rows_.push_back(row);
        }
    }
    welcome_->setVisible(!current || current->messages.empty());
}

// Called when generation starts or ends and for each change of the partial reply. Until the first
// text arrives, the row shows the localized placeholder.
void AgentChatView::refreshThinking()
{
    const LLMClient& client = session_->client();
    thinking_->setVisible(client.isGenerating());
    const QString partial = client.partialResponse();
    thinkingText_->setText(partial.isEmpty() ? localizedText("agent.chat.thinking") : shownMessageText(partial));
}

void AgentChatView::refreshSendButton()
{
    const bool generating = session_ && session_->client().isGenerating();
    send_->setSymbol(generating ? "stop.circle.fill" : "arrow.up.circle.fill");
    send_->setAccessibleName(generating ? localizedText("agent.chat.stop") : localizedText("agent.chat.send"));
    // While a reply is generated the button means stop and must work with an empty field.
    // Otherwise it needs more than white space: three blanks leave it disabled.
    send_->setEnabled(generating || !input_->toPlainText().trimmed().isEmpty());
}

void AgentChatView::refreshSidebar()
{
    // A row may be the one whose click brought us here: it goes once the click is over.
    for (ConversationRow* row : conversationRows_) {
        // Deletion waits for the event loop, so the old row leaves the layout and is hidden at
        // once; it would otherwise take up space beside the new rows.
        sidebarColumn_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    conversationRows_.clear();
    ConversationStore& store = session_->store();
    const std::optional<Conversation>& current = store.currentConversation();
    int at = 0;
    for (const Conversation& conversation : store.conversations()) {
        const Uuid id = conversation.id;
        auto* row = new ConversationRow(id, QString::fromStdString(conversation.title),
                                        current && current->id == id, sidebarColumn_->parentWidget());
        // The handler keeps the id, not a reference to the conversation, because the store's list
        // may have changed by the time of the click. The conversation is looked up again, and an
        // id no longer present does nothing.
        connect(row, &QAbstractButton::clicked, this, [this, id] {
            for (const Conversation& each : session_->store().conversations())
                if (each.id == id)
                    session_->store().setCurrentConversation(each);
        });
        auto* remove = new QAction(localizedText("agent.chat.delete"), row);
        remove->setObjectName(QStringLiteral("DeleteConversation"));
        // The action belongs to a row that the deletion removes through refreshSidebar(). The
        // queued call lets the menu and the trigger finish before that happens.
        connect(remove, &QAction::triggered, this, [this, id] { session_->store().deleteConversation(id); },
                Qt::QueuedConnection);
        row->addAction(remove);
        sidebarColumn_->insertWidget(at++, row);
        row->show();
        conversationRows_.push_back(row);
    }
}

// Can be called in the middle of a slide: the running animation stops and the new one starts from
// the width reached. An opening sidebar stopped at 100 pixels slides from 100 back to 0 without a
// jump.
void AgentChatView::toggleSidebar()
{
    showSidebar_ = !showSidebar_;
    slide_.stop();
    // Needed before opening, as the holder is hidden while closed; when closing, it stays visible
    // until the slide has finished.
    sidebarHolder_->setVisible(true);
    slide_.setStartValue(static_cast<double>(sidebarHolder_->width() == 0 && showSidebar_ ? 0 : sidebarHolder_->width()));
    slide_.setEndValue(static_cast<double>(showSidebar_ ? sidebarWidth + 1 : 0));
    slide_.start();
}

void AgentChatView::openSettings()
{
    // An open sheet blocks a second one; without a session there are no settings to edit.
    if (!session_ || settingsSheet_)
        return;
    presentSheet(settingsSheet_, new AgentSettingsView(session_->settings(), this), this);
}

// Brings the row's bottom edge to the bottom of the viewport, animated from the present position.
void AgentChatView::scrollToBottomOf(QWidget* row)
{
    // The row may have just been added: let the layouts place it first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QScrollBar* bar = list_->verticalScrollBar();
    // Measured in the coordinates of the scrolled content, so the row must be inside listContent_.
    // A bottom at 900 in a viewport 400 high gives 500; with a scroll maximum of 450 the clamp
    // gives 450, and a row near the top gives the minimum.
    const int rowBottom = row->mapTo(listContent_, QPoint(0, row->height())).y();
    const int target = std::clamp(rowBottom - list_->viewport()->height(), bar->minimum(), bar->maximum());
    // A scroll still running is dropped, and the new one starts where the bar stands now, so quick
    // successive targets do not make the list jump.
    scroll_.stop();
    scroll_.setStartValue(bar->value());
    scroll_.setEndValue(target);
    scroll_.start();
}
