#include <cstdio>

int main(int, char**)
{
    std::printf("Kelvarra %s\n", KELVARRA_VERSION);
    return 0;
}
