/*
 * Turns lib3MF results into raised errors and its float records into flat lists of doubles. Test
 * is the common gate: the templates in the header and Components pass each result through it, so
 * the first failure ends the read with its details kept in m_lastFailure.
 */
#include "slices3mf/model3mf/Lib3MFCalls.h"
#include "foundation/DBC.h"
#include "foundation/Errors.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Model3MFReader"

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {
const char* const kReadFailed = "Failed to read 3MF file.";
} // namespace

void Lib3MFCalls::Test(int result, NMR::ILib3MFBase* pObject)
{
    if (result == kLib3MFOk) return;
    // Recorded before raising, because nothing after MFG_RAISE runs; LastFailure can then still
    // report it.
    m_lastFailure.result = result;
    m_lastFailure.text = LastErrorText(pObject);
    MFG_RAISE(result, kReadFailed);
}

std::vector<Lib3MFObject<NMR::ILib3MFModelComponent>>
Lib3MFCalls::Components(NMR::ILib3MFModelComponentsObject* pComponentsObject, std::uint32_t count)
{
    std::vector<Lib3MFObject<NMR::ILib3MFModelComponent>> components;
    components.reserve(count);
    for (std::uint32_t index = 0; index < count; ++index) {
        // If a later component fails, the vector releases those already fetched.
        components.push_back(Make<NMR::ILib3MFModelComponent>(
            [&](NMR::ILib3MFModelComponent** ppComponent) { return pComponentsObject->GetComponent(index, ppComponent); },
            pComponentsObject));
    }
    return components;
}

void Lib3MFCalls::CheckTextSize(ULONG needed, const char* sizeCheck)
{
    DBC_ASSERT_AS(needed > 0, sizeCheck, "");
}

void CheckUntestedId(DWORD objectResourceId)
{
    DBC_POSTCONDITION(objectResourceId > 0);
}

TVX::vector<double> TransformValues(const NMR::MODELTRANSFORM& transform)
{
    TVX::vector<double> values;
    values.reserve(12);
    for (const auto& row : transform.m_fFields) {
        for (float value : row) values.push_back(static_cast<double>(value));
    }
    return values;
}

TVX::vector<double> WidenedVertices(const std::vector<NMR::MODELMESHVERTEX>& records)
{
    TVX::vector<double> vertices;
    vertices.reserve(3 * records.size());
    for (const auto& record : records) {
        // Record i fills positions 3i to 3i + 2. Widening adds no precision: 0.1f becomes about
        // 0.100000001, not 0.1.
        for (float coordinate : record.m_fPosition) vertices.push_back(static_cast<double>(coordinate));
    }
    return vertices;
}

} // namespace TVX::Mfg::AM::Shared::_3MF
