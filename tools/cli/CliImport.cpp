#include "CliCommands.h"

#include "doc/VantrelDoc.h"

#include <iostream>

namespace vantrel {

void Print(const JsonOut& json)
{
    std::cout << json.Text() << '\n';
}

bool ImportAll(CliSession& session, CVantrelDoc& doc, JsonOut& json)
{
    bool all = true;
    json.Key("loads").BeginArray();
    for (const std::string& file : session.files) {
        const int result = doc.ImportPltFile(file);
        if (result != 0) {
            Complain(doc.LastImportError()); // begins with the path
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
