#include "settings/demoimage.h"

#include "portio/sim/devicefiles.h"
#include "settings/settingsstate.h"
#include "settings/settingstable.h"

#include <algorithm>
#include <iterator>

namespace {

// In setting index order (the order of the settings table).
constexpr std::array<uint8_t, kSettingsCount> kDemoValues{{
    0x80, 0x7C, 0x08, 0x07, 0x06, 0x09,                   // chroma 480i
    0x82, 0x7E, 0x08, 0x08, 0x07, 0x08,                   // chroma 480p
    0x84, 0x80, 0x09, 0x07, 0x07, 0x08,                   // chroma 1080i
    0x80, 0x80, 0x08, 0x08, 0x08, 0x08,                   // chroma VGA
    0x30, 0xC8, 0x18, 0x20, 0x28, 0x1C, 0x20, 0x24,       // iris
    0x20,                                                 // main tint, centred
    0x40, 0x01, 0x02, 0x01, 0x02, 0x01, 0x01, 0x02, 0x01, // edges and picture 480i
    0x48, 0x01, 0x01, 0x02, 0x02, 0x01, 0x02, 0x02, 0x01, // 480p
    0x38, 0x02, 0x01, 0x01, 0x01, 0x00, 0x01, 0x01, 0x02, // 1080i
    0x30, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, // VGA
    0x07,                                                 // 480i clamp pulse phase
    0x09,                                                 // 1080i clamp pulse phase
    0x08,                                                 // main sharpness
}};

} // namespace

EepImage DemoImage() {
    EepImage img;
    img.fill(0xFF);
    // Filler that looks like the tables of a real set, the same on every run.
    uint32_t x = 0x2468ACE1u;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int a = 0; a < 0x800; ++a)
        img[a] = uint8_t(next() >> 24);
    for (int a = 0x800; a < 0xA00; ++a)
        img[a] = uint8_t(0x40 + (next() >> 28));
    const uint8_t header[] = {'V', 'X', 'T', 0x02, 0x00, 0x01, 0x20, 0x00};
    std::copy(std::begin(header), std::end(header), img.begin());

    for (int i = 0; i < kSettingsCount; ++i) {
        uint8_t& cell = img[AddressOfIndex(i)];
        cell = Encode(kDemoValues[i], ShiftOfIndex(i), cell);
    }
    return img;
}

void InstallDemoImage() {
    portio::sim::SetSeedImageProvider([]() -> portio::sim::Eeprom::Memory { return DemoImage(); });
}
