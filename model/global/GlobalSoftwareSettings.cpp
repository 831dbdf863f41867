#include "model/global/GlobalSoftwareSettings.h"

GlobalSoftwareSettings &GlobalSoftwareSettings::sharedInstance()
{
    static GlobalSoftwareSettings instance;
    return instance;
}
