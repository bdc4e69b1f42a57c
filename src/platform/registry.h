#pragma once

#include "core/error.h"

#include <QString>

#include <memory>

class QSettings;

namespace hv::platform {

// A registry root kept in a settings file: keys are backslash paths, values are strings.
class Registry {
public:
    explicit Registry(const QString& file);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    void setCurrentKey(const QString& key) { key_ = key; }
    const QString& currentKey() const { return key_; }
    // The value's text; empty when the key or the value does not exist.
    QString getValueData(const QString& name) const;
    bool hasValue(const QString& name) const;
    // A value of any key, leaving the current key as it is.
    QString valueAt(const QString& key, const QString& name) const;
    Status setValue(const QString& name, const QString& value);
    Status deleteValue(const QString& name);

private:
    static QString fullName(const QString& key, const QString& name);

    std::unique_ptr<QSettings> settings_;
    QString key_;
};

// The program key of the suite under the machine root, and the file that holds that root.
inline constexpr char16_t ProgramKey[] = u"\\SOFTWARE\\Brindell Software Ltd.\\Halovran\\CurrentVersion";
QString machineRegistryFile(const QString& programFolder);
// The user's Internet settings root (proxy values), in the user's configuration folder unless
// HALVORAN_USER_REGISTRY names another file.
inline constexpr char16_t InternetSettingsKey[] =
    u"\\software\\microsoft\\windows\\currentversion\\Internet Settings";
QString userRegistryFile();

} // namespace hv::platform
