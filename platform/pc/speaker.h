// The PC speaker and the timer.
#pragma once

namespace pc {

void sound(int hertz);  // starts a tone (the terminal bell rings)
void no_sound();        // stops it
void delay(int ms);     // waits; the screen is shown meanwhile

}  // namespace pc
