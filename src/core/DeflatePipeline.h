#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvel {

// Deflates a list of files, in order, on every core: each file is cut into chunks that are
// deflated side by side and joined into one raw deflate stream per file (each chunk but the
// last ends on a byte boundary with an empty stored block, as a sync flush does). The chunks of
// the next files are deflated ahead while the current one is consumed, so small files keep the
// cores busy too. Memory stays bounded whatever the file sizes.
class TDeflatePipeline {
public:
    // What a finished file's stream holds.
    struct TFileResult {
        std::uint64_t Size = 0;           // bytes read from the file
        std::uint64_t CompressedSize = 0; // bytes of its deflate stream
        std::uint32_t Crc = 0;            // CRC-32 of the bytes read
    };

    // `level` 1 to 12 (libdeflate's scale; 6 is zlib's default ratio). Chunks whose start packs
    // better than 10:1 get one level more, which keeps such data as small as zlib packs it.
    TDeflatePipeline(std::vector<std::filesystem::path> files, int level);
    ~TDeflatePipeline();
    TDeflatePipeline(const TDeflatePipeline&) = delete;
    TDeflatePipeline& operator=(const TDeflatePipeline&) = delete;

    // Starts (or starts again) the stream of file `index`; asking for another file than the one
    // the pipeline works ahead on discards that work.
    void Open(std::size_t index);
    // The next piece of the open file's stream; false after its last piece. Raises `Exception`
    // when the file cannot be read whole (the text names the file).
    bool Next(std::string& piece);
    // Valid after `Next` returned false.
    const TFileResult& Result() const { return Finished; }

private:
    struct TSourceFile;
    struct TChunk;

    void PlanAhead();
    void Work();
    void Discard();

    std::vector<std::filesystem::path> Files;
    int Level;
    std::size_t Window;

    std::size_t PlanFile = 0; // next chunk to plan: file and offset
    std::uint64_t PlanOffset = 0;
    std::shared_ptr<TSourceFile> PlanSource;
    std::size_t Current = 0; // the file being consumed
    TFileResult Running;
    TFileResult Finished;
    bool CurrentDone = true;

    std::mutex Lock;
    std::condition_variable Ready;                // a chunk finished
    std::condition_variable Pending;              // a chunk was queued, or stopping
    std::deque<std::shared_ptr<TChunk>> InFlight; // planned and not consumed, in stream order
    std::deque<std::shared_ptr<TChunk>> Queue;    // planned and not yet taken by a worker
    bool Stopping = false;
    std::vector<std::thread> Workers;
};

} // namespace tarvel
