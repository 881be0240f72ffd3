/*
 * Controls the database service through the Start, Stop and Status command lines copied from the
 * machine configuration at construction, or through systemctl where a command is empty. State and
 * access checks use the Status exit code when one is configured; otherwise QueryUnit parses
 * `systemctl show`. Start and stop call CanOpenService first, so a service that cannot be opened
 * runs nothing.
 */
#include "backup/SystemServiceControl.h"

#include "backup/FileHelpers.h"
#include "backup/MachineConfig.h"
#include "core/Process.h"

#include <unistd.h>

namespace tarvel {

namespace {

constexpr int kStatusRunning = 0, kStatusStopped = 3;

std::vector<std::string> Systemctl(std::initializer_list<std::string> arguments) {
    std::vector<std::string> command{"systemctl"};
    command.insert(command.end(), arguments);
    return command;
}

} // namespace

TSystemServiceControl::TSystemServiceControl(const TMachineConfig& config, IProcessRunner& runner)
    : StartCommand(config.StartCommand()), StopCommand(config.StopCommand()),
      StatusCommand(config.StatusCommand()), Runner(runner) {}

int TSystemServiceControl::Run(const std::vector<std::string>& command) {
    return RunHidden(Runner, command);
}

bool TSystemServiceControl::CanOpenService(const std::string& name, std::uint8_t access) {
    if (!StatusCommand.empty()) {
        const int code = Run(StatusCommand);
        // With a Status command, the name and access are ignored. Exit code 0 or 3 means the
        // service exists; any other code, such as 4, gives false.
        return code == kStatusRunning || code == kStatusStopped;
    }
    const TUnitState unit = QueryUnit(name);
    // Starting and stopping units is for the superuser.
    return unit.Loaded && (access == kServiceQueryStatus || geteuid() == 0);
}

int TSystemServiceControl::GetServiceState(const std::string& name) {
    if (!StatusCommand.empty()) {
        const int code = Run(StatusCommand);
        // Example: 0 gives ssRunning, 3 gives ssStopped, and 1 gives ssUnknown.
        return code == kStatusRunning ? ssRunning : code == kStatusStopped ? ssStopped : ssUnknown;
    }
    const TUnitState unit = QueryUnit(name);
    if (!unit.Loaded)
        return ssUnknown;
    const std::string& state = unit.ActiveState;
    if (state == "active" || state == "reloading")
        return ssRunning;
    if (state == "inactive" || state == "failed")
        return ssStopped;
    if (state == "activating")
        return ssStartPending;
    if (state == "deactivating")
        return ssStopPending;
    return ssUnknown;
}

TSystemServiceControl::TUnitState TSystemServiceControl::QueryUnit(const std::string& name) {
    TUnitState unit;
    // An empty name returns an unloaded unit without launching systemctl, which callers see as
    // false or ssUnknown.
    if (name.empty())
        return unit;
    TProcessRun run;
    run.Arguments = {"show", "-p", "LoadState", "-p", "ActiveState", name};
    TProcessResult result;
    // A runner exception is swallowed so that no method of this class raises.
    try {
        result = Runner.Run("systemctl", run);
    } catch (const std::exception&) {
        return unit;
    }
    if (result.ExitCode != 0)
        return unit;
    // Parses line by line, and a last line without '\n' is still read:
    // "LoadState=loaded\nActiveState=active" gives Loaded true and ActiveState "active". The
    // substr(12) drops the 12 characters of "ActiveState=".
    std::size_t start = 0;
    while (start < result.Out.size()) {
        std::size_t end = result.Out.find('\n', start);
        if (end == std::string::npos)
            end = result.Out.size();
        const std::string line = result.Out.substr(start, end - start);
        if (line == "LoadState=loaded")
            unit.Loaded = true;
        else if (line.rfind("ActiveState=", 0) == 0)
            unit.ActiveState = line.substr(12);
        start = end + 1;
    }
    return unit;
}

bool TSystemServiceControl::NetStartService(const std::string& name) {
    if (!CanOpenService(name, kServiceStart))
        return false;
    // Any nonzero exit code gives false.
    return Run(StartCommand.empty() ? Systemctl({"start", name}) : StartCommand) == 0;
}

bool TSystemServiceControl::NetStopService(const std::string& name) {
    if (!CanOpenService(name, kServiceStop))
        return false;
    return Run(StopCommand.empty() ? Systemctl({"stop", name}) : StopCommand) == 0;
}

} // namespace tarvel
