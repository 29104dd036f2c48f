// A stand-in for the 3MF library whose factory function makes no factory.
extern "C" int NMRCreateModelFactory(void** ppFactory)
{
    if (ppFactory) *ppFactory = nullptr;
    return static_cast<int>(0x80004005u);
}
