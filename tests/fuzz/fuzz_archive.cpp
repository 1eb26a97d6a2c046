// Feeds arbitrary bytes to both archive loaders. Besides crashes, hangs and sanitizer reports,
// it checks that whatever a loader accepts survives a save and a second load unchanged.
#include "archive/archivefile.h"
#include "shell/mainstate.h"

#include <QBuffer>
#include <cstdlib>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

QByteArray Saved(bool (*write)(QIODevice&, const MainState&), const MainState& state) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    Check(write(out, state));
    return out.data();
}

bool WriteImage(QIODevice& out, const MainState& state) {
    return WriteImageArchive(out, state.buffer.memory);
}

bool WriteSettings(QIODevice& out, const MainState& state) {
    return WriteSettingsArchive(out, state.settings, state.shell.numMode);
}

void FuzzImage(const QByteArray& bytes) {
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    const ImageLoadResult first = ParseImageArchive(in);
    if (first.status != ImageLoadResult::Loaded)
        return;
    MainState state;
    state.buffer.memory = first.image;
    QBuffer again;
    again.setData(Saved(WriteImage, state));
    again.open(QIODevice::ReadOnly);
    const ImageLoadResult second = ParseImageArchive(again);
    Check(second.status == ImageLoadResult::Loaded && !second.foreignHeader);
    Check(second.image == first.image);
}

void Apply(MainState& state, const SettingsLoadResult& result) {
    for (const LoadedSetting& v : result.values) {
        Check(v.index >= 0 && v.index < kSettingsCount);
        state.settings.values[static_cast<size_t>(v.index)].text = v.text;
    }
}

void FuzzSettings(const QByteArray& bytes, const QString& numMode) {
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    const SettingsLoadResult first = ParseSettingsArchive(in, numMode);
    MainState state;
    state.shell.numMode = numMode;
    Apply(state, first); // values before a stop are taken over too
    if (numMode != QLatin1String("Decimal"))
        return; // Hex keeps the file's digits as they stand, so only Decimal texts compare
    QBuffer again;
    again.setData(Saved(WriteSettings, state));
    again.open(QIODevice::ReadOnly);
    const SettingsLoadResult second = ParseSettingsArchive(again, numMode);
    Check(second.status == SettingsLoadResult::Loaded);
    Check(second.values.size() == static_cast<size_t>(kSettingsCount));
    MainState reloaded;
    reloaded.shell.numMode = numMode;
    Apply(reloaded, second);
    for (int i = 0; i < kSettingsCount; ++i)
        Check(reloaded.settings.values[static_cast<size_t>(i)].text ==
              state.settings.values[static_cast<size_t>(i)].text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    FuzzImage(bytes);
    FuzzSettings(bytes, QStringLiteral("Decimal"));
    FuzzSettings(bytes, QStringLiteral("Hex"));
    return 0;
}
