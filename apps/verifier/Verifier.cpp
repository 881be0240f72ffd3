// The Verifier library's one export. Nothing raised inside crosses it: an error that ends the
// call goes back to the caller as text.
#include "core/ResourceBundle.h"
#include "verifier/VerifierApi.h"
#ifdef TARVEL_VERIFIER_QT
#include "verifier/VerifierEntry.h"
#else
#include "verifier/TerminalResultWindow.h"
#endif

#include <exception>

namespace {

const char* const kUnknownError = "Невідома помилка бібліотеки перевірок";

void Report(TVerifierErrorSink onError, void* context, const char* message) {
    if (onError)
        onError(context, message);
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool
RunVerifier(const TVerifierLogon* logon, TVerifierErrorSink onError, void* context) {
    try {
        const auto module =
            tarvel::TResourceBundle::OfModule(reinterpret_cast<const void*>(&Report));
#ifdef TARVEL_VERIFIER_QT
        return tarvel::RunVerifierInProcess(logon, module.File());
#else
        return tarvel::RunVerifierOnTerminal(logon, module.File());
#endif
    } catch (const std::exception& error) {
        Report(onError, context, error.what());
    } catch (...) {
        Report(onError, context, kUnknownError);
    }
    return false;
}
