// C exports of the update and file-tool families.
#include "VNUSBTools.h"

extern "C" {

int32_t deviceStartUpdate(void*, const char*) { return -1; }
int32_t deviceStartBoot(void*, const char*) { return -1; }
int32_t toolStartCompress(const uint8_t*, int32_t, uint8_t*) { return -1; }
int32_t toolStartDecompress(const uint8_t*, int32_t, uint8_t*) { return -1; }
const char* getNormalWav(const char*) { return nullptr; }

}
