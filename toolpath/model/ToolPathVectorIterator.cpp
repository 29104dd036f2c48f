/*
 * Steps through a sequence's points one vector at a time, where m_nCurrent counts the vectors
 * already handed out. Next, First and Last return pointers into the sequence's own points, or
 * nulls when there is no such vector. hasJump and GetJump look at the gap between the vector last
 * returned and the one after it.
 */
#include "toolpath/model/ToolPathVectorIterator.h"

#include <cmath>

#include "foundation/DBC.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath"

namespace TVX::Mfg::AM::Shared {

namespace {

constexpr double kJumpTolerance = 1e-6;

} // namespace

// Counts vectors from 1: the third ends at point 5 as a pair and at point 3 in a continuous line.
std::uint64_t ToolPathVectorIterator::EndPointIndex(std::uint64_t nVector) const
{
    // Unsigned wrap for vector 0 in vector mode lands outside the points.
    return m_pSequence->IsVectorMode() ? 2 * nVector - 1 : nVector;
}

const TVX::Math::Point3* ToolPathVectorIterator::PointAt(std::uint64_t index) const
{
    return index < m_pSequence->GetNumber3DPoints() ? m_pSequence->GetPoint(index) : nullptr;
}

bool ToolPathVectorIterator::HasNext() const
{
    DBC_PRECONDITION(m_pSequence != nullptr);
    if (!m_pSequence) return false;
    // Both limits are needed, because the vector count can be set from file data while no points
    // are loaded.
    return m_nCurrent < m_pSequence->GetNumberVectors() &&
           EndPointIndex(m_nCurrent + 1) < m_pSequence->GetNumber3DPoints();
}

PointPair ToolPathVectorIterator::Next()
{
    if (!HasNext()) return {nullptr, nullptr};
    ++m_nCurrent;
    const std::uint64_t nEnd = EndPointIndex(m_nCurrent);
    return {PointAt(nEnd - 1), PointAt(nEnd)};
}

PointPair ToolPathVectorIterator::First()
{
    Reset();
    return Next();
}

PointPair ToolPathVectorIterator::Last()
{
    if (!m_pSequence) return {nullptr, nullptr};
    const std::uint64_t nPoints = m_pSequence->GetNumber3DPoints();
    const std::uint64_t nMade = m_pSequence->IsVectorMode() ? nPoints / 2 : (nPoints > 0 ? nPoints - 1 : 0);
    // Stops one vector short, so that Next returns the last one and leaves the count at the end.
    m_nCurrent = nMade > 0 ? nMade - 1 : 0;
    return Next();
}

bool ToolPathVectorIterator::hasJump() const
{
    DBC_PRECONDITION(m_pSequence != nullptr);
    if (!m_pSequence || !m_pSequence->IsVectorMode() || m_nCurrent == 0) return false;
    if (m_nCurrent >= m_pSequence->GetNumberVectors()) return false;
    const std::uint64_t nEnd = EndPointIndex(m_nCurrent);
    const TVX::Math::Point3* pEnd = PointAt(nEnd);
    const TVX::Math::Point3* pNextStart = PointAt(nEnd + 1);
    // The next vector must have its end point too, or there is nothing to jump to.
    if (!pEnd || !pNextStart || !PointAt(nEnd + 2)) return false;
    return std::fabs(pEnd->x - pNextStart->x) > kJumpTolerance || std::fabs(pEnd->y - pNextStart->y) > kJumpTolerance;
}

PointPair ToolPathVectorIterator::GetJump() const
{
    DBC_PRECONDITION_C(this->hasJump(), "Should only be called when hasJump returns true");
    if (!m_pSequence) return {nullptr, nullptr};
    const std::uint64_t nEnd = EndPointIndex(m_nCurrent);
    return {PointAt(nEnd), PointAt(nEnd + 1)};
}

} // namespace TVX::Mfg::AM::Shared
