#pragma once
// Walks the vectors of a sequence in either point layout.
#include <cstdint>

#include "Mfg_AM_Shared_IToolpath.h"

namespace TVX::Mfg::AM::Shared {

/// Lives on the standard allocator; holds no resources of its own.
class ToolPathVectorIterator : public IToolPathVectorIterator {
public:
    ToolPathVectorIterator(IToolPathSequence* pSequence, std::uint64_t nCurrent)
        : m_pSequence(pSequence), m_nCurrent(nCurrent) {}
    bool HasNext() const override;
    PointPair Next() override;
    PointPair First() override;
    PointPair Last() override;
    void Reset() override { m_nCurrent = 0; }
    std::uint64_t GetIndex() const override { return m_nCurrent; }
    bool hasJump() const override;
    PointPair GetJump() const override;

private:
    std::uint64_t EndPointIndex(std::uint64_t nVector) const;
    const TVX::Math::Point3* PointAt(std::uint64_t index) const;

    IToolPathSequence* m_pSequence;
    std::uint64_t m_nCurrent;
};

} // namespace TVX::Mfg::AM::Shared
