/*
 * Wraps the ZIP reader for one update archive. OpenUpdateArchive reads the descriptor and version
 * list in stored order, and ReopenForRun reopens the archive sorted by name. The extract and entry
 * methods then use indexes in whichever order was opened last. A rejected password reaches
 * BadPassword, which shows the dialog and raises EAbort.
 */
#include "engine/UpdateArchive.h"

#include "core/CodePage.h"
#include "core/Exceptions.h"
#include "core/StringUtils.h"
#include "engine/ArchivePassword.h"
#include "engine/VersionKeys.h"
#include "ui/MsgDlg.h"

namespace tarvel {

namespace {

const std::string kWrongPassword = "Невірний пароль, модифікацію зупинено!";

bool IsBlank(std::string_view text) {
    // Every byte up to the space counts as blank, and bytes of 0x80 and above never do because of
    // the unsigned cast; an empty text is blank.
    for (char c : text)
        if (static_cast<unsigned char>(c) > ' ')
            return false;
    return true;
}

} // namespace

std::string UpperFileExtension(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    // A name with no dot gives an empty text: "README" gives "".
    return dot == std::string_view::npos ? std::string() : AsciiUpperCase(fileName.substr(dot));
}

TUpdateArchive::TUpdateArchive() {
    Reader.OnBadPassword = [this](std::size_t) { BadPassword(); };
}

void TUpdateArchive::SetArchiveFile(const std::string& path) {
    // A blank path leaves ReportFile as it was.
    FileArh = path;
    if (!IsBlank(path))
        ReportFile = path + ".out";
}

void TUpdateArchive::BadPassword() {
    MsgDlg(kWrongPassword, TMsgKind::mkError, MsgButtons({btOk}));
    PasswordAccepted = false;
    throw EAbort();
}

void TUpdateArchive::OpenReader(TZipOrder order) {
    Reader.Close();
    // The password is derived again on every open, so a changed ArchivePassword takes effect on
    // the next open.
    Reader.Password = UpdateArchiveZipPassword(ArchivePassword);
    Reader.Open(FileArh, order);
}

void TUpdateArchive::OpenUpdateArchive() {
    OpenReader(TZipOrder::Stored);
    for (std::size_t i = 0; i < Reader.Count(); ++i) {
        if (UpperFileExtension(Reader.Entry(i).FileName) == ".INI") {
            ReadUpdateDescriptor(DescriptorText(Reader.ExtractToMemory(i)), Descriptor);
            break;
        }
    }
    VersionList = BuildVersionList(Reader);
}

void TUpdateArchive::ReopenForRun() {
    OpenReader(TZipOrder::SortedByName);
}

std::vector<std::size_t> TUpdateArchive::EntriesOfVersion(std::string_view key) const {
    std::vector<std::size_t> entries;
    for (std::size_t i = 0; i < Reader.Count(); ++i)
        if (VersionKeyOfPath(Reader.Entry(i).PathName) == key)
            entries.push_back(i);
    return entries;
}

std::string TUpdateArchive::ExtractToMemory(std::size_t index) {
    return Reader.ExtractToMemory(index);
}

std::string TUpdateArchive::ExtractText(std::size_t index) {
    std::string text = Reader.ExtractToMemory(index);
    // find gives npos when there is no zero byte, and min then keeps the whole text: "ab\0cd"
    // becomes "ab", and "abcd" stays.
    text.resize(std::min(text.size(), text.find('\0')));
    return PayloadTextToUtf8(text);
}

void TUpdateArchive::ExtractToFile(std::size_t index, const std::filesystem::path& target) {
    Reader.ExtractToFile(index, target);
}

} // namespace tarvel
