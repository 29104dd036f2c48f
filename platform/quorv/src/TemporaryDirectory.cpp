#include "quorv/TemporaryDirectory.h"
#include "quorv/Cfi.h"
#include "quorv/Error.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace TVX::System::CFI {

TemporaryDirectory::TemporaryDirectory(const char* prefix)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + (prefix ? prefix : "tmp") + "-XXXXXX";
    // mkdtemp replaces the X characters in place and needs a writable, terminated buffer. The
    // pattern itself stays unchanged for the error message.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        ERROR_raise("TemporaryDirectory", __LINE__, 4300104, "Cannot create directory: %s", pattern.c_str());
    }
    m_path = UString(buffer.data());
}

TemporaryDirectory::~TemporaryDirectory()
{
    CFI_delete_directory_recursively(m_path.utf8_str());
}

UString TemporaryDirectory::Join(const UString& name) const
{
    return UString(m_path.str() + "/" + name.str());
}

} // namespace TVX::System::CFI
