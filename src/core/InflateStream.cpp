#include "core/InflateStream.h"

#include <algorithm>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <new>
#include <zlib.h>

namespace tarvel {

namespace {

// Each of the input and output buffers: a packed chunk of the writer's (2 MiB) fits with room.
constexpr std::size_t kMaxBuffer = 4 * 1024 * 1024;
constexpr std::size_t kMinBuffer = 64 * 1024;
constexpr std::size_t kWindow = 32 * 1024;
constexpr std::size_t kPiece = 256 * 1024;
// Candidates that turn out not to end a part cost a partial inflate each; a stream that keeps
// offering them (raw data that happens to hold the mark) goes to zlib soon.
constexpr int kMaxMisses = 4;

// The bytes a sync flush ends with: an empty stored block's lengths.
constexpr char kSyncMark[] = {0x00, 0x00, static_cast<char>(0xFF), static_cast<char>(0xFF)};
// A final empty block with fixed codes. Put right after a part, it ends the stream there only
// when the part ends exactly on a block boundary: its bits cannot finish a block begun earlier
// and still leave a final block ending in them.
constexpr char kFinalEmptyBlock[] = {0x03, 0x00};

struct TDecompressorFree {
    void operator()(libdeflate_decompressor* decompressor) const {
        libdeflate_free_decompressor(decompressor);
    }
};

enum class TPartResult { Continued, Ended, Miss, TooLarge };

} // namespace

TInflateStream::TResult TInflateStream::Inflate(const TReader& read, std::uint64_t storedSize,
                                                std::uint64_t inflatedSize, const TSink& sink) {
    // A byte more than the stored size, so that the read finding the end fits too.
    Input.resize(std::clamp<std::uint64_t>(storedSize + 1, kMinBuffer, kMaxBuffer) +
                 sizeof kFinalEmptyBlock);
    Output.resize(std::clamp<std::uint64_t>(inflatedSize, kMinBuffer, kMaxBuffer));
    Begin = End = 0;
    InputEnded = false;
    History.clear();

    const std::unique_ptr<libdeflate_decompressor, TDecompressorFree> decompressor(
        libdeflate_alloc_decompressor());
    std::uint64_t produced = 0;
    // Inflates [Begin, end) whole, with the final empty block after it unless the part is to
    // end the stream itself.
    const auto tryPart = [&](std::size_t end, bool closeIt) {
        const std::size_t length = end - Begin;
        char saved[sizeof kFinalEmptyBlock];
        if (closeIt) {
            std::memcpy(saved, Input.data() + end, sizeof saved);
            std::memcpy(Input.data() + end, kFinalEmptyBlock, sizeof saved);
        }
        std::size_t used = 0;
        std::size_t made = 0;
        const libdeflate_result result = libdeflate_deflate_decompress_ex(
            decompressor.get(), Input.data() + Begin, length + (closeIt ? sizeof saved : 0),
            Output.data(), Output.size(), &used, &made);
        if (closeIt)
            std::memcpy(Input.data() + end, saved, sizeof saved);
        if (result == LIBDEFLATE_INSUFFICIENT_SPACE)
            return TPartResult::TooLarge;
        if (result != LIBDEFLATE_SUCCESS || (used > length && used != length + sizeof saved))
            return TPartResult::Miss;
        // In pieces, as zlib would give them, so that progress moves within a part.
        for (std::size_t done = 0; done < made; done += kPiece)
            sink(Output.data() + done, std::min(kPiece, made - done));
        Remember(Output.data(), made);
        produced += made;
        // Ended within the part: the stream's own final block.
        Begin += std::min(used, length);
        return used <= length ? TPartResult::Ended : TPartResult::Continued;
    };

    int misses = 0;
    bool fast = decompressor != nullptr;
    while (fast) {
        if (!FillInput(read))
            return TResult::ReadError;
        if (Begin == End)
            break;
        // The rest of the stream is all in the buffer and should fit the output whole: the
        // writer's last chunk, or a whole entry of another tool's.
        if (InputEnded && inflatedSize - std::min(inflatedSize, produced) <= Output.size()) {
            const TPartResult result = tryPart(End, false);
            if (result == TPartResult::Ended)
                return TResult::Ended;
            ++misses;
        }
        fast = false;
        for (std::size_t from = Begin; misses < kMaxMisses;) {
            const auto mark = std::search(Input.begin() + static_cast<std::ptrdiff_t>(from),
                                          Input.begin() + static_cast<std::ptrdiff_t>(End),
                                          std::begin(kSyncMark), std::end(kSyncMark));
            if (mark == Input.begin() + static_cast<std::ptrdiff_t>(End))
                break;
            const auto end = static_cast<std::size_t>(mark - Input.begin()) + sizeof kSyncMark;
            const TPartResult result = tryPart(end, true);
            if (result == TPartResult::Ended)
                return TResult::Ended;
            if (result == TPartResult::Continued) {
                fast = true;
                break;
            }
            if (result == TPartResult::TooLarge)
                break;
            ++misses;
            from = end - sizeof kSyncMark + 1;
        }
    }
    return InflateRest(read, sink);
}

bool TInflateStream::FillInput(const TReader& read) {
    if (Begin > 0) {
        std::memmove(Input.data(), Input.data() + Begin, End - Begin);
        End -= Begin;
        Begin = 0;
    }
    // The last bytes stay free for the final empty block.
    const std::size_t capacity = Input.size() - sizeof kFinalEmptyBlock;
    while (!InputEnded && End < capacity) {
        const std::int64_t got = read(Input.data() + End, capacity - End);
        if (got < 0)
            return false;
        if (got == 0)
            InputEnded = true;
        End += static_cast<std::size_t>(got);
    }
    return true;
}

TInflateStream::TResult TInflateStream::InflateRest(const TReader& read, const TSink& sink) {
    z_stream inflater{};
    if (inflateInit2(&inflater, -MAX_WBITS) != Z_OK)
        throw std::bad_alloc();
    struct TInflateEnd {
        z_stream* Stream;
        ~TInflateEnd() { inflateEnd(Stream); }
    } inflateEnd{&inflater};
    if (!History.empty() &&
        inflateSetDictionary(&inflater, reinterpret_cast<const Bytef*>(History.data()),
                             static_cast<uInt>(History.size())) != Z_OK)
        return TResult::BadData;
    for (;;) {
        if (Begin == End) {
            if (!FillInput(read))
                return TResult::ReadError;
            if (Begin == End)
                return TResult::Truncated;
        }
        inflater.next_in = reinterpret_cast<Bytef*>(Input.data() + Begin);
        inflater.avail_in = static_cast<uInt>(End - Begin);
        inflater.next_out = reinterpret_cast<Bytef*>(Output.data());
        inflater.avail_out = static_cast<uInt>(std::min(kPiece, Output.size()));
        const int result = inflate(&inflater, Z_NO_FLUSH);
        Begin = End - inflater.avail_in;
        const std::size_t made = std::min(kPiece, Output.size()) - inflater.avail_out;
        if (made > 0)
            sink(Output.data(), made);
        if (result == Z_STREAM_END)
            return TResult::Ended;
        if (result != Z_OK && result != Z_BUF_ERROR)
            return TResult::BadData;
    }
}

void TInflateStream::Remember(const char* data, std::size_t size) {
    if (size >= kWindow) {
        History.assign(data + size - kWindow, data + size);
        return;
    }
    History.insert(History.end(), data, data + size);
    if (History.size() > kWindow)
        History.erase(History.begin(),
                      History.begin() + static_cast<std::ptrdiff_t>(History.size() - kWindow));
}

} // namespace tarvel
