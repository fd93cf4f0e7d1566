#pragma once

#include "base/Result.h"
#include "job/DropFolder.h"
#include "job/DropImporter.h"
#include "room/RoomTypes.h"
#include "settings/Settings.h"

#include <set>
#include <string>
#include <vector>

// The room's intake from a drop folder, as a station's own drop folder takes files: a file is
// claimed (renamed into the intake's claim folder) before a byte of it is read, read through the
// import door, and moved to rejected/ with its reason when it gives no pages. A file that gave
// pages goes into the room with all of them in one transaction (its bytes, name and hash, each
// page's geometry, extent, tools and copies), and only then is its claimed copy removed: a file
// is never deleted unread, and one the room did not take stays claimed and is offered again at the
// next look (and at the next start, from the claim folder). Once every page of a file has ended in
// the room, whichever stations cut them, its result file is written into the drop folder's
// results/.
//
// One thread: the intake's own.
namespace vantrel {

class RoomDatabase;

// A page's extent as the room compares it with a station's table: its far corner from the origin,
// plotter units, as the page is placed from the station's start point.
int32_t RoomExtentX(const COnePage& page);
int32_t RoomExtentY(const COnePage& page);
// The tools its curves need.
ToolMask RoomToolsOf(const COnePage& page);

class RoomDropIntake {
public:
    // `settings` carry the drop folder (DataDir) and what the import door reads.
    RoomDropIntake(RoomDatabase& db, const CSettings& settings, DropFolder::Options options = {});

    // The folder the intake claims into, inside the drop folder.
    const std::string& ClaimFolderName() const { return m_claimFolder; }

    // One look: what an earlier run claimed and did not hand over (the first look only), the files
    // the room did not take before, then the folder; then the result files of the files that
    // ended. What to tell the operator goes to `notices`; fails when the room could not be reached
    // or refused a file (the file then waits for the next look).
    Result Look(std::vector<std::string>& notices);

    // Files added to the room since the intake began.
    size_t Added() const { return m_added; }

private:
    Result Hand(ImportedFile& file, std::vector<std::string>& notices);
    Result WriteResults(std::vector<std::string>& notices);

    RoomDatabase& m_db;
    CSettings m_settings;
    std::string m_origin;      // the drop folder as the room names it
    std::string m_claimFolder;
    DropFolder m_folder;
    bool m_recovered = false;
    std::vector<ImportedFile> m_waiting; // read, not yet taken by the room
    size_t m_added = 0;
};

} // namespace vantrel
