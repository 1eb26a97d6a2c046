#pragma once
// The hardware backends behind the port operations, and how a port address is matched to
// the kernel's parallel-port devices.
#include "portio/backend.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

namespace portio {

struct ParportEntry {
    QString device; // e.g. /dev/parport0
    uint16_t base = 0;
};

// The parallel ports the kernel lists under procRoot (one folder per port holding
// base-addr), with their device files under devRoot. Sorted by device name.
QList<ParportEntry> ScanParports(const QString& procRoot, const QString& devRoot);
// The device file of the port at this base address; empty when none matches.
QString FindParport(uint16_t base, const QString& procRoot, const QString& devRoot);

// The message for a device file that did not open: names it and says what helps.
QString PpdevOpenError(const QString& device, int errnoValue);

// ppdev: opens and claims the port at options.preferredBase, or failing that any other of the
// three bases the kernel lists; other ports open at their first access. Null with a reason
// naming the device and what to do when none opens.
std::unique_ptr<Backend> OpenPpdev(const OpenOptions& options, QString* reason);
// direct: ioperm on the three bases. Null with a reason when not permitted or not available.
std::unique_ptr<Backend> OpenDirect(QString* reason);

} // namespace portio
