/*
 * Supplies verifier fixtures and stderr capture to tests. ShippedCheckRows writes checks as
 * escaped XML rows. PackVerifierRelease copies the built library, embeds the rows and the demo
 * transform as resources in it, and makes a release file whose bundle carries the library.
 * TCapturedStderr sends descriptor 2 into a temporary file until it is destroyed.
 */
#include "VerifierRelease.h"

#include "core/FileUtils.h"
#include "core/ResourceBundle.h"
#include "tarvel-pack/ReleaseBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace tarvel::test {

namespace fs = std::filesystem;

namespace {

// One decoded UTF-8 character starting at `at`; `at` moves past it.
char32_t NextCharacter(const std::string& text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    // The lead byte's high bits give the count of continuation bytes: 0xC3 gives one, 0xE2 two and
    // 0xF0 three, while a byte below 0xC0 stands alone.
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    // Masks off the length marker. For lead 0xC3 the mask is 0x1F, which leaves 3. With
    // continuation 0xA9, the code becomes 3<<6 | 0x29 = 0xE9.
    char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    while (extra-- > 0 && at < text.size())
        code = (code << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
    return code;
}

std::string Shipped(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = NextCharacter(text, at);
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '\r')
            out += "&#13;";
        else if (c == '\n')
            out += "\r\n";
        else if (c < 0x80)
            out += static_cast<char>(c);
        else
            out += "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
    }
    return out;
}

} // namespace

std::string ShippedCheckRows(const std::vector<TTestCheck>& checks) {
    std::string rows = "<?xml version=\"1.0\"?>\r\n<ROWDATA>\r\n";
    for (const TTestCheck& check : checks)
        rows += "<ROW>\r\n<ID>" + Shipped(check.ID) + "</ID>\r\n<SQL>" + Shipped(check.SQL) +
                "</SQL>\r\n<PROG_VERSION>" + Shipped(check.ProgVersion) +
                "</PROG_VERSION>\r\n<ABOUT>" + Shipped("/* <orascript/> */") +
                "</ABOUT>\r\n</ROW>\r\n";
    return rows + "</ROWDATA>\r\n";
}

std::string DemoCheckRows() {
    return ReadFileBytes(fs::path(TARVEL_DEMO_DIR) / "verifier" / "xml_verifier.xml");
}

std::string ShippedTransform() {
    return ReadFileBytes(fs::path(TARVEL_DEMO_DIR) / "verifier" / "transform_file.xtr");
}

fs::path BuiltVerifierLibrary() {
    return TARVEL_VERIFIER_LIBRARY;
}

fs::path PackVerifierRelease(const fs::path& folder, const std::string& rows) {
    const fs::path library = folder / "lib" / "Verifier.so";
    fs::create_directories(library.parent_path());
    fs::copy_file(BuiltVerifierLibrary(), library, fs::copy_options::overwrite_existing);
    WriteResourceBundle(
        library, {TResourceItem::FromData(std::string(kResXmlVerifier), rows),
                  TResourceItem::FromData(std::string(kResTransformFile), ShippedTransform())});
    const fs::path release = folder / "release";
    WriteReleaseCarrying(release, library);
    return release;
}

void WriteReleaseCarrying(const fs::path& release, const fs::path& library) {
    WriteFileBytes(release, "release program");
    WriteResourceBundle(release,
                        {TResourceItem::FromFile(std::string(kResPatchVerifier), library)});
}

TCapturedStderr::TCapturedStderr() {
    std::string name = (TempFolder() / "tarvel-stderr-XXXXXX").string();
    // mkstemp replaces the XXXXXX in the buffer, so name then holds the real path.
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0)
        throw std::runtime_error("cannot capture stderr");
    File = name;
    std::fflush(stderr);
    // stderr is flushed before the swap so that earlier output reaches the old target, and Saved
    // keeps that target for the destructor to restore.
    Saved = dup(2);
    dup2(descriptor, 2);
    close(descriptor);
}

TCapturedStderr::~TCapturedStderr() {
    std::fflush(stderr);
    dup2(Saved, 2);
    close(Saved);
    std::error_code ignored;
    fs::remove(File, ignored);
}

std::string TCapturedStderr::Text() const {
    std::fflush(stderr);
    return ReadFileBytes(File);
}

} // namespace tarvel::test
