// The render queue's time budget set for one test.
#pragma once
#include "FVDocRenderQueue.h"

// Sets the render queue's time budget (ms; 0 leaves it) with its memory budget unchanged; the
// budget it found is back on restore() or when it goes.
class RenderTimeBudget {
public:
    explicit RenderTimeBudget(qint64 ms) : m_saved(FVDocRenderQueue::defaultBudget())
    {
        if (ms > 0)
            FVDocRenderQueue::setDefaultBudget({ms, m_saved.bytes});
    }
    ~RenderTimeBudget() { restore(); }
    RenderTimeBudget(const RenderTimeBudget&) = delete;
    RenderTimeBudget& operator=(const RenderTimeBudget&) = delete;
    void restore() { FVDocRenderQueue::setDefaultBudget(m_saved); }

private:
    FVDocRenderQueue::Budget m_saved;
};
