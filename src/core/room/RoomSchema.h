#pragma once

#include "base/Result.h"

// The room's schema: checked at every connection, made in an empty database, brought up to date
// from an older version. The layout is in RoomDatabase.h and docs/ROOM.md.
namespace vantrel {

class RoomDatabase;

// In one transaction, under a lock of its own so that stations connecting at once take turns:
// refuses (kRoomRefused) a schema that is not ours or is newer, before anything is written; then
// makes or migrates it.
Result PrepareRoomSchema(RoomDatabase& db);
// The same checks for a reader, writing nothing: a database without the schema, or with an older
// one, is refused too (kRoomRefused), since only a station or the intake may make it.
Result CheckRoomSchema(RoomDatabase& db);

} // namespace vantrel
