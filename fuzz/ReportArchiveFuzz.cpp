// A report archive: its folders, its form list and the row files of every folder.
#include "FuzzInput.h"
#include "core/Exceptions.h"
#include "payload/ReportArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel;
    const std::string_view input = fuzz::AsText(data, size);
    (void)TRowValues(input).Value("NAME");
    try {
        TReportArchive archive{std::string(input)};
        for (const std::string& folder : archive.FolderList()) {
            (void)ChildFolderName("forms", folder);
            (void)TRowValues(archive.Text(folder + "\\Main.txt")).Value("ID");
        }
        for (const std::string& form : archive.FormList())
            (void)archive.TextLines(form + "\\Main.txt");
    } catch (const Exception&) {
    }
    return 0;
}
