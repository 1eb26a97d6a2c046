#pragma once
// Which bus carries the EEPROM operations: the parallel-port adapter driven bit by bit, or a
// Linux I2C adapter through i2c-dev. Chosen per run (VEXATUN_BUS, the CLI's --bus).
#include <QString>

struct BusSelection {
    enum class Kind {
        ParallelPort, // the adapter on the parallel port (the default)
        I2cDev,       // path names /dev/i2c-N
        Unusable,     // a setting that names no bus: nothing is opened, and the parallel port
                      // is not used in its place (setting holds it as given)
    };
    Kind kind = Kind::ParallelPort;
    QString path;
    QString setting;

    bool isParallelPort() const { return kind == Kind::ParallelPort; }
    static BusSelection parallelPort() { return {}; }
    static BusSelection i2cDev(const QString& devicePath) { return {Kind::I2cDev, devicePath, {}}; }
    static BusSelection unusable(const QString& given) { return {Kind::Unusable, {}, given}; }
};

// The bus a setting names: empty or blank is the parallel port, "i2c-dev:/dev/i2c-N" an
// I2C adapter. False with a reason (and *bus unchanged) for anything else.
bool ParseBusSelection(const QString& setting, BusSelection* bus, QString* error);
