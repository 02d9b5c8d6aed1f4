// What the client asks OBS for, and what OBS's replies and events do to the live state.
#include "Live/ObsLiveClient.h"

#include "Document/Codec/Json.h"
#include "Document/Uuid.h"
#include "Live/LiveState.h"
#include "Live/ObsProtocol.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using nlohmann::json;
using ConnectionState = LiveState::ConnectionState;

namespace {

constexpr std::chrono::milliseconds kAudioLevelInterval{100};
constexpr int kThumbnailWidth = 320;
constexpr int kThumbnailQuality = 75;

// The pointer aims into `object` and is good only while that lives unchanged. A value that is no
// object has no members, so it gives null instead of throwing.
const json* member(const json& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> stringMember(const json& object, const char* key)
{
    const json* value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

// Empty both for a missing member and for one of another type, so 1 or "true" is not read as true.
// Callers can tell unknown from false, or pick a default with value_or.
std::optional<bool> boolMember(const json& object, const char* key)
{
    const json* value = member(object, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

// Whole numbers count too: 1500 comes back as 1500.0.
std::optional<double> numberMember(const json& object, const char* key)
{
    const json* value = member(object, key);
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

// An object member, or an empty object when it is missing or of another type.
json objectMember(const json& object, const char* key)
{
    const json* value = member(object, key);
    return value && value->is_object() ? *value : json::object();
}

// All or nothing: one item that is no object makes the whole list null, so callers can treat each
// item as an object. An empty array passes, which lets an empty list replace an older one.
const json* arrayOfObjects(const json& object, const char* key)
{
    const json* value = member(object, key);
    if (!value || !value->is_array()
        || !std::all_of(value->begin(), value->end(), [](const json& item) { return item.is_object(); }))
        return nullptr;
    return value;
}

// The Base64 part of a data URI ("data:image/jpg;base64,<payload>"), or the whole text.
std::string_view dataUriPayload(std::string_view text)
{
    // Splits at the first comma, so "data:image/jpg;base64,QUJD" gives "QUJD". With nothing behind
    // the comma the part before it is used ("QUJD," gives "QUJD"), and a lone comma comes back
    // whole. The result points into the caller's text, which must outlive it.
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return text;
    const std::string_view before = text.substr(0, comma);
    const std::string_view after = text.substr(comma + 1);
    if (!after.empty())
        return after;
    return before.empty() ? text : before;
}

// Per channel [magnitude, peak, input peak]; empty channels are skipped, a channel of one
// number gives it as both. Nothing when the channels are of another shape.
std::optional<LiveState::AudioLevelSnapshot> snapshotOf(const json& input)
{
    const json* channels = member(input, "inputLevelsMul");
    if (!channels || !channels->is_array())
        return std::nullopt;
    LiveState::AudioLevelSnapshot snapshot;
    // [[0.2, 0.5, 0.6], [], [0.1]] gives magnitudes 0.2, 0.1 and peaks 0.5, 0.1. Both lists grow
    // together, so an index means the same channel in each, but a skipped empty channel shifts the
    // later ones down.
    for (const json& channel : *channels) {
        if (!channel.is_array()
            || !std::all_of(channel.begin(), channel.end(), [](const json& value) { return value.is_number(); }))
            return std::nullopt;
        if (channel.empty())
            continue;
        snapshot.magnitudes.push_back(channel[0].get<double>());
        snapshot.peaks.push_back(channel[channel.size() >= 2 ? 1 : 0].get<double>());
    }
    // No channel with numbers counts as no reading, so applyAudioLevels leaves the input's earlier
    // levels in place.
    if (snapshot.magnitudes.empty())
        return std::nullopt;
    return snapshot;
}

// The name a pending request was made for, which is no longer pending afterwards.
std::optional<std::string> takePending(std::map<std::string, std::string>& pending, const std::string& requestId)
{
    const auto found = pending.find(requestId);
    if (found == pending.end())
        return std::nullopt;
    // Moved out before the erase, which destroys the map entry.
    std::string name = std::move(found->second);
    pending.erase(found);
    return name;
}

LiveState::RecordingStatus recordingStatusOfEvent(const json& data)
{
    // Used only when the event carries no outputState; a state name, when present, decides alone.
    const bool active = boolMember(data, "outputActive").value_or(false);
    // OBS names the output's state; it sends no pause flag or duration with the event.
    if (const auto outputState = stringMember(data, "outputState")) {
        if (*outputState == "OBS_WEBSOCKET_OUTPUT_STARTED" || *outputState == "OBS_WEBSOCKET_OUTPUT_RESUMED")
            return {true, false, 0};
        if (*outputState == "OBS_WEBSOCKET_OUTPUT_PAUSED")
            return {true, true, 0};
        // Every other name, OBS_WEBSOCKET_OUTPUT_STOPPED among them, gives the default status,
        // even if outputActive is true.
        return {};
    }
    if (!active)
        return {};
    return {true, boolMember(data, "outputPaused").value_or(false), numberMember(data, "outputDuration").value_or(0)};
}

}   // namespace

void ObsLiveClient::setCurrentScene(const std::string& sceneName)
{
    // The double braces build an object with one key, because an inner pair that starts with a
    // string becomes a member. The live state is not touched here; it follows with the
    // CurrentProgramSceneChanged event.
    sendRequest("SetCurrentProgramScene", {{"sceneName", sceneName}});
}

void ObsLiveClient::toggleMute(const std::string& inputName) { sendRequest("ToggleInputMute", {{"inputName", inputName}}); }

void ObsLiveClient::startStream() { sendRequest("StartStream", json::object()); }

void ObsLiveClient::stopStream() { sendRequest("StopStream", json::object()); }

void ObsLiveClient::startRecord() { sendRequest("StartRecord", json::object()); }

void ObsLiveClient::stopRecord() { sendRequest("StopRecord", json::object()); }

void ObsLiveClient::refreshThumbnail(const std::string& sceneName)
{
    if (!state_.connectionState().is<ConnectionState::Connected>())
        return;
    const std::string requestId = Uuid::random().uuidString();
    // Stored before the request goes out, because applyScreenshot reads only the image from the
    // reply and learns the scene from this entry.
    pendingScreenshotScenes_[requestId] = sceneName;
    sendRequest("GetSourceScreenshot",
                {{"sourceName", sceneName},
                 {"imageFormat", "jpg"},
                 {"imageWidth", kThumbnailWidth},
                 {"imageCompressionQuality", kThumbnailQuality}},
                requestId);
}

void ObsLiveClient::refreshAllThumbnails()
{
    if (!state_.connectionState().is<ConnectionState::Connected>() || state_.isLoadingThumbnails())
        return;
    state_.setIsLoadingThumbnails(true);
    sendRequest("GetInputList", json::object());
    sendRequest("GetRecordStatus", json::object());
    // Loops over a copy, so a change to the state's scene list while the requests go out cannot
    // invalidate the iteration.
    for (const LiveState::Scene& scene : std::vector<LiveState::Scene>(state_.scenes()))
        refreshThumbnail(scene.name);
    state_.setIsLoadingThumbnails(false);
}

void ObsLiveClient::handleResponse(const json& response)
{
    const std::optional<std::string> type = stringMember(response, "requestType");
    const json* status = member(response, "requestStatus");
    const std::optional<std::string> requestId = stringMember(response, "requestId");
    // Comparing the optional with true holds only for a boolean that is present and true, so a
    // missing result counts as failure. Success also implies that `type` has a value, which is why
    // it is dereferenced below without a check.
    const bool succeeded = type && status && status->is_object() && boolMember(*status, "result") == true;
    if (!succeeded) {
        if (status && status->is_object())
            if (auto comment = stringMember(*status, "comment"))
                state_.setLastError(std::move(comment));
        // Not answered again: a later reply with this id is a stray.
        if (requestId)
            forgetPending(*requestId);
        return;
    }
    const json data = objectMember(response, "responseData");
    // Successful replies to commands such as StartStream match no branch; the state follows the
    // events they cause.
    if (*type == "GetSceneList")
        applySceneList(data);
    else if (*type == "GetStreamStatus")
        applyStreamStatus(data);
    else if (*type == "GetRecordStatus")
        applyRecordStatus(data);
    else if (*type == "GetInputList")
        applyInputList(data);
    else if (*type == "GetSourceScreenshot" && requestId)
        applyScreenshot(*requestId, data);
    else if (*type == "GetInputMute" && requestId)
        applyInputMute(*requestId, data);
}

void ObsLiveClient::forgetPending(const std::string& requestId)
{
    pendingScreenshotScenes_.erase(requestId);
    pendingMuteInputs_.erase(requestId);
}

void ObsLiveClient::applySceneList(const json& data)
{
    // A missing or malformed list leaves the known scenes as they are, while an empty one clears
    // them.
    if (const json* scenes = arrayOfObjects(data, "scenes")) {
        std::vector<LiveState::Scene> list;
        for (const json& scene : *scenes)
            if (auto name = stringMember(scene, "sceneName"))
                list.push_back({std::move(*name)});
        // OBS lists the bottom scene first.
        std::reverse(list.begin(), list.end());
        state_.setScenes(std::move(list));
    }
    if (auto current = stringMember(data, "currentProgramSceneName"))
        state_.setCurrentScene(std::move(current));
    // Set last, so whoever reacts to Connected finds the scenes already in place. The reload after
    // SceneListChanged comes through here as well, when the state is normally Connected already.
    state_.setConnectionState({ConnectionState::Connected{}});
}

void ObsLiveClient::applyStreamStatus(const json& data)
{
    const bool active = boolMember(data, "outputActive").value_or(false);
    const double durationMs = numberMember(data, "outputDuration").value_or(0);
    LiveState::StreamingStatus status;
    status.isStreaming = active;
    if (active)
        status.startedAt = outputStartedAt(clock_.date(), durationMs);
    state_.setStreamingStatus(status);
}

void ObsLiveClient::applyRecordStatus(const json& data)
{
    // The status is replaced as a whole: a member missing from the reply becomes false or 0 and
    // does not keep its earlier value.
    state_.setRecordingStatus({boolMember(data, "outputActive").value_or(false),
                               boolMember(data, "outputPaused").value_or(false),
                               numberMember(data, "outputDuration").value_or(0)});
}

void ObsLiveClient::applyInputList(const json& data)
{
    const json* inputs = arrayOfObjects(data, "inputs");
    if (!inputs)
        return;
    std::vector<std::string> names;
    for (const json& input : *inputs) {
        const auto name = stringMember(input, "inputName");
        const auto kind = stringMember(input, "unversionedInputKind");
        // An input without a name or kind is left out, as is one whose kind has no sound, so no
        // mute request is made for it.
        if (name && kind && isAudioInputKind(*kind))
            names.push_back(*name);
    }
    state_.setAudioInputs(names);
    // Each input gets its own request and id, because the mute state is not read from the list;
    // applyInputMute finds the name again by that id.
    for (const std::string& name : names) {
        const std::string requestId = Uuid::random().uuidString();
        pendingMuteInputs_[requestId] = name;
        sendRequest("GetInputMute", {{"inputName", name}}, requestId);
    }
}

void ObsLiveClient::applyScreenshot(const std::string& requestId, const json& data)
{
    // Taken before the image is checked, so the entry is used up even when the data is unusable,
    // and a second reply with the same id finds nothing.
    const std::optional<std::string> scene = takePending(pendingScreenshotScenes_, requestId);
    if (!scene)
        return;
    const auto imageData = stringMember(data, "imageData");
    if (!imageData)
        return;
    auto bytes = bytesFromBase64(dataUriPayload(*imageData));
    if (!bytes)
        return;
    // The map is copied, changed and handed back whole, so the other scenes' pictures are kept and
    // the state is updated through its setter.
    auto thumbnails = state_.thumbnails();
    thumbnails[*scene] = std::move(*bytes);
    state_.setThumbnails(std::move(thumbnails));
}

void ObsLiveClient::applyInputMute(const std::string& requestId, const json& data)
{
    const std::optional<std::string> input = takePending(pendingMuteInputs_, requestId);
    const auto muted = boolMember(data, "inputMuted");
    // The pending entry is gone by now even if inputMuted is missing; the input then keeps the
    // mute state it had.
    if (!input || !muted)
        return;
    auto states = state_.muteStates();
    states[*input] = *muted;
    state_.setMuteStates(std::move(states));
}

void ObsLiveClient::handleEvent(const json& event)
{
    const std::optional<std::string> type = stringMember(event, "eventType");
    if (!type)
        return;
    const json data = objectMember(event, "eventData");
    if (*type == "CurrentProgramSceneChanged") {
        if (auto scene = stringMember(data, "sceneName"))
            state_.setCurrentScene(std::move(scene));
    } else if (*type == "StreamStateChanged") {
        // No run time is read from the event, so the start is the moment it is handled. A missing
        // outputActive counts as stopped.
        if (boolMember(data, "outputActive") == true)
            state_.setStreamingStatus({true, clock_.date()});
        else
            state_.setStreamingStatus(LiveState::StreamingStatus::idle());
    } else if (*type == "InputVolumeMeters") {
        applyAudioLevels(data);
    } else if (*type == "InputMuteStateChanged") {
        const auto input = stringMember(data, "inputName");
        const auto muted = boolMember(data, "inputMuted");
        // Needs no pending entry, unlike a GetInputMute reply, because the event names its input.
        if (input && muted) {
            auto states = state_.muteStates();
            states[*input] = *muted;
            state_.setMuteStates(std::move(states));
        }
    } else if (*type == "RecordStateChanged") {
        state_.setRecordingStatus(recordingStatusOfEvent(data));
    } else if (*type == "SceneListChanged") {
        // Pictures are kept by scene name, which a changed list can make stale, so they go at
        // once. The new list arrives later through applySceneList, and no new pictures are
        // requested here.
        state_.setThumbnails({});
        sendRequest("GetSceneList", json::object());
    }
}

void ObsLiveClient::applyAudioLevels(const json& data)
{
    // At most ten readings a second; the slot is taken before the data is looked at.
    const auto now = clock_.now();
    // With readings 50 ms apart, those at 0, 100 and 200 ms are taken and those at 50 and 150 ms
    // dropped. The times come from a steady clock, so a change of the system time does not disturb
    // the spacing.
    if (lastAudioLevelApply_ && now - *lastAudioLevelApply_ < kAudioLevelInterval)
        return;
    lastAudioLevelApply_ = now;
    const json* inputs = arrayOfObjects(data, "inputs");
    if (!inputs)
        return;
    std::map<std::string, LiveState::AudioLevelSnapshot> snapshots;
    for (const json& input : *inputs) {
        const auto name = stringMember(input, "inputName");
        if (!name)
            continue;
        // An input whose channels are unusable is passed over and keeps the levels it had. A name
        // listed twice ends up with the later usable snapshot.
        if (auto snapshot = snapshotOf(input))
            snapshots[*name] = std::move(*snapshot);
    }
    // Starts from the present levels, so inputs absent from this reading stay in the map.
    auto levels = state_.audioLevels();
    bool changed = false;
    for (auto& [name, snapshot] : snapshots) {
        const auto old = levels.find(name);
        // Magnitudes alone are compared: when they are equal the old entry stays, peaks included.
        // If that holds for every input, as in steady silence, the setter is not called at all.
        if (old != levels.end() && old->second.magnitudes == snapshot.magnitudes)
            continue;
        levels[name] = std::move(snapshot);
        changed = true;
    }
    if (changed)
        state_.setAudioLevels(std::move(levels));
}
