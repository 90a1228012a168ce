// The system's bus and GL libraries that SDL's video loads keep a few buffers past SDL_Quit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:libEGL_mesa.so\n";
}
