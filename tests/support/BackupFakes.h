#pragma once

#include "backup/DiskSpace.h"
#include "backup/OpenFileScan.h"
#include "backup/PatchExecutorHost.h"
#include "backup/ServiceControl.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::test {

// Free space as the test says: the figure of the folder named for the path (or one above it),
// else `Available`, else the real one.
class TFakeDiskSpace : public IDiskSpace {
public:
    std::optional<std::uint64_t> Available;
    std::map<std::filesystem::path, std::uint64_t> ByFolder;
    std::uint64_t AvailableBytes(const std::filesystem::path& path) override;

private:
    TStatvfsDiskSpace Real;
};

// Passes every call to the real controller, records it, and fails the calls the test asks to
// fail (the command is then not run at all).
class TServiceControlWrapper : public IServiceControl {
public:
    explicit TServiceControlWrapper(IServiceControl& target) : Target(target) {}

    bool FailStart = false;
    bool FailStop = false;
    std::vector<std::string> Calls; // "start", "stop", in order
    std::function<void()> BeforeStop, AfterStop;

    bool CanOpenService(const std::string& name, std::uint8_t access) override {
        return Target.CanOpenService(name, access);
    }
    int GetServiceState(const std::string& name) override { return Target.GetServiceState(name); }
    bool NetStartService(const std::string& name) override {
        Calls.push_back("start");
        return !FailStart && Target.NetStartService(name);
    }
    bool NetStopService(const std::string& name) override {
        Calls.push_back("stop");
        if (BeforeStop)
            BeforeStop();
        const bool stopped = !FailStop && Target.NetStopService(name);
        if (AfterStop)
            AfterStop();
        return stopped;
    }

private:
    IServiceControl& Target;
};

// The files the test names count as held open by another process.
class TFakeOpenFileScan : public IOpenFileScan {
public:
    std::vector<std::filesystem::path> HeldOpen;
    TOpenFiles HeldOpenByOthers() override;
};

// A service controller that only pretends: a state, and the answers the test sets.
class TScriptedServiceControl : public IServiceControl {
public:
    int State = ssRunning;
    bool StartWorks = true;
    bool StopWorks = true;
    std::vector<std::string> Calls;
    std::function<void()> OnStop; // runs when a stop works

    bool CanOpenService(const std::string&, std::uint8_t) override { return true; }
    int GetServiceState(const std::string&) override { return State; }
    bool NetStartService(const std::string&) override;
    bool NetStopService(const std::string&) override;
};

// Another process that holds a file open for as long as this object lives.
class THeldOpenFile {
public:
    // Raises std::runtime_error when the file cannot be opened.
    explicit THeldOpenFile(const std::filesystem::path& file);
    ~THeldOpenFile();
    THeldOpenFile(const THeldOpenFile&) = delete;
    THeldOpenFile& operator=(const THeldOpenFile&) = delete;

private:
    int Child = -1;
};

// The patch window as the backup helper sees it: bars and labels that remember what they
// showed, and the log.
class TRecordingHost : public IPatchExecutorHost {
public:
    struct TBar : IProgressBar {
        std::vector<std::int32_t> Positions;
        void SetMin(std::int32_t) override {}
        void SetMax(std::int32_t) override {}
        void SetPosition(std::int32_t value) override { Positions.push_back(value); }
        int Width() const override { return 100000; }
    };
    struct TLabel : IProgressLabel {
        std::vector<std::string> Texts;
        void SetText(const std::string& text) override { Texts.push_back(text); }
        int TextWidth(const std::string& text) const override {
            return static_cast<int>(text.size());
        }
    };

    TBar Total, Detail;
    TLabel TotalLabel, DetailLabel;
    std::vector<std::string> Log;

    TProgressWindowControls ProgressWindow() override {
        return {&Total, &Detail, &TotalLabel, &DetailLabel};
    }
    void AddLogLine(const std::string& line) override { Log.push_back(line); }
};

} // namespace tarvel::test
