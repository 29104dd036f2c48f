// Tested lib3MF calls: an object that lib3MF hands out through an
// out-argument is released also when the call that made it fails.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "slices3mf/model3mf/Lib3MFCalls.h"

namespace {

namespace M = TVX::Mfg::AM::Shared::_3MF;

// The cast gives the code the signed type that the fake methods return and the expected errors are
// compared with.
constexpr int kFail = static_cast<int>(LIB3MF_FAIL);

/// A resource that counts the live ones.
class CountedResource : public NMR::ILib3MFModelResource {
public:
    // Construction and destruction move the same counter, so a resource that nobody releases shows
    // up as a count above zero at the end of a test.
    CountedResource() { ++s_alive; }
    ~CountedResource() override { --s_alive; }
    LIB3MFMETHOD(GetResourceID)(DWORD* pnResourceID) override
    {
        *pnResourceID = 1;
        return 0;
    }
    LIB3MFMETHOD(GetLastError)(DWORD* pErrorCode, LPCSTR* pErrorMessage) override
    {
        *pErrorCode = 0;
        *pErrorMessage = nullptr;
        return 0;
    }
    // The count is static and shared by all tests in this process, so one leaked resource would
    // also upset the checks of the tests after it.
    static int s_alive;
};
int CountedResource::s_alive = 0;

/// An iteration of `count` resources whose GetCurrent fills its
/// out-argument and then answers with `currentResult`.
class FillingIterator : public NMR::ILib3MFModelResourceIterator {
public:
    FillingIterator(int count, int currentResult) : m_left(count), m_currentResult(currentResult) {}
    LIB3MFMETHOD(MoveNext)(BOOL* pbHasNext) override
    {
        *pbHasNext = m_left-- > 0;
        return 0;
    }
    LIB3MFMETHOD(MovePrevious)(BOOL* pbHasPrevious) override
    {
        *pbHasPrevious = 0;
        return kFail;
    }
    LIB3MFMETHOD(GetCurrent)(NMR::ILib3MFModelResource** ppResourceInstance) override
    {
        *ppResourceInstance = new CountedResource();
        return m_currentResult;
    }
    LIB3MFMETHOD(Clone)(NMR::ILib3MFModelResourceIterator** ppIterator) override
    {
        *ppIterator = nullptr;
        return kFail;
    }
    LIB3MFMETHOD(GetLastError)(DWORD* pErrorCode, LPCSTR* pErrorMessage) override
    {
        *pErrorCode = static_cast<DWORD>(kFail);
        *pErrorMessage = "no current resource";
        return 0;
    }

private:
    int m_left;
    int m_currentResult;
};

using Iterator = M::Lib3MFObject<NMR::ILib3MFModelResourceIterator>;

// The visitor takes each resource by value, so each one is released when its visit ends. That is
// why the live count is back at zero once the iteration returns.
TEST(Lib3MFCalls, AnIterationHandsEveryElementOverOwned)
{
    M::Lib3MFCalls calls;
    int visited = 0;
    calls.Iterate<NMR::ILib3MFModelResource>(Iterator(new FillingIterator(3, 0)),
                                             [&](M::Lib3MFObject<NMR::ILib3MFModelResource> resource) {
                                                 EXPECT_NE(resource, nullptr);
                                                 ++visited;
                                             });
    EXPECT_EQ(visited, 3);
    EXPECT_EQ(CountedResource::s_alive, 0);
}

TEST(Lib3MFCalls, AnElementFilledInByAFailedGetCurrentIsReleased)
{
    M::Lib3MFCalls calls;
    int visited = 0;
    TestSupport::ExpectPlatformError(
        [&] {
            // Two elements are on offer, but the first GetCurrent already fails. The error ends
            // the iteration before the visitor runs, and the resource it filled in must be gone by
            // then.
            calls.Iterate<NMR::ILib3MFModelResource>(Iterator(new FillingIterator(2, kFail)),
                                                     [&](M::Lib3MFObject<NMR::ILib3MFModelResource>) { ++visited; });
        },
        kFail, "Failed to read 3MF file.");
    EXPECT_EQ(visited, 0);
    EXPECT_EQ(CountedResource::s_alive, 0);
    // The result and the text read from the iterator's GetLastError stay available in calls after
    // the exception has been caught.
    EXPECT_EQ(calls.LastFailure().result, kFail);
    EXPECT_EQ(calls.LastFailure().text, "no current resource");
}

TEST(Lib3MFCalls, AnObjectMadeByAFailedCallIsReleased)
{
    M::Lib3MFCalls calls;
    // This iterator serves as the object to ask for error details. It lives on the stack and is
    // passed as a plain pointer, so its ownership stays with the test.
    FillingIterator caller(0, 0);
    TestSupport::ExpectPlatformError(
        [&] {
            calls.Make<NMR::ILib3MFModelResource>(
                [](NMR::ILib3MFModelResource** ppResource) {
                    *ppResource = new CountedResource();
                    return kFail;
                },
                &caller);
        },
        kFail, "Failed to read 3MF file.");
    EXPECT_EQ(CountedResource::s_alive, 0);
    // On success the resource belongs to the returned holder. It is still in scope at the check
    // below, hence a count of 1 and not 0.
    const auto made = calls.Make<NMR::ILib3MFModelResource>(
        [](NMR::ILib3MFModelResource** ppResource) {
            *ppResource = new CountedResource();
            return 0;
        },
        &caller);
    EXPECT_EQ(CountedResource::s_alive, 1);
}

} // namespace
