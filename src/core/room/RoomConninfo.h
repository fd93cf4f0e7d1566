#pragma once

#include "base/Result.h"

#include <string>
#include <string_view>

// Where the room's database is, as the operator writes it ("[Room] Connection=" in setting.ini,
// "--room" on the command line): a libpq connection string ("host=cutserver dbname=room
// user=vantrel"), a connection URI ("postgresql://vantrel@cutserver/room"), or a bare word, the
// name of a service in libpq's service file ("room" for "service=room").
//
// A password never comes from here: these texts live in setting.ini and show in the process list.
// A connection that carries one (password=, sslpassword=, a URI's user:password@) is refused, and
// the password comes from libpq's own password file (~/.pgpass, or passfile=) or the service
// file. What is shown of a connection in messages and logs is its scrubbed form, without any
// value libpq marks secret.
namespace vantrel {

struct RoomConninfo {
    std::string text;  // as handed to libpq
    std::string shown; // for messages: "host=cutserver dbname=room user=vantrel"
};

// Fails, without repeating the text given, when it cannot be parsed or carries a password.
Result ParseRoomConninfo(std::string_view given, RoomConninfo& out);

} // namespace vantrel
