#include "CliOptions.h"

#include "doc/ImportDoor.h"
#include "settings/SettingsStore.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <limits>

namespace vantrel {

namespace {

constexpr std::string_view kMachineIPKey = "MachineIP";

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
    int64_t value = 0;
    if (!ParseNumber(text, value) || value < std::numeric_limits<Field>::min() ||
        value > std::numeric_limits<Field>::max())
        return false;
    field = static_cast<Field>(value);
    return true;
}

// One machine parameter that --para sets, by the name the command line gives it.
struct ParaName {
    const char* name;
    const char* unit;
    bool (*set)(MachinePara& para, std::string_view value);
};

template <auto Member>
constexpr ParaName Para(const char* name, const char* unit)
{
    return {name, unit, [](MachinePara& para, std::string_view value) {
                auto& field = para.*Member;
                if constexpr (std::is_floating_point_v<std::remove_cvref_t<decltype(field)>>)
                    return ParseNumber(value, field);
                else
                    return ParseField(value, field);
            }};
}

constexpr ParaName kParaNames[] = {
    Para<&MachinePara::xPulsesPerMm>("xPulsesPerMm", "pulses per mm"),
    Para<&MachinePara::yPulsesPerMm>("yPulsesPerMm", "pulses per mm"),
    Para<&MachinePara::xOutputPerMetre>("xOutputPerMetre", "0.1 mm"),
    Para<&MachinePara::yOutputPerMetre>("yOutputPerMetre", "0.1 mm"),
    Para<&MachinePara::tableLengthX>("tableLengthX", "mm"),
    Para<&MachinePara::tableLengthY>("tableLengthY", "mm"),
    Para<&MachinePara::fullKnifeOffsetX>("fullCutOffsetX", "0.1 mm"),
    Para<&MachinePara::fullKnifeOffsetY>("fullCutOffsetY", "0.1 mm"),
    Para<&MachinePara::halfKnifeOffsetX>("halfCutOffsetX", "0.1 mm"),
    Para<&MachinePara::halfKnifeOffsetY>("halfCutOffsetY", "0.1 mm"),
    Para<&MachinePara::squareness>("squareness", "100 = none"),
    Para<&MachinePara::drawSpeed>("drawSpeed", "cm/s"),
    Para<&MachinePara::fullCutSpeed>("fullCutSpeed", "cm/s"),
    Para<&MachinePara::halfCutSpeed>("halfCutSpeed", "cm/s"),
    Para<&MachinePara::travelSpeed>("travelSpeed", "cm/s"),
    Para<&MachinePara::fullKnifeDelay>("fullCutDelay", "ms"),
    Para<&MachinePara::halfKnifeDelay>("halfCutDelay", "ms"),
};

// NAME=VALUE split at the first '='; throws a usage error naming the option otherwise.
std::pair<std::string_view, std::string_view> SplitKeyValue(const std::string& option, std::string_view text)
{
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
    for (const std::string_view section : {kSettingsSection, kViewSection, kImportToolsSection})
        for (const std::string_view key : SettingKeyNames(section))
            keys.emplace_back(key);
    return NameBlock("--set keys (as in setting.ini)", keys);
}

std::string ParaNamesHelp()
{
    std::vector<std::string> names;
    for (const ParaName& para : kParaNames)
        names.push_back(std::string(para.name) + " (" + para.unit + ")");
    return NameBlock("--para names", names);
}

void AddFooter(CLI::App& command, const std::string& text)
{
    const std::string before = command.get_footer();
    command.footer(before.empty() ? text : before + "\n" + text);
}

// "HP-GL, DXF, SVG or page archive files, ...", from the import door's formats.
std::string PlotFilesText()
{
    std::string text;
    const std::span<const PlotFormat> formats = PlotFormats();
    for (size_t i = 0; i < formats.size(); ++i)
        text += std::string(i == 0 ? "" : i + 1 < formats.size() ? ", " : " or ") + std::string(formats[i].name);
    return text + " files, told apart by their first bytes, read in order";
}

} // namespace

CLI::App& AddCommand(CLI::App& cli, CliSession& session, const std::string& name, const std::string& summary,
                     CliRun run)
{
    CLI::App& command = *cli.add_subcommand(name, summary);
    command.callback([&session, run] { session.run = run; });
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
                for (const std::string& each : all) {
                    const auto [key, value] = SplitKeyValue("--set", each);
                    if (key == kMachineIPKey && command.get_option_no_throw("--ip"))
                        throw CLI::ValidationError("--set", "the machine's address is given with --ip, not MachineIP");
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
                                                   [&](const ParaName& p) { return name == p.name; });
                    if (para == std::end(kParaNames))
                        throw CLI::ValidationError("--para", "no machine parameter \"" + std::string(name) + "\"");
                    if (!para->set(session.para, value))
                        throw CLI::ValidationError("--para", "bad value for " + std::string(name) + ": \"" +
                                                                 std::string(value) + "\"");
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
            [&session](const std::string& address) {
                if (const Result set = SetSettingByKey(session.settings, session.display, kMachineIPKey, address);
                    !set.ok())
                    throw CLI::ValidationError("--ip", set.message);
                session.host = address;
            },
            "the machine's address")
        ->type_name("A.B.C.D")
        ->required();
    command.add_option("--port", session.port, "the machine's TCP port (default 5737)")
        ->type_name("P")
        ->check(CLI::Range(1, 65535));
}

void AddRecordOption(CLI::App& command, CliSession& session)
{
    command.add_option("--db", session.db, "the production record (default vantrel.db beside the tool)")
        ->type_name("FILE")
        ->check([](const std::string& path) { return path.empty() ? std::string("the path is empty") : std::string(); });
}

} // namespace vantrel
