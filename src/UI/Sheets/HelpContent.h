#pragma once

#include "UI/Sheets/HelpSection.h"

#include <QString>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// Where the help finds its texts. Section titles are asked for without a default (a key
// the catalogue lacks shows as itself); every other text with its English default.
using HelpTextLookup = std::function<QString(std::string_view key, std::optional<std::string_view> englishDefault)>;

// The application's string catalogue as a HelpTextLookup.
HelpTextLookup catalogueHelpLookup();

// The six sections of the built-in help in display order, each text looked up once, now,
// and each section given a new identifier.
std::vector<HelpSection> makeHelpSections(const HelpTextLookup& lookup);
