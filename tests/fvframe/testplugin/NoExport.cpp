// A shared library without the plug-in export.
extern "C" int fvTestNotAPlugin()
{
    return 42;
}
