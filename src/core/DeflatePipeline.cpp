#include "core/DeflatePipeline.h"

#include "core/Exceptions.h"
#include "core/FileUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace tarvel {

namespace {

// Large enough that a chunk's lost history costs well under a tenth of a percent of size.
constexpr std::size_t kChunk = 2 * 1024 * 1024;
constexpr unsigned kMaxWorkers = 4; // bounds memory: each worker holds a chunk and a compressor

// Data that packs this well is mostly long repeats, where libdeflate's levels stop looking for
// longer matches early and lose up to 5 % against zlib's same level (write-ahead log segments,
// table files); one level more wins most of it back. The start of the chunk packed at level 1
// tells such data apart for a few per mille of the chunk's time, and the same bytes always
// get the same level.
constexpr std::size_t kSample = 64 * 1024;
constexpr std::size_t kRepetitiveRatio = 10;

const std::string kFileShrank = "файл став коротшим під час пакування";

// The empty stored block that a sync flush ends with: its three header bits are zero, then the
// stream is byte-aligned and the block's lengths follow.
constexpr unsigned char kStoredLengths[] = {0x00, 0x00, 0xFF, 0xFF};

struct TCompressorFree {
    void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
    }
};

// libdeflate ends every stream with a final block. Walks the blocks with zlib to find where the
// last one starts and where it ends, clears its final flag and appends an empty stored block,
// so that the next chunk's stream continues this one. Returns the new size.
std::size_t ContinueAfter(std::string& stream, std::size_t size, std::vector<Bytef>& scratch) {
    z_stream inflater{};
    if (inflateInit2(&inflater, -MAX_WBITS) != Z_OK)
        throw Exception("inflateInit2");
    inflater.next_in = reinterpret_cast<Bytef*>(stream.data());
    inflater.avail_in = static_cast<uInt>(size);
    std::uint64_t blockStart = 0;
    std::uint64_t end = 0;
    for (;;) {
        inflater.next_out = scratch.data();
        inflater.avail_out = static_cast<uInt>(scratch.size());
        const int result = inflate(&inflater, Z_BLOCK);
        if (result != Z_OK) { // Z_BUF_ERROR: the stream stops short of its last block
            inflateEnd(&inflater);
            throw Exception("deflate chunk walk: " + std::to_string(result));
        }
        if ((inflater.data_type & 128) == 0)
            continue;
        const std::uint64_t position = inflater.total_in * 8 - (inflater.data_type & 63);
        if ((inflater.data_type & 64) != 0) {
            end = position;
            break;
        }
        blockStart = position;
    }
    inflateEnd(&inflater);
    auto* bytes = reinterpret_cast<unsigned char*>(stream.data());
    bytes[blockStart / 8] &= static_cast<unsigned char>(~(1u << (blockStart % 8)));
    std::size_t used = static_cast<std::size_t>((end + 7) / 8);
    if (end % 8 != 0)
        bytes[used - 1] &= static_cast<unsigned char>((1u << (end % 8)) - 1);
    if (end % 8 == 0 || end % 8 > 5)
        bytes[used++] = 0; // the stored block's header does not fit in the last byte
    std::memcpy(bytes + used, kStoredLengths, sizeof kStoredLengths);
    return used + sizeof kStoredLengths;
}

} // namespace

struct TDeflatePipeline::TSourceFile {
    std::filesystem::path Path;
    int Descriptor = -1;
    std::uint64_t Size = 0;
    std::string Error;

    ~TSourceFile() {
        if (Descriptor >= 0)
            close(Descriptor);
    }
};

struct TDeflatePipeline::TChunk {
    std::shared_ptr<TSourceFile> Source;
    std::size_t File = 0;
    std::uint64_t Offset = 0;
    std::size_t Length = 0;
    bool Last = false;
    bool Taken = false; // guarded by the pipeline's lock
    bool Done = false;  // guarded by the pipeline's lock
    std::string Output;
    std::uint32_t Crc = 0;
    std::string Error;
};

namespace {

// One worker's buffers, kept from chunk to chunk.
struct TWorkerBuffers {
    std::vector<unsigned char> Input;
    std::vector<Bytef> Scratch = std::vector<Bytef>(64 * 1024);
    std::unique_ptr<libdeflate_compressor, TCompressorFree> Compressor;
    std::unique_ptr<libdeflate_compressor, TCompressorFree> Repetitive; // one level more
    std::unique_ptr<libdeflate_compressor, TCompressorFree> Probe;      // level 1, for samples

    libdeflate_compressor* For(const unsigned char* data, std::size_t size) {
        const std::size_t sample = std::min(size, kSample);
        const std::size_t packed =
            libdeflate_deflate_compress(Probe.get(), data, sample, Scratch.data(), Scratch.size());
        return packed != 0 && packed * kRepetitiveRatio <= sample ? Repetitive.get()
                                                                  : Compressor.get();
    }
};

} // namespace

TDeflatePipeline::TDeflatePipeline(std::vector<std::filesystem::path> files, int level)
    : Files(std::move(files)), Level(std::clamp(level, 1, 12)) {
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
    Window = 2 * workers + 1;
    for (unsigned i = 0; i < workers; ++i)
        Workers.emplace_back([this] { Work(); });
}

TDeflatePipeline::~TDeflatePipeline() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Stopping = true;
    }
    Pending.notify_all();
    for (std::thread& worker : Workers)
        worker.join();
}

void TDeflatePipeline::Open(std::size_t index) {
    const bool aheadOnIt =
        !InFlight.empty() && InFlight.front()->File == index && InFlight.front()->Offset == 0;
    if (!aheadOnIt) {
        Discard();
        PlanFile = index;
        PlanOffset = 0;
        PlanSource.reset();
    }
    Current = index;
    Running = {};
    CurrentDone = false;
}

bool TDeflatePipeline::Next(std::string& piece) {
    if (CurrentDone)
        return false;
    PlanAhead();
    std::shared_ptr<TChunk> chunk = InFlight.front();
    {
        std::unique_lock<std::mutex> guard(Lock);
        Ready.wait(guard, [&] { return chunk->Done; });
    }
    InFlight.pop_front();
    if (!chunk->Error.empty()) {
        Discard();
        CurrentDone = true;
        PlanFile = Files.size();
        throw Exception(CannotOpenFileText(chunk->Source->Path) + ": " + chunk->Error);
    }
    piece = std::move(chunk->Output);
    Running.Crc = static_cast<std::uint32_t>(
        crc32_combine(Running.Crc, chunk->Crc, static_cast<z_off_t>(chunk->Length)));
    Running.Size += chunk->Length;
    Running.CompressedSize += piece.size();
    if (chunk->Last) {
        Finished = Running;
        CurrentDone = true;
    }
    PlanAhead();
    return true;
}

void TDeflatePipeline::PlanAhead() {
    while (InFlight.size() < Window && PlanFile < Files.size()) {
        if (!PlanSource) {
            PlanSource = std::make_shared<TSourceFile>();
            PlanSource->Path = Files[PlanFile];
            PlanSource->Descriptor = open(PlanSource->Path.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat info {};
            if (PlanSource->Descriptor < 0 || fstat(PlanSource->Descriptor, &info) != 0)
                PlanSource->Error = std::strerror(errno);
            else
                PlanSource->Size = static_cast<std::uint64_t>(info.st_size);
        }
        auto chunk = std::make_shared<TChunk>();
        chunk->Source = PlanSource;
        chunk->File = PlanFile;
        chunk->Offset = PlanOffset;
        chunk->Length = static_cast<std::size_t>(
            std::min<std::uint64_t>(kChunk, PlanSource->Size - PlanOffset));
        chunk->Last = PlanOffset + chunk->Length >= PlanSource->Size;
        PlanOffset += chunk->Length;
        if (chunk->Last) {
            ++PlanFile;
            PlanOffset = 0;
            PlanSource.reset();
        }
        InFlight.push_back(chunk);
        {
            std::lock_guard<std::mutex> guard(Lock);
            Queue.push_back(std::move(chunk));
        }
        Pending.notify_one();
    }
}

void TDeflatePipeline::Discard() {
    std::unique_lock<std::mutex> guard(Lock);
    Queue.clear();
    Ready.wait(guard, [&] {
        return std::all_of(InFlight.begin(), InFlight.end(),
                           [](const auto& chunk) { return !chunk->Taken || chunk->Done; });
    });
    InFlight.clear();
}

void TDeflatePipeline::Work() {
    TWorkerBuffers buffers;
    buffers.Compressor.reset(libdeflate_alloc_compressor(Level));
    buffers.Repetitive.reset(libdeflate_alloc_compressor(std::min(Level + 1, 12)));
    buffers.Probe.reset(libdeflate_alloc_compressor(1));
    for (;;) {
        std::shared_ptr<TChunk> chunk;
        {
            std::unique_lock<std::mutex> guard(Lock);
            Pending.wait(guard, [&] { return Stopping || !Queue.empty(); });
            if (Stopping)
                return;
            chunk = std::move(Queue.front());
            Queue.pop_front();
            chunk->Taken = true;
        }
        try {
            const TSourceFile& source = *chunk->Source;
            if (!source.Error.empty())
                throw Exception(source.Error);
            if (!buffers.Compressor || !buffers.Repetitive || !buffers.Probe)
                throw Exception(std::strerror(ENOMEM));
            buffers.Input.resize(chunk->Length);
            std::size_t got = 0;
            while (got < chunk->Length) {
                const ssize_t n =
                    pread(source.Descriptor, buffers.Input.data() + got, chunk->Length - got,
                          static_cast<off_t>(chunk->Offset + got));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    throw Exception(std::strerror(errno));
                if (n == 0)
                    throw Exception(kFileShrank);
                got += static_cast<std::size_t>(n);
            }
            chunk->Crc = static_cast<std::uint32_t>(
                libdeflate_crc32(0, buffers.Input.data(), chunk->Length));
            libdeflate_compressor* compressor = buffers.For(buffers.Input.data(), chunk->Length);
            const std::size_t bound = libdeflate_deflate_compress_bound(compressor, chunk->Length);
            chunk->Output.resize(bound + 1 + sizeof kStoredLengths);
            std::size_t size = libdeflate_deflate_compress(
                compressor, buffers.Input.data(), chunk->Length, chunk->Output.data(), bound);
            if (size == 0)
                throw Exception("libdeflate_deflate_compress");
            if (!chunk->Last)
                size = ContinueAfter(chunk->Output, size, buffers.Scratch);
            chunk->Output.resize(size);
            chunk->Output.shrink_to_fit();
        } catch (const Exception& e) {
            chunk->Error = e.what();
        }
        {
            std::lock_guard<std::mutex> guard(Lock);
            chunk->Done = true;
        }
        Ready.notify_all();
    }
}

} // namespace tarvel
