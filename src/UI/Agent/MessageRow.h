#pragma once

#include "Agent/ChatMessage.h"

#include <QColor>
#include <QWidget>

#include <string_view>
#include <vector>

class ElidedLabel;
class QLabel;

// One chat message in the pane's list: a round avatar that tells the model's messages
// (role assistant) from everyone else's, the text as typed (selectable, wrapped), and under
// a reply that ran tools one line per tool with its mark, name and one-line summary.
class MessageRow : public QWidget {
    Q_OBJECT
public:
    // One line of the tool block.
    struct ToolLine {
        bool success;
        QLabel* mark;
        QLabel* name;
        ElidedLabel* summary;
    };

    explicit MessageRow(const ChatMessage& message, QWidget* parent = nullptr);

    const Uuid& messageID() const { return messageID_; }
    // The avatar's glyph and colours, as drawn.
    std::string_view avatarSymbol() const;
    const QColor& avatarGlyphColor() const;
    const QColor& avatarDiscColor() const;
    QLabel* content() const { return content_; }
    // Null when the message ran no tools.
    QWidget* toolBlock() const { return toolBlock_; }
    const std::vector<ToolLine>& toolLines() const { return toolLines_; }

private:
    class Avatar;

    Uuid messageID_;
    Avatar* avatar_;
    QLabel* content_;
    QWidget* toolBlock_ = nullptr;
    std::vector<ToolLine> toolLines_;
};
