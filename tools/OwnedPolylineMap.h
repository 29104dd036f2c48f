#pragma once
// Polylines taken out of a CLI reader belong to whoever took them: this map
// releases them with itself.
#include <utility>

#include "Mfg_AM_Shared_Layer.h"
#include "Mfg_AM_Shared_Polyline.h"

namespace Inspect {

struct OwnedPolylineMap {
    TVX::Mfg::AM::Shared::HeightPolylineMap map;
    explicit OwnedPolylineMap(TVX::Mfg::AM::Shared::HeightPolylineMap taken) : map(std::move(taken)) {}
    ~OwnedPolylineMap()
    {
        for (auto& entry : map) TVX::Mfg::AM::Shared::FreePolylines(entry.second);
    }
    OwnedPolylineMap(const OwnedPolylineMap&) = delete;
    OwnedPolylineMap& operator=(const OwnedPolylineMap&) = delete;
};

} // namespace Inspect
