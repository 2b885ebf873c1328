#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

namespace platform {

// The game's registry key HKEY_CURRENT_USER\Software\Morvale\TAVRO2, kept as
// an INI file in the user's config folder ($XDG_CONFIG_HOME/Morvale/TAVRO2.ini).
class Registry {
public:
    Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    ~Registry() = default;

    // The stored value, or an invalid QVariant when there is none.
    QVariant value(const QString& name) const;
    // The value read as a flag (see RegistryFlagIsSet); false when absent.
    bool flag(const QString& name) const;
    void setValue(const QString& name, const QVariant& value);
    void remove(const QString& name);
    // Writes pending changes and reloads changes of other processes; false
    // (and logged) when the file cannot be written or read.
    bool sync();

    QString fileName() const { return settings_.fileName(); }

private:
    QSettings settings_;
};

// How a registry value reads as a flag: absent is not set; a number is set
// when it is not 0; a text is set unless it is empty, "0" or "false" (in any
// case). Any other kind of value is not set.
bool RegistryFlagIsSet(const QVariant& value);

} // namespace platform
