/*
 * Creates profiles, metadata records and criticality values through NewOrNull, so callers must
 * check for null, as the layer merge does. Type strings keep their order and repeats.
 */
#include "toolpath/model/ToolPathRecords.h"

#include <algorithm>

#include "foundation/DBC.h"
#include "toolpath/model/Allocation.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath"

namespace TVX::Mfg::AM::Shared {

const std::string kHatching = "hatching";

void ToolPathMetaData::AddTypeString(const std::string& typeString)
{
    DBC_PRECONDITION(! typeString.empty());
    m_typeStrings.push_back(typeString);
}

bool ToolPathMetaData::HasTypeString(const std::string& typeString) const
{
    return std::find(m_typeStrings.begin(), m_typeStrings.end(), typeString) != m_typeStrings.end();
}

IToolPathProfile* CreateToolPathProfile() { return NewOrNull<ToolPathProfile>(); }
IToolPathMetaData* CreateToolPathMetaData() { return NewOrNull<ToolPathMetaData>(); }
// The values are moved out of the caller's object although it is passed as a plain reference, so
// don't rely on its contents afterwards.
IToolPathCriticality* CreateToolPathCriticality(CriticalityValues& values)
{
    return NewOrNull<ToolPathCriticality>(std::move(values));
}

} // namespace TVX::Mfg::AM::Shared
