#include "CliSession.h"

#include "settings/SettingsStore.h"

#include <iostream>

namespace vantrel {

void Complain(std::string_view message)
{
    std::cerr << "vantrel-cli: " << message << '\n';
}

bool CliSession::Parse(std::span<char*> args)
{
    SetDefaults(settings, display);
    if (const SettingsResult paths = settings.MakePaths(); paths.ok)
        settings.WriteFontFiles();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--summary") {
            summary = true;
        } else if (arg == "--set" || arg == "-o") {
            if (!hasValue) {
                Complain(std::string(arg) + " needs a value");
                return false;
            }
            const std::string_view value = args[++i];
            if (arg == "-o") {
                output = value;
                continue;
            }
            const size_t eq = value.find('=');
            if (eq == std::string_view::npos) {
                Complain("--set takes KEY=VALUE, not \"" + std::string(value) + "\"");
                return false;
            }
            if (const SettingsResult r = SetSettingByKey(settings, display, value.substr(0, eq), value.substr(eq + 1));
                !r.ok) {
                Complain(r.error);
                return false;
            }
        } else if (arg.starts_with("-") && arg.size() > 1) {
            Complain("unknown option " + std::string(arg));
            return false;
        } else {
            files.emplace_back(arg);
        }
    }
    return true;
}

} // namespace vantrel
