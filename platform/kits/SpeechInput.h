// The speech-and-input kit: dictation, and the settings of the kit's keyboard. The kit's
// views (the dictation dialog and the keyboard) belong to the screens' library, which may
// use the UI toolkit; everything here is plain. Main thread.
//
// Dictation: made with an initialisation text and a delegate, given parameters (key and
// value, kept in the order first set), then started. It reports at most one list of
// results and then exactly one end, each on the main run loop; nothing after the end, and
// nothing once the dictation is gone. A result is a list of dictionaries whose keys are
// the recognised text pieces, in the recogniser's order, and whose values are confidences.
//
//   kits::Dictation dictation("appid=0a1b2c3d", &delegate);
//   dictation.setParameter("sample_rate", "16000");
//   dictation.start();          // POST <root>recognize: init=appid%3D0a1b2c3d&sample_rate=16000
//   dictation.cancel();         // the user gave up: the end follows with code 0
//
// The text comes from the dictation service at the root the application sets; its answer
//   {"results": [{"piece": confidence, ...}, ...], "code": 0, "description": ""}
// gives the results (left out when the code is not 0) and the end. Without a root a started
// dictation listens until a test feeds it (deliverResults, deliverEnd) or it is cancelled.
// One dictation listens at a time: the device has one microphone.
#pragma once

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Outcome.h"
#include "platform/foundation/RunLoop.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kits {

// How a dictation ended: code 0 is no error.
struct DictationError {
    int code = 0;
    std::string description{};
};

class Dictation;

// Not owned by the dictation.
class DictationDelegate {
public:
    virtual ~DictationDelegate() = default;
    virtual void dictationResults(Dictation& /*dictation*/, const std::vector<foundation::Json>& /*results*/) {}
    virtual void dictationEnded(Dictation& /*dictation*/, const DictationError& /*error*/) {}
};

class Dictation {
public:
    using Parameters = std::vector<std::pair<std::string, std::string>>;

    // The kit's own end codes (the service's codes pass through as they come).
    static constexpr int kNoError = 0;
    static constexpr int kErrorNetwork = 20001;    // no answer from the service
    static constexpr int kErrorBadAnswer = 20002;  // an answer the kit cannot read
    static constexpr int kErrorBusy = 20003;       // another dictation holds the microphone

    // Limits of an answer; more fails it as a bad answer.
    static constexpr size_t kMaxResults = 32;
    static constexpr size_t kMaxPieces = 256;

    struct Answer {
        std::vector<foundation::Json> results;  // objects only
        DictationError error;
    };

    Dictation(std::string initParameters, DictationDelegate* delegate);
    // A listening dictation stops without reporting.
    ~Dictation();
    Dictation(const Dictation&) = delete;
    Dictation& operator=(const Dictation&) = delete;

    const std::string& initParameters() const { return init_; }
    DictationDelegate* delegate() const { return delegate_; }
    void setDelegate(DictationDelegate* delegate) { delegate_ = delegate; }

    // A key set again keeps its place and takes the new value.
    void setParameter(const std::string& key, const std::string& value);
    const Parameters& parameters() const { return parameters_; }
    std::optional<std::string> parameter(std::string_view key) const;

    // Starts listening; false when this one already listens. When another dictation
    // listens, this one ends at once with kErrorBusy (and false).
    bool start();
    // Stops listening; the end follows with code 0. Nothing when not listening.
    void cancel();
    bool isListening() const { return listening_; }

    // Test feeding of a listening dictation without a service: results (when any) and the
    // end; false when it does not listen.
    bool deliverResults(std::vector<foundation::Json> results);
    bool deliverEnd(DictationError error);

    // The dictation that listens now, or null.
    static Dictation* listening();

    // The service; "" (the default) for none.
    static void setServiceRoot(std::string root);
    static std::string serviceRoot();
    static void setTimeout(double seconds);

    // The text pieces of the first dictionary of a result, joined in order ("" when the
    // result has no dictionary first).
    static std::string firstResultText(const std::vector<foundation::Json>& results);

    // Reads an answer body of the service.
    static foundation::Outcome<Answer> parseAnswer(std::string_view body);

private:
    void finish(std::vector<foundation::Json> results, DictationError error);

    std::string init_;
    DictationDelegate* delegate_;
    Parameters parameters_;
    bool listening_ = false;
    std::optional<foundation::HttpClient::RequestId> request_;
    foundation::OwnerToken token_;
};

// The kit keyboard's settings. Mode numbers: 0 digits, 1 letters, 2 symbols; the keyboard
// starts in the first mode of the list and its mode key goes through the list in order.
struct InputKeyboardSettings {
    static constexpr int kDigits = 0;
    static constexpr int kLetters = 1;
    static constexpr int kSymbols = 2;

    // Voice input asks the service for Mandarin by name ("language" "zh_cn").
    bool voiceLanguage = true;
    // Voice input drops the end marks of sentences and clauses from what it types.
    bool filterVoiceEndMarks = false;
    std::vector<int> inputModes{kLetters, kDigits, kSymbols};
};

// The text without the end marks voice input filters: 。，！？、；,.!?;
std::string withoutVoiceEndMarks(std::string_view text);

}  // namespace kits
