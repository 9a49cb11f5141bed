#include <windows.h>

#include <cstdlib>

#include "app/run.h"

// The C runtime has split the command line into __argc and __argv by the
// Windows rules; the value returned becomes the process exit code.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    return Run(instance, __argc, __argv);
}
