/*
 * Parses a bus setting into a selection: blank text is the parallel port, "i2c-dev:" followed by a
 * path i2cdev::BusNumber accepts is an I2C adapter, and the ch341a forms name a programmer. Each
 * parser writes *bus only when it returns true.
 */
#include "link/busselection.h"

#include "link/i2cdevlink.h"

#include <QRegularExpression>

bool ParseCh341aSetting(const QString& text, BusSelection* bus) {
    static const QRegularExpression form(
        QStringLiteral("^ch341a(?::([0-9]{1,3})\\.([0-9]{1,3}))?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    // A bare "ch341a" keeps -1 for both numbers, which means the first programmer found.
    if (!m.hasCaptured(1)) {
        *bus = BusSelection::ch341a();
        return true;
    }
    const int usbBus = m.captured(1).toInt();
    const int usbDevice = m.captured(2).toInt();
    // Bus and device numbers are one byte each; device 0 is never given out.
    if (usbBus > 255 || usbDevice < 1 || usbDevice > 255)
        return false;
    *bus = BusSelection::ch341a(usbBus, usbDevice);
    return true;
}

bool ParseBusSelection(const QString& setting, BusSelection* bus, QString* error) {
    const QString s = setting.trimmed();
    if (s.isEmpty()) {
        *bus = BusSelection::parallelPort();
        return true;
    }
    static const QString kI2cDev = QStringLiteral("i2c-dev:");
    // A negative BusNumber means the path is refused. Otherwise only the part after the prefix is
    // kept, so "i2c-dev:/dev/i2c-1" stores "/dev/i2c-1".
    if (s.startsWith(kI2cDev) && i2cdev::BusNumber(s.mid(kI2cDev.size())) >= 0) {
        *bus = BusSelection::i2cDev(s.mid(kI2cDev.size()));
        return true;
    }
    if (ParseCh341aSetting(s, bus))
        return true;
    *error = QStringLiteral("VEXATUN_BUS must be i2c-dev:/dev/i2c-N, ch341a or ch341a:BUS.DEVICE "
                            "(decimal USB bus and device numbers, e.g. ch341a:3.7), not '%1'")
                 .arg(setting);
    return false;
}
