/*
 * Declares the options that the tool's commands share and checks their values while the command
 * line is read. AddCommand makes a subcommand whose callback stores its run function in the
 * session; the other Add functions give it options that write to session fields. A value that is
 * refused becomes a CLI11 validation error, so the run function is not chosen. The parameter table
 * serves both the checking of --para and its help text, and help blocks are gathered in the
 * command's footer.
 */
#include "CliOptions.h"

#include "doc/ImportDoor.h"
#include "room/RoomConninfo.h"
#include "settings/SettingsStore.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vantrel {

namespace {

constexpr std::string_view kMachineIPKey = "MachineIP";
constexpr std::string_view kMachinePortKey = "MachinePort";

// The whole text must be the number: for "12x" from_chars stops at the x, ptr is not end, and the
// result is false. Leading spaces and a plus sign are refused too. Since out may already be
// written when this returns false, callers parse into a local variable.
template <class T>
bool ParseNumber(std::string_view text, T& out)
{
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, out);
    return error == std::errc() && ptr == end && !text.empty();
}

// Pulses per mm: any number the dialog takes that a length can be divided by.
constexpr ParaRange kAnyPositive{0, 0};

// One machine parameter that --para sets, by the name the command line gives it, with the
// values the machine parameters dialog accepts.
struct ParaName {
    const char* name;
    const char* unit;
    ParaRange range;
    // False when the text is not a number in the range.
    bool (*set)(MachinePara& para, std::string_view value, ParaRange range);
};

// Makes a table row for one member of MachinePara. The member is a template argument, so the
// lambda captures nothing and can be stored as a plain function pointer. It writes the field only
// after all checks have passed, so a refused value leaves the parameter as it was.
template <auto Member>
constexpr ParaName Para(const char* name, const char* unit, ParaRange range)
{
    return {name, unit, range, [](MachinePara& para, std::string_view value, ParaRange r) {
                auto& field = para.*Member;
                using Field = std::remove_cvref_t<decltype(field)>;
                // A floating-point field does not look at the range: it takes any finite number
                // above 0. The isfinite test is needed because from_chars also reads "inf" and
                // "nan", and nan would pass the comparison with 0.
                if constexpr (std::is_floating_point_v<Field>) {
                    Field number = 0;
                    if (!ParseNumber(value, number) || !std::isfinite(number) || number <= 0)
                        return false;
                    field = number;
                } else {
                    // Parsed as 64 bits wide so that a number too large for the field is still
                    // seen whole and refused by the range, not cut down by the cast into one that
                    // seems to fit.
                    int64_t number = 0;
                    if (!ParseNumber(value, number) || number < r.low || number > r.high)
                        return false;
                    field = static_cast<Field>(number);
                }
                return true;
            }};
}

// The names users type are not always the member names: fullCutOffsetX sets fullKnifeOffsetX. A
// new row is at once accepted by --para and listed in its help.
constexpr ParaName kParaNames[] = {
    Para<&MachinePara::xPulsesPerMm>("xPulsesPerMm", "pulses per mm", kAnyPositive),
    Para<&MachinePara::yPulsesPerMm>("yPulsesPerMm", "pulses per mm", kAnyPositive),
    Para<&MachinePara::xOutputPerMetre>("xOutputPerMetre", "0.1 mm", kOutputPerMetreRange),
    Para<&MachinePara::yOutputPerMetre>("yOutputPerMetre", "0.1 mm", kOutputPerMetreRange),
    Para<&MachinePara::tableLengthX>("tableLengthX", "mm", kTableLengthXRange),
    Para<&MachinePara::tableLengthY>("tableLengthY", "mm", kTableLengthYRange),
    Para<&MachinePara::fullKnifeOffsetX>("fullCutOffsetX", "0.1 mm", kKnifeOffsetRange),
    Para<&MachinePara::fullKnifeOffsetY>("fullCutOffsetY", "0.1 mm", kKnifeOffsetRange),
    Para<&MachinePara::halfKnifeOffsetX>("halfCutOffsetX", "0.1 mm", kKnifeOffsetRange),
    Para<&MachinePara::halfKnifeOffsetY>("halfCutOffsetY", "0.1 mm", kKnifeOffsetRange),
    Para<&MachinePara::squareness>("squareness", "100 = none", kSquarenessRange),
    Para<&MachinePara::drawSpeed>("drawSpeed", "cm/s", kSpeedRange),
    Para<&MachinePara::fullCutSpeed>("fullCutSpeed", "cm/s", kSpeedRange),
    Para<&MachinePara::halfCutSpeed>("halfCutSpeed", "cm/s", kSpeedRange),
    Para<&MachinePara::travelSpeed>("travelSpeed", "cm/s", kSpeedRange),
    Para<&MachinePara::fullKnifeDelay>("fullCutDelay", "ms", kKnifeDelayRange),
    Para<&MachinePara::halfKnifeDelay>("halfCutDelay", "ms", kKnifeDelayRange),
};

std::string RangeText(ParaRange range)
{
    // 0 to 0 is the mark of kAnyPositive, not a real range, so it must not be printed as "0 to 0".
    if (range.low == kAnyPositive.low && range.high == kAnyPositive.high)
        return "a number above 0";
    return std::to_string(range.low) + " to " + std::to_string(range.high);
}

// NAME=VALUE split at the first '='; throws a usage error naming the option otherwise.
std::pair<std::string_view, std::string_view> SplitKeyValue(const std::string& option, std::string_view text)
{
    // "A=B=C" gives A and "B=C", and "A=" gives an empty value, which is left for the caller to
    // judge; "=B" is refused. The views returned point into text and are good only as long as it
    // lives.
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0)
        throw CLI::ValidationError(option, "takes NAME=VALUE, not \"" + std::string(text) + "\"");
    return {text.substr(0, eq), text.substr(eq + 1)};
}

// Names as a help text block: a title, then the names wrapped at the usual width.
std::string NameBlock(const std::string& title, const std::vector<std::string>& names)
{
    constexpr size_t kWidth = 100;
    std::string text = title + ":\n ";
    size_t line = 1;
    for (const std::string& name : names) {
        // line counts the characters already on the line, starting at 1 for the indent, and each
        // name costs its length and one space. At 90, a name of 9 letters fills the line to
        // exactly 100 and stays; one of 10 would make 101 and starts a new line.
        if (line + 1 + name.size() > kWidth) {
            text += "\n ";
            line = 1;
        }
        text += " " + name;
        line += 1 + name.size();
    }
    return text + "\n";
}

std::string SettingKeysHelp()
{
    std::vector<std::string> keys;
    // The room section is left out of this list, because --set refuses its keys.
    for (const std::string_view section :
         {kSettingsSection, kViewSection, kLinkSection, kResumeSection, kImportToolsSection})
        for (const std::string_view key : SettingKeyNames(section))
            keys.emplace_back(key);
    return NameBlock("--set keys (as in setting.ini)", keys);
}

std::string ParaNamesHelp()
{
    constexpr int kNameWidth = 18;
    std::string text = "--para names (the values the machine parameters dialog takes):\n";
    for (const ParaName& para : kParaNames) {
        const std::string name = para.name;
        // Pads the name to a column of 18. A longer name would make the unsigned subtraction wrap
        // round, so kNameWidth must grow with the table; the longest now, xOutputPerMetre, has 15
        // letters and gets 3 spaces.
        text += "  " + name + std::string(static_cast<size_t>(kNameWidth) - name.size(), ' ') + RangeText(para.range) +
                ", " + para.unit + "\n";
    }
    return text;
}

void AddFooter(CLI::App& command, const std::string& text)
{
    // Setting a footer replaces the one before, so the old text is put in front; a command with
    // both --set and --para then shows both blocks.
    const std::string before = command.get_footer();
    command.footer(before.empty() ? text : before + "\n" + text);
}

// "HP-GL (*.plt), DXF (*.dxf), ... files, ...", from the import door's formats.
std::string PlotFilesText()
{
    std::string text;
    const std::span<const PlotFormat> formats = PlotFormats();
    for (size_t i = 0; i < formats.size(); ++i) {
        // Three formats read "A, B or C" and two read "A or B": the last one is joined with "or",
        // the ones between with a comma.
        text += std::string(i == 0 ? "" : i + 1 < formats.size() ? ", " : " or ") + std::string(formats[i].name);
        if (!formats[i].pattern.empty())
            text += " (" + std::string(formats[i].pattern) + ")";
    }
    return text + " files, told apart by their first bytes, read in order; - is standard input";
}

} // namespace

CLI::App& AddCommand(CLI::App& cli, CliSession& session, const std::string& name, const std::string& summary,
                     CliRun run)
{
    CLI::App& command = *cli.add_subcommand(name, summary);
    command.callback([&session, run] {
        // Checked here because the callback runs after parsing, when the list of files is
        // complete. Standard input is used up by one reading, so a second "-" would have nothing
        // of its own to read.
        if (std::count(session.files.begin(), session.files.end(), kStandardStream) > 1)
            throw CLI::ValidationError("FILE", "standard input (-) can be read once");
        session.run = run;
    });
    return command;
}

void AddPlotFiles(CLI::App& command, CliSession& session)
{
    command.add_option("FILE", session.files, PlotFilesText())
        ->type_name("")
        ->required();
}

void AddSettingOption(CLI::App& command, CliSession& session)
{
    command
        .add_option_function<std::vector<std::string>>(
            "--set",
            [&session, &command](const std::vector<std::string>& all) {
                // Applied one by one, so the settings before a refused one have already been
                // changed when the error is thrown.
                for (const std::string& each : all) {
                    const auto [key, value] = SplitKeyValue("--set", each);
                    // Looked up while the line is read, not when the option is declared, so a
                    // command may add --ip before or after --set. A command without --ip gets a
                    // null pointer here and may set MachineIP.
                    if (key == kMachineIPKey && command.get_option_no_throw("--ip"))
                        throw CLI::ValidationError("--set", "the machine's address is given with --ip, not MachineIP");
                    if (key == kMachinePortKey && command.get_option_no_throw("--port"))
                        throw CLI::ValidationError("--set", "the machine's port is given with --port, not MachinePort");
                    const std::vector<std::string_view> room = SettingKeyNames(kRoomSection);
                    if (std::find(room.begin(), room.end(), key) != room.end())
                        throw CLI::ValidationError("--set", "the cutting room is given with --room and --station, not " +
                                                                std::string(key));
                    if (const Result set = SetSettingByKey(session.settings, session.display, key, value); !set.ok())
                        throw CLI::ValidationError("--set", set.message);
                }
            },
            "a setting, as setting.ini would give it (any number of times, in order)")
        ->type_name("KEY=VALUE")
        ->allow_extra_args(false); // one value each time, so that the files may follow
    AddFooter(command, SettingKeysHelp());
}

void AddParaOption(CLI::App& command, CliSession& session)
{
    command
        .add_option_function<std::vector<std::string>>(
            "--para",
            [&session](const std::vector<std::string>& all) {
                for (const std::string& each : all) {
                    const auto [name, value] = SplitKeyValue("--para", each);
                    const auto para = std::find_if(std::begin(kParaNames), std::end(kParaNames),
                                                   [&key = name](const ParaName& p) { return key == p.name; });
                    if (para == std::end(kParaNames))
                        throw CLI::ValidationError("--para", "no machine parameter \"" + std::string(name) + "\"");
                    // The error repeats the range from the same table row that the check used, so
                    // the two cannot disagree.
                    if (!para->set(session.para, value, para->range))
                        throw CLI::ValidationError("--para", std::string(name) + " takes " + RangeText(para->range) +
                                                                 ", not \"" + std::string(value) + "\"");
                }
            },
            "a machine parameter the command assumes (any number of times)")
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false);
    AddFooter(command, ParaNamesHelp());
}

void AddMachineOptions(CLI::App& command, CliSession& session)
{
    command
        .add_option_function<std::string>(
            "--ip,--host",
            [&session](const std::string& host) {
                if (host.empty())
                    throw CLI::ValidationError("--ip", "no host given");
                // An IPv4 address is the MachineIP setting as well; a name or an IPv6 address is
                // looked up when the command starts.
                if (host.find_first_not_of("0123456789.") == std::string::npos)
                    if (const Result set = SetSettingByKey(session.settings, session.display, kMachineIPKey, host);
                        !set.ok())
                        throw CLI::ValidationError("--ip", set.message);
                // Kept as typed in every case, since FindMachine resolves the machine from this
                // field; the setting above is filled only for text made of digits and dots.
                session.host = host;
            },
            "the machine: a host name, an IPv4 or an IPv6 address")
        ->type_name("HOST")
        ->required();
    command.add_option("--port", session.port, "the machine's TCP port (default 5737)")
        ->type_name("P")
        ->check(CLI::Range(1, 65535));
}

CLI::Option* AddRoomOption(CLI::App& command, CliSession& session, const std::string& what)
{
    return command
        .add_option_function<std::string>(
            "--room",
            [&session](const std::string& text) {
                if (text.empty())
                    throw CLI::ValidationError("--room", "no room given");
                // Parsed only to have mistakes told while the line is read; the result is dropped
                // and the session keeps the text as given.
                RoomConninfo parsed;
                if (const Result read = ParseRoomConninfo(text, parsed); !read.ok())
                    throw CLI::ValidationError("--room", read.message);
                session.room = text;
            },
            what + ": a libpq connection string, URI or service name; the password comes from ~/.pgpass or the "
                   "service file, never from here")
        ->type_name("CONNINFO");
}

void AddRecordOption(CLI::App& command, CliSession& session)
{
    // A CLI11 check returns the error text, so an empty string means that the value is accepted.
    command.add_option("--db", session.db, "the production record (default vantrel.db beside the tool)")
        ->type_name("FILE")
        ->check([](const std::string& path) { return path.empty() ? std::string("the path is empty") : std::string(); });
}

CLI::Option* AddQueueOption(CLI::App& command, CliSession& session, const std::string& help)
{
    return command.add_option("--queue", session.queueFile, help)
        ->type_name("FILE")
        ->check([](const std::string& path) { return path.empty() ? std::string("the path is empty") : std::string(); });
}

} // namespace vantrel
