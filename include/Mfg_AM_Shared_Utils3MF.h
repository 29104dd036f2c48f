#pragma once
// The 3MF library's transforms and texts in the platform's forms, and its
// model factory, loaded at run time from the library "Lib3MF_KQAM".
#include <string>

#include "Mfg_AM_Shared_Export.h"
#include "Model/Classes/NMR_ModelTypes.h"
#include "ztmath/Math.h"

namespace NMR {
class ILib3MFModelFactory;
} // namespace NMR

namespace TVX::Mfg::AM::Shared::_3MF {

/// The first three rows of matrix, each element narrowed to the nearest
/// single-precision value; the fourth row is not read.
TESSSHARED_API NMR::MODELTRANSFORM ConvertMTX4ToNMRMODELTRANSFORM(const TVX::Math::TransformMatrix& matrix);

/// The transform widened exactly, with the fourth row 0, 0, 0, 1.
TESSSHARED_API TVX::Math::TransformMatrix ConvertNMRMODELTRANSFORMToMTX4_t(const NMR::MODELTRANSFORM& transform);

/// The UTF-8 text as zero-terminated UTF-16 code units, the wide text
/// lib3MF takes; a character above U+FFFF is a surrogate pair, and a byte
/// that is not well-formed UTF-8 becomes U+FFFD. New array, owned by the
/// caller, who releases it with delete[].
TESSSHARED_API wchar_t* ConvertStringtoLP(std::string text);

/// A new lib3MF model factory, owned by the caller (deleting it releases
/// it); null when the library's factory function made none. Loads the
/// library on every call; raises 4045005 when "Lib3MF_KQAM" or its entry
/// point "NMRCreateModelFactory" cannot be had.
TESSSHARED_API NMR::ILib3MFModelFactory* Get3MFModelFactory();

} // namespace TVX::Mfg::AM::Shared::_3MF
