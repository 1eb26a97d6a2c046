#pragma once
// vexatun-cli's name and its commands (arguments, own option, JSON form), read by the
// argument parsing and by the setup of a run.
#include <QString>

namespace cli {

inline const QString kTool = QStringLiteral("vexatun-cli");

enum class Cmd {
    Check,
    Read,
    Write,
    Fill,
    Verify,
    Dump,
    Poke,
    Crc,
    Settings,
    Restore,
    Compare,
    Detect,
    Buses,
    Backups
};

struct CommandInfo {
    const char* name;
    Cmd cmd;
    int argCount;
    const char* argNames;
    const char* flag = nullptr; // the command's own option
    bool json = false;          // --json gives its result as a JSON document
};

inline constexpr CommandInfo kCommands[] = {
    {"check", Cmd::Check, 0, "", nullptr, true},
    {"read", Cmd::Read, 1, "FILE", "--twice", true},
    {"write", Cmd::Write, 1, "FILE"},
    {"fill", Cmd::Fill, 1, "VALUE"},
    {"verify", Cmd::Verify, 1, "FILE", nullptr, true},
    {"dump", Cmd::Dump, 2, "ADDR COUNT"},
    {"poke", Cmd::Poke, 2, "ADDR VALUE"},
    {"crc", Cmd::Crc, 1, "FILE"},
    {"settings", Cmd::Settings, 1, "FILE"},
    {"restore", Cmd::Restore, 1, "FILE"},
    {"compare", Cmd::Compare, 1, "FILE", "--settings-only", true},
    {"detect", Cmd::Detect, 0, "", nullptr, true},
    {"buses", Cmd::Buses, 0, "", nullptr, true},
    {"backups", Cmd::Backups, 0, "", nullptr, true},
};

inline const CommandInfo* FindCommand(const QString& name) {
    for (const CommandInfo& c : kCommands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

} // namespace cli
