/*
 * Makes test payloads from an mt19937 seeded by the caller: one of raw random bytes and one of
 * repetitive text rows.
 */
#include "TestBytes.h"

#include <random>

namespace tarvel::test {

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

std::string TextBytes(std::size_t size, unsigned seed) {
    static const char* const words[] = {"account", "branch", "teller", "balance",
                                        "amount",  "status", "closed", "pending"};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size)
        text += std::to_string(random() % 1000000) + ";" + words[random() % 8] + " " +
                words[random() % 8] + ";" + std::to_string(random() % 10000) + "\n";
    // The last row is usually cut midway, so the result is exactly size bytes; a size of 0 gives
    // an empty string.
    text.resize(size);
    return text;
}

} // namespace tarvel::test
