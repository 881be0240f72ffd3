/*
 * Reads a stdio stream's whole content back as a string.
 */
#include "StreamText.h"

namespace tarvel::test {

std::string StreamText(std::FILE* file) {
    // Flushes pending writes so that rewind and the reads below see them.
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    return text;
}

} // namespace tarvel::test
