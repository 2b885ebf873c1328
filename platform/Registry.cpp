/*
 * Keeps the program's settings in a per-user INI file through QSettings and reads flags from it
 * leniently. value, setValue and remove pass straight through. flag reads a value and judges it
 * with RegistryFlagIsSet, which accepts the different types an INI value can come back as. sync
 * writes pending changes and reports whether that worked.
 */
#include "platform/Registry.h"

#include "platform/PlatformLog.h"

#include <QStringList>

namespace platform {

namespace {

// Unset for an empty text, "0", or "false" in any letter case. Any other text, such as "no" or
// "off", counts as set.
bool TextIsSet(const QString& text) {
    return !(text.isEmpty() || text == QLatin1String("0") ||
             text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

} // namespace

bool RegistryFlagIsSet(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // Any integer value other than zero counts as set.
        return value.toULongLong() != 0 || value.toLongLong() != 0;
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble() != 0.0;
    case QMetaType::QString:
        return TextIsSet(value.toString());
    case QMetaType::QByteArray:
        return TextIsSet(QString::fromUtf8(value.toByteArray()));
    case QMetaType::QStringList:
        // An INI text with commas reads back as a list: judge the whole text.
        return TextIsSet(value.toStringList().join(QLatin1Char(',')));
    // Any other type is unset, including the invalid QVariant that a missing name reads back as.
    default:
        return false;
    }
}

Registry::Registry()
    : settings_(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Morvale"),
                QStringLiteral("TAVRO2")) {}

QVariant Registry::value(const QString& name) const {
    return settings_.value(name);
}

bool Registry::flag(const QString& name) const {
    return RegistryFlagIsSet(value(name));
}

void Registry::setValue(const QString& name, const QVariant& value) {
    settings_.setValue(name, value);
}

void Registry::remove(const QString& name) {
    settings_.remove(name);
}

bool Registry::sync() {
    settings_.sync();
    const QSettings::Status status = settings_.status();
    // Errors from writing the file show only in the status after sync. An AccessError is logged as
    // an unwritable file; any other status is logged as a malformed file.
    if (status != QSettings::NoError) {
        qCWarning(lcPlatform) << "registry file" << settings_.fileName()
                              << (status == QSettings::AccessError ? "cannot be written"
                                                                   : "is malformed");
        return false;
    }
    return true;
}

} // namespace platform
