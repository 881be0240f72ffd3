/* A plug-in that dies of a signal in the middle of its work. */
#include <signal.h>
#include <stdbool.h>

bool IsUpdateComplete(const char* user, const char* password, const char* database) {
    (void)user;
    (void)password;
    (void)database;
    raise(SIGSEGV);
    return true;
}
