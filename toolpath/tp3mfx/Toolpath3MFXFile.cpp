/*
 * Ties the common toolpath file to the reader and writer of the toolpath extension. The options
 * are kept here and handed on when a writer is made or a reader opens a package; the reports of
 * what a read dropped come back from the current reader. Points are loaded later through that same
 * reader, so writing over the package it reads from ends with binding the reader to the new one.
 */
#include "toolpath/tp3mfx/Toolpath3MFXFile.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "toolpath/tp3mfx/Toolpath3MFXReader.h"
#include "toolpath/tp3mfx/Toolpath3MFXWriter.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath3MFX"

namespace TVX::Mfg::AM::Shared {

Toolpath3MFXFile::~Toolpath3MFXFile() = default;

IPathReader* Toolpath3MFXFile::CreateReader()
{
    DBC_PRECONDITION_AS(GetReaderIfAny() == nullptr, "m_reader == nullptr", "");
    return new Toolpath3MFXReader();
}

IPathWriter* Toolpath3MFXFile::CreateWriter()
{
    return new Toolpath3MFXWriter(m_unitFactor);
}

TVX::vector<std::string> Toolpath3MFXFile::GetDroppedModifiers() const
{
    // Without a reader, or with one of another type, the cast gives null and the list is empty.
    auto* pReader = dynamic_cast<Toolpath3MFXReader*>(GetReaderIfAny());
    return pReader ? pReader->GetDroppedModifiers() : TVX::vector<std::string>();
}

TVX::vector<std::string> Toolpath3MFXFile::GetDroppedLasers() const
{
    auto* pReader = dynamic_cast<Toolpath3MFXReader*>(GetReaderIfAny());
    return pReader ? pReader->GetDroppedLasers() : TVX::vector<std::string>();
}

TVX::vector<std::string> Toolpath3MFXFile::GetNotCarried() const
{
    auto* pReader = dynamic_cast<Toolpath3MFXReader*>(GetReaderIfAny());
    return pReader ? pReader->GetNotCarried() : TVX::vector<std::string>();
}

std::string Toolpath3MFXFile::GetDroppedGeometry() const
{
    auto* pReader = dynamic_cast<Toolpath3MFXReader*>(GetReaderIfAny());
    return pReader ? pReader->GetDroppedGeometry() : std::string();
}

void Toolpath3MFXFile::SetUnitFactor(double unitFactor)
{
    // NaN and infinity are refused as well as 0 and below; the earlier factor then stays in force.
    const bool bValid = std::isfinite(unitFactor) && unitFactor > 0.0;
    DBC_PRECONDITION_C(bValid, "The device unit must be a positive length");
    if (bValid) m_unitFactor = unitFactor;
}

void Toolpath3MFXFile::SetLoadThreads(unsigned nThreads)
{
    m_nLoadThreads = nThreads;
    if (auto* pReader = dynamic_cast<Toolpath3MFXReader*>(GetReaderIfAny())) pReader->SetThreads(nThreads);
}

void Toolpath3MFXFile::ReadContents(IPathReader& reader, bool bLoadAllLayers)
{
    auto* pReader = dynamic_cast<Toolpath3MFXReader*>(&reader);
    if (pReader) {
        // Set before OpenFile, since modifiers are refused or dropped and the lasers taken up
        // while the package opens.
        pReader->SetIgnoreModifiers(m_bIgnoreModifiers);
        pReader->SetIgnoreLasers(m_bIgnoreLasers);
        pReader->SetThreads(m_nLoadThreads);
    }
    reader.OpenFile(this);
    // Comes after OpenFile, which fills the toolpath with the layers passed on here.
    if (bLoadAllLayers && pReader) pReader->LoadEveryLayer(GetToolPath()->GetLayers(), m_nLoadThreads);
}

void Toolpath3MFXFile::Load3DPoints(IToolPathLayer* pLayer)
{
    DBC_PRECONDITION(pLayer != nullptr);
    auto* pReader = dynamic_cast<Toolpath3MFXReader*>(GetReader());
    if (pLayer && pReader) pReader->LoadPoints(*pLayer);
}

namespace {

bool IsSameFile(const TVX::UString& a, const TVX::UString& b)
{
    std::error_code error;
    // equivalent compares the files themselves, so two spellings of one path match; a target that
    // does not exist yet counts as different.
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a.str(), b.str(), error) && !error;
}

} // namespace

void Toolpath3MFXFile::WriteFile(const TVX::UString& fileName)
{
    auto* pReader = dynamic_cast<Toolpath3MFXReader*>(GetReaderIfAny());
    // Decided before the write changes the target. A write that raises skips Rebind, and the
    // reader keeps its binding.
    const bool bOverItsPackage = pReader && IsSameFile(fileName, GetFileName());
    ToolpathFile::WriteFile(fileName);
    if (bOverItsPackage) pReader->Rebind(GetToolPath()->GetLayers());
}

IToolpathFile* CreateToolpath3MFXFile()
{
    return new Toolpath3MFXFile();
}

void WriteToolpath3MFX(IToolpathFile& source, const TVX::UString& target, double unitFactor)
{
    Toolpath3MFXWriter writer(unitFactor);
    writer.WriteTo(source, target);
}

} // namespace TVX::Mfg::AM::Shared
