/*
 * Converts transforms and text between this program's types and those of lib3MF, and gets the
 * model factory from the library loaded at run time. The transforms differ in shape: lib3MF's has
 * three rows of four floats, the program's is a flat array of sixteen doubles whose last row is
 * fixed.
 */
#include "Mfg_AM_Shared_Utils3MF.h"
#include "Mfg_AM_Shared_Utils.h"
#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "slices3mf/model3mf/Lib3MF.h"

#include "quorv/Text.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Utils"

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {

using CreateModelFactoryFunction = int (*)(NMR::ILib3MFModelFactory**);

void AppendUtf16(wchar_t*& out, int rune)
{
    // Runes beyond 16 bits become a surrogate pair: 0x1F600 gives offset 0xF600, hence 0xD83D and
    // 0xDE00.
    if (rune >= 0x10000) {
        const int offset = rune - 0x10000;
        *out++ = static_cast<wchar_t>(0xD800 + (offset >> 10));
        *out++ = static_cast<wchar_t>(0xDC00 + (offset & 0x3FF));
    } else {
        *out++ = static_cast<wchar_t>(rune);
    }
}

} // namespace

NMR::MODELTRANSFORM ConvertMTX4ToNMRMODELTRANSFORM(const TVX::Math::TransformMatrix& matrix)
{
    NMR::MODELTRANSFORM transform;
    for (int r = 0; r < 3; ++r) {
        // Element 4 * r + c is row r, column c, so m[3], m[7] and m[11] land in the last column;
        // the fourth row is dropped and values narrow to float.
        for (int c = 0; c < 4; ++c) transform.m_fFields[r][c] = static_cast<float>(matrix.m[4 * r + c]);
    }
    return transform;
}

TVX::Math::TransformMatrix ConvertNMRMODELTRANSFORMToMTX4_t(const NMR::MODELTRANSFORM& transform)
{
    TVX::Math::TransformMatrix matrix;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) matrix.m[4 * r + c] = static_cast<double>(transform.m_fFields[r][c]);
    }
    matrix.m[12] = 0.0;
    matrix.m[13] = 0.0;
    matrix.m[14] = 0.0;
    matrix.m[15] = 1.0;
    return matrix;
}

// The caller owns the returned array and must release it with delete[]. Conversion stops at the
// first null character, even one inside text.
wchar_t* ConvertStringtoLP(std::string text)
{
    // A character takes at least as many bytes as UTF-16 units, and an
    // invalid byte becomes one unit, so one unit per byte always suffices.
    auto* wide = new wchar_t[text.size() + 1];
    wchar_t* out = wide;
    for (const char* p = text.c_str(); *p != '\0'; p = TEXT_skip_characters(p, 1)) AppendUtf16(out, TEXT_to_rune(p));
    *out = L'\0';
    return wide;
}

NMR::ILib3MFModelFactory* Get3MFModelFactory()
{
    NMR::ILib3MFModelFactory* pFactory = nullptr;
    Utils::EntryPoint entry = nullptr;
    // An entry left null skips the call, and the postcondition then meets a null factory.
    Utils::DynamicLoadFunction("Lib3MF_KQAM", "NMRCreateModelFactory", &entry);
    // Called through its own type: the loader hands out a generic one.
    if (entry != nullptr) reinterpret_cast<CreateModelFactoryFunction>(entry)(&pFactory);
    DBC_POSTCONDITION(pFactory != nullptr);
    return pFactory;
}

} // namespace TVX::Mfg::AM::Shared::_3MF
