#include "Strings/StringTable.h"

namespace {
constexpr StringEntry kAgentTable[] = {
    {"agent.chat.aiEditor", "AI Editor"},
    {"agent.chat.aiSettings", "AI Settings"},
    {"agent.chat.aiVideoEditor", "AI Video Editor"},
    {"agent.chat.askAiEditor", "Ask the AI editor..."},
    {"agent.chat.conversations", "Conversations"},
    {"agent.chat.delete", "Delete"},
    {"agent.chat.needsApiKeySet", "%s needs an API key: set one in AI Settings (the gear above)."},
    {"agent.chat.newConversation", "New Conversation"},
    {"agent.chat.send", "Send"},
    {"agent.chat.stop", "Stop"},
    {"agent.chat.suggestion.applyLook", "Apply the Corvane look to all clips"},
    {"agent.chat.suggestion.recordCinematic", "Record my screen for 10 seconds and make it cinematic"},
    {"agent.chat.suggestion.titleCard", "Add a title card that says 'Demo' with a zoom effect"},
    {"agent.chat.suggestion.verticalExport", "Export as vertical video for TikTok"},
    {"agent.chat.tellMeWhatYou", "Tell me what you want and I'll make it happen."},
    {"agent.chat.thinking", "Thinking..."},
    {"agent.settings.aiSettings", "AI Settings"},
    {"agent.settings.apiKey", "API Key"},
    {"agent.settings.done", "Done"},
    {"agent.settings.endpoint", "Endpoint"},
    {"agent.settings.endpointPlaceholder", "http://localhost:11434"},
    {"agent.settings.keyPlaceholder", "sk-..."},
    {"agent.settings.model", "Model"},
    {"agent.settings.provider", "Provider"},
    {"agent.settings.temperature", "Temperature: %.1f"},
    {"undo.aiEdit", "AI Edit"},
};
static_assert(isSortedByKey(kAgentTable));
} // namespace

StringTable agentStrings() { return kAgentTable; }
