#pragma once

#include <QString>

// The editor's own three switches, mirrored from the preferences store.
class GlobalSoftwareSettings
{
public:
    static GlobalSoftwareSettings &sharedInstance();

    bool categoryList = false;
    bool modelNoteVisibility = true;
    bool firstInstallation = true;

    static inline const QString kModelNoteVisibilityKey = QStringLiteral("ModelNoteVisibility");
    static inline const QString kCategoryListKey = QStringLiteral("CategoryList");
    static inline const QString kFirstInstallationKey = QStringLiteral("firstInstallation");

    // Replaces each switch with its stored value, where one is stored.
    void loadFromPreferences();

private:
    GlobalSoftwareSettings() = default;
};
