#pragma once

#include <chrono>

// Every period of the device link in one place. The nominal values are what the
// unit and the library are built for; a scale factor shrinks them all at once so
// that a test can run a 30 s heartbeat in a fraction of a second.
class VNLinkTiming
{
public:
    static constexpr int scanMs = 1000;
    static constexpr int libraryPumpMs = 20;
    static constexpr int queuePumpMs = 50;
    static constexpr int firmwarePumpMs = 500;
    static constexpr int heartbeatMs = 30000;
    static constexpr int heartbeatRetryWaitMs = 3000;
    static constexpr int heartbeatRetries = 2;
    static constexpr int softStatePollMs = 200;

    // 1.0 in the application; tests set e.g. 0.05. Values are clamped to (0, 1].
    // Sets the scale of the waits after which the unit is judged lost too.
    static void setScale(double factor);
    static double scale();

    // The nominal period scaled, at least 1 ms.
    static int ms(int nominalMs);

    // The waits that judge a unit lost (the heartbeat's answer, a start-up
    // reply) have their own scale, so that a test can run the link fast and
    // still not take a unit slowed down by a loaded machine for a lost one.
    static void setDeadlineScale(double factor);
    static double deadlineScale();
    static int deadlineMs(int nominalMs);
};
