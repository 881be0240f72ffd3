#pragma once

#include <cstdint>
#include <filesystem>

namespace tarvel {

// Free space of the filesystem that holds a path.
class IDiskSpace {
public:
    virtual ~IDiskSpace() = default;
    // Bytes available to the caller (not the total free bytes); 0 when the query fails.
    virtual std::uint64_t AvailableBytes(const std::filesystem::path& path) = 0;
};

// statvfs: f_bavail blocks of f_frsize bytes.
class TStatvfsDiskSpace : public IDiskSpace {
public:
    std::uint64_t AvailableBytes(const std::filesystem::path& path) override;
};

} // namespace tarvel
