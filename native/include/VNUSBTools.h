/*
 * VNUSBTools: the MIDI transport of the Corvane II editor.
 *
 * A flat C interface. Every export runs to completion on the calling thread,
 * never lets a C++ exception out, and reports failure through its return value.
 * A device handle is opaque; a handle the library did not hand out, or one that
 * has already ended, is refused with the export's failure value. A handle
 * ends when disConnectDevice returns or when checkDeviceConnecting answers
 * false (after posting State -1).
 *
 * Texts are zero-terminated UTF-8. All exports are meant to be called from one
 * host thread; replies arrive on the MIDI input thread and reach the host only
 * as posted arrays.
 *
 * Calling order: InitHostApi once; scanInDevice / scanOutDevice; connectDevice
 * with indexes of the latest scans and device type "97"; registerSendPort;
 * deviceProcessCallback before an update; then sendMidiMessage and the
 * timerCallback pumps; checkDeviceConnecting regularly.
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

/* Posted arrays (element 0 is the kind):
 *  State    [0, onState (i64), handle low 32 bits (i32), state (i32: -1 the
 *           unit's ports are gone; the handle has ended)]
 *  Data     [1, onData (i64), handle (i64), address (i32), payload pointer
 *           (i64), payload length (i32), flag (i32)]
 *  Progress [2, onProgress (i64), handle low 32 bits (i32), status (i32: 1 a
 *           step done, 0 finished, -1 failed), done (i32), total (i32),
 *           source (i32: 2 firmware transfer, 1 boot-pack update)]
 * Arrays go to the port given by registerSendPort; before that (port 0), and
 * before a successful InitHostApi, nothing is posted. */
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

/* Messaging family.
 *
 * sendMidiMessage's flag: only the low 8 bits travel on the wire (the kind:
 * VN_KIND_REQUEST or VN_KIND_SET). Bits 8-15 give the number of leading
 * payload bytes that name the message's target (slot, parameter, band, jack).
 * A waiting packet is replaced only by a newer one of the same address, kind
 * and target: the same selector length and the same leading bytes (0 means
 * the address alone is the target, as for single-value writes). A request is
 * replaced only by an identical request. The packet being sent is never
 * replaced, and no write is ever dropped for one to another target.
 *
 * Results: id 0x3800 (the soft-state request) is sent at once as a direct
 * frame: 0 sent, -1 no output. Any other id is queued: the packet's sequence
 * number (0, 1, 2, ...), or -1 for a bad handle, a negative length, or a
 * packet longer than the link can carry (16,383 bytes after compression).
 *
 * timerCallback types: 0 send one queued chunk (or retire a sent packet),
 * 1 boot-pack step, 2 firmware step (every 500 ms during a transfer),
 * 9 run the library's internal message loop (call from the thread that made
 * the first library call). */
#define VN_KIND_REQUEST 0x11
#define VN_KIND_SET 0x12
#define VN_FLAG_KIND_MASK 0xFF
#define VN_FLAG_SELECTOR_SHIFT 8
#define VN_FLAG_SELECTOR_MASK 0xFF00
/* The flag for a message of this kind whose first selectorBytes payload bytes
 * name its target. */
#define VN_MESSAGE_FLAG(kind, selectorBytes) \
    ((int32_t)(((kind) & VN_FLAG_KIND_MASK) | (((selectorBytes) & 0xFF) << VN_FLAG_SELECTOR_SHIFT)))

VN_EXPORT int32_t sendMidiMessage(void* handle, int32_t id, const uint8_t* data, int32_t len, int32_t flag);
VN_EXPORT void timerCallback(void* handle, int32_t type);

/* The send queue as the host's pump sees it: the number of queued packets (a
 * packet whose last chunk went out, waiting for the step that retires it,
 * included), and in *unsent (when not null) how many still have chunks to go.
 * -1 for a bad handle. A host pumps while the result is above 0 and may stop
 * when it is 0. */
VN_EXPORT int32_t sendQueueState(void* handle, int32_t* unsent);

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
