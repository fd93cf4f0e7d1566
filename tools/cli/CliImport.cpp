/*
 * Reads the command's input files into the document and reports on each in JSON. ImportAll goes on
 * after a file that fails, so that the list has an entry for every argument.
 */
#include "CliCommands.h"

#include "doc/VantrelDoc.h"

#include <iostream>

namespace vantrel {

void Print(const JsonOut& json)
{
    std::cout << json.Text() << '\n';
}

std::string InputPath(CliSession& session, const std::string& file)
{
    if (file != kStandardStream)
        return file;
    // A failed copy is only told here; the path is returned all the same.
    if (const Result copied = session.stdinCopy.Make(); !copied.ok())
        Complain(copied.message);
    return session.stdinCopy.Path();
}

bool ImportAll(CliSession& session, CVantrelDoc& doc, JsonOut& json)
{
    bool all = true;
    json.Key("loads").BeginArray();
    for (const std::string& file : session.files) {
        const std::string path = InputPath(session, file);
        const int result = doc.ImportPltFile(path);
        if (result != 0) {
            // For "-" the error would begin with the path of the copy, which the user never gave,
            // so that path is replaced by "-".
            std::string error = doc.LastImportError(); // begins with the path
            if (path != file && error.starts_with(path))
                error.replace(0, path.size(), file);
            Complain(error);
            all = false;
        }
        json.BeginObject().Key("file").String(file).Key("result").Int(result).Key("ignored").BeginObject();
        for (const auto& [mnemonic, count] : doc.LastImportIgnored())
            json.Key(mnemonic).Int(count);
        json.EndObject().EndObject();
    }
    json.EndArray();
    return all;
}

} // namespace vantrel
