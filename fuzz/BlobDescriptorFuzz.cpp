// The descriptor of a BLOB package and the statements built from its records.
#include "FuzzInput.h"
#include "core/Exceptions.h"
#include "payload/BlobDescriptor.h"

#include <pugixml.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel;
    try {
        pugi::xml_document document;
        LoadBlobDescriptor(fuzz::AsText(data, size), document);
        // Only element children are records; text and comment nodes are skipped. A failing load
        // ends the input in the outer handler.
        for (pugi::xml_node record : document.document_element().children()) {
            if (record.type() != pugi::node_element)
                continue;
            // Each record is read and turned into a statement in its own handler, so a bad record
            // does not stop the rest.
            try {
                const TBlobRecord blob = ReadBlobRecord(record);
                (void)BlobStatement("update %s set %s = :blob_field where %s", blob);
            } catch (const Exception&) {
            }
        }
    } catch (const Exception&) {
    }
    return 0;
}
