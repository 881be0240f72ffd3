/*
 * Converts text between UTF-8 and Windows-1251 or any iconv charset. Windows-1251 uses two tables,
 * built once on first use by asking iconv about each of the 256 bytes; after that, conversions run
 * without iconv through the hand-written UTF-8 encoder and decoder. DecodeUtf8 is the single judge
 * of well-formed UTF-8 for IsValidUtf8, PayloadTextToUtf8's choice and every '?' substitution.
 * Utf8ToCharset opens a new iconv converter for each call.
 */
#include "core/CodePage.h"

#include "core/Exceptions.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <unordered_map>

namespace tarvel {
namespace {

const char* const kUnknownCharset = "Невідоме кодування символів: ";

// Owns one iconv descriptor and closes it in the destructor; copying is deleted so it is closed
// once. iconv_open signals failure with (iconv_t)-1, which becomes an Exception naming both
// charsets.
class TIconv {
public:
    TIconv(const std::string& to, const std::string& from)
        : Handle(iconv_open(to.c_str(), from.c_str())) {
        if (Handle == reinterpret_cast<iconv_t>(-1))
            throw Exception(kUnknownCharset + from + " -> " + to);
    }
    ~TIconv() { iconv_close(Handle); }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    iconv_t Get() const { return Handle; }

private:
    iconv_t Handle;
};

// Encodes one code point as 1 to 4 UTF-8 bytes. Example: 0x416 is below 0x800, so it gives
// 0xC0|(0x416>>6) = 0xD0, then 0x80|0x16 = 0x96.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the well-formed UTF-8 sequence at the start of `text` and its code point;
// 0 when the bytes there are not one.
std::size_t DecodeUtf8(std::string_view text, char32_t& c) {
    // Reads text[0] unguarded, so callers must pass non-empty text.
    const auto b0 = static_cast<unsigned char>(text[0]);
    std::size_t length;
    char32_t min;
    if (b0 < 0x80) {
        c = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        length = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and surrogates. Example: C0 80 decodes to 0,
    // which is below min 0x80, so it returns 0.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

// The code page as two tables, made once with iconv.
struct TWin1251Tables {
    std::array<char32_t, 256> ToUnicode{};
    std::unordered_map<char32_t, unsigned char> FromUnicode;

    TWin1251Tables() {
        TIconv cd("UTF-8", "WINDOWS-1251");
        for (int b = 0; b < 256; ++b) {
            char in = static_cast<char>(b);
            char out[8];
            char* inPtr = &in;
            char* outPtr = out;
            std::size_t inLeft = 1, outLeft = sizeof out;
            // Resets the converter's state so each byte converts on its own, unaffected by the
            // byte before.
            iconv(cd.Get(), nullptr, nullptr, nullptr, nullptr);
            // Stays the byte's own number when iconv rejects the byte, so such a byte maps to the
            // code point of equal value.
            char32_t c = static_cast<char32_t>(b);
            if (iconv(cd.Get(), &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1))
                DecodeUtf8(std::string_view(out, outPtr - out), c);
            ToUnicode[b] = c;
            // emplace keeps the first byte when two bytes map to the same code point.
            FromUnicode.emplace(c, static_cast<unsigned char>(b));
        }
    }
};

const TWin1251Tables& Tables() {
    static const TWin1251Tables tables;
    return tables;
}

} // namespace

std::string Win1251ToUtf8(std::string_view bytes) {
    const auto& table = Tables().ToUnicode;
    std::string out;
    // Only a capacity hint; the string grows if the output is longer.
    out.reserve(bytes.size() * 2);
    for (char b : bytes)
        AppendUtf8(out, table[static_cast<unsigned char>(b)]);
    return out;
}

std::string Utf8ToWin1251(std::string_view text) {
    const auto& table = Tables().FromUnicode;
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        // Both code pages share ASCII, the bulk of a run log.
        if (static_cast<unsigned char>(text.front()) < 0x80) {
            out += text.front();
            text.remove_prefix(1);
            continue;
        }
        char32_t c = 0;
        std::size_t length = DecodeUtf8(text, c);
        // A bad lead byte costs one '?' and a one-byte step. Example: D0 followed by 'A' gives '?'
        // and then 'A' through the ASCII path.
        if (length == 0) {
            out += '?';
            text.remove_prefix(1);
            continue;
        }
        auto it = table.find(c);
        // A code point with no table entry becomes '?'.
        out += it == table.end() ? '?' : static_cast<char>(it->second);
        text.remove_prefix(length);
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(bytes, c);
        if (length == 0)
            return false;
        bytes.remove_prefix(length);
    }
    return true;
}

std::string PayloadTextToUtf8(std::string_view bytes) {
    // Bytes that happen to form valid UTF-8, ASCII included, pass through unchanged.
    return IsValidUtf8(bytes) ? std::string(bytes) : Win1251ToUtf8(bytes);
}

std::string Utf8ToCharset(std::string_view text, const std::string& charset) {
    TIconv cd(charset, "UTF-8");
    std::string out;
    char buffer[4096];
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t rc = iconv(cd.Get(), &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, outPtr - buffer);
        // rc other than -1 means all input was taken. E2BIG only means the buffer filled, and its
        // contents are already appended, so the loop converts on from where it stopped.
        if (rc != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        // A character the charset lacks, or a malformed one: one '?' for it, then go on.
        char32_t c = 0;
        // `in` points at the character iconv stopped on. Skipping its whole UTF-8 length puts one
        // '?' per character; a malformed or cut-off sequence skips a single byte.
        std::size_t length = DecodeUtf8(std::string_view(in, inLeft), c);
        out += '?';
        length = length == 0 ? 1 : length;
        in += length;
        inLeft -= length;
    }
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    // A call with null input writes any closing bytes a stateful charset still owes.
    iconv(cd.Get(), nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    return out;
}

} // namespace tarvel
