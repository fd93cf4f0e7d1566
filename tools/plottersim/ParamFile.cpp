/*
 * Keeps the machine's parameter block as raw bytes on disk: loading returns the stored block, or
 * encodes the defaults and saves them when there is no file yet. The bytes are not decoded here,
 * so only their number is checked.
 */
#include "ParamFile.h"

#include "base/Files.h"

#include <vector>

namespace vantrel::sim {

MachinePara DefaultMachinePara()
{
    MachinePara p;
    p.xPulsesPerMm = 40.0;
    p.yPulsesPerMm = 40.0;
    p.xOutputPerMetre = 10000;
    p.yOutputPerMetre = 10000;
    p.tableLengthX = 2500;
    p.tableLengthY = 1600;
    p.penPressure = 55;
    p.fullKnifePressure = 55;
    p.halfKnifePressure = 55;
    p.drawSpeed = 50;
    p.fullCutSpeed = 50;
    p.halfCutSpeed = 50;
    p.travelSpeed = 50;
    p.squareness = 100;
    p.fullKnifeDelay = 20;
    p.halfKnifeDelay = 20;
    return p;
}

bool LoadOrCreateParams(const std::filesystem::path& file, ParaBytes& out, std::string& error)
{
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        // Filled before saving, so out holds the defaults even if the write fails and false is
        // returned.
        out = EncodeMachinePara(DefaultMachinePara());
        return SaveParams(file, out, error);
    }
    std::vector<uint8_t> bytes;
    if (const Result read = ReadWholeFile(file.string(), out.size(), bytes); !read.ok()) {
        error = "cannot read the parameter file: " + read.message;
        return false;
    }
    // Checked before copying: a short file would leave part of out stale, and out stays untouched
    // on each failure from here up to the read.
    if (bytes.size() != out.size()) {
        error = "the parameter file " + file.string() + " holds " + std::to_string(bytes.size()) +
                " bytes, not " + std::to_string(out.size());
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return true;
}

bool SaveParams(const std::filesystem::path& file, const ParaBytes& bytes, std::string& error)
{
    std::error_code ignored;
    // A bare file name has an empty parent, and there is no directory to make for it. Failure to
    // make one shows up in the write below.
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ignored);
    const Result written =
        WriteFileSafely(file.string(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!written.ok())
        error = "cannot write the parameter file: " + written.message;
    return written.ok();
}

} // namespace vantrel::sim
