#include "config/registry.h"

#include <QSettings>
#include <QStringList>
#include <memory>

namespace {

QString& StoreDir() {
    static QString dir;
    return dir;
}

// QSettings has no empty keys: a key exists once it holds this marker value.
const QString kKeyMarker = QStringLiteral("KeyExists");

std::unique_ptr<QSettings> OpenStore() {
    const QString& dir = StoreDir();
    if (dir.isEmpty())
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::SystemScope,
                                           QStringLiteral("QuilneVR"), QStringLiteral("Vexa-Tun"));
    return std::make_unique<QSettings>(dir + QStringLiteral("/QuilneVR/Vexa-Tun.conf"),
                                       QSettings::IniFormat);
}

// The program's key is the store's root; the rest of the path becomes nested groups.
// Paths outside the program's key are kept whole so that they never meet its values.
QStringList GroupsOf(const QString& path) {
    QString rest = path;
    if (rest.startsWith(kConfigKeyPath, Qt::CaseInsensitive))
        rest = rest.mid(kConfigKeyPath.size());
    else
        rest.prepend(QStringLiteral("Other\\"));
    return rest.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString GroupPath(const QStringList& groups) {
    return groups.join(QLatin1Char('/'));
}

QString MarkerName(const QStringList& groups) {
    return groups.isEmpty() ? kKeyMarker : GroupPath(groups) + QLatin1Char('/') + kKeyMarker;
}

// A key exists when it carries the marker or holds anything at all: a file written by hand
// in the documented form ([Startup] MainTop=...) has no markers, and its groups are keys.
bool KeyExists(QSettings& store, const QStringList& groups) {
    if (store.contains(MarkerName(groups)))
        return true;
    if (!groups.isEmpty())
        store.beginGroup(GroupPath(groups));
    const bool holdsSomething = !store.childKeys().isEmpty() || !store.childGroups().isEmpty();
    if (!groups.isEmpty())
        store.endGroup();
    return holdsSomething;
}

} // namespace

void SetConfigStoreDir(const QString& dir) {
    StoreDir() = dir;
}
QString ConfigStoreDir() {
    return StoreDir();
}

int CreateConfigKey(ConfigRoot, const QString& path) {
    auto store = OpenStore();
    const QStringList groups = GroupsOf(path);
    // The program's key and every key on the way down to this one.
    for (qsizetype depth = 0; depth <= groups.size(); ++depth) {
        const QString marker = MarkerName(groups.mid(0, depth));
        if (!store->contains(marker))
            store->setValue(marker, QStringLiteral("1"));
    }
    store->sync();
    return static_cast<int>(store->status());
}

void WriteConfigText(ConfigRoot, const QString& path, const QString& name, const QString& text) {
    auto store = OpenStore();
    const QStringList groups = GroupsOf(path);
    if (!KeyExists(*store, groups))
        return;
    if (!groups.isEmpty())
        store->beginGroup(GroupPath(groups));
    store->setValue(name, text);
    if (!groups.isEmpty())
        store->endGroup();
    store->sync();
}

QString ReadConfigText(ConfigRoot, const QString& path, const QString& name) {
    auto store = OpenStore();
    if (store->status() != QSettings::NoError)
        return {};
    const QStringList groups = GroupsOf(path);
    if (!KeyExists(*store, groups))
        return {};
    if (!groups.isEmpty())
        store->beginGroup(GroupPath(groups));
    const QVariant value = store->value(name);
    if (!groups.isEmpty())
        store->endGroup();
    // A hand-edited file may hold a list ("a,b"); it is read back as the text it was.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    if (!value.canConvert<QString>())
        return {};
    return value.toString();
}
