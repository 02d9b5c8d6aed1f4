#pragma once

#include <string>

class ProjectBundle;

// What the model is told with every message of the chat pane: a fixed instruction text
// around a summary of the open project, built anew for each message.

// "No project open.", "Project '<name>' is open but has no clips." or a header with the
// clip count and the total length (to a whole second) followed by one line per clip:
// "- <name> (<length to a tenth>s) ID: <UUID>". No line break after the last line.
std::string buildProjectContext(const ProjectBundle* bundle);

// The system prompt: the role and job, "CURRENT PROJECT STATE:" and `projectContext`, then
// the capabilities, the style guide, the vocabulary of the tools' values and the rules of
// conduct; no line break at the end.
std::string agentSystemPrompt(const std::string& projectContext);
