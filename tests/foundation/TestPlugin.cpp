// Entry points for the run-time loading tests.
extern "C" int PluginEntry(void* argument)
{
    return argument ? 42 : 7;
}
