#pragma once
// A private directory, created on construction and removed with everything
// in it on destruction.
#include "quorv/UString.h"

namespace TVX::System::CFI {

class TemporaryDirectory {
public:
    /// Raises 4300104 when no directory can be created.
    explicit TemporaryDirectory(const char* prefix = "tessshared");
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const UString& GetPath() const { return m_path; }
    /// The path of name inside the directory.
    UString Join(const UString& name) const;

private:
    UString m_path;
};

} // namespace TVX::System::CFI
