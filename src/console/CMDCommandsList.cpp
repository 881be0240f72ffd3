/*
 * Keeps the console command classes as pointers in registration order. A file-level flag allows
 * only one list to live at a time, and the process list is built lazily with the help command
 * first.
 */
#include "console/CMDCommandsList.h"

#include "console/CMDHelpCommand.h"
#include "core/Exceptions.h"

namespace tarvel {

namespace {
const char* const SingleUsingOnly = "Single using only";

// Set by the constructor and cleared by the destructor, so a list can be created again once the
// previous one is gone.
bool RegistryExists = false;
} // namespace

TCMDCommandsList::TCMDCommandsList() {
    Assert(!RegistryExists, SingleUsingOnly, "console/CMDCommandsList.cpp", __LINE__);
    RegistryExists = true;
}

TCMDCommandsList::~TCMDCommandsList() {
    RegistryExists = false;
}

void TCMDCommandsList::Add(const TCMDCommandClass& commandClass) {
    // Only the address is stored, so the class object must outlive the list; adding it twice
    // stores it twice.
    Classes.push_back(&commandClass);
}

const TCMDCommandClass* TCMDCommandsList::Find(std::string_view name) const {
    // A linear search that returns the first match, so a later class with the same name is never
    // found.
    for (const TCMDCommandClass* commandClass : Classes)
        if (commandClass->CommandName() == name)
            return commandClass;
    return nullptr;
}

TCMDCommandsList& CommandsList() {
    struct TProcessRegistry {
        TProcessRegistry() { List.Add(CommandClassOf<TCMDHelpCommand>()); }
        TCMDCommandsList List;
    };
    // A function-local static built on the first call, whether that comes from RegisterCommand or
    // a lookup, so help is always the first entry.
    static TProcessRegistry registry;
    return registry.List;
}

void RegisterCommand(const TCMDCommandClass& commandClass) {
    CommandsList().Add(commandClass);
}

} // namespace tarvel
