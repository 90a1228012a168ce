#pragma once
#include <SDL.h>

#include <cstdint>

namespace plat {

// The virtual-key code of an SDL key, 0 when it has none. Letters, digits and the keys with a fixed
// meaning go by the key code (so they follow the keyboard layout, as virtual keys do); a key whose
// code is a character outside the table (a national letter) goes by its position.
// extended: the right Ctrl or Alt, the navigation block and the keypad's Enter and divide.
uint32_t VirtualKeyFromSdl(SDL_Keycode key, SDL_Scancode scancode, bool* extended = nullptr);

}  // namespace plat
