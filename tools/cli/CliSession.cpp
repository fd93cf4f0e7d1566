/*
 * Turns the command line into a CliSession. Parse sets the defaults and folders first, then walks
 * the arguments once, sorting them into flags, file names and options with a value, which it hands
 * to ParseOption. Values are applied in order, so a repeated option overwrites the earlier one.
 * The number helpers print nothing and only return false; the message comes from ParseOption.
 */
#include "CliSession.h"

#include "base/Log.h"
#include "record/ProductionRecord.h"
#include "settings/SettingsStore.h"

#include <charconv>
#include <iostream>
#include <limits>

namespace vantrel {

namespace {

// The whole text must be the number: "40" passes, while "40mm", " 40" and "+40" fail. With "40mm"
// out has already become 40 although the result is false, so callers must not use it after a
// failure.
template <class T>
bool ParseNumber(std::string_view text, T& out)
{
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, out);
    return error == std::errc() && ptr == end && !text.empty();
}

// An integer that fits the field's type.
template <class Field>
bool ParseField(std::string_view text, Field& field)
{
    // Parsed wide and checked before the cast, so 300 for a uint8_t field is refused instead of
    // wrapping to 44, and the field keeps its old value.
    int64_t value = 0;
    if (!ParseNumber(text, value) || value < std::numeric_limits<Field>::min() ||
        value > std::numeric_limits<Field>::max())
        return false;
    field = static_cast<Field>(value);
    return true;
}

// Speeds (cm/s) and knife-down delays (ms) of the machine the commands assume.
constexpr uint8_t kCliSpeed = 50;
constexpr uint8_t kCliKnifeDelay = 20;

// False means either an unknown name or a bad value. The offset and delay options say Cut where
// their fields say Knife.
bool SetPara(MachinePara& para, std::string_view name, std::string_view value)
{
    if (name == "xPulsesPerMm")
        return ParseNumber(value, para.xPulsesPerMm);
    if (name == "yPulsesPerMm")
        return ParseNumber(value, para.yPulsesPerMm);
    if (name == "xOutputPerMetre")
        return ParseField(value, para.xOutputPerMetre);
    if (name == "yOutputPerMetre")
        return ParseField(value, para.yOutputPerMetre);
    if (name == "tableLengthX")
        return ParseField(value, para.tableLengthX);
    if (name == "tableLengthY")
        return ParseField(value, para.tableLengthY);
    if (name == "fullCutOffsetX")
        return ParseField(value, para.fullKnifeOffsetX);
    if (name == "fullCutOffsetY")
        return ParseField(value, para.fullKnifeOffsetY);
    if (name == "halfCutOffsetX")
        return ParseField(value, para.halfKnifeOffsetX);
    if (name == "halfCutOffsetY")
        return ParseField(value, para.halfKnifeOffsetY);
    if (name == "squareness")
        return ParseField(value, para.squareness);
    if (name == "drawSpeed")
        return ParseField(value, para.drawSpeed);
    if (name == "fullCutSpeed")
        return ParseField(value, para.fullCutSpeed);
    if (name == "halfCutSpeed")
        return ParseField(value, para.halfCutSpeed);
    if (name == "travelSpeed")
        return ParseField(value, para.travelSpeed);
    if (name == "fullCutDelay")
        return ParseField(value, para.fullKnifeDelay);
    if (name == "halfCutDelay")
        return ParseField(value, para.halfKnifeDelay);
    return false;
}

// "120,45" gives x 120 and y 45. The split is at the first comma, so "1,2,3" fails because "2,3"
// is not a number.
bool ParseStart(std::string_view text, HeadPosition& start)
{
    const size_t comma = text.find(',');
    return comma != std::string_view::npos && ParseNumber(text.substr(0, comma), start.x) &&
           ParseNumber(text.substr(comma + 1), start.y);
}

// Splits at the first '=', so "a=b=c" gives the key "a" and the value "b=c"; an empty value is
// accepted. Both views point into text and are valid only as long as it is.
bool SplitKeyValue(std::string_view option, std::string_view text, std::string_view& key, std::string_view& value)
{
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        Complain(std::string(option) + " takes NAME=VALUE, not \"" + std::string(text) + "\"");
        return false;
    }
    key = text.substr(0, eq);
    value = text.substr(eq + 1);
    return true;
}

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
    // No squareness correction is written as 100, not 0.
    para.squareness = 100;
    para.drawSpeed = kCliSpeed;
    para.fullCutSpeed = kCliSpeed;
    para.halfCutSpeed = kCliSpeed;
    para.travelSpeed = kCliSpeed;
    para.fullKnifeDelay = kCliKnifeDelay;
    para.halfKnifeDelay = kCliKnifeDelay;
    return para;
}

bool IsHelpOption(std::string_view arg)
{
    return arg == "-h" || arg == "--help";
}

// Uses stderr so that messages do not mix with the JSON on stdout.
void Complain(std::string_view message)
{
    std::cerr << "vantrel-cli: " << message << '\n';
}

bool CliSession::Parse(std::span<char*> args)
{
    SetDefaults(settings, display);
    // Failing to make the folders only costs the font files; parsing goes on.
    if (const Result paths = settings.MakePaths(); paths.ok())
        settings.WriteFontFiles();
    else
        Log(LogLevel::Warning, paths.message + "; the stroke fonts are not written");
    // Set before the loop so that --db can replace it.
    db = RecordPathIn(settings.ExeDir);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--summary" || arg == "--json") {
            (arg == "--json" ? json : summary) = true;
            continue;
        }
        if (IsHelpOption(arg)) {
            help = true;
            continue;
        }
        // A lone "-" and an empty argument count as file names.
        if (!arg.starts_with("-") || arg.size() == 1) {
            files.emplace_back(arg);
            continue;
        }
        if (i + 1 == args.size()) {
            Complain(std::string(arg) + " needs a value");
            return false;
        }
        // The next argument is taken as the value whatever it looks like: "-o --json" names the
        // output "--json" and does not set the flag.
        if (!ParseOption(arg, args[++i]))
            return false;
    }
    return true;
}

// Clearing ok leads to the shared message at the end; a direct return skips it where the reason
// has already been printed.
bool CliSession::ParseOption(std::string_view option, std::string_view value)
{
    std::string_view key, text;
    bool ok = true;
    if (option == "-o") {
        output = value;
    } else if (option == "--set") {
        if (!SplitKeyValue(option, value, key, text))
            return false;
        const Result r = SetSettingByKey(settings, display, key, text);
        if (!r.ok()) {
            Complain(r.message);
            return false;
        }
    } else if (option == "--para") {
        ok = SplitKeyValue(option, value, key, text) && SetPara(para, key, text);
    } else if (option == "--page") {
        // Counts from 0. "-1" fails here because the type is unsigned; RunPrepare checks that the
        // page exists.
        ok = ParseNumber(value, page);
    } else if (option == "--start") {
        ok = ParseStart(value, start);
    } else if (option == "--ip") {
        // Only --ip sets haveIp, which RunSend requires; --set MachineIP=... changes the same
        // setting but does not count.
        const Result r = SetSettingByKey(settings, display, "MachineIP", value);
        ok = haveIp = r.ok();
    } else if (option == "--queue") {
        queueFile = value;
    } else if (option == "--db") {
        db = value;
        ok = !db.empty();
    } else if (option == "--since") {
        since = value;
    } else if (option == "--file") {
        file = value;
    } else if (option == "--port") {
        // The 16-bit type already refuses anything above 65535, so only 0 needs its own check.
        ok = ParseNumber(value, port) && port != 0;
    } else {
        Complain("unknown option " + std::string(option));
        return false;
    }
    if (!ok)
        Complain("bad value for " + std::string(option) + ": " + std::string(value));
    return ok;
}

} // namespace vantrel
