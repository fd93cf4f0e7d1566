#pragma once

#include "link/MachinePara.h"
#include "model/CutPath.h"
#include "model/Page.h"

#include <QObject>
#include <QThreadPool>

#include <cstdint>
#include <set>

namespace vantrel {

// Cut plans made off the user-interface thread, so that the window never waits for one: asked
// whether a page's plan is known, it answers at once, and when it is not, a thread of Qt's pool
// makes it (plan/CutPlan.h keeps it for everyone who asks next) and Planned follows on the
// user-interface thread. The list's times, the knife path and the start dialog ask again then.
// Its own pool of one thread makes one plan at a time, and waits for the plan under way when the
// object goes.
class BackgroundPlans : public QObject {
    Q_OBJECT

public:
    explicit BackgroundPlans(QObject* parent = nullptr);
    ~BackgroundPlans() override;

    // True when the page needs no plan under these inputs or its plan is made already.
    bool Known(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para);

signals:
    void Planned();

private:
    std::set<uint64_t> m_making; // the digests of the plans being made
    QThreadPool m_pool;          // last: it goes first, waiting for its thread
};

} // namespace vantrel
