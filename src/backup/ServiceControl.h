#pragma once

#include <cstdint>
#include <string>

namespace tarvel {

// Service states with the numbers the backup engine knows them by.
enum TServiceState : int {
    ssStopped = 1,
    ssStartPending = 2,
    ssStopPending = 3,
    ssRunning = 4,
    ssContinuePending = 5,
    ssPausePending = 6,
    ssPaused = 7,
    ssUnknown = 255
};

// Access asked of a service.
constexpr std::uint8_t kServiceQueryStatus = 0x04, kServiceStart = 0x10, kServiceStop = 0x20;

// Starts, stops and queries the database service. Nothing here raises: failures come back as
// false or ssUnknown.
class IServiceControl {
public:
    virtual ~IServiceControl() = default;
    // The service exists and the caller may do what `access` asks of it.
    virtual bool CanOpenService(const std::string& name, std::uint8_t access) = 0;
    virtual int GetServiceState(const std::string& name) = 0;
    // Whether the start (stop) command ended with exit code 0; a service without start (stop)
    // access gives false without running anything.
    virtual bool NetStartService(const std::string& name) = 0;
    virtual bool NetStopService(const std::string& name) = 0;
};

} // namespace tarvel
