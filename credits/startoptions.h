#pragma once
// The command line of the two window programs (vexatun, zolbrak), checked before the
// application object exists: --help and --version need no display, and an option Qt does not
// know would otherwise be ignored silently (or, without a display, end in Qt's abort). Plain
// C++ and header-only, as the credits program links nothing of the main program.
#include <cstdio>
#include <cstring>
#include <string>

namespace startoptions {

enum class Action { Run, Help, Version, Refuse };

struct Outcome {
    Action action = Action::Run;
    std::string problem; // Refuse: what is wrong, for "PROGRAM: PROBLEM (see --help)"
};

// The options Qt itself takes (QGuiApplication, QApplication, the X11 platform), with one dash
// or two; those that take a value take it as the next argument or after "=".
inline bool IsQtFlag(const char* name) {
    for (const char* flag : {"reverse", "widgetcount", "testability", "nograb", "dograb", "sync"})
        if (std::strcmp(name, flag) == 0)
            return true;
    return false;
}

inline bool IsQtValueOption(const char* name) {
    for (const char* option :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
          "geometry", "qwindowtitle", "title", "qwindowicon", "icon", "session", "display", "name",
          "style", "stylesheet", "visual", "qmljsdebugger"})
        if (std::strcmp(name, option) == 0)
            return true;
    return false;
}

inline Outcome Check(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help")
            return {Action::Help, {}};
        if (arg == "-V" || arg == "--version")
            return {Action::Version, {}};
        if (arg.size() < 2 || arg[0] != '-')
            return {Action::Refuse, "unexpected argument '" + arg + "'"};
        std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
        const std::string::size_type equals = name.find('=');
        const bool hasValue = equals != std::string::npos;
        if (hasValue)
            name.resize(equals);
        if (!hasValue && IsQtFlag(name.c_str()))
            continue;
        if (!IsQtValueOption(name.c_str()))
            return {Action::Refuse, "unknown option '" + arg + "'"};
        if (!hasValue && ++i >= argc)
            return {Action::Refuse, arg + " needs a value"};
    }
    return {};
}

// Prints what the outcome asks for (help and version on stdout, a refusal on stderr) and
// returns the exit status: 0, or 2 for a refused command line (1 when stdout fails).
inline int Answer(const char* program, const Outcome& outcome, const char* help,
                  const char* version) {
    switch (outcome.action) {
    case Action::Help:
        return std::fputs(help, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    case Action::Version:
        return std::printf("%s %s\n", program, version) > 0 && std::fflush(stdout) == 0 ? 0 : 1;
    case Action::Refuse:
        std::fprintf(stderr, "%s: %s (see --help)\n", program, outcome.problem.c_str());
        return 2;
    case Action::Run:
        break;
    }
    return 0;
}

} // namespace startoptions
