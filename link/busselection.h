#pragma once
// Which bus carries the EEPROM operations: the parallel-port adapter driven bit by bit, a
// Linux I2C adapter through i2c-dev, or a CH341A USB programmer. Chosen per run (VEXATUN_BUS,
// the CLI's --bus). The kinds themselves are entries of one table (buskinds.h).
#include <QString>

struct BusSelection {
    enum class Kind {
        ParallelPort, // the adapter on the parallel port (the default)
        I2cDev,       // path names /dev/i2c-N
        Ch341a,       // a CH341A USB programmer: usbBus and usbDevice, or the first found
        Unusable,     // a setting that names no bus: nothing is opened, and the parallel port
                      // is not used in its place (setting holds it as given)
    };
    Kind kind = Kind::ParallelPort;
    QString path;
    QString setting;
    int usbBus = -1; // Ch341a: the USB bus and device numbers; -1: the first programmer found
    int usbDevice = -1;

    bool isParallelPort() const { return kind == Kind::ParallelPort; }
    static BusSelection parallelPort() { return {}; }
    static BusSelection i2cDev(const QString& devicePath) {
        return {Kind::I2cDev, devicePath, {}, -1, -1};
    }
    static BusSelection ch341a(int bus = -1, int device = -1) {
        return {Kind::Ch341a, {}, {}, bus, device};
    }
    static BusSelection unusable(const QString& given) {
        return {Kind::Unusable, {}, given, -1, -1};
    }
};

// The bus a setting names: empty or blank is the parallel port, "i2c-dev:/dev/i2c-N" an
// I2C adapter, "ch341a" or "ch341a:BUS.DEVICE" a CH341A programmer. False with a reason (and
// *bus unchanged) for anything else.
bool ParseBusSelection(const QString& setting, BusSelection* bus, QString* error);
