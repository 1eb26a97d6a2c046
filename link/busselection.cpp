#include "link/busselection.h"

#include "link/i2cdevlink.h"

bool ParseBusSelection(const QString& setting, BusSelection* bus, QString* error) {
    const QString s = setting.trimmed();
    if (s.isEmpty()) {
        *bus = BusSelection::parallelPort();
        return true;
    }
    static const QString kI2cDev = QStringLiteral("i2c-dev:");
    if (s.startsWith(kI2cDev) && i2cdev::BusNumber(s.mid(kI2cDev.size())) >= 0) {
        *bus = BusSelection::i2cDev(s.mid(kI2cDev.size()));
        return true;
    }
    *error = QStringLiteral("VEXATUN_BUS must be i2c-dev:/dev/i2c-N, not '%1'").arg(setting);
    return false;
}
