/*
 * Fills a ParportInfo for an I/O address. Addresses at or below 0, or above 0xFFFF, and addresses
 * that no kernel port matches return with only address set. Otherwise the device's file name,
 * whether it exists, and read-write access are added.
 */
#include "gui/parportinfo.h"

#include "portio/backends.h"

#include <QFileInfo>

ParportInfo LookUpParport(int address, const QString& procRoot, const QString& devRoot) {
    ParportInfo info;
    info.address = address;
    if (address <= 0 || address > 0xFFFF)
        return info;
    info.device = portio::FindParport(static_cast<uint16_t>(address), procRoot, devRoot);
    if (info.device.isEmpty())
        return info;
    const QFileInfo dev(info.device);
    info.name = dev.fileName();
    info.deviceExists = dev.exists();
    info.accessible = info.deviceExists && dev.isReadable() && dev.isWritable();
    return info;
}
