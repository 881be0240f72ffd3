#pragma once

#include "backup/ServiceControl.h"

#include <string>
#include <vector>

namespace tarvel {

class IProcessRunner;
class TMachineConfig;

// The service controller of this system: systemd (`systemctl start|stop NAME`, the state from
// `systemctl show -p ActiveState`), or the Start/Stop/Status commands of the machine
// configuration where it gives them (Status exit code 0 running, 3 stopped). Commands run
// without a shell and are waited for in 5-second slices.
class TSystemServiceControl : public IServiceControl {
public:
    // The runner is not owned and must outlive the controller.
    TSystemServiceControl(const TMachineConfig& config, IProcessRunner& runner);

    bool CanOpenService(const std::string& name, std::uint8_t access) override;
    int GetServiceState(const std::string& name) override;
    bool NetStartService(const std::string& name) override;
    bool NetStopService(const std::string& name) override;

private:
    struct TUnitState {
        bool Loaded = false;
        std::string ActiveState;
    };
    TUnitState QueryUnit(const std::string& name);
    int Run(const std::vector<std::string>& command);

    std::vector<std::string> StartCommand, StopCommand, StatusCommand;
    IProcessRunner& Runner;
};

} // namespace tarvel
