#pragma once
// Calls of lib3MF's reading interface whose results are tested: the first
// that fails records what lib3MF said about it and raises.
#include <cstdint>
#include <string>
#include <vector>

#include "slices3mf/model3mf/Lib3MF.h"
#include "quorv/Memory.h"
#include "quorv/Text.h"
#include "quorv/UString.h"

namespace TVX::Mfg::AM::Shared {

/// What lib3MF said about a call that failed.
struct Lib3MFFailure {
    int result = 0;   ///< lib3MF's result; 0 while no tested call failed
    std::string text; ///< lib3MF's last error text, may be empty
};

namespace _3MF {

class Lib3MFCalls {
public:
    /// Raises lib3MF's result with "Failed to read 3MF file." unless it is
    /// success, noting lib3MF's text of pObject's failure first.
    void Test(int result, NMR::ILib3MFBase* pObject);
    /// The last tested call that failed.
    const Lib3MFFailure& LastFailure() const { return m_lastFailure; }

    /// Wide text through a getter (buffer, size, needed) of pObject; with
    /// bAlwaysAsk the second call is made also for an empty text. With
    /// sizeCheck, an empty text is reported under that condition's name.
    template <class Object, class Getter>
    TVX::UString Text(Object* pObject, Getter getter, bool bAlwaysAsk, const char* sizeCheck)
    {
        ULONG needed = 0;
        Test((pObject->*getter)(nullptr, 0, &needed), pObject);
        if (sizeCheck != nullptr) CheckTextSize(needed, sizeCheck);
        if (needed == 0 && !bAlwaysAsk) return TVX::UString();
        std::vector<wchar_t> buffer(static_cast<std::size_t>(needed) + 1, L'\0');
        ULONG written = 0;
        Test((pObject->*getter)(buffer.data(), needed + 1, &written), pObject);
        buffer[needed] = L'\0';
        return ToMByte(buffer.data());
    }

    /// A count through a getter of pObject.
    template <class Object, class Getter>
    std::uint32_t Count(Object* pObject, Getter getter)
    {
        DWORD count = 0;
        Test((pObject->*getter)(&count), pObject);
        return count;
    }

    /// A UUID through GetUUIDUTF8; empty when there is none.
    template <class Object>
    TVX::UString Uuid(Object* pObject)
    {
        // lib3MF writes the UUID's 36 characters and a terminator.
        char buffer[64] = {};
        BOOL bHasUuid = 0;
        Test(pObject->GetUUIDUTF8(&bHasUuid, buffer), pObject);
        buffer[sizeof buffer - 1] = '\0';
        return bHasUuid ? TVX::UString(buffer) : TVX::UString();
    }

    /// The object that call (taking the address of a T pointer) makes,
    /// owned before its result is tested: lib3MF may fill the pointer and
    /// still fail, and the object is released then too. Raises as Test
    /// does, for pCaller.
    template <class T, class Call>
    Lib3MFObject<T> Make(Call call, NMR::ILib3MFBase* pCaller)
    {
        T* pObject = nullptr;
        const int result = call(&pObject);
        Lib3MFObject<T> object(pObject);
        Test(result, pCaller);
        return object;
    }

    /// The count components of pComponentsObject, owned.
    std::vector<Lib3MFObject<NMR::ILib3MFModelComponent>> Components(NMR::ILib3MFModelComponentsObject* pComponentsObject,
                                                                     std::uint32_t count);

    /// Walks an iteration of lib3MF, handing each current element, owned,
    /// to visit.
    template <class Element, class Iterator, class Visit>
    void Iterate(const Lib3MFObject<Iterator>& iterator, Visit visit)
    {
        if (!iterator) return;
        BOOL bHasNext = 0;
        Test(iterator->MoveNext(&bHasNext), iterator.get());
        while (bHasNext) {
            visit(Make<Element>([&](Element** ppCurrent) { return iterator->GetCurrent(ppCurrent); }, iterator.get()));
            Test(iterator->MoveNext(&bHasNext), iterator.get());
        }
    }

private:
    static void CheckTextSize(ULONG needed, const char* sizeCheck);

    Lib3MFFailure m_lastFailure;
};

/// Reports an id of 0.
void CheckUntestedId(DWORD objectResourceId);

/// An id whose getter's result is not examined: a failed one gives 0,
/// which names no object (and is reported).
template <class Object, class Getter>
std::uint32_t UntestedId(Object* pObject, Getter getter)
{
    DWORD objectResourceId = 0;
    (pObject->*getter)(&objectResourceId);
    CheckUntestedId(objectResourceId);
    return objectResourceId;
}

/// The 3 by 4 transform, row by row, each value widened exactly.
TVX::vector<double> TransformValues(const NMR::MODELTRANSFORM& transform);

/// x, y, z of every record, each widened exactly.
TVX::vector<double> WidenedVertices(const std::vector<NMR::MODELMESHVERTEX>& records);

} // namespace _3MF

} // namespace TVX::Mfg::AM::Shared
