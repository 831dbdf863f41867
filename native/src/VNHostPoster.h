#pragma once

#include <cstddef>
#include <cstdint>

#include "VNUSBTools.h"

// Posts the three kinds of integer arrays to the host's ports through the
// posting function found in the block given to InitHostApi. Until a block of
// the right major version arrived, and for port 0, nothing is posted. Callable
// from any thread.
namespace VNHostPoster {

// -1 when the block is missing, of another major version or lacks the post
// function; 0 when the post function is stored.
int64_t init(const void* block);

// Forgets the post function (tests).
void reset();

bool ready();

void postState(int64_t port, int64_t onState, int64_t device, int32_t state);
// The host's post function copies the payload before it returns.
void postData(int64_t port, int64_t onData, int64_t device, uint32_t id, const uint8_t* bytes, size_t length,
              int32_t flag);
void postProgress(int64_t port, int64_t onProgress, int64_t device, int32_t status, int32_t done, int32_t total,
                  int32_t source);

}  // namespace VNHostPoster
