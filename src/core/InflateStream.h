#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tarvel {

// Inflates one raw deflate stream, read a piece at a time, in bounded memory (a few MiB
// whatever the stream's size). Each part of the stream that ends a block on a byte boundary
// with an empty stored block (as a sync flush does) and refers to nothing before its start is
// inflated whole by libdeflate, which is about twice as fast as zlib; once a part does not
// qualify, zlib inflates the rest, given the last 32 KiB inflated as its dictionary. Both
// ways give exactly the bytes a single streaming inflate gives, whoever made the stream.
class TInflateStream {
public:
    // Fills up to `size` bytes; returns how many, 0 at the end of the stored data, or a
    // negative number when reading fails.
    using TReader = std::function<std::int64_t(char* data, std::size_t size)>;
    // Receives the inflated bytes in order; may raise, which leaves `Inflate`.
    using TSink = std::function<void(const char* data, std::size_t size)>;

    enum class TResult {
        Ended,     // the stream's final block was read
        BadData,   // the stream is not valid deflate data
        Truncated, // the stored data ended before the final block
        ReadError  // the reader failed
    };

    // `storedSize` and `inflatedSize` are what the archive claims; they size the buffers and
    // choose the path, never the result.
    TResult Inflate(const TReader& read, std::uint64_t storedSize, std::uint64_t inflatedSize,
                    const TSink& sink);

private:
    bool FillInput(const TReader& read);
    bool TryWholePart(std::size_t end, bool final, const TSink& sink);
    TResult InflateRest(const TReader& read, const TSink& sink);
    void Remember(const char* data, std::size_t size);

    std::vector<char> Input;
    std::size_t Begin = 0; // unread input is [Begin, End)
    std::size_t End = 0;
    bool InputEnded = false;
    bool ReadFailed = false;
    std::vector<char> Output;
    std::vector<char> History; // the last bytes inflated, up to deflate's window
};

} // namespace tarvel
