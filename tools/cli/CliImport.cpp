/*
 * Holds the steps that several commands share for reading input and printing JSON. ImportAll
 * gathers the session's files into one document and reports on each inside an object the caller
 * has already opened.
 */
#include "CliCommands.h"

#include "doc/VantrelDoc.h"

#include <iostream>

namespace vantrel {

void Print(const JsonWriter& json)
{
    std::cout << json.Text() << '\n';
}

bool ImportAll(CliSession& session, CVantrelDoc& doc, JsonWriter& json)
{
    bool all = true;
    json.Key("loads");
    json.Raw("[");
    for (size_t i = 0; i < session.files.size(); ++i) {
        // A failed file does not end the loop: the files after it are still read and it gets its
        // own entry.
        const int result = doc.ImportPltFile(session.files[i]);
        if (result != 0) {
            Complain(doc.LastImportError()); // begins with the path
            all = false;
        }
        json.Raw(i ? ",{" : "{");
        json.Key("file");
        json.String(session.files[i]);
        json.Raw(",");
        json.Key("result");
        json.Int(result);
        json.Raw(",");
        json.Key("ignored");
        json.Raw("{");
        bool first = true;
        // These counts belong to the latest import, so they are written before the next file is
        // read.
        for (const auto& [mnemonic, count] : doc.LastImportIgnored()) {
            json.Raw(first ? "" : ",");
            json.Key(mnemonic);
            json.Int(count);
            first = false;
        }
        json.Raw("}}");
    }
    json.Raw("]");
    return all;
}

} // namespace vantrel
