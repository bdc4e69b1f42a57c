#include "platform/registry.h"

#include "store/layout.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace hv::platform {

Registry::Registry(const QString& file)
    : settings_(std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

Registry::~Registry() = default;

QString Registry::fullName(const QString& key, const QString& name) {
    QString path = key + QLatin1Char('\\') + name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path;
}

QString Registry::getValueData(const QString& name) const {
    return settings_->value(fullName(key_, name)).toString();
}

QString Registry::valueAt(const QString& key, const QString& name) const {
    return settings_->value(fullName(key, name)).toString();
}

bool Registry::hasValue(const QString& name) const {
    return settings_->contains(fullName(key_, name));
}

Status Registry::setValue(const QString& name, const QString& value) {
    settings_->setValue(fullName(key_, name), value);
    settings_->sync();
    if (settings_->status() != QSettings::NoError)
        return Error{5, QStringLiteral("The registry value could not be written.")};
    return {};
}

Status Registry::deleteValue(const QString& name) {
    settings_->remove(fullName(key_, name));
    settings_->sync();
    return {};
}

QString machineRegistryFile(const QString& programFolder) {
    return store::Layout(programFolder).machineRegistryFile();
}

QString userRegistryFile() {
    const QString chosen = qEnvironmentVariable("HALVORAN_USER_REGISTRY");
    if (!chosen.isEmpty())
        return chosen;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("halvoran/internet-settings.ini"));
}

} // namespace hv::platform
