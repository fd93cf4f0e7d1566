/*
 * Builds the state a run starts from before the command line changes it: a fixed set of machine
 * parameters for commands that ask no machine, and a session holding default settings, the folders
 * and the record's path.
 */
#include "CliSession.h"

#include "base/Log.h"
#include "record/ProductionRecord.h"
#include "settings/SettingsStore.h"


namespace vantrel {

namespace {

// Speeds (cm/s) and knife-down delays (ms) of the machine the commands assume.
constexpr uint8_t kCliSpeed = 50;
constexpr uint8_t kCliKnifeDelay = 20;

} // namespace

MachinePara CliMachinePara()
{
    MachinePara para;
    para.xPulsesPerMm = 40.0;
    para.yPulsesPerMm = 40.0;
    para.xOutputPerMetre = 10000;
    para.yOutputPerMetre = 10000;
    para.tableLengthX = 8000;
    para.tableLengthY = 5000;
    para.squareness = 100;
    para.drawSpeed = kCliSpeed;
    para.fullCutSpeed = kCliSpeed;
    para.halfCutSpeed = kCliSpeed;
    para.travelSpeed = kCliSpeed;
    para.fullKnifeDelay = kCliKnifeDelay;
    para.halfKnifeDelay = kCliKnifeDelay;
    return para;
}

CliSession::CliSession()
{
    SetDefaults(settings, display);
    // Failing to make the folders is only logged, so commands can still run; the font files are
    // written only once the folders exist.
    if (const Result paths = settings.MakePaths(); paths.ok())
        settings.WriteFontFiles();
    else
        Log(LogLevel::Warning, paths.message + "; the stroke fonts are not written");
    db = RecordPathIn(settings.DataHome);
}

} // namespace vantrel
