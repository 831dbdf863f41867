#pragma once

// The library's internal message loop (JUCE's message manager), which carries
// its timer callbacks. It belongs to the host thread that first needs it; the
// host runs it by calling timerCallback with type 9.
namespace VNMessageLoop {

// Makes sure the loop exists on the calling thread.
void ensure();

// Dispatches at most one pending message; never blocks.
void dispatchOne();

}  // namespace VNMessageLoop
