#pragma once

#include "Document/Uuid.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <variant>
#include <vector>

// One content block of the built-in help; its text is already localised.
struct HelpBlock {
    struct Heading {
        QString text;
    };
    struct Paragraph {
        QString text;
    };
    // Items must be distinct.
    struct Bullets {
        QStringList items;
    };
    // The highlighted call-out.
    struct Tip {
        QString text;
    };

    std::variant<Heading, Paragraph, Bullets, Tip> content;

    // A block keeps no identity: every call gives a new identifier.
    Uuid id() const;
};

// One section of the built-in help: its sidebar entry and the content it shows.
struct HelpSection {
    Uuid id;                       // made with the table, new in every run
    QString title;
    std::string icon;              // a name of the Symbols table
    std::optional<QString> intro;
    std::vector<HelpBlock> blocks;
};
