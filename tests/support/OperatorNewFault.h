#pragma once

namespace vornTest {

// Makes the n-th global operator new on this thread from now fail, counting from 1. The test
// program replaces the global operator new for it, so the backend's containers cannot tell.
class OperatorNewFault {
public:
    explicit OperatorNewFault(int nth);
    ~OperatorNewFault();
    OperatorNewFault(const OperatorNewFault&) = delete;
    OperatorNewFault& operator=(const OperatorNewFault&) = delete;

    bool hasStruck() const;

    // The same without a scope, for a thread that a test reaches only through a callback: arms
    // the fault on the calling thread, and then takes it away, saying whether it struck.
    static void arm(int nth);
    static bool disarm();
};

} // namespace vornTest
