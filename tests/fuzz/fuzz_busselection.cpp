// The bus a setting names (VEXATUN_BUS). Besides crashes and sanitizer reports it checks that a
// refused setting names why and leaves the bus as it was, that blank is the parallel port, and
// that an I2C adapter is a /dev/i2c-N path that names the same bus again, and a CH341A either
// the first found or one at a USB bus and device number.
#include "fuzzsupport.h"
#include "link/busselection.h"
#include "link/i2cdevmaster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = InputText(data, size);
    const QString before = QStringLiteral("before");
    BusSelection bus = BusSelection::unusable(before);
    QString error;
    if (!ParseBusSelection(text, &bus, &error)) {
        Check(!error.isEmpty());
        Check(bus.kind == BusSelection::Kind::Unusable && bus.setting == before);
        return 0;
    }
    if (text.trimmed().isEmpty()) {
        Check(bus.isParallelPort());
        return 0;
    }
    if (bus.kind == BusSelection::Kind::Ch341a) { // "ch341a" or "ch341a:BUS.DEVICE"
        Check(bus.usbBus == -1 ? bus.usbDevice == -1 : bus.usbBus >= 0 && bus.usbDevice >= 0);
        return 0;
    }
    Check(bus.kind == BusSelection::Kind::I2cDev);
    Check(bus.path.startsWith(QLatin1String("/dev/i2c-")) && i2cdev::BusNumber(bus.path) >= 0);
    BusSelection again;
    Check(ParseBusSelection(QStringLiteral("i2c-dev:") + bus.path, &again, &error));
    Check(again.kind == BusSelection::Kind::I2cDev && again.path == bus.path);
    return 0;
}
