// The exported reader interface's own members and its factories: objects
// of the interface come from the platform allocator, as the host's do.
#include "Mfg_AM_Shared_Model3MFReader.h"
#include "foundation/DBC.h"
#include "slices3mf/model3mf/Model3MFReader.h"

#include "quorv/Cfi.h"
#include "quorv/Memory.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Model3MFReader"

namespace TVX::Mfg::AM::Shared {

void* IModel3MFReader::operator new(std::size_t size) { return TVX::Memory::CppMemory::allocate(size); }
void* IModel3MFReader::operator new(std::size_t size, const char*, int)
{
    return TVX::Memory::CppMemory::allocate(size);
}
void* IModel3MFReader::operator new[](std::size_t size) { return TVX::Memory::CppMemory::allocate(size); }
void* IModel3MFReader::operator new(std::size_t size, int) { return TVX::Memory::CppMemory::allocate(size); }
void* IModel3MFReader::operator new[](std::size_t size, int) { return TVX::Memory::CppMemory::allocate(size); }
// Constructs in memory the caller supplies, so the matching delete below releases nothing.
void* IModel3MFReader::operator new(std::size_t, void* place) noexcept { return place; }
void IModel3MFReader::operator delete(void* pointer) noexcept { TVX::Memory::CppMemory::free(pointer); }
// C++ calls this form only when a constructor throws after the new with the same extra arguments;
// it must free through the allocator that new used.
void IModel3MFReader::operator delete(void* pointer, const char*, int) noexcept
{
    TVX::Memory::CppMemory::free(pointer);
}
void IModel3MFReader::operator delete[](void* pointer) noexcept { TVX::Memory::CppMemory::free(pointer); }
void IModel3MFReader::operator delete(void* pointer, int) noexcept { TVX::Memory::CppMemory::free(pointer); }
void IModel3MFReader::operator delete[](void* pointer, int) noexcept { TVX::Memory::CppMemory::free(pointer); }
void IModel3MFReader::operator delete(void*, void*) noexcept {}

IModel3MFReader::IModel3MFReader() = default;
IModel3MFReader::IModel3MFReader(const IModel3MFReader&) = default;
// Assignment takes nothing over from the other object.
IModel3MFReader& IModel3MFReader::operator=(const IModel3MFReader&) { return *this; }
IModel3MFReader::~IModel3MFReader() = default;

std::unique_ptr<Model3MFReader> ReadModel3MFPackage(const TVX::UString& filePath, Lib3MFFailure* failure)
{
    // A path that is not a file gives null without raising; a file that cannot be read raises
    // instead.
    if (!CFI_is_file(filePath.utf8_str())) return nullptr;
    std::unique_ptr<Model3MFReader> reader(new Model3MFReader());
    try {
        reader->ReadFile(filePath);
    } catch (...) {
        // The reader is destroyed as the exception leaves this function, so its failure is copied
        // out first. On success the caller's failure is left untouched.
        if (failure) *failure = reader->GetLastFailure();
        // Rethrows the original exception, type and contents unchanged.
        throw;
    }
    return reader;
}

IModel3MFReader* Get3MFModelReader(const TVX::UString& filePath)
{
    DBC_PRECONDITION(!filePath.empty());
    // Ownership passes to the caller, who must delete the reader. If reading raises, release is
    // never reached and the reader has already been destroyed. A null result for a path that is no
    // file is left to the postcondition below.
    IModel3MFReader* p3MFReader = ReadModel3MFPackage(filePath, nullptr).release();
    DBC_POSTCONDITION(p3MFReader != nullptr);
    return p3MFReader;
}

} // namespace TVX::Mfg::AM::Shared
