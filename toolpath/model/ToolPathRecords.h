#pragma once
// The records a toolpath owns beside its layers: profiles, metadata records
// and the criticality values of a sequence. All live on the platform
// allocator.
#include <string>

#include "Mfg_AM_Shared_IToolpath.h"

namespace TVX::Mfg::AM::Shared {

/// The type string of sequences in a toolpath without metadata records.
extern const std::string kHatching;

class ToolPathProfile : public IToolPathProfile {
public:
    TVX_PLATFORM_NEW_DELETE
    double GetDiameter() const override { return m_diameter; }
    void SetDiameter(double diameter) override { m_diameter = diameter; }
    double GetLaserPower() const override { return m_laserPower; }
    void SetLaserPower(double laserPower) override { m_laserPower = laserPower; }
    double GetSpeed() const override { return m_speed; }
    void SetSpeed(double speed) override { m_speed = speed; }

private:
    double m_diameter = 0.0;
    double m_laserPower = 0.0;
    double m_speed = 0.0;
};

class ToolPathMetaData : public IToolPathMetaData {
public:
    TVX_PLATFORM_NEW_DELETE
    TypeStrings& GetTypeStrings() override { return m_typeStrings; }
    void AddTypeString(const std::string& typeString) override;
    bool HasTypeString(const std::string& typeString) const override;

private:
    TypeStrings m_typeStrings;
};

class ToolPathCriticality : public IToolPathCriticality {
public:
    TVX_PLATFORM_NEW_DELETE
    explicit ToolPathCriticality(CriticalityValues&& values) : m_values(std::move(values)) {}
    CriticalityValues& GetValues() override { return m_values; }

private:
    CriticalityValues m_values;
};

} // namespace TVX::Mfg::AM::Shared
