#pragma once

// The one entry point of the Verifier library, shared by the library and its caller. Plain C
// types only: the library and its caller share no C++ runtime objects, and no exception crosses
// the call.

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

// The caller's logon values, UTF-8. Null pointers read as empty texts.
typedef struct TVerifierLogon {
    const char* User;
    const char* Password;
    const char* Database; // empty: the engine's local default
    const char* Engine;   // "oracle" or "postgresql"; empty: oracle
} TVerifierLogon;

// Receives, once, the message of an error that ended the call before it completed. It must not
// unwind (raise) into the library.
typedef void (*TVerifierErrorSink)(void* context, const char* message);

// Runs the library's checks of the database's program version on a session of its own, shows the
// reports of failed checks, and returns true when at least one check failed. False also when the
// checks could not be prepared or the database holds no program version (the reason was shown).
// When the call did not complete (a check raised an error), it returns false after passing the
// error's message to onError (when not null).
typedef bool (*TRunVerifierFunc)(const TVerifierLogon* logon, TVerifierErrorSink onError,
                                 void* context);

#define TARVEL_RUN_VERIFIER_EXPORT "RunVerifier"

#ifdef __cplusplus
}
#endif
