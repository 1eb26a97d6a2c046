/*
 * Turns the command line into Options. Value options and switches may come anywhere among the
 * positional words, "--" ends them, and the first positional word is the command with the rest as
 * its arguments. ParseArguments checks each value as it is set (SetValueOption), then the
 * combinations (sim-dir with port, target with chip, bus with port or sim-dir), then the command's
 * flags and --json against the command table. ApplyEnvironment runs after it and fills chip, bus
 * and port from the environment only where the line left them unset. RefuseArguments reports a
 * parse error, as a JSON document as well when --json was on the line.
 */
#include "cli/clioptions.h"

#include "cli/clihost.h"
#include "cli/clioutput.h"
#include "cli/commandtable.h"
#include "cli/exitcodes.h"
#include "link/buskinds.h"
#include "link/portcoderules.h"

#include <QJsonObject>
#include <QRegularExpression>

namespace cli {

// The help text is written out by hand rather than built from ValueOptions, kSwitches or the
// command table, so every option and command appears here as its own literal text.
QString UsageText() {
    return QStringLiteral(
        "Usage:\n"
        "vexatun-cli [--port auto|ppdev|direct|sim] [--port-address 888|632|956] "
        "[--port-options CODE]\n"
        "            [--bus /dev/i2c-N|ch341a[:BUS.DEVICE]] [--bus-speed standard|fast]\n"
        "            [--sim-dir DIR] [--target primary|secondary] [--trace FILE.vcd] [--force]\n"
        "            [--no-backup] [--allow-pc-smbus] [--allow-small-chip] [-q|--quiet]\n"
        "            [--chip 24c01|24c02|...|24c1024] [--json] "
        "COMMAND ARGS\n"
        "Options may also come after the command and between its arguments; -- ends them\n"
        "(what follows is an argument even if it begins with -).\n"
        "  check                 run the bus check, print its code (0, 25, 50, 100)\n"
        "  read FILE             read the whole EEPROM into FILE\n"
        "  write FILE            write FILE to the EEPROM byte by byte, then verify\n"
        "  fill VALUE            fill the EEPROM with one value, then verify\n"
        "  verify FILE           compare the EEPROM with FILE, print the first difference\n"
        "  dump ADDR COUNT       read COUNT bytes at ADDR (one addressed read), print them in "
        "hex\n"
        "  poke ADDR VALUE       write one byte at ADDR, then read it back\n"
        "  crc FILE              print the CRC32 text of an image file\n"
        "  settings FILE.mot     print the 72 values of a settings archive with their names\n"
        "  restore FILE          write only the 32-byte pages that differ from FILE, each as\n"
        "                        one page write, then read the whole EEPROM back and compare\n"
        "  compare [--settings-only] FILE\n"
        "                        print every address where the EEPROM differs from FILE, with\n"
        "                        the setting kept there; exit 1 when anything differs\n"
        "  read --twice FILE     read the whole EEPROM twice; write FILE only if both agree\n"
        "  detect                find the wiring code under which an EEPROM answers (reads\n"
        "                        only; put the code into Options, Parallel Port, Advanced Setup)\n"
        "  buses                 list the I2C adapters and CH341A programmers and which answers\n"
        "                        at 0x50 (primary) and 0x51 (secondary); nothing is written\n"
        "  backups               list the backups of the EEPROMs, newest first\n"
        "\n"
        "An image FILE ending in .mot is an S-record archive as the window saves and loads it;\n"
        "write, restore, verify and compare refuse one whose header is not an EEP image\n"
        "archive's (a settings archive, say) unless --force is given, crc takes it with a\n"
        "warning. Any other FILE\n"
        "holds the 8192 bytes raw.\n"
        "Numbers are decimal or 0x-prefixed hex. --port chooses the port access for this run\n"
        "(as VEXATUN_PORTIO does, default auto); the simulated set is used only when asked for\n"
        "(--port sim, --sim-dir or VEXATUN_PORTIO=sim), a port that does not open is exit 2.\n"
        "--sim-dir DIR uses the simulated set with its EEPROMs kept in DIR/primary.bin and\n"
        "DIR/secondary.bin; --trace writes the bus trace of the command (simulated set only).\n"
        "--port-options CODE is the eight-digit wiring code (default 11012010); a code the port\n"
        "setup dialog refuses is refused. The port is claimed for each command; when another\n"
        "program holds it for more than a second, the command ends with exit 2.\n"
        "On the simulated set, VEXATUN_SIM_FAULTS switches faults on (listed in\n"
        "man vexatun-cli), for example VEXATUN_SIM_FAULTS=no-secondary,wrong-bit=0x93B:0x10.\n"
        "--bus /dev/i2c-N (or VEXATUN_BUS=i2c-dev:/dev/i2c-N) reaches the EEPROM through a Linux\n"
        "I2C adapter (a USB-I2C bridge, a board's I2C pins) instead of the parallel port; a bus\n"
        "that cannot be opened is exit 2 with the reason. --bus ch341a (or VEXATUN_BUS=ch341a)\n"
        "uses the first CH341A USB programmer in I2C mode, ch341a:BUS.DEVICE the one at those\n"
        "USB bus and device numbers (as lsusb shows them, e.g. ch341a:3.7); one that cannot be\n"
        "opened is exit 2 with the reason.\n"
        "An i2c-dev bus is locked (flock) for each command; held by another program for more\n"
        "than a second, the command ends with exit 2. A PC's own SMBus (memory modules' SPD\n"
        "EEPROMs at 0x50-0x57, which take even a read as a write) is refused, exit 2, for every\n"
        "command but check; --allow-pc-smbus uses it all the same.\n"
        "Before write, fill, poke and restore change the EEPROM, its whole contents are kept as "
        "an\n"
        "image archive in the backup folder (VEXATUN_BACKUP_DIR, else\n"
        "~/.local/share/VexaTun/backups), named by time, target and CRC32; a command whose backup\n"
        "cannot be read or saved writes nothing. --no-backup skips it.\n"
        "Those whole contents also show a chip smaller than a 24C64: when the 8192 bytes are\n"
        "copies of a smaller block (a 24C32 reads as two copies of its 4096 bytes), the write is\n"
        "refused before anything is written, --force or not, and read warns of it. Written as a\n"
        "24C64, such a chip gets its upper addresses over its lower ones, or (24C16 and smaller,\n"
        "one address byte) address bytes stored as data. --allow-small-chip writes it all the\n"
        "same (a 24C64 whose contents repeat); with --no-backup it also skips that read.\n"
        "--chip CHIP (or VEXATUN_CHIP) names the EEPROM: 24c01, 24c02, 24c04, 24c08, 24c16,\n"
        "24c32, 24c64 (the default), 24c128, 24c256, 24c512 or 24c1024. Addresses, sizes, pages,\n"
        "image files, backups and the size check follow it. A 24c04, 24c08, 24c16 or 24c1024\n"
        "takes the control byte's select bits as address bits: with one, --target secondary is\n"
        "refused. A 24c01 to 24c08 that answers at more addresses than it has (a 24C16) is\n"
        "named in a warning.\n"
        "--bus-speed chooses the I2C clock: standard (100 kHz class, the default; every 24C64,\n"
        "long leads) or fast (400 kHz class, 24C64s for 2.5-5.5 V). Every clock phase is held\n"
        "to the 24C64's data sheet for the speed, however fast the port is. An i2c-dev bus's\n"
        "clock is set by the adapter's kernel driver; --bus-speed does not apply there.\n"
        "\n"
        "-q, --quiet prints errors and warnings only: no progress, waiting texts, notes or\n"
        "success lines. What a command is run for still comes on stdout: the check code, the\n"
        "hex of dump, the CRC32 text, the settings list, the differences of verify and compare,\n"
        "the codes of detect, the lists of buses and backups, and poke's byte when it is not the\n"
        "one written.\n"
        "--json (check, read, verify, compare, detect, buses, backups) puts one JSON document on\n"
        "stdout in place of its prose, also when the command fails; it always has \"command\",\n"
        "\"exit\" (the exit status) and \"ok\", and \"error\": {\"message\": ...} when the\n"
        "command failed. stderr is as without --json (add -q for errors only). The fields\n"
        "(examples in man vexatun-cli): check: code; read: file, twice, format, size,\n"
        "crc32 (firstDifference {address, first, second} when the two reads differ); verify:\n"
        "file, equal, crc32 or firstDifference {address, eeprom, file}; compare: file,\n"
        "settingsOnly, equal, differences [{address, eeprom, file, setting {name, eeprom,\n"
        "file}}]; detect: codes, tried, seconds; buses: buses [{kind, name, title, problem,\n"
        "pcSmbus or devices [{address, role, answers, owner}]}]; backups: folder, backups [{time,\n"
        "target, crc32,\n"
        "path}]. Once the bus is open: target, bus {kind, description, address, wiring,\n"
        "speed, device}.\n"
        "Progress of whole-device transfers goes to stderr: on a terminal one line redrawn in\n"
        "place, otherwise a line per 10 %.\n"
        "\n"
        "Exit status: 0 success (check: code 0); 1 the device did not pass (bus check, transfer,\n"
        "verification, a difference), or the backup before a write could not be read or saved\n"
        "(nothing was written); 2 bad arguments or files, or no usable port: nothing was\n"
        "touched; 128+N stopped by signal N (a write stops after the byte or page in flight).\n"
        "  -q, --quiet           errors, warnings and the answer only\n"
        "      --json            one JSON document on stdout\n"
        "  -h, --help            show this help\n"
        "  -V, --version         show the version\n"
        "Full reference: man vexatun-cli\n");
}

// Only plain decimal digits or 0x/0X hex are taken: no sign, blanks or suffix. For example "0x3BC"
// gives 956, while "-1", "1e3", "0x" and an empty text give nullopt.
std::optional<uint32_t> ParseNumber(const QString& text) {
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression hex(QStringLiteral("^0[xX][0-9A-Fa-f]+$"));
    // ok stays false when neither pattern matches, and that is how text of any other shape is
    // refused.
    bool ok = false;
    qulonglong value = 0;
    if (decimal.match(text).hasMatch())
        value = text.toULongLong(&ok, 10);
    else if (hex.match(text).hasMatch())
        value = text.mid(2).toULongLong(&ok, 16);
    // A digit string too long for qulonglong clears ok; one that fits but is too large, such as
    // "4294967296", fails the limit.
    if (!ok || value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

namespace {

// Options that take a value, as --name VALUE or --name=VALUE.
const QStringList& ValueOptions() {
    // ParseArguments and RefuseArguments both consult this list. A name here given without '='
    // takes the next argument as its value, so RefuseArguments skips that argument in the same way
    // to find the command.
    static const QStringList names = {
        QStringLiteral("--port"),         QStringLiteral("--port-address"),
        QStringLiteral("--port-options"), QStringLiteral("--sim-dir"),
        QStringLiteral("--target"),       QStringLiteral("--trace"),
        QStringLiteral("--bus"),          QStringLiteral("--bus-speed"),
        QStringLiteral("--chip")};
    return names;
}

// Options that take none.
struct Switch {
    // Compared with the whole argument (before any '='), so "--forc" matches nothing.
    const char* name;
    // A pointer to a bool member of Options; ParseArguments sets it through o.*field, so -q and
    // --quiet reach the same field.
    bool Options::*field;
};
// A switch given twice is simply set true again; nothing on the line turns one back off.
constexpr Switch kSwitches[] = {
    {"--force", &Options::force},
    {"--no-backup", &Options::noBackup},
    {"--allow-small-chip", &Options::allowSmallChip},
    {"-q", &Options::quiet},
    {"--quiet", &Options::quiet},
    {"--json", &Options::json},
    {"--twice", &Options::twice},
    {"--settings-only", &Options::settingsOnly},
    {"--allow-pc-smbus", &Options::allowPcSmbus},
};

// An exact, linear match; there are no abbreviations of names.
const Switch* FindSwitch(const QString& name) {
    for (const Switch& s : kSwitches)
        if (name == QLatin1String(s.name))
            return &s;
    return nullptr;
}

// "--name=value" split at its first '='; a short option or one without '=' is all name.
QString OptionName(const QString& arg, QString* value, bool* hasValue) {
    // Only "--" options are split. Since such an argument starts with "--", a found '=' lies at
    // index 2 or beyond. "--chip=24c32" gives name "--chip" and value "24c32"; "--chip=" gives an
    // empty value with hasValue true; "-q=1" keeps its '=' in the name and then matches nothing.
    const qsizetype eq = arg.startsWith(QLatin1String("--")) ? arg.indexOf(QLatin1Char('=')) : -1;
    *hasValue = eq > 0;
    if (value)
        *value = *hasValue ? arg.mid(eq + 1) : QString();
    return *hasValue ? arg.left(eq) : arg;
}

// Checks and stores one value option. On refusal it fills *error and returns false; fields set by
// earlier options stay as they were. A name with no branch here falls through and is accepted with
// no effect.
bool SetValueOption(Options& o, const QString& name, const QString& value, QString* error) {
    if (name == QLatin1String("--port")) {
        static const QStringList ports = {QStringLiteral("auto"), QStringLiteral("ppdev"),
                                          QStringLiteral("direct"), QStringLiteral("sim")};
        if (!ports.contains(value)) {
            *error =
                QStringLiteral("--port must be auto, ppdev, direct or sim, not '%1'").arg(value);
            return false;
        }
        // A later --port replaces an earlier one. As with every value option here, the last one
        // given wins.
        o.port = value;
    } else if (name == QLatin1String("--port-address")) {
        const std::optional<uint32_t> n = ParseNumber(value);
        // Decimal or hex is accepted, e.g. 0x378 is 888. It is stored back as decimal text, so
        // "0x378" and "888" leave the same portAddress.
        if (!n || !portio::IsPortBase(*n)) {
            *error = QStringLiteral("--port-address must be 888, 632 or 956, not '%1'").arg(value);
            return false;
        }
        o.portAddress = QString::number(*n);
    } else if (name == QLatin1String("--port-options")) {
        // Only the shape is checked here. The pin and polarity ranges named in the message are
        // judged by PortCodeRefusal, in the port setup dialog's wording.
        static const QRegularExpression code(QStringLiteral("^[0-9]{8}$"));
        if (!code.match(value).hasMatch()) {
            *error = QStringLiteral("--port-options must be eight digits (SDA out pin 0-7, "
                                    "polarity 0-1, SCL out pin 0-7, polarity 0-1, SDA in pin 0-4, "
                                    "polarity 0-1, SCL in pin 0-4, polarity 0-1), not '%1'")
                         .arg(value);
            return false;
        }
        // What the port setup dialog refuses, in its words.
        if (const QString refusal = PortCodeRefusal(value); !refusal.isEmpty()) {
            *error = QStringLiteral("--port-options %1: %2").arg(value, CliHost::OneLine(refusal));
            return false;
        }
        o.portOptions = value;
    } else if (name == QLatin1String("--bus")) {
        if (!ParseBusOption(value, &o.bus)) {
            *error = QStringLiteral("--bus must be /dev/i2c-N, ch341a or ch341a:BUS.DEVICE "
                                    "(decimal USB bus and device numbers), not '%1'")
                         .arg(value);
            return false;
        }
    } else if (name == QLatin1String("--bus-speed")) {
        const std::optional<portio::BusSpeed> speed = portio::ParseBusSpeed(value);
        // Besides what ParseBusSpeed refuses, a value with surrounding blanks or any capital
        // letter is refused here, e.g. "Fast" or " fast".
        if (!speed || value != value.trimmed().toLower()) {
            *error = QStringLiteral("--bus-speed must be standard or fast, not '%1'").arg(value);
            return false;
        }
        o.busSpeed = *speed;
        // Records that the speed came from the line, as distinct from the value Options starts
        // with.
        o.busSpeedGiven = true;
    } else if (name == QLatin1String("--sim-dir")) {
        if (value.isEmpty()) {
            *error = QStringLiteral("--sim-dir needs a folder");
            return false;
        }
        o.simDir = value;
    } else if (name == QLatin1String("--chip")) {
        // ParseChipName fills *error itself on refusal, quoting "--chip" as the source of the
        // value.
        o.chip = ParseChipName(value, QStringLiteral("--chip"), error);
        if (!o.chip)
            return false;
        // With chipGiven set, ApplyEnvironment leaves VEXATUN_CHIP unread.
        o.chipGiven = true;
    } else if (name == QLatin1String("--target")) {
        // Set before the value is judged; a bad value fails the whole parse anyway.
        o.targetGiven = true;
        if (value == QLatin1String("primary")) {
            o.target = TargetDevice::Primary;
        } else if (value == QLatin1String("secondary")) {
            o.target = TargetDevice::Secondary;
        } else {
            *error = QStringLiteral("--target must be primary or secondary, not '%1'").arg(value);
            return false;
        }
    } else if (name == QLatin1String("--trace")) {
        if (value.isEmpty()) {
            *error = QStringLiteral("--trace needs a file name");
            return false;
        }
        o.traceFile = value;
    }
    return true;
}

// Empty unless the target is secondary and the chip takes select bits as address bits. o.chip is
// dereferenced only in that case, so Options must hold a chip then.
QString TargetRefusal(const Options& o) {
    if (o.target != TargetDevice::Secondary || o.chip->selectAddressBits == 0)
        return {};
    // For example, selectAddressBits 3 gives 8 addresses, 0x50 to 0x57, and the message names
    // 0x57; with 1 bit it is 2 addresses, 0x50 to 0x51.
    const int addresses = 1 << o.chip->selectAddressBits;
    const QString name = QString::fromLatin1(o.chip->name.data(), qsizetype(o.chip->name.size()));
    return QStringLiteral("--target secondary does not apply to a %1: it takes the control "
                          "byte's select bits as address bits and answers at %2 addresses "
                          "itself (0x50 to 0x%3), so there is no secondary EEPROM beside it")
        .arg(name)
        .arg(addresses)
        .arg(0x50 + addresses - 1, 0, 16);
}

// The commands --json goes with, for the refusal's text.
QString JsonCommands() {
    // Built from kCommands, so the refusal lists exactly the entries whose json is set.
    QStringList names;
    for (const CommandInfo& c : kCommands)
        if (c.json)
            names << QLatin1String(c.name);
    return names.join(QStringLiteral(", "));
}

} // namespace

// Every argument that does not start with '-', and a lone "-", is positional, so options may come
// before, after or among the command's arguments. Arguments are read in order, so the first error
// met ends the parse.
std::optional<Options> ParseArguments(const QStringList& args, QString* error) {
    Options o;
    QStringList positional;
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // After "--", even "-h" or "--json" is kept as a word.
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            o.help = true;
            // Returning here skips every later check: "-h --bogus" gives help, but "--bogus -h"
            // fails at --bogus first.
            return o;
        }
        if (arg == QLatin1String("-V") || arg == QLatin1String("--version")) {
            o.version = true;
            return o;
        }
        QString value;
        bool hasValue = false;
        const QString name = OptionName(arg, &value, &hasValue);
        if (const Switch* s = FindSwitch(name)) {
            if (hasValue) {
                *error = QStringLiteral("%1 takes no value (see --help)").arg(name);
                return std::nullopt;
            }
            // For example, "--no-backup" sets o.noBackup through the table entry's member pointer.
            o.*(s->field) = true;
            continue;
        }
        if (!ValueOptions().contains(name)) {
            *error = QStringLiteral("unknown option '%1' (see --help)").arg(name);
            return std::nullopt;
        }
        // The value is taken from the next argument even when it begins with '-', so "--trace
        // --force" names the trace file "--force".
        if (!hasValue) {
            // The option is the last argument, so there is nothing to take.
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("%1 needs a value (see --help)").arg(name);
                return std::nullopt;
            }
            value = args[++i];
        }
        if (!SetValueOption(o, name, value, error))
            return std::nullopt;
    }
    // Only an explicit --port other than sim clashes with --sim-dir; "--port sim --sim-dir DIR" is
    // allowed.
    if (!o.simDir.isEmpty() && !o.port.isEmpty() && o.port != QLatin1String("sim")) {
        *error = QStringLiteral("--sim-dir selects the simulated set; it cannot go with --port %1")
                     .arg(o.port);
        return std::nullopt;
    }
    // Judges the chip given with --chip. ApplyEnvironment judges again after VEXATUN_CHIP may have
    // set the chip.
    if (const QString refusal = TargetRefusal(o); !refusal.isEmpty()) {
        *error = refusal;
        return std::nullopt;
    }
    // A --bus whose kind has no port lines cannot be combined with --port or --sim-dir.
    if (!KindOf(o.bus).hasLines && (!o.simDir.isEmpty() || !o.port.isEmpty())) {
        *error = QStringLiteral("--bus uses an I2C adapter or USB programmer; it cannot go with "
                                "--port or --sim-dir");
        return std::nullopt;
    }
    if (positional.isEmpty()) {
        *error = QStringLiteral("no command given (see --help)");
        return std::nullopt;
    }
    // This is the first positional word wherever it stood. For example, "--chip 24c32 read x.bin"
    // gives command "read" with args ["x.bin"].
    o.command = positional.takeFirst();
    o.args = positional;
    // An unknown command is named when the command line is run.
    if (const CommandInfo* info = FindCommand(o.command)) {
        // --twice and --settings-only are accepted only by a command whose entry's flag is that
        // exact text; a command without a flag accepts neither.
        for (const auto& [given, flag] :
             {std::pair{o.twice, "--twice"}, std::pair{o.settingsOnly, "--settings-only"}}) {
            if (given && (!info->flag || qstrcmp(info->flag, flag) != 0)) {
                *error = QStringLiteral("%1 has no option '%2' (see --help)")
                             .arg(o.command, QLatin1String(flag));
                return std::nullopt;
            }
        }
        // --json is refused for a command whose entry does not allow it, and the message lists
        // those that do.
        if (o.json && !info->json) {
            *error = QStringLiteral("%1 has no JSON form; --json goes with %2")
                         .arg(o.command, JsonCommands());
            return std::nullopt;
        }
    }
    return o;
}

// Called after ParseArguments fails. It prints the error on err and returns kExitUsage. Since the
// line may be malformed, it rescans only for --json and the first positional word, skipping the
// value of a value option given without '='. For example, "--json --chip bad read" finds json and
// the command "read".
int RefuseArguments(const QStringList& args, const QString& error, QTextStream& out,
                    QTextStream& err) {
    err << kTool << ": " << error << '\n';
    err.flush();
    // The same reading of the line as ParseArguments, as far as --json and the command.
    bool json = false;
    QString command;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--")) {
            // After "--" the next word is the command if none came before; the scan then stops.
            if (command.isEmpty() && i + 1 < args.size())
                command = args[i + 1];
            break;
        }
        if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            if (command.isEmpty())
                command = arg;
            continue;
        }
        bool hasValue = false;
        const QString name = OptionName(arg, nullptr, &hasValue);
        if (name == QLatin1String("--json"))
            json = true;
        else if (ValueOptions().contains(name) && !hasValue)
            ++i;
    }
    // Only when --json was on the line; the document carries the command word even when it is
    // unknown or empty.
    if (json) {
        QJsonObject document = ResultObject(command, kExitUsage);
        document.insert(QStringLiteral("error"), ErrorObject(error));
        WriteJson(out, document);
    }
    return kExitUsage;
}

// Looked up by Latin-1 bytes. The second test refuses any value with characters beyond ASCII,
// since only then do its Latin-1 and UTF-8 forms differ. A character that has no Latin-1 form thus
// cannot pass as part of a chip name.
const ChipInfo* ParseChipName(const QString& value, const QString& what, QString* error) {
    const QByteArray name = value.toLatin1();
    if (const ChipInfo* chip = FindChip(std::string_view(name.constData(), size_t(name.size())));
        chip && value.toLatin1() == value.toUtf8())
        return chip;
    // The refusal lists every chip of kChips in lower case.
    QStringList names;
    for (const ChipInfo& c : kChips)
        names << QString::fromLatin1(c.name.data(), qsizetype(c.name.size())).toLower();
    *error = QStringLiteral("%1 must be one of %2, not '%3'")
                 .arg(what, names.join(QStringLiteral(", ")), value);
    return nullptr;
}

// Runs after ParseArguments, and the line takes precedence. VEXATUN_CHIP is read only without
// --chip; VEXATUN_BUS and VEXATUN_PORTIO are read only when --bus left a kind with port lines and
// neither --port nor --sim-dir was given. On a bad value it fills *error and returns false.
bool ApplyEnvironment(Options& o, QString* error) {
    if (!o.chipGiven) {
        // Trimmed, so a variable holding only blanks counts as unset.
        if (const QString chip = qEnvironmentVariable("VEXATUN_CHIP").trimmed(); !chip.isEmpty()) {
            o.chip = ParseChipName(chip, QStringLiteral("VEXATUN_CHIP"), error);
            if (!o.chip)
                return false;
        }
    }
    // Repeated here because the chip may now come from VEXATUN_CHIP, which ParseArguments never
    // saw.
    if (const QString refusal = TargetRefusal(o); !refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    // ParseBusSelection may switch o.bus to a kind without lines, so hasLines is tested again
    // before the port is defaulted.
    if (KindOf(o.bus).hasLines && o.port.isEmpty() && o.simDir.isEmpty() &&
        !ParseBusSelection(qEnvironmentVariable("VEXATUN_BUS"), &o.bus, error))
        return false;
    if (KindOf(o.bus).hasLines && o.port.isEmpty() && o.simDir.isEmpty())
        o.port = qEnvironmentVariable("VEXATUN_PORTIO", QStringLiteral("auto")).trimmed().toLower();
    return true;
}

} // namespace cli
