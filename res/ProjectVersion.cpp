/*
 * Hands out the version string that the build defines as VN_PROJECT_VERSION.
 */
#include "res/ProjectVersion.h"

const char* vn::projectVersion()
{
    return VN_PROJECT_VERSION;
}
