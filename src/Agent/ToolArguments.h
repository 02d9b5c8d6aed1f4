#pragma once

#include "Document/Codec/Json.h"
#include "Document/TextLimits.h"

#include <cstddef>
#include <optional>
#include <string>

// The model's arguments checked before a tool runs: a value of the wrong JSON type for its
// parameter (a Boolean where a number belongs, a number where a text belongs) and a text
// longer than its parameter allows are refused, so that nothing is stored under a guess.
// Missing keys are not checked here: the tools apply their defaults.

// What is wrong with the arguments of the catalogue's tool `toolName`, as a sentence that
// names the argument; none when they may be used (and for a name not in the catalogue).
std::optional<std::string> argumentProblem(const std::string& toolName, const Json& input);
