#include "VNMessageLoop.h"

#include <juce_events/juce_events.h>

namespace juce {
// JUCE's own dispatcher of one message of the calling thread's queue.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace VNMessageLoop {

void ensure()
{
    juce::MessageManager::getInstance();
}

void dispatchOne()
{
    auto* mm = juce::MessageManager::getInstance();
    // Only the thread that owns the loop may run it.
    if (!mm->isThisTheMessageThread())
        return;
    juce::dispatchNextMessageOnSystemQueue(true);
}

}  // namespace VNMessageLoop
