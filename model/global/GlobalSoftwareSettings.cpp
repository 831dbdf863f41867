/*
 * Provides the one shared set of editor switches and fills it from the preferences store on
 * request.
 */
#include "model/global/GlobalSoftwareSettings.h"

#include "res/AppPreferences.h"

#include <QSettings>

GlobalSoftwareSettings &GlobalSoftwareSettings::sharedInstance()
{
    static GlobalSoftwareSettings instance;
    return instance;
}

void GlobalSoftwareSettings::loadFromPreferences()
{
    QSettings &store = AppPreferences::instance().settings();
    // The current value is the fallback, so a missing key leaves the switch unchanged.
    categoryList = store.value(kCategoryListKey, categoryList).toBool();
    modelNoteVisibility = store.value(kModelNoteVisibilityKey, modelNoteVisibility).toBool();
    firstInstallation = store.value(kFirstInstallationKey, firstInstallation).toBool();
}
