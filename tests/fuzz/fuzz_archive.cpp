// Feeds arbitrary bytes to both archive loaders. Besides crashes, hangs and sanitizer reports,
// it checks that whatever a loader accepts survives a save and a second load unchanged.
// Only what the loaders and writers take is built per input (an image, the settings values):
// a whole program state costs far more than the parse it surrounds.
#include "archive/archivefile.h"
#include "fuzzsupport.h"

#include <QBuffer>

namespace {

// One buffer for reading and one for writing, kept from input to input: under the address
// sanitizer every allocation costs a stack trace, and a QBuffer is several.
QBuffer& Reading(const QByteArray& bytes) {
    static QBuffer buffer;
    buffer.close();
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return buffer;
}

QBuffer& Writing() {
    static QBuffer buffer;
    buffer.close();
    buffer.setData(QByteArray());
    buffer.open(QIODevice::WriteOnly);
    return buffer;
}

void FuzzImage(const QByteArray& bytes) {
    ImageLoadResult first = ParseImageArchive(Reading(bytes));
    // Another chip's archive is read again for its own chip, as a user choosing it would.
    if (first.status == ImageLoadResult::WrongSize) {
        Check(first.fileSize != first.chosenSize && first.fileSize > 0);
        first = ParseImageArchive(Reading(bytes), first.fileSize);
    }
    if (first.status != ImageLoadResult::Loaded)
        return;
    const int size = static_cast<int>(first.image.size());
    QBuffer& out = Writing();
    Check(WriteImageArchive(out, first.image));
    const ImageLoadResult second = ParseImageArchive(Reading(out.data()), size);
    Check(second.status == ImageLoadResult::Loaded && !second.foreignHeader);
    Check(second.image == first.image);
}

void Apply(SettingsState& settings, const SettingsLoadResult& result) {
    for (const LoadedSetting& v : result.values) {
        Check(v.index >= 0 && v.index < kSettingsCount);
        settings.values[static_cast<size_t>(v.index)].text = v.text;
    }
}

void FuzzSettings(const QByteArray& bytes, const QString& numMode) {
    const SettingsLoadResult first = ParseSettingsArchive(Reading(bytes), numMode);
    SettingsState settings;
    Apply(settings, first); // values before a stop are taken over too
    // Hex keeps the file's digits as they stand, so only Decimal texts compare; with no value
    // taken there is nothing but the defaults to save.
    if (numMode != QLatin1String("Decimal") || first.values.empty())
        return;
    QBuffer& out = Writing();
    Check(WriteSettingsArchive(out, settings, numMode));
    const SettingsLoadResult second = ParseSettingsArchive(Reading(out.data()), numMode);
    Check(second.status == SettingsLoadResult::Loaded);
    Check(second.values.size() == static_cast<size_t>(kSettingsCount));
    SettingsState reloaded;
    Apply(reloaded, second);
    for (size_t i = 0; i < static_cast<size_t>(kSettingsCount); ++i)
        Check(reloaded.values[i].text == settings.values[i].text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    FuzzImage(bytes);
    static const QString kDecimal = QStringLiteral("Decimal");
    static const QString kHex = QStringLiteral("Hex");
    FuzzSettings(bytes, kDecimal);
    FuzzSettings(bytes, kHex);
    return 0;
}
