#pragma once

#include "GlErrors.h"

#include <vornCore/Thread.h>

namespace vornGfx {

// 0 while there is no render thread.
inline std::atomic<vornBase::ThreadId> renderThreadId = 0;

inline bool isRenderThread()
{
    return renderThreadId == vornBase::Thread::getCurrentThreadId();
}

// From the moment the render thread has started until it ends.
inline bool renderThreadRuns()
{
    return renderThreadId != 0;
}

// What one context changes, the render context is sure to see only after a flush.
inline void flushUnlessOnRenderThread(SourceSite site = {})
{
    if (isRenderThread())
        return;
    glFlush();
    checkGlError(site);
}

} // namespace vornGfx
