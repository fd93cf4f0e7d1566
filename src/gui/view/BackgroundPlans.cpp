/*
 * Tells at once whether a page's plan is in the shared cache and otherwise queues a job that makes
 * it. The digest of page, inputs and parameters ties the question, the job and the cached plan
 * together.
 */
#include "view/BackgroundPlans.h"

#include "job/KnifePath.h"
#include "job/PointList.h"

#include <QMetaObject>

namespace vantrel {

BackgroundPlans::BackgroundPlans(QObject* parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
}

BackgroundPlans::~BackgroundPlans()
{
    m_pool.clear(); // the plans not begun yet are not made
}

bool BackgroundPlans::Known(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para)
{
    if (!inputs.plan.Active() || page.m_Curves.empty())
        return true;
    const uint64_t digest = PageDigest(page, inputs, para);
    if (plan::CutOrderCache::Shared().Find(digest))
        return true;
    // A digest already in the set has its job queued or running, so asking again starts no second
    // one.
    if (!m_making.insert(digest).second)
        return false;
    // The job holds its own copy of the page, because the caller's may change or go before the
    // pool's thread reads it.
    m_pool.start([this, digest, inputs, para, copy = page] {
        PlanAhead(copy, inputs, para);
        QMetaObject::invokeMethod(
            this,
            [this, digest] {
                m_making.erase(digest);
                emit Planned();
            },
            Qt::QueuedConnection);
    });
    return false;
}

} // namespace vantrel
