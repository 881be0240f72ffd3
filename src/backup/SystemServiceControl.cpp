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
        const bool known = code == kStatusRunning || code == kStatusStopped;
        return known && (access == kServiceQueryStatus ||
                         !(access & kServiceStart ? StartCommand : StopCommand).empty());
    }
    if (name.empty())
        return false;
    TProcessRun run;
    run.Arguments = {"show", "-p", "LoadState", "--value", name};
    try {
        const TProcessResult result = Runner.Run("systemctl", run);
        const bool loaded = result.ExitCode == 0 && result.Out.rfind("loaded", 0) == 0;
        // Starting and stopping units is for the superuser.
        return loaded && (access == kServiceQueryStatus || geteuid() == 0);
    } catch (const std::exception&) {
        return false;
    }
}

int TSystemServiceControl::GetServiceState(const std::string& name) {
    if (!StatusCommand.empty()) {
        const int code = Run(StatusCommand);
        return code == kStatusRunning ? ssRunning : code == kStatusStopped ? ssStopped : ssUnknown;
    }
    if (name.empty())
        return ssUnknown;
    TProcessRun run;
    run.Arguments = {"show", "-p", "ActiveState", "--value", name};
    std::string state;
    try {
        const TProcessResult result = Runner.Run("systemctl", run);
        if (result.ExitCode != 0)
            return ssUnknown;
        state = result.Out.substr(0, result.Out.find('\n'));
    } catch (const std::exception&) {
        return ssUnknown;
    }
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

bool TSystemServiceControl::NetStartService(const std::string& name) {
    if (!CanOpenService(name, kServiceStart))
        return false;
    return Run(StartCommand.empty() ? Systemctl({"start", name}) : StartCommand) == 0;
}

bool TSystemServiceControl::NetStopService(const std::string& name) {
    if (!CanOpenService(name, kServiceStop))
        return false;
    return Run(StopCommand.empty() ? Systemctl({"stop", name}) : StopCommand) == 0;
}

} // namespace tarvel
