#pragma once

#include "model/Curve.h"

#include <string>
#include <vector>

namespace vantrel {

// One page of a plot: the curves the machine works in one run, in page order. The box and the
// per-tool extents are caches, right after the operation that computes them and after the two
// edge moves, stale after any other change.
class COnePage {
public:
    std::vector<CCurve> m_Curves;
    std::string m_strName; // UTF-8
    int m_nPageNo = 0;
    int32_t m_nMaxX = 0;
    int32_t m_nMinX = 0;
    int32_t m_nMaxY = 0;
    int32_t m_nMinY = 0;
    int32_t m_nPenMaxX = 0;
    int32_t m_nPenMaxY = 0;
    int32_t m_nCutMaxX = 0;
    int32_t m_nCutMaxY = 0;
    int m_nCopies = 1;

    void RemoveAll() { m_Curves.clear(); }
    // Takes the name and box of src and appends copies of its curves; the page's own curves
    // stay, so callers empty the page first.
    void CopyFrom(const COnePage& src);

    void CalcBoundingBox();
    void CalcToolExtents();

    void MoveToLeft();
    void MoveToBottom();
    void RaiseBy(int32_t d);

    // Cut curves (kind > 1) and pen curves in two groups, order kept within each; penFirst
    // non-zero puts the pen curves first.
    void GroupByKind(int penFirst);
    void DeleteSelected();
    void DeletePenCurves();
    void DeleteCutCurves();

    // Every curve longer than 800 units, pen and cut alike, gets its gentle bends chamfered
    // (CutPath.cpp); the preparation does the same as one of its steps.
    void Smooth();

    void RemoveDegenerate();
    void RemoveCollinearPoints();
    void JoinCuts();

    // The operator's edits on the selected curves, and outline detection (PageEditing.cpp).
    void ConvertSelected(int kind);
    void ReverseSelected();
    bool OptimiseDirection();
    void FindOutlines();
    void SplitSelectedAtCorners(double limit);
};

} // namespace vantrel
