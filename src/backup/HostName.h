#pragma once

#include <string>

namespace tarvel {

class IHostName {
public:
    virtual ~IHostName() = default;
    // The computer's name; empty when the system does not tell it.
    virtual std::string GetLocalHostName() = 0;
};

// gethostname.
class TSystemHostName : public IHostName {
public:
    std::string GetLocalHostName() override;
};

} // namespace tarvel
