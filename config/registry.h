#pragma once
// mRegistry: the machine-wide configuration store, a tree of keys holding text values.
// Kept in QSettings with system scope: the registry under HKEY_LOCAL_MACHINE on Windows,
// /etc/xdg/QuilneVR/Vexa-Tun.conf on Linux.
#include <QString>

// The root a key path is taken from. The store has only the machine-wide one.
enum class ConfigRoot { LocalMachine };

// The program's key; its sub-keys are this path followed by "\Startup" and so on.
inline const QString kConfigKeyPath = QStringLiteral("SOFTWARE\\QuilneVR\\Vexa-Tun");
// The three sub-keys that hold the nine values.
inline const QString kStartup = kConfigKeyPath + QStringLiteral("\\Startup");
inline const QString kProgOpts = kConfigKeyPath + QStringLiteral("\\ProgOpts");
inline const QString kProgPort = kConfigKeyPath + QStringLiteral("\\ProgPort");

// Moves the store into DIR/QuilneVR/Vexa-Tun.conf (tests, and users without write access to
// the system folder). An empty text puts it back into its system-wide place.
void SetConfigStoreDir(const QString& dir);
QString ConfigStoreDir();

// Creates the key and any missing key above it; an existing key is left as it is.
// Returns 0 on success, the store's error code otherwise.
int CreateConfigKey(ConfigRoot root, const QString& path);
// Writes a text value into an existing key. Never creates a key: when the key is missing,
// or the store cannot be written, nothing is written.
void WriteConfigText(ConfigRoot root, const QString& path, const QString& name,
                     const QString& text);
// The text value, or an empty text when the key or the value is missing or unreadable.
QString ReadConfigText(ConfigRoot root, const QString& path, const QString& name);
