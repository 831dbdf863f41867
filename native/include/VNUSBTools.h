/*
 * VNUSBTools: the MIDI transport of the Corvane II editor.
 *
 * A flat C interface. Every export runs to completion on the calling thread,
 * never lets a C++ exception out, and reports failure through its return value.
 * A device handle is opaque; a handle the library did not hand out, or one that
 * has already ended, is refused with the export's failure value.
 */
#ifndef VNUSBTOOLS_H
#define VNUSBTOOLS_H

#include <stdbool.h>
#include <stdint.h>

#if defined(_WIN32)
#define VN_EXPORT __declspec(dllexport)
#else
#define VN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Host posting interface ------------------------------------------------
 * The host hands the library one VNHostApi block through InitHostApi. The
 * block's major version must be VN_HOST_API_MAJOR. The library looks up the
 * posting function by name (VN_HOST_POST_NAME) in the block's function table.
 *
 * Arrays are posted as a sequence of typed integer elements. The post function
 * may be called from any thread; the host delivers the arrays of one port on
 * its own thread in posting order.
 *
 * A Data array (element 0 == VNMessageKindData) carries in element 4 the
 * address of the payload and in element 5 its length. That buffer belongs to
 * the library and is reused by the next reply, so the post function copies
 * those bytes before it returns.
 */
#define VN_HOST_API_MAJOR 2
#define VN_HOST_API_MINOR 0
#define VN_HOST_POST_NAME "VNPostArray"

typedef enum VNNativeMessageKind {
    VNMessageKindState = 0,
    VNMessageKindData = 1,
    VNMessageKindProgress = 2
} VNNativeMessageKind;

typedef enum VNElementType {
    VNElementInt32 = 4,
    VNElementInt64 = 8
} VNElementType;

typedef struct VNHostElement {
    int32_t type;  /* VNElementType */
    int64_t value;
} VNHostElement;

/* Returns true when the array was accepted for delivery. */
typedef bool (*VNHostPostFn)(int64_t port, const VNHostElement* elements, int32_t count);

typedef struct VNHostFunction {
    const char* name;
    void* function;
} VNHostFunction;

typedef struct VNHostApi {
    int32_t major;
    int32_t minor;
    int32_t functionCount;
    const VNHostFunction* functions;
} VNHostApi;

/* ---- Exports --------------------------------------------------------------- */

typedef void (*VNScanResultFn)(const int32_t* indices, int32_t count);
typedef int64_t (*VNExecuteFn)(int64_t, int64_t, int64_t, int64_t, int32_t);

/* Connection family */
VN_EXPORT int64_t InitHostApi(void* data);
VN_EXPORT void registerSendPort(void* handle, int64_t port);
VN_EXPORT void scanInDevice(const char* nameText, VNScanResultFn result);
VN_EXPORT void scanOutDevice(const char* nameText, VNScanResultFn result);
VN_EXPORT void* connectDevice(int32_t inIndex, int32_t outIndex, const char* deviceType,
                              int64_t onData, int64_t onState, int64_t onQueueEvent);
VN_EXPORT void disConnectDevice(void* handle);
VN_EXPORT bool checkDeviceConnecting(void* handle);
VN_EXPORT int32_t deviceProcessCallback(void* handle, int64_t onProgress);
VN_EXPORT int64_t executeCallback(VNExecuteFn fn);

/* Messaging family. Only the low 8 bits of flag travel on the wire (the kind:
 * 0x11 request, 0x12 set). Bits 8-15 give the number of leading payload bytes
 * that name the message's target (slot, parameter, band, jack); the send
 * queue replaces a waiting packet only by one of the same address, kind and
 * target. 0 there means the address alone is the target. */
VN_EXPORT int32_t sendMidiMessage(void* handle, int32_t id, const uint8_t* data, int32_t len, int32_t flag);
VN_EXPORT void timerCallback(void* handle, int32_t type);

/* Update family */
VN_EXPORT int32_t deviceStartUpdate(void* handle, const char* firmwarePath);
VN_EXPORT int32_t deviceStartBoot(void* handle, const char* iniPath);

/* Tool family */
VN_EXPORT bool setDeviceCompress(void* handle, int32_t on);
VN_EXPORT int32_t toolStartCompress(const uint8_t* src, int32_t len, uint8_t* dst);
VN_EXPORT int32_t toolStartDecompress(const uint8_t* src, int32_t len, uint8_t* dst);
/* Returns the path of the converted file, or null. The text is owned by the
 * library and stays valid until the next call. */
VN_EXPORT const char* getNormalWav(const char* wavPath);

#ifdef __cplusplus
}
#endif

#endif
