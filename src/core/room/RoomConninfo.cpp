/*
 * Has libpq parse the operator's connection text and derives from it the form that messages may
 * show. A bare word first becomes a service name; then the parsed options are walked once, which
 * either stops at a secret or adds each value that is set to shown. No connection is made here.
 */
#include "room/RoomConninfo.h"

#include <libpq-fe.h>

#include <cstring>
#include <memory>

namespace vantrel {

namespace {

// libpq marks the options whose values must never be shown with '*'.
constexpr char kSecretOption = '*';

struct OptionsFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using Options = std::unique_ptr<PQconninfoOption, OptionsFree>;

bool IsBareWord(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (c == '=' || c == ' ' || c == '\t' || c == '\'' || c == '\\' || c == '/' || c == ':')
            return false;
    return true;
}

// A value shown in a message is quoted as libpq would read it back.
void AppendShown(std::string& shown, const char* keyword, const char* value)
{
    if (!shown.empty())
        shown += ' ';
    shown += keyword;
    shown += '=';
    const bool plain = *value != '\0' && std::strpbrk(value, " \t'\\") == nullptr;
    if (plain) {
        shown += value;
        return;
    }
    // Inside the quotes, a quote or backslash gets a backslash before it: it's becomes 'it\'s'.
    shown += '\'';
    for (const char* c = value; *c; ++c) {
        if (*c == '\'' || *c == '\\')
            shown += '\\';
        shown += *c;
    }
    shown += '\'';
}

} // namespace

Result ParseRoomConninfo(std::string_view given, RoomConninfo& out)
{
    out = {};
    // libpq takes the text as a C string, which would end at the NUL and leave the rest unread.
    if (given.find('\0') != std::string_view::npos)
        return Result::Failure("the room's connection holds a NUL character");
    out.text = IsBareWord(given) ? "service=" + std::string(given) : std::string(given);
    char* error = nullptr;
    const Options options(PQconninfoParse(out.text.c_str(), &error));
    if (!options) {
        // libpq's message may quote the text, which may hold a password: only its gist is kept.
        PQfreemem(error);
        out = {};
        return Result::Failure("the room's connection cannot be read: write it as key=value pairs, a "
                               "postgresql:// address or the name of a service");
    }
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        // libpq lists the options it knows, with a null value for those the text leaves out.
        if (!option->val || *option->val == '\0')
            continue;
        if (option->dispchar && option->dispchar[0] == kSecretOption) {
            // text holds the secret and shown may be partly filled by now, so both are cleared
            // before failing.
            out = {};
            return Result::Failure(std::string("the room's connection holds a ") + option->keyword +
                                   ": keep it in the password file (~/.pgpass) or the service file");
        }
        AppendShown(out.shown, option->keyword, option->val);
    }
    if (out.shown.empty())
        out.shown = "the default server";
    return {};
}

} // namespace vantrel
