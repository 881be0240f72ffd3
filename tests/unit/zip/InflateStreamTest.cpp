// Streams made in the ways other tools make them must inflate to exactly their bytes, whichever
// way each part of them is inflated: flush points with history across them (as pigz makes),
// flush points without (as the archive writer makes), parts larger than any buffer, stored
// data that holds the bytes a flush point ends with, and damaged or cut-short streams.
#include "core/InflateStream.h"

#include "TempDir.h"
#include "TestBytes.h"
#include "core/DeflatePipeline.h"
#include "core/FileUtils.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <zlib.h>

namespace tarvel {
namespace {

using test::RandomBytes;
using test::TextBytes;

constexpr std::size_t kMiB = 1024 * 1024;

// Raw deflate by zlib, with `flush` after every `every` bytes of input.
std::string Deflate(const std::string& data, int level, std::size_t every, int flush) {
    z_stream deflater{};
    EXPECT_EQ(deflateInit2(&deflater, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&deflater, data.size()) + data.size() / every * 16 + 64, '\0');
    deflater.next_out = reinterpret_cast<Bytef*>(out.data());
    deflater.avail_out = static_cast<uInt>(out.size());
    for (std::size_t at = 0;; at += every) {
        const std::size_t size = at < data.size() ? std::min(every, data.size() - at) : 0;
        const bool last = at + size >= data.size();
        deflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
        deflater.avail_in = static_cast<uInt>(size);
        EXPECT_NE(deflate(&deflater, last ? Z_FINISH : flush), Z_STREAM_ERROR);
        if (last)
            break;
    }
    out.resize(deflater.total_out);
    deflateEnd(&deflater);
    return out;
}

std::string PipelineStream(const std::string& data) {
    test::TTempDir dir;
    WriteFileBytes(dir / "data", data);
    TDeflatePipeline pipeline({dir / "data"}, 6);
    pipeline.Open(0);
    std::string stream, piece;
    while (pipeline.Next(piece))
        stream += piece;
    return stream;
}

struct TOutcome {
    TInflateStream::TResult Result;
    std::string Bytes;
};

TOutcome Inflate(const std::string& stream, std::size_t piece, std::uint64_t claimedSize) {
    TInflateStream inflater;
    std::size_t at = 0;
    TOutcome outcome;
    outcome.Result = inflater.Inflate(
        [&](char* data, std::size_t size) {
            const std::size_t n = std::min({size, piece, stream.size() - at});
            std::memcpy(data, stream.data() + at, n);
            at += n;
            return static_cast<std::int64_t>(n);
        },
        stream.size(), claimedSize,
        [&](const char* data, std::size_t size) { outcome.Bytes.append(data, size); });
    return outcome;
}

struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Stream;
};

std::vector<TCase> Cases() {
    const std::string text = TextBytes(6 * kMiB + 333, 1);
    // Raw data that holds the end of a flush point all over, packed as stored blocks.
    std::string marks = RandomBytes(5 * kMiB, 2);
    for (std::size_t at = 1000; at + 4 < marks.size(); at += 1000)
        std::memcpy(marks.data() + at, "\x00\x00\xff\xff", 4);
    const std::string mixed = TextBytes(3 * kMiB, 3) + RandomBytes(kMiB + 7, 4) + TextBytes(99, 5);
    return {
        {"empty", "", Deflate("", 6, 1, Z_NO_FLUSH)},
        {"one whole small stream", TextBytes(100000, 6),
         Deflate(TextBytes(100000, 6), 6, 1 << 30, Z_NO_FLUSH)},
        {"one whole large stream", text, Deflate(text, 1, 1 << 30, Z_NO_FLUSH)},
        {"sync flushes, history across them", text, Deflate(text, 1, 128 * 1024, Z_SYNC_FLUSH)},
        {"full flushes, small parts", text, Deflate(text, 1, 100000, Z_FULL_FLUSH)},
        {"full flushes, parts beyond any buffer", text,
         Deflate(text, 1, 9 * kMiB / 2, Z_FULL_FLUSH)},
        {"stored data holding flush marks", marks, Deflate(marks, 0, 1 << 30, Z_NO_FLUSH)},
        {"archive writer's chunks", mixed, PipelineStream(mixed)},
        {"archive writer's chunks, zeros", std::string(5 * kMiB, '\0'),
         PipelineStream(std::string(5 * kMiB, '\0'))},
    };
}

TEST(InflateStream, GivesExactlyTheBytesOfStreamsMadeEveryWay) {
    for (const TCase& item : Cases()) {
        for (const std::size_t piece : {std::size_t{7777}, 64 * kMiB}) {
            for (const std::uint64_t claimed :
                 {std::uint64_t{item.Bytes.size()}, std::uint64_t{10}}) {
                SCOPED_TRACE(std::string(item.Name) + ", read " + std::to_string(piece) +
                             ", claimed size " + std::to_string(claimed));
                const TOutcome outcome = Inflate(item.Stream, piece, claimed);
                EXPECT_EQ(outcome.Result, TInflateStream::TResult::Ended);
                EXPECT_TRUE(outcome.Bytes == item.Bytes) << "inflated " << outcome.Bytes.size()
                                                         << " of " << item.Bytes.size() << " bytes";
            }
        }
    }
}

TEST(InflateStream, DamagedOrCutShortStreamsAreReported) {
    const std::string bytes = TextBytes(5 * kMiB, 7);
    const std::string stream = PipelineStream(bytes);
    // The first chunk ends where its flush mark does.
    const std::size_t firstEnd = stream.find(std::string("\x00\x00\xff\xff", 4)) + 4;
    ASSERT_LT(firstEnd, stream.size() / 2);

    // Cut short inside the first part, at its end and inside the last part.
    for (const std::size_t size : {firstEnd / 2, firstEnd, stream.size() - 100}) {
        SCOPED_TRACE("cut at " + std::to_string(size));
        EXPECT_EQ(Inflate(stream.substr(0, size), 1 * kMiB, bytes.size()).Result,
                  TInflateStream::TResult::Truncated);
    }
    // Bytes of a block header in the second part turned into an invalid block type.
    std::string damaged = stream;
    damaged[firstEnd] = static_cast<char>(0x07);
    const TOutcome outcome = Inflate(damaged, 1 * kMiB, bytes.size());
    EXPECT_EQ(outcome.Result, TInflateStream::TResult::BadData);
    EXPECT_EQ(outcome.Bytes, bytes.substr(0, outcome.Bytes.size()));

    TInflateStream inflater;
    EXPECT_EQ(inflater.Inflate([](char*, std::size_t) { return std::int64_t{-1}; }, 100, 100,
                               [](const char*, std::size_t) {}),
              TInflateStream::TResult::ReadError);
}

} // namespace
} // namespace tarvel
