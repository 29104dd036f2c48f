// A stand-in for the 3MF library whose factory function makes no factory.
namespace NMR {
class ILib3MFModelFactory;
} // namespace NMR

extern "C" int NMRCreateModelFactory(NMR::ILib3MFModelFactory** ppFactory)
{
    if (ppFactory) *ppFactory = nullptr;
    return static_cast<int>(0x80004005u);
}
