/*
 * Turns 16 kHz float audio into timed words with a PocketSphinx decoder. create() checks the model
 * files, loads the decoder and saves its starting cepstral mean; begin() restores that mean and
 * opens an utterance, feed() converts and decodes samples piece by piece, and finish() closes it
 * and collects the words. The inUtterance flag enforces this order: feed() and finish() fail
 * without a successful begin(). Failures come back as Result values carrying a code and a detail
 * text.
 */
#include "Platform/Speech/SpeechRecognizer.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

namespace {

// PocketSphinx's default frame rate: 100 feature frames per second.
constexpr double kSecondsPerFrame = 0.01;

// "will(2)" is the second pronunciation of "will".
std::string withoutPronunciationMark(std::string word)
{
    // For "will(2)" the bracket is at index 4, leaving "will". A word that starts with its only
    // bracket, such as "(2)", is kept whole, so the result is never emptied.
    if (!word.empty() && word.back() == ')') {
        if (const auto open = word.rfind('('); open != std::string::npos && open > 0)
            word.erase(open);
    }
    return word;
}

bool isMarker(std::string_view word)
{
    // Sentence bounds, silence, and the model's noise fillers such as "[NOISE]".
    return word == "<s>" || word == "</s>" || word == "<sil>" || (word.starts_with("[") && word.ends_with("]"));
}

SpeechRecognizerError unavailable(std::string detail)
{
    return {SpeechRecognizerError::Code::unavailable, std::move(detail)};
}

}  // namespace

// Owns the decoder and its configuration, and keeps PocketSphinx types out of the header. Either
// pointer may still be null when create() gives up halfway, hence the checks in the destructor.
struct SpeechRecognizer::Impl {
    SpeechModel model;
    cmd_ln_t* config = nullptr;
    ps_decoder_t* decoder = nullptr;
    // True from a successful begin() until finish() or the next begin().
    bool inUtterance = false;
    // Scratch buffer for feed(), kept between calls so its memory is reused.
    std::vector<std::int16_t> pcm;
    // The cepstral mean the model starts from. The decoder adapts it as it listens and keeps
    // it for the next utterance, so without a reset a file is heard differently after a
    // tone or a silence than before.
    std::vector<mfcc_t> initialMean;

    ~Impl()
    {
        if (decoder)
            ps_free(decoder);
        if (config)
            cmd_ln_free_r(config);
    }
};

SpeechRecognizer::SpeechRecognizer() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
SpeechRecognizer::~SpeechRecognizer() = default;

SpeechModel SpeechModel::installed()
{
    const std::filesystem::path root = "/usr/share/pocketsphinx/model/en-us";
    return {root / "en-us", root / "en-us.lm.bin", root / "cmudict-en-us.dict", "en"};
}

bool SpeechModel::supports(std::string_view localeIdentifier) const
{
    // Cuts off region, encoding and modifier: "en_GB.UTF-8" becomes "en" and "C.UTF-8" becomes
    // "C". With no separator the whole identifier is kept.
    const auto end = localeIdentifier.find_first_of("-_.@");
    const std::string_view primary = localeIdentifier.substr(0, end);
    if (primary == "C" || primary == "POSIX")
        return language == "en";
    // The sizes must match before std::equal runs, as it takes no end for the second range. Only
    // the identifier is lowercased, so `language` has to be lower case already.
    return primary.size() == language.size()
        && std::equal(primary.begin(), primary.end(), language.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

Result<std::unique_ptr<SpeechRecognizer>, SpeechRecognizerError> SpeechRecognizer::create(const SpeechModel& model)
{
    for (const auto& part : {model.acousticModel, model.languageModel, model.dictionary}) {
        // With an error_code, a path that can't be examined counts as missing instead of throwing.
        std::error_code error;
        if (!std::filesystem::exists(part, error))
            return fail(unavailable("the speech model is not installed (missing " + part.string() + ")"));
    }
    // Owned from the start, so each early return below frees whatever was loaded. The constructor
    // is private, which rules out make_unique.
    std::unique_ptr<SpeechRecognizer> recognizer(new SpeechRecognizer());
    Impl& impl = *recognizer->impl_;
    impl.model = model;
    // Silence stays in the feature stream: removing it shifts every word's frame numbers.
    impl.config = cmd_ln_init(nullptr, ps_args(), TRUE,
                              "-hmm", model.acousticModel.c_str(),
                              "-lm", model.languageModel.c_str(),
                              "-dict", model.dictionary.c_str(),
                              "-samprate", "16000",
                              "-remove_silence", "no",
                              "-logfn", "/dev/null",
                              nullptr);
    if (!impl.config)
        return fail(unavailable("the speech model's settings were rejected"));
    impl.decoder = ps_init(impl.config);
    if (!impl.decoder)
        return fail(unavailable("the speech model in " + model.acousticModel.string() + " could not be loaded"));
    // The feature object belongs to the decoder and must not be freed here. The mean is copied
    // before any audio can change it.
    cmn_t* mean = ps_get_feat(impl.decoder)->cmn_struct;
    impl.initialMean.resize(static_cast<std::size_t>(mean->veclen));
    cmn_live_get(mean, impl.initialMean.data());
    return recognizer;
}

const SpeechModel& SpeechRecognizer::model() const
{
    return impl_->model;
}

Result<void, SpeechRecognizerError> SpeechRecognizer::begin()
{
    // The flag is cleared before the restart, so if starting fails, feed() and finish() refuse to
    // run.
    if (impl_->inUtterance) {
        ps_end_utt(impl_->decoder);
        impl_->inUtterance = false;
    }
    // Comes after the old utterance has ended and before the new one starts, so nothing adapted
    // from earlier audio carries over.
    cmn_live_set(ps_get_feat(impl_->decoder)->cmn_struct, impl_->initialMean.data());
    // Word frames count from the start of the stream, so each utterance gets a new one.
    if (ps_start_stream(impl_->decoder) < 0 || ps_start_utt(impl_->decoder) < 0)
        return fail(SpeechRecognizerError{SpeechRecognizerError::Code::recognitionFailed, "the decoder could not start"});
    impl_->inUtterance = true;
    return {};
}

Result<void, SpeechRecognizerError> SpeechRecognizer::feed(std::span<const float> samples)
{
    if (!impl_->inUtterance)
        return fail(SpeechRecognizerError{SpeechRecognizerError::Code::recognitionFailed, "no utterance was started"});
    if (samples.empty())
        return {};
    auto& pcm = impl_->pcm;
    pcm.resize(samples.size());
    std::transform(samples.begin(), samples.end(), pcm.begin(), [](float sample) {
        // Clamping first keeps the product within 16 bits: 1.0 gives 32767, -1.0 gives -32767, and
        // 0.5 gives 16383.5, rounded to 16384.
        return static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
    });
    // The two FALSE flags make the decoder search right away and treat this block as part of an
    // utterance, not the whole of it.
    if (ps_process_raw(impl_->decoder, pcm.data(), pcm.size(), FALSE, FALSE) < 0)
        return fail(SpeechRecognizerError{SpeechRecognizerError::Code::recognitionFailed, "the decoder rejected the audio"});
    return {};
}

Result<std::vector<RecognizedSegment>, SpeechRecognizerError> SpeechRecognizer::finish()
{
    if (!impl_->inUtterance)
        return fail(SpeechRecognizerError{SpeechRecognizerError::Code::recognitionFailed, "no utterance was started"});
    // Cleared before the decoder is asked to end, so even a failed finish() closes the utterance
    // and a new begin() is required.
    impl_->inUtterance = false;
    if (ps_end_utt(impl_->decoder) < 0)
        return fail(SpeechRecognizerError{SpeechRecognizerError::Code::recognitionFailed, "the decoder could not finish"});
    std::vector<RecognizedSegment> segments;
    // The iterator is null when nothing was recognised, giving an empty list. ps_seg_next frees it
    // at the end, so leaving the loop early would need ps_seg_free.
    for (ps_seg_t* segment = ps_seg_iter(impl_->decoder); segment; segment = ps_seg_next(segment)) {
        const char* word = ps_seg_word(segment);
        if (!word || isMarker(word))
            continue;
        // Frames 50 to 74 give a timestamp of 0.50 s and, counting both ends, 25 frames or 0.25 s.
        int startFrame = 0;
        int endFrame = 0;
        ps_seg_frames(segment, &startFrame, &endFrame);
        // The end frame is inclusive.
        segments.push_back({withoutPronunciationMark(word), startFrame * kSecondsPerFrame,
                            (endFrame - startFrame + 1) * kSecondsPerFrame});
    }
    return segments;
}
