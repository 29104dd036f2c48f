#pragma once
// What the build model reads of a package before lib3MF does.
#include <exception>

#include "slices3mf/model3mf/ModelPartScan.h"
#include "quorv/UString.h"

namespace TVX::Mfg::AM::Shared::_3MF {

struct PackageScan {
    ModelPartContents contents;
    /// Why the root model part could not be read; raised once lib3MF has
    /// had its say about the package.
    std::exception_ptr failure;
};

/// Reads the model part that the package's root relationship names and
/// counts the paths through the components of every model part. Raises
/// 4300221 when they exceed kMaxComponentPaths or when the relationships or
/// a model part are refused as hostile (a document type declaration, a
/// bound of the package layer's reader exceeded). Keeps every other failure:
/// a root part that is missing or malformed, a kqam:cli object without
/// p:UUID, id, name or path, an id that is not a number (all 4300221).
PackageScan ScanPackage(const TVX::UString& file3mf);

} // namespace TVX::Mfg::AM::Shared::_3MF
