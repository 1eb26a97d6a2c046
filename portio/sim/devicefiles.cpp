#include "portio/sim/devicefiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace portio::sim {

namespace {
SeedImageProvider g_seed = nullptr;
const char* const kFileNames[2] = {"primary.bin", "secondary.bin"};
} // namespace

void SetSeedImageProvider(SeedImageProvider provider) {
    g_seed = provider;
}

Eeprom::Memory SeedImage() {
    if (g_seed)
        return g_seed();
    Eeprom::Memory blank;
    blank.fill(0xFF);
    return blank;
}

QString DeviceFilePath(const QString& dir, int select) {
    return dir + QLatin1Char('/') + QLatin1String(kFileNames[select & 1]);
}

bool LoadDeviceFiles(const QString& dir, std::array<std::optional<Eeprom::Memory>, 2>* loaded,
                     QString* error) {
    for (int i = 0; i < 2; ++i) {
        const QString path = DeviceFilePath(dir, i);
        QFile f(path);
        if (!f.exists())
            continue;
        if (!f.open(QIODevice::ReadOnly)) {
            *error = path + QStringLiteral(": ") + f.errorString();
            return false;
        }
        const QByteArray bytes = f.read(Eeprom::kSize + 1);
        if (bytes.size() != Eeprom::kSize) {
            *error = path + QStringLiteral(": %1 bytes, a device file holds %2 bytes")
                                .arg(QFileInfo(path).size())
                                .arg(Eeprom::kSize);
            return false;
        }
        Eeprom::Memory mem;
        std::copy(bytes.begin(), bytes.end(), mem.begin());
        (*loaded)[i] = mem;
    }
    return true;
}

bool SaveDeviceFile(const QString& path, const Eeprom::Memory& memory, QString* error) {
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) &&
        f.write(reinterpret_cast<const char*>(memory.data()), qint64(memory.size())) ==
            qint64(memory.size()) &&
        f.commit())
        return true;
    if (error)
        *error = path + QStringLiteral(": ") + f.errorString();
    return false;
}

} // namespace portio::sim
