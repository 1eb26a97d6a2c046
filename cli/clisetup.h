#pragma once
// The setup of a vexatun-cli run before anything is sent: the command's arguments and files
// checked and loaded, the link state from the options, and the port or bus opened.
#include "archive/userfile.h"
#include "buffer/membuffer.h"
#include "cli/archivecli.h"
#include "cli/clioptions.h"
#include "cli/clioutput.h"
#include "cli/commandtable.h"
#include "link/bussession.h"
#include "link/linkstate.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace cli {

// What a command line asks for, checked and loaded before anything touches the port.
struct Job {
    Cmd cmd = Cmd::Check;
    QString file;
    EepImage image{};
    uint32_t address = 0;
    uint32_t count = 0;
    uint8_t value = 0;
    std::unique_ptr<SaveTarget> output;
    QString warning;      // about an input file taken anyway
    ImageExtent extent;   // the addresses the input file holds
    QStringList warnings; // said on stderr before the command runs, also with -q
    QStringList notes;    // said on stderr before the command runs, not with -q
    bool flag = false;    // the command's own option was given (read --twice, compare
                          // --settings-only)
};

// "primary" or "secondary".
QString TargetName(TargetDevice target);

// Checks the command and its arguments and loads its input file into *job; on a refusal
// returns false with a one-line reason in *error.
bool Prepare(const Options& o, Job* job, QString* error);

// Reads an image file for the chip: an S-record archive (.mot) as Load EEP Image takes it, any
// other file as exactly the chip's bytes raw; nullopt with a reason otherwise. *warning, when
// given, gets what the window would have asked about a file it takes anyway.
std::optional<EepImage> LoadImageFile(const QString& path, const ChipInfo& chip, QString* error,
                                      QString* warning = nullptr, ImageExtent* extent = nullptr);
// The same for a 24C64.
inline std::optional<EepImage> LoadImageFile(const QString& path, QString* error,
                                             QString* warning = nullptr,
                                             ImageExtent* extent = nullptr) {
    return LoadImageFile(path, kDefaultChip, error, warning, extent);
}

// The link state the options choose: port, wiring, target, bus and its speed.
void SetLinkState(const Options& o, LinkState& link);

// Opens the command's bus: an adapter through the session, the parallel port (or the
// simulated set) as the options ask. On failure returns false with the reason in *error.
bool OpenBus(const Options& o, BusSession& session, Output& output, QString* error);

// A trace file can be written at path (an existing one is replaced).
bool TraceFileWritable(const QString& path);

} // namespace cli
